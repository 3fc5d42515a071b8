#include "viewmodels/sidebar/SidebarCardIndex.h"

#include "models/QorCard.h"
#include "platform/system/WorkerNiceness.h"
#include "viewmodels/sidebar/CardListPrefetch.h"
#include "viewmodels/sidebar/SidebarFilter.h"

#include <QHash>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <numeric>

namespace quorvane {

namespace {

// Beyond this many cards whose sort key moved, sorting again beats moving
// each one to its new place.
constexpr size_t kMostRepositioned = 64;

// From this many cards changed at once, the facet counts may be made again
// rather than moved card by card.
constexpr size_t kRecountFrom = 256;

// `needle` (not empty) in `text`, unit for unit: the first unit found with
// the vectorised character search, the rest compared in place. Far quicker
// than the general search for the short queries people type.
bool containsUnits(QStringView text, QStringView needle)
{
    const qsizetype last = text.size() - needle.size();
    const QChar first = needle.front();
    const auto* rest = needle.utf16() + 1;
    const size_t restBytes = size_t(needle.size() - 1) * sizeof(char16_t);
    for (qsizetype from = 0; from <= last;) {
        const qsizetype at = text.indexOf(first, from);
        if (at < 0 || at > last)
            return false;
        if (std::memcmp(text.utf16() + at + 1, rest, restBytes) == 0)
            return true;
        from = at + 1;
    }
    return false;
}

} // namespace

SidebarCardFacts SidebarCardFacts::from(const QorCard& card)
{
    SidebarCardFacts facts;
    facts.id = card.id();
    facts.revision = card.revision();
    facts.type = card.type();
    facts.isAnimatedImage = card.isAnimatedImage();
    facts.width = card.width();
    facts.height = card.height();
    facts.originalWidth = card.originalWidth();
    facts.originalHeight = card.originalHeight();
    return facts;
}

struct SidebarCardIndex::Entry {
    const QorCard* card = nullptr;
    quint64 revision = 0;
    bool trashed = false;
    bool locked = false;
    qint64 folderID = -1;
    qint64 creationKey = 0;
    SidebarFilterFacetSnapshot values;
    SidebarCardFacts facts;
};

// Kept beside the entries, so that a search reads a small array: made on the
// first search after the card changed.
struct SidebarCardIndex::SearchText {
    bool current = false;
    QString folded;
};

// A few orders are kept: going to the Trash and back, or flipping the
// direction, sorts once each.
constexpr size_t kKeptOrders = 3;

// The sort keys of an order, a card's key where its entry is. Orders of one
// field (pinned cards first or not, either direction) share them: at
// 100,000 cards a copy is over 13 MB. A write to shared keys copies them
// first; see shareKeys() for sharing again.
class SidebarCardIndex::SortKeys {
public:
    const SidebarOrdering::CardSortKey& operator[](size_t index) const { return (*m_keys)[index]; }
    std::vector<SidebarOrdering::CardSortKey>& write()
    {
        if (m_keys.use_count() > 1)
            m_keys = std::make_shared<std::vector<SidebarOrdering::CardSortKey>>(*m_keys);
        return *m_keys;
    }
    // The keys in place, shared or not: the caller brings every order that
    // shares them up to date with what it writes.
    std::vector<SidebarOrdering::CardSortKey>& writeShared() { return *m_keys; }
    // Empty, sharing nothing.
    std::vector<SidebarOrdering::CardSortKey>& restart()
    {
        m_keys = std::make_shared<std::vector<SidebarOrdering::CardSortKey>>();
        return *m_keys;
    }
    bool sharedWith(const SortKeys& other) const { return m_keys == other.m_keys; }

private:
    std::shared_ptr<std::vector<SidebarOrdering::CardSortKey>> m_keys =
        std::make_shared<std::vector<SidebarOrdering::CardSortKey>>();
};

struct SidebarCardIndex::Order {
    std::optional<SidebarSortField> field;
    SidebarSortDirection direction = SidebarSortDirection::descending;
    bool pinnedFirst = true;
    quint64 membership = 0;
    quint64 generation = 0;
    // Aligned with the entries.
    SortKeys keys;
    std::vector<quint64> keyRevisions;
    // Entry indices in sidebar order.
    std::vector<int> sorted;

