#pragma once

#include "viewmodels/sidebar/SidebarFacets.h"
#include "viewmodels/sidebar/SidebarFilterCriteria.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include "viewmodels/sidebar/SidebarCardFacts.h"
#include "viewmodels/sidebar/SpareVector.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// The visible lists of a large board without sorting or scanning it again
// on every rebuild. What the lists read of each card (its filter values,
// search text and sort key) is kept per card and made again only when the
// card's revision moves; the board is kept in sidebar and canvas order, and
// a rebuild picks the shown cards out of those orders. A search that only
// adds characters to the last one looks only at the cards that matched it.
//
// The lists are exactly those of SidebarFilter::filteredCards sorted by
// SidebarOrdering::sortSidebarCards and sortCanvasCards. Main thread.
class SidebarCardIndex {
public:
    using CardList = std::vector<std::shared_ptr<QorCard>>;

    struct Lists {
        CardList sidebar;
        CardList canvas;
        int lockedCount = 0; // locked cards among them
        // The sidebar cards' facts; none for the Recent target.
        SidebarListFacts sidebarFacts;
    };

    SidebarCardIndex();
    ~SidebarCardIndex();

    Lists visibleLists(const CardList& cards, const SidebarSortContext& sortContext,
                       const std::function<bool(qint64)>& folderExists, const SidebarFilterCriteria& criteria,
                       const QString& searchQuery);
    // Lists made here and since replaced: their memory makes the next ones.
    void recycle(Lists&& retired);

    // The first build over a board being loaded, card by card as the store
    // makes them: beginLoad, addLoaded for each card in the board's order,
    // finishLoad. `prepare` runs on each card first (the board names cards
    // that have no name), then its kept values, its facet counts and its key
    // for the order of `sortContext` are made. What was kept before is
    // forgotten. The cards must outlive the index's use of them; a load given
    // up midway is forgotten with clear(). With `searching` (a search will be
    // asked for at once), each card's search text is made as it comes too,
    // while the card is still in the cache.
    void beginLoad(const SidebarSortContext& sortContext, size_t expected, std::function<void(QorCard&)> prepare,
                   bool searching = false);
    void addLoaded(QorCard& card);
    void finishLoad();

    // The facet counts over the cards outside the trash; only cards changed
    // since the last count are counted again. Waits for counts still being
    // made on workers.
    SidebarFilterFacets facets(const CardList& cards);
    // Counts of many cards are being made on workers: facets() would wait
    // for them unless countsMade().
    bool countsPending() const { return m_pendingCounts != nullptr; }
    bool countsMade() const;

    // Sets `trashedAt` of `marked`, cards of `cards` (the board's), as one
    // change (a delete of many cards, its undo). A card already in the trash
    // (or already out of it, for a restore) is left as it is, and so is a
    // card named again: `marked` keeps the cards written, in order. What the
    // lists keep of a card besides the mark (its values, sort keys, search
    // text) stays: no card is read again and no order sorted, and the counts
    // move by the marked cards' own values or are made again once. Should
    // anything else have been written meanwhile (the revisions taken tell),
    // or a card not be the board's, the cards written are read again as
    // after any other write.
    void writeTrashMarks(const CardList& cards, std::vector<QorCard*>& marked,
                         const std::optional<QDateTime>& trashedAt);

    // The folder numbers the cards carry (no -1), as last read.
    void appendFolderIDs(std::vector<qint64>& out) const;

    // Makes up to `count` of the search texts not made yet (they are made on
    // the first search otherwise, which on a large board would hold that
    // keystroke); true while some remain.
    bool prepareSearchTexts(const CardList& cards, int count);

    // Readies the next rebuild while the program is idle, a part per call:
    // writes the memory the next lists will be made in (so that a keystroke
    // faults none of it in), and makes the order the Trash or the other
    // targets will need. True while parts remain.
    bool prepareNextRebuild();

    // Forgets everything kept (a board replaced, the store closed).
    void clear();

private:
    struct Entry;
    struct SearchText;
    class SortKeys;
    struct Order;

    void sync(const CardList& cards);
    // Reads the card's values anew; the counts, once made, follow.
    void refresh(Entry& entry, bool isNew);
    void count(const Entry& entry, int delta);
    // refresh() of many entries at once, the counts following.
    void refreshMany(const std::vector<size_t>& changed);
    const QString& searchText(size_t index);
    Order& orderFor(const SidebarSortContext& context);
    Order* keptOrder(const SidebarSortContext& context, bool pinnedFirst) const;
    bool prepareOtherOrder();
    // A new order kept for the context, from another where that can be done
    // without sorting; its keys not made yet.
    Order& addOrder(const SidebarSortContext& context);
    void updateOrder(Order& order);
    // Puts the `moved` entries (their keys written) in their places again.
    void reposition(Order& order, const std::vector<int>& moved);
    // Shares the keys of another order made at the same card revisions.
    void shareKeys(Order& order);
    // Fills a new order from a kept one that differs only in putting pinned
    // cards first; leaves it empty when there is none.
    void deriveOrder(Order& order);
    void sortOrder(Order& order);
    const std::vector<int>& canvasOrder();

    std::vector<Entry> m_entries;
    std::vector<SearchText> m_searchTexts;
    size_t m_nextSearchText = 0; // where prepareSearchTexts goes on
    std::vector<const QorCard*> m_cardAddresses; // the entries' cards
    // Moves whenever the cards or any of their kept values changed...
    quint64 m_generation = 1;
    // ...and this when cards came or went.
    quint64 m_membership = 1;
    // Record::latestRevision() when the entries were last checked.
    quint64 m_checkedRevision = 0;
    QLocale m_locale;

    std::vector<std::unique_ptr<Order>> m_orders;
    Order* m_loadOrder = nullptr; // while a load is under way
    std::function<void(QorCard&)> m_loadPrepare;
    bool m_loadSearchTexts = false;
    std::vector<int> m_canvasOrder;
    bool m_canvasOrderValid = false;

    struct Pass;
    std::unique_ptr<Pass> m_lastPass;
    std::unique_ptr<Pass> m_sparePass; // the one before, for its memory
    // Working lists of a rebuild, kept for their memory.
    std::vector<char> m_shown;
    std::vector<int> m_place;
    std::vector<int> m_canvasShown;
    SpareVector<std::shared_ptr<QorCard>> m_spareSidebar;
    SpareVector<std::shared_ptr<QorCard>> m_spareCanvas;
    SpareVector<SidebarCardFacts> m_spareFacts;
    size_t m_sparesPreparedFor = 0;
    std::optional<SidebarSortContext> m_lastSortContext; // of the last lists made

    // A loaded board's facet counts, made on workers from the entries while
    // the first lists are made; settled before the entries change or the
    // counts are read.
    struct PendingCounts;
    std::unique_ptr<PendingCounts> m_pendingCounts;
    void startCounts();
    void settleCounts();

    std::optional<SidebarFilterFacets> m_counts;
};

} // namespace quorvane