    bool less(int a, int b) const
    {
        return SidebarOrdering::lessSortKeys(keys[size_t(a)], keys[size_t(b)], pinnedFirst, field, direction);
    }
};

// The last rebuild's picks, for the next one.
struct SidebarCardIndex::Pass {
    quint64 generation = 0;
    ExplorerTarget::Kind kind = ExplorerTarget::Kind::all;
    qint64 folderID = 0;
    SidebarFilterCriteria criteria;
    // Entries of the target that pass the filters, in entry order.
    std::vector<int> base;
    // The folded query of the last search, when it was searched folded.
    std::optional<QString> foldedQuery;
    // The base entries matching it.
    std::vector<int> matched;
};

struct SidebarCardIndex::PendingCounts {
    // The texts and presence counts, the sides, the file sizes (all in the
    // first when one worker makes them).
    std::array<std::future<SidebarFilterFacets>, 3> parts;
};

SidebarCardIndex::SidebarCardIndex() = default;

SidebarCardIndex::~SidebarCardIndex()
{
    settleCounts();
}

void SidebarCardIndex::startCounts()
{
    // Each worker reads the entries (plain values) for counts of its own;
    // the main thread reads them too meanwhile, and nothing writes them
    // before settleCounts().
    const std::vector<Entry>* entries = &m_entries;
    const auto counted = [entries](size_t part) {
        // Below the main thread, which makes the lists meanwhile on the same cores.
        WorkerNiceness::lowerCurrentThread(WorkerNiceness::bulkWork);
        SidebarFilterFacets counts;
        // Files seldom share a size: nearly every card adds a key, and the
        // table would be made again each time it doubled.
        if (part == 2)
            counts.fileSizeCounts.reserve(qsizetype(entries->size()));
        for (const Entry& entry : *entries) {
            // Cards in the trash are in no count.
            if (entry.trashed)
                continue;
            const SidebarFilterFacetSnapshot& values = entry.values;
            if (part == 0) {
                SidebarFacets::adjustFacetCount(counts.aspectRatioCounts, values.aspectRatioKey, +1);
                SidebarFacets::adjustFacetCount(counts.fileTypeCounts, values.fileType, +1);
                ++(values.hasNote ? counts.notePresentCount : counts.noteEmptyCount);
                ++(values.hasURL ? counts.urlPresentCount : counts.urlEmptyCount);
            } else if (part == 1) {
                SidebarFacets::adjustFacetCount(counts.widthCounts, values.width, +1);
                SidebarFacets::adjustFacetCount(counts.heightCounts, values.height, +1);
            } else {
                SidebarFacets::adjustFacetCount(counts.fileSizeCounts, values.fileSizeBytes, +1);
            }
        }
        return counts;
    };
    m_pendingCounts = std::make_unique<PendingCounts>();
    // A worker for each part only with a core for each beside this thread's:
    // on fewer they would take turns with the lists made here meanwhile.
    if (QThread::idealThreadCount() > int(m_pendingCounts->parts.size())) {
        for (size_t part = 0; part < m_pendingCounts->parts.size(); ++part)
            m_pendingCounts->parts[part] = std::async(std::launch::async, counted, part);
        return;
    }
    m_pendingCounts->parts[0] = std::async(std::launch::async, [counted] {
        SidebarFilterFacets counts = counted(0);
        SidebarFilterFacets sides = counted(1);
        counts.widthCounts = std::move(sides.widthCounts);
        counts.heightCounts = std::move(sides.heightCounts);
        counts.fileSizeCounts = std::move(counted(2).fileSizeCounts);
        return counts;
    });
}

bool SidebarCardIndex::countsMade() const
{
    if (!m_pendingCounts)
        return true;
    return std::all_of(m_pendingCounts->parts.begin(), m_pendingCounts->parts.end(), [](const auto& part) {
        return !part.valid() || part.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

void SidebarCardIndex::settleCounts()
{
    if (!m_pendingCounts)
        return;
    const std::unique_ptr<PendingCounts> pending = std::move(m_pendingCounts);
    SidebarFilterFacets counts = pending->parts[0].get();
    // Made by one worker: the first part holds them all.
    if (pending->parts[1].valid()) {
        SidebarFilterFacets sides = pending->parts[1].get();
        counts.widthCounts = std::move(sides.widthCounts);
        counts.heightCounts = std::move(sides.heightCounts);
        counts.fileSizeCounts = std::move(pending->parts[2].get().fileSizeCounts);
    }
    m_counts = std::move(counts);
}

void SidebarCardIndex::clear()
{
    settleCounts();
    m_entries.clear();
    m_searchTexts.clear();
    m_cardAddresses.clear();
    m_orders.clear();
    m_canvasOrder.clear();
    m_canvasOrderValid = false;
    m_loadOrder = nullptr;
    m_loadPrepare = nullptr;
    m_loadSearchTexts = false;
    m_lastPass.reset();
    m_sparePass.reset();
    m_shown = {};
    m_place = {};
    m_canvasShown = {};
    m_spareSidebar.forget();
    m_spareCanvas.forget();
    m_spareFacts.forget();
    m_sparesPreparedFor = 0;
    m_lastSortContext.reset();
    m_counts.reset();
    ++m_generation;
    ++m_membership;
}

void SidebarCardIndex::count(const Entry& entry, int delta)
{
    // Cards in the trash are in no count.
    if (m_counts && !entry.trashed)
        SidebarFacets::applyFacetContribution(entry.values, *m_counts, delta);
}

void SidebarCardIndex::refresh(Entry& entry, bool isNew)
{
    if (!isNew)
        count(entry, -1);
    const QorCard& card = *entry.card;
    entry.revision = card.revision();
    entry.trashed = card.trashedAt().has_value();
    entry.locked = card.isLocked();
    entry.folderID = card.folderID();
    const qint64 creation = SidebarOrdering::canvasCreationKey(card);
    if (creation != entry.creationKey)
        m_canvasOrderValid = false;
    entry.creationKey = creation;
    entry.values = SidebarFacets::sidebarFilterFacetSnapshot(card);
    entry.facts = SidebarCardFacts::from(card);
    count(entry, +1);
}

void SidebarCardIndex::refreshMany(const std::vector<size_t>& changed)
{
    // The counts are moved by what changed, or made again over the cards
    // outside the trash when those will be fewer (every card trashed at once
    // leaves nothing to count). `changed` is in entry order.
    size_t outside = 0;
    size_t next = 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        bool trashed = m_entries[i].trashed;
        if (next < changed.size() && changed[next] == i) {
            trashed = m_entries[i].card->trashedAt().has_value();
            ++next;
        }
        outside += trashed ? 0 : 1;
    }
    if (outside > changed.size()) {
        for (size_t i : changed)
            refresh(m_entries[i], false);
        return;
    }
    m_counts.reset();
    for (size_t i : changed)
        refresh(m_entries[i], true);
    // On workers, as after a load; settled before they are read.
    startCounts();
}

void SidebarCardIndex::sync(const CardList& cards)
{
    // The cards' addresses kept apart from the entries: comparing them reads
    // one small array, not every entry.
    bool aligned = cards.size() == m_cardAddresses.size();
    for (size_t i = 0; aligned && i < cards.size(); ++i)
        aligned = cards[i].get() == m_cardAddresses[i];
    // The entries are about to change: counts still being made from them
    // are settled first. A write elsewhere (the viewport's, say) changes no
    // entry and leaves the workers be.
    if (!aligned)
        settleCounts();

    const quint64 latestBefore = Record::latestRevision();
    bool everyEntryNew = false;
    if (!aligned) {
        // Cards came or went: keep what is known of those that stayed.
        QHash<const QorCard*, size_t> previous;
        previous.reserve(qsizetype(m_entries.size()));
        for (size_t i = 0; i < m_entries.size(); ++i)
            previous.insert(m_entries[i].card, i);
        std::vector<Entry> entries(cards.size());
        std::vector<SearchText> searchTexts(cards.size());
        std::vector<char> kept(m_entries.size(), 0);
        for (size_t i = 0; i < cards.size(); ++i) {
            Entry& entry = entries[i];
            const auto found = previous.constFind(cards[i].get());
            if (found != previous.cend() && !kept[found.value()]) {
                kept[found.value()] = 1;
                entry = std::move(m_entries[found.value()]);
                searchTexts[i] = std::move(m_searchTexts[found.value()]);
            } else {
                entry.card = cards[i].get();
                refresh(entry, true);
            }
        }
        everyEntryNew = true;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!kept[i])
                count(m_entries[i], -1);
            else
                everyEntryNew = false;
        }
        m_entries = std::move(entries);
        m_searchTexts = std::move(searchTexts);
        m_cardAddresses.resize(cards.size());
        for (size_t i = 0; i < cards.size(); ++i)
            m_cardAddresses[i] = cards[i].get();
        ++m_membership;
        ++m_generation;
        m_canvasOrderValid = false;
    }

    // Entries all read just now are current: a board's first load does not
    // look at every card a second time.
    if (everyEntryNew)
        m_checkedRevision = latestBefore;
    // No record made or written since the last look: no card changed.
    const quint64 latest = Record::latestRevision();
    if (latest != m_checkedRevision) {
        m_checkedRevision = latest;
        std::vector<size_t> changed;
        // Each card read once: the next ones are asked for meanwhile.
        constexpr size_t ahead = 16;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (i + ahead < m_entries.size())
                __builtin_prefetch(m_entries[i + ahead].card);
            if (m_entries[i].card->revision() != m_entries[i].revision)
                changed.push_back(i);
        }
        if (!changed.empty())
            settleCounts();
        if (changed.size() >= kRecountFrom && m_counts)
            refreshMany(changed);
        else {
            for (size_t i : changed)
                refresh(m_entries[i], false);
        }
        for (size_t i : changed)
            m_searchTexts[i].current = false;
        if (!changed.empty())
            ++m_generation;
    }
    if (m_locale != QLocale()) {
        // Text keys follow the collation of the locale, and number bounds
        // may read differently.
        m_locale = QLocale();
        m_orders.clear();
        ++m_generation;
    }
}

void SidebarCardIndex::writeTrashMarks(const CardList& cards, std::vector<QorCard*>& marked,
                                       const std::optional<QDateTime>& trashedAt)
{
    // So many marks have the counts made again afterwards, on workers: they
    // are let go before the sync below, which would otherwise move them for
    // the cards written since and, on counts shared with the last ones handed
    // out, copy every table to do so.
    const bool recount = marked.size() >= kRecountFrom && (m_counts || m_pendingCounts);
    if (recount) {
        settleCounts();
        m_counts.reset();
    }
    // Made again whichever way this ends.
    const auto restartCounts = qScopeGuard([this, recount] {
        if (recount && !m_counts && !m_pendingCounts)
            startCounts();
    });
    // Every entry current first: a card whose revision then moves was
    // marked here.
    sync(cards);
    settleCounts();
    constexpr size_t ahead = 16;
    const quint64 before = Record::latestRevision();
    const bool trashing = trashedAt.has_value();
    size_t kept = 0;
    for (size_t i = 0; i < marked.size(); ++i) {
        if (i + ahead < marked.size()) {
            __builtin_prefetch(marked[i + ahead]);
            __builtin_prefetch(&marked[i + ahead]->trashedAt());
        }
        // A card named again was written just now.
        QorCard* card = marked[i];
        if (card->trashedAt().has_value() == trashing)
            continue;
        card->setTrashedAt(trashedAt);
        marked[kept++] = card;
    }
    marked.resize(kept);
    const quint64 after = Record::latestRevision();
    // A write for each mark and none besides (an observer of the marks
    // writing something else would take revisions of its own).
    if (marked.empty() || m_checkedRevision != before || after - before != marked.size())
        return;
    // Each written card's entry and the revision its write took. The marks
    // usually come in the board's order or the canvas's (a delete on the
    // canvas, its undo): one walk over the addresses in that order finds
    // them, and the k-th write took the k-th revision after `before`, so no
    // card is read again.
    const auto walk = [this, &marked](auto&& entryAt, size_t count, auto&& each) {
        size_t k = 0;
        for (size_t j = 0; j < count && k < marked.size(); ++j) {
            const size_t i = entryAt(j);
            if (m_cardAddresses[i] == marked[k])
                each(i, ++k);
        }
        return k == marked.size();
    };
    const auto inBoardOrder = [](size_t j) { return j; };
    const auto inCanvasOrder = [this](size_t j) { return size_t(m_canvasOrder[j]); };
    const bool canvasOrderKnown = m_canvasOrderValid && m_canvasOrder.size() == m_entries.size();
    const auto none = [](size_t, size_t) {};
    // Every card written had the other mark (the same one is not written
    // again), and its entry was current: each entry's mark turns.
    const auto apply = [this, trashing, recount](size_t i, quint64 revision) {
        Entry& entry = m_entries[i];
        for (const auto& order : m_orders) {
            if (order->membership == m_membership && order->keyRevisions[i] == entry.revision)
                order->keyRevisions[i] = revision;
        }
        // The facts' own revision is the entry's, set as the lists are made.
        entry.revision = revision;
        if (entry.trashed == trashing)
            return;
        if (!recount)
            count(entry, -1);
        entry.trashed = trashing;
        if (!recount)
            count(entry, +1);
    };
    const auto applyWalked = [&apply, before](size_t i, size_t k) { apply(i, before + k); };
    if (walk(inBoardOrder, m_cardAddresses.size(), none)) {
        walk(inBoardOrder, m_cardAddresses.size(), applyWalked);
    } else if (canvasOrderKnown && walk(inCanvasOrder, m_canvasOrder.size(), none)) {
        walk(inCanvasOrder, m_canvasOrder.size(), applyWalked);
    } else {
        // In another order: found by their new revisions.
        std::vector<std::pair<size_t, quint64>> written;
        written.reserve(marked.size());
        for (size_t i = 0; i < m_cardAddresses.size(); ++i) {
            if (i + ahead < m_cardAddresses.size())
                __builtin_prefetch(m_cardAddresses[i + ahead]);
            if (const quint64 revision = m_cardAddresses[i]->revision(); revision > before)
                written.emplace_back(i, revision);
        }
        // Each mark on a card of the board. Otherwise sync() reads them
        // again.
        if (written.size() != marked.size())
            return;
        for (const auto& [i, revision] : written)
            apply(i, revision);
    }
    m_checkedRevision = after;
    ++m_generation;
}

void SidebarCardIndex::beginLoad(const SidebarSortContext& sortContext, size_t expected,
                                 std::function<void(QorCard&)> prepare, bool searching)
{
    clear();
    m_locale = QLocale();
    m_loadPrepare = std::move(prepare);
    m_loadSearchTexts = searching;
    m_loadOrder = &addOrder(sortContext);
    m_entries.reserve(expected);
    m_searchTexts.reserve(expected);
    m_cardAddresses.reserve(expected);
    m_loadOrder->keys.restart().reserve(expected);
    m_loadOrder->keyRevisions.reserve(expected);
}

void SidebarCardIndex::addLoaded(QorCard& card)
{
    if (m_loadPrepare)
        m_loadPrepare(card);
    Entry& entry = m_entries.emplace_back();
    m_searchTexts.emplace_back();
    entry.card = &card;
    refresh(entry, true);
    m_cardAddresses.push_back(&card);
    if (m_loadSearchTexts) {
        // Read from the card just made: later, for the first search, the
        // cards would be read again from all over memory.
        SearchText& text = m_searchTexts.back();
        text.folded = SidebarFilter::foldedSearchText(card);
        text.current = true;
    }
    m_loadOrder->keys.write().push_back(SidebarOrdering::cardSortKey(card, m_loadOrder->field));
    m_loadOrder->keyRevisions.push_back(entry.revision);
}

void SidebarCardIndex::finishLoad()
{
    Order& order = *m_loadOrder;
    m_loadOrder = nullptr;
    m_loadPrepare = nullptr;
    m_loadSearchTexts = false;
    // Every entry was read after its card's last write.
    m_checkedRevision = Record::latestRevision();
    startCounts();
    order.membership = m_membership;
    order.generation = m_generation;
    sortOrder(order);
}

void SidebarCardIndex::appendFolderIDs(std::vector<qint64>& out) const
{
    for (const Entry& entry : m_entries) {
        if (entry.folderID >= 0)
            out.push_back(entry.folderID);
    }
}

SidebarFilterFacets SidebarCardIndex::facets(const CardList& cards)
{
    settleCounts();
    sync(cards);
    settleCounts();
    if (!m_counts) {
        m_counts.emplace();
        for (const Entry& entry : m_entries)
            count(entry, +1);
    }
    return *m_counts;
}

const QString& SidebarCardIndex::searchText(size_t index)
{
    SearchText& text = m_searchTexts[index];
    if (!text.current) {
        text.folded = SidebarFilter::foldedSearchText(*m_entries[index].card);
        text.current = true;
    }
    return text.folded;
}

namespace {

// Cards are mostly stored in the order they came, so an order by date is
// often the stored order or its reverse (pinned cards taken to the front):
// checking those two costs a pass, a sort many. Leaves `sorted` in order by
// `less` when one of them is; false when neither is.
template <typename Less, typename Pinned>
bool takeStoredOrder(std::vector<int>& sorted, size_t count, const Less& less, bool pinnedFirst,
                     const Pinned& isPinned)
{
    for (const bool reversed : {true, false}) {
        sorted.resize(count);
        if (reversed)
            std::iota(sorted.rbegin(), sorted.rend(), 0);
        else
            std::iota(sorted.begin(), sorted.end(), 0);
        if (pinnedFirst)
            std::stable_partition(sorted.begin(), sorted.end(), isPinned);
        if (std::is_sorted(sorted.begin(), sorted.end(), less))
            return true;
    }
    return false;
}

} // namespace

void SidebarCardIndex::sortOrder(Order& order)
{
    const auto less = [&order](int a, int b) { return order.less(a, b); };
    const auto isPinned = [&order](int index) { return order.keys[size_t(index)].pinned; };
    if (takeStoredOrder(order.sorted, m_entries.size(), less, order.pinnedFirst, isPinned))
        return;
    std::sort(order.sorted.begin(), order.sorted.end(), less);
}

void SidebarCardIndex::updateOrder(Order& order)
{
    if (order.membership != m_membership) {
        auto& keys = order.keys.restart();
        keys.reserve(m_entries.size());
        order.keyRevisions.resize(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            keys.push_back(SidebarOrdering::cardSortKey(*m_entries[i].card, order.field));
            order.keyRevisions[i] = m_entries[i].revision;
        }
        order.membership = m_membership;
        order.generation = m_generation;
        shareKeys(order);
        sortOrder(order);
        return;
    }
    // Nothing changed since this order was last brought up to date.
    if (order.generation == m_generation)
        return;
    order.generation = m_generation;
    std::vector<size_t> changed;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (order.keyRevisions[i] != m_entries[i].revision)
            changed.push_back(i);
    }
    if (changed.empty())
        return;
    // Orders sharing the keys hold them at the same revisions. A few keys
    // made again are written into the shared ones, each of those orders
    // moving its own cards: a copy of every key (13 MB at 100,000 cards) for
    // one card written would cost far more.
    std::vector<Order*> sharing{&order};
    if (changed.size() <= kMostRepositioned) {
        for (const auto& kept : m_orders) {
            if (kept.get() == &order || !kept->keys.sharedWith(order.keys))
                continue;
            const bool aligned = kept->membership == order.membership
                && std::all_of(changed.begin(), changed.end(), [&](size_t i) {
                       return kept->keyRevisions[i] == order.keyRevisions[i];
                   });
            if (!aligned) {
                sharing.resize(1);
                break;
            }
            sharing.push_back(kept.get());
        }
    }
    const bool inPlace = sharing.size() > 1;
    std::vector<SidebarOrdering::CardSortKey>& keys = inPlace ? order.keys.writeShared() : order.keys.write();
    std::vector<std::vector<int>> moved(sharing.size());
    for (size_t i : changed) {
        SidebarOrdering::CardSortKey key = SidebarOrdering::cardSortKey(*m_entries[i].card, order.field);
        const auto& old = keys[i];
        for (size_t o = 0; o < sharing.size(); ++o) {
            const Order& each = *sharing[o];
            const bool same = !SidebarOrdering::lessSortKeys(old, key, each.pinnedFirst, each.field, each.direction)
                && !SidebarOrdering::lessSortKeys(key, old, each.pinnedFirst, each.field, each.direction);
            if (!same)
                moved[o].push_back(int(i));
        }
        keys[i] = std::move(key);
        for (Order* each : sharing)
            each->keyRevisions[i] = m_entries[i].revision;
    }
    if (!inPlace)
        shareKeys(order);
    for (size_t o = 0; o < sharing.size(); ++o)
        reposition(*sharing[o], moved[o]);
}

void SidebarCardIndex::reposition(Order& order, const std::vector<int>& moved)
{
    if (moved.empty())
        return;
    if (moved.size() > kMostRepositioned) {
        sortOrder(order);
        return;
    }
    std::vector<char> isMoved(m_entries.size(), 0);
    for (int index : moved)
        isMoved[size_t(index)] = 1;
    std::erase_if(order.sorted, [&isMoved](int index) { return isMoved[size_t(index)] != 0; });
    for (int index : moved) {
        const auto at = std::lower_bound(order.sorted.begin(), order.sorted.end(), index,
                                         [&order](int a, int b) { return order.less(a, b); });
        order.sorted.insert(at, index);
    }
}

void SidebarCardIndex::shareKeys(Order& order)
{
    // Keys made at the same revisions of the same cards for the same field
    // are the same keys.
    for (const auto& kept : m_orders) {
        if (kept.get() != &order && kept->field == order.field && kept->membership == order.membership
            && !kept->keys.sharedWith(order.keys) && kept->keyRevisions == order.keyRevisions) {
            order.keys = kept->keys;
            return;
        }
    }
}

bool SidebarCardIndex::prepareSearchTexts(const CardList& cards, int count)
{
    sync(cards);
    if (m_nextSearchText > m_searchTexts.size())
        m_nextSearchText = 0;
    for (; m_nextSearchText < m_searchTexts.size() && count > 0; ++m_nextSearchText) {
        if (!m_searchTexts[m_nextSearchText].current) {
            searchText(m_nextSearchText);
            --count;
        }
    }
    if (m_nextSearchText < m_searchTexts.size())
        return true;
    m_nextSearchText = 0;
    return false;
}

SidebarCardIndex::Order* SidebarCardIndex::keptOrder(const SidebarSortContext& context, bool pinnedFirst) const
{
    const auto found = std::find_if(m_orders.begin(), m_orders.end(), [&](const auto& order) {
        return order->field == context.field && order->direction == context.direction
            && order->pinnedFirst == pinnedFirst;
    });
    return found != m_orders.end() ? found->get() : nullptr;
}

SidebarCardIndex::Order& SidebarCardIndex::orderFor(const SidebarSortContext& context)
{
    m_lastSortContext = context;
    Order* kept = keptOrder(context, context.pinnedFirst(std::nullopt));
    Order& order = kept ? *kept : addOrder(context);
    updateOrder(order);
    return order;
}

bool SidebarCardIndex::prepareOtherOrder()
{
    // The Trash lists pinned cards among the others and every other target
    // puts them first: the first visit to one from the other would make its
    // order in that click. Made here, when the kept order gives it without
    // a sort and keeping it drops no other order.
    if (!m_lastSortContext)
        return false;
    const SidebarSortContext& context = *m_lastSortContext;
    const bool pinnedFirst = context.pinnedFirst(std::nullopt);
    const Order* kept = keptOrder(context, pinnedFirst);
    if (!kept || kept->membership != m_membership || keptOrder(context, !pinnedFirst)
        || m_orders.size() >= kKeptOrders)
        return false;
    SidebarSortContext other = context;
    other.explorerTarget = pinnedFirst ? ExplorerTarget::trash() : ExplorerTarget::all();
    addOrder(other);
    return true;
}

SidebarCardIndex::Order& SidebarCardIndex::addOrder(const SidebarSortContext& context)
{
    if (m_orders.size() >= kKeptOrders)
        m_orders.erase(m_orders.begin());
    auto made = std::make_unique<Order>();
    made->field = context.field;
    made->direction = context.direction;
    made->pinnedFirst = context.pinnedFirst(std::nullopt);
    Order& order = *made;
    m_orders.push_back(std::move(made));
    deriveOrder(order);
    return order;
}

void SidebarCardIndex::deriveOrder(Order& order)
{
    // The same sort with pinned cards first or not (the Trash and the other
    // targets) is the other's order with the pinned cards taken to the front,
    // or the two runs of that order merged: no sort, no keys made.
    Order* other = nullptr;
    for (const auto& kept : m_orders) {
        if (kept.get() != &order && kept->field == order.field && kept->direction == order.direction
            && kept->pinnedFirst != order.pinnedFirst && kept->membership == m_membership) {
            other = kept.get();
            break;
        }
    }
    if (!other)
        return;
    updateOrder(*other);
    order.keys = other->keys;
    order.keyRevisions = other->keyRevisions;
    order.membership = other->membership;
    order.generation = other->generation;
    const auto isPinned = [&order](int index) { return order.keys[size_t(index)].pinned; };
    if (order.pinnedFirst) {
        order.sorted.resize(other->sorted.size());
        auto out = order.sorted.begin();
        out = std::copy_if(other->sorted.begin(), other->sorted.end(), out, isPinned);
        std::copy_if(other->sorted.begin(), other->sorted.end(), out, [&](int index) { return !isPinned(index); });
    } else {
        const auto split = std::partition_point(other->sorted.begin(), other->sorted.end(), isPinned);
        order.sorted.resize(other->sorted.size());
        std::merge(other->sorted.begin(), split, split, other->sorted.end(), order.sorted.begin(),
                   [&order](int a, int b) { return order.less(a, b); });
    }
}

const std::vector<int>& SidebarCardIndex::canvasOrder()
{
    if (!m_canvasOrderValid || m_canvasOrder.size() != m_entries.size()) {
        // Newest first; the same instant keeps the cards' order. With that
        // last rule the order is total, so the stored order can be taken
        // when it is one.
        const auto newer = [this](int a, int b) {
            const qint64 lhs = m_entries[size_t(a)].creationKey;
            const qint64 rhs = m_entries[size_t(b)].creationKey;
            return lhs != rhs ? lhs > rhs : a < b;
        };
        if (!takeStoredOrder(m_canvasOrder, m_entries.size(), newer, false, [](int) { return false; }))
            std::sort(m_canvasOrder.begin(), m_canvasOrder.end(), newer);
        m_canvasOrderValid = true;
    }
    return m_canvasOrder;
}

SidebarCardIndex::Lists SidebarCardIndex::visibleLists(const CardList& cards, const SidebarSortContext& sortContext,
                                                       const std::function<bool(qint64)>& folderExists,
                                                       const SidebarFilterCriteria& criteria,
                                                       const QString& searchQuery)
{
    const ExplorerTarget& target = sortContext.explorerTarget;
    ExplorerTarget::Kind kind = target.kind();
    if (kind == ExplorerTarget::Kind::folder && !(folderExists && folderExists(target.folderID())))
        kind = ExplorerTarget::Kind::all;
    if (kind == ExplorerTarget::Kind::recent) {
        // A few opened cards, cut before the filters: sorted as they are.
        const CardList shown = SidebarFilter::filteredCards(cards, sortContext, folderExists, criteria, searchQuery);
        Lists lists{shown, shown, 0, {}};
        SidebarOrdering::sortSidebarCards(lists.sidebar, sortContext);
        SidebarOrdering::sortCanvasCards(lists.canvas);
        lists.lockedCount = int(std::count_if(shown.begin(), shown.end(), [](const auto& card) { return card->isLocked(); }));
        return lists;
    }

    sync(cards);
    const qint64 folderID = kind == ExplorerTarget::Kind::folder ? target.folderID() : 0;
    const bool sameBase = m_lastPass && m_lastPass->generation == m_generation && m_lastPass->kind == kind
        && m_lastPass->folderID == folderID && m_lastPass->criteria == criteria;
    std::unique_ptr<Pass> pass = std::move(m_sparePass);
    if (!pass)
        pass = std::make_unique<Pass>();
    pass->generation = m_generation;
    pass->kind = kind;
    pass->folderID = folderID;
    pass->criteria = criteria;
    pass->foldedQuery.reset();
    pass->base.clear();
    pass->matched.clear();
    if (sameBase) {
        pass->base.swap(m_lastPass->base);
    } else {
        const SidebarFilter::ResolvedFilters filters(criteria);
        pass->base.reserve(m_entries.size());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries[i];
            bool take = false;
            switch (kind) {
            case ExplorerTarget::Kind::all:
                take = !entry.trashed;
                break;
            case ExplorerTarget::Kind::unfiled:
                take = !entry.trashed && entry.folderID == -1;
                break;
            case ExplorerTarget::Kind::folder:
                take = !entry.trashed && entry.folderID == folderID;
                break;
            case ExplorerTarget::Kind::trash:
                take = entry.trashed;
                break;
            case ExplorerTarget::Kind::recent:
                break;
            }
            if (take && filters.passes(*entry.card, entry.values))
                pass->base.push_back(int(i));
        }
    }

    const QStringView query = QStringView(searchQuery).trimmed();
    if (query.isEmpty()) {
        pass->matched = pass->base;
        pass->foldedQuery = QString();
    } else if (SidebarFilter::foldsForSearch(query)) {
        const QString folded = SidebarFilter::foldedForSearch(query);
        // Every text holding the new query holds the last one too.
        const bool narrows = sameBase && m_lastPass->foldedQuery && folded.contains(*m_lastPass->foldedQuery);
        const std::vector<int>& candidates = narrows ? m_lastPass->matched : pass->base;
        pass->matched.reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            // Each text lies apart in memory: ask for the ones a few cards
            // ahead while this one is searched.
            if (i + CardListPrefetch::distance < candidates.size()) {
                const SearchText& ahead = m_searchTexts[size_t(candidates[i + CardListPrefetch::distance])];
                if (ahead.current)
                    __builtin_prefetch(ahead.folded.constData());
            }
            const int index = candidates[i];
            if (containsUnits(searchText(size_t(index)), folded))
                pass->matched.push_back(index);
        }
        pass->foldedQuery = folded;
    } else {
        const QString trimmed = query.toString();
        for (int index : pass->base) {
            if (SidebarFilter::matchesSidebarSearch(*m_entries[size_t(index)].card, trimmed))
                pass->matched.push_back(index);
        }
    }
    m_sparePass = std::move(m_lastPass);
    m_lastPass = std::move(pass);

    m_shown.assign(m_entries.size(), 0);
    for (int index : m_lastPass->matched)
        m_shown[size_t(index)] = 1;
    Lists lists;
    lists.sidebar = m_spareSidebar.take();
    lists.sidebarFacts.cards = m_spareFacts.take();
    lists.canvas = m_spareCanvas.take();
    // Each shown card's place in the sidebar list, from the kept order; the
    // cards are then copied in their own order, which is the order they lie
    // in memory far more than the sidebar's is.
    m_place.resize(m_entries.size());
    int placed = 0;
    for (int index : orderFor(sortContext).sorted) {
        if (m_shown[size_t(index)])
            m_place[size_t(index)] = placed++;
    }
    lists.sidebar.resize(size_t(placed));
    lists.sidebarFacts.cards.resize(size_t(placed));
    lists.sidebarFacts.checkedRevision = m_checkedRevision;
    const std::vector<int>& matched = m_lastPass->matched;
    for (size_t i = 0; i < matched.size(); ++i) {
        if (i + CardListPrefetch::distance < matched.size())
            CardListPrefetch::prefetchCount(cards[size_t(matched[i + CardListPrefetch::distance])]);
        const size_t index = size_t(matched[i]);
        const Entry& entry = m_entries[index];
        lists.sidebar[size_t(m_place[index])] = cards[index];
        SidebarCardFacts& facts = lists.sidebarFacts.cards[size_t(m_place[index])];
        facts = entry.facts;
        facts.revision = entry.revision;
        lists.lockedCount += entry.locked ? 1 : 0;
    }
    lists.canvas.reserve(matched.size());
    // The shown cards in canvas order, found first so that their counts can
    // be asked for ahead.
    m_canvasShown.clear();
    for (int index : canvasOrder()) {
        if (m_shown[size_t(index)])
            m_canvasShown.push_back(index);
    }
    for (size_t i = 0; i < m_canvasShown.size(); ++i) {
        if (i + CardListPrefetch::distance < m_canvasShown.size())
            CardListPrefetch::prefetchCount(cards[size_t(m_canvasShown[i + CardListPrefetch::distance])]);
        lists.canvas.push_back(cards[size_t(m_canvasShown[i])]);
    }
    return lists;
}

bool SidebarCardIndex::prepareNextRebuild()
{
    // Once for each size the board grows to: the lists taking turns after
    // that stay in written memory.
    const size_t count = m_entries.size();
    if (count <= m_sparesPreparedFor)
        return prepareOtherOrder();
    if (m_spareFacts.prepare(count) || m_spareSidebar.prepare(count) || m_spareCanvas.prepare(count))
        return true;
    if (!m_sparePass)
        m_sparePass = std::make_unique<Pass>();
    for (std::vector<int>* part : {&m_sparePass->base, &m_sparePass->matched}) {
        if (part->capacity() < count) {
            writeRoom(*part, count);
            return true;
        }
    }
    m_sparesPreparedFor = count;
    return prepareOtherOrder();
}

void SidebarCardIndex::recycle(Lists&& retired)
{
    CardListPrefetch::release(retired.sidebar);
    CardListPrefetch::release(retired.canvas);
    m_spareSidebar.give(std::move(retired.sidebar));
    m_spareCanvas.give(std::move(retired.canvas));
    m_spareFacts.give(std::move(retired.sidebarFacts.cards));
}

} // namespace quorvane
