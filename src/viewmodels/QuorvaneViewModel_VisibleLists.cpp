#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/services/WindowManagerService.h"
#include "viewmodels/sidebar/SidebarFilter.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {
// A view that asks for another rebuild from inside every rebuild would
// otherwise loop for ever.
constexpr int kMaximumRebuildPasses = 4;
} // namespace

SidebarSortContext QuorvaneViewModel::sortContext() const
{
    SidebarSortContext context;
    context.explorerTarget = m_explorerTarget;
    context.field = m_selectedSidebarSortField;
    context.direction = m_sidebarSortDirection;
    return context;
}

SidebarFilterCriteria QuorvaneViewModel::filterCriteria() const
{
    SidebarFilterCriteria criteria;
    criteria.aspectRatios = m_selectedSidebarAspectRatios;
    criteria.fileTypes = m_selectedSidebarFileTypes;
    criteria.widthMinText = m_sidebarFilterWidthMinText;
    criteria.widthMaxText = m_sidebarFilterWidthMaxText;
    criteria.heightMinText = m_sidebarFilterHeightMinText;
    criteria.heightMaxText = m_sidebarFilterHeightMaxText;
    criteria.sizeMinText = m_sidebarFilterSizeMinText;
    criteria.sizeMaxText = m_sidebarFilterSizeMaxText;
    criteria.sizeUnit = m_sidebarFilterSizeUnit;
    criteria.nameQuery = m_sidebarFilterNameQuery;
    criteria.notePresence = m_sidebarFilterNotePresence;
    criteria.urlPresence = m_sidebarFilterURLPresence;
    return criteria;
}

bool QuorvaneViewModel::isManualSidebarSortActive() const
{
    return m_selectedSidebarSortField == SidebarSortField::manual;
}

void QuorvaneViewModel::rebuildVisibleCardCaches()
{
    // A rebuild asked for while one runs (an observer of the published lists
    // reacting to them) runs once more after it, never in the middle of it.
    if (m_isRebuildingVisibleLists) {
        m_visibleListsRebuildRequested = true;
        return;
    }
    const QScopedValueRollback<bool> rebuilding(m_isRebuildingVisibleLists, true);
    int passes = 0;
    do {
        m_visibleListsRebuildRequested = false;
        rebuildVisibleCardCachesOnce();
    } while (m_visibleListsRebuildRequested && ++passes < kMaximumRebuildPasses);
    m_visibleListsRebuildRequested = false;
}

void QuorvaneViewModel::rebuildVisibleCardCachesOnce()
{
    const auto& lookup = m_folderCaches.folderLookup;
    auto lists = m_cardIndex.visibleLists(
        m_allCardsCache, sortContext(), [&lookup](qint64 folderID) { return lookup.contains(folderID); },
        filterCriteria(), windowManager().sidebarSearchQuery());
    // The lists replaced go back to the index, their memory for the next ones.
    SidebarCardIndex::Lists retired;
    retired.sidebarFacts = std::move(lists.sidebarFacts);
    retired.sidebar = exchangeSidebarCards(std::move(lists.sidebar), retired.sidebarFacts);
    retired.canvas = exchangeCanvasCards(std::move(lists.canvas));
    m_cardIndex.recycle(std::move(retired));
    reconcileVisibleSelection();
    setLockedCardCount(lists.lockedCount);
    // The first search of a large board would otherwise fold every card's
    // texts, and fault in the memory of its lists, in one keystroke.
    if (!m_searchTextTimer.isActive()) {
        m_searchTextTimer.startRepeating(0.0, [this] {
            constexpr int textsPerTurn = 2000;
            if (!m_cardIndex.prepareSearchTexts(m_allCardsCache, textsPerTurn) && !m_cardIndex.prepareNextRebuild()
                && !prepareTrashRoom())
                m_searchTextTimer.cancel();
        });
    }
}

bool QuorvaneViewModel::prepareTrashRoom()
{
    const size_t count = m_allCardsCache.size();
    if (count < m_trashRoomFrom)
        return false;
    return (m_modelContext && m_modelContext->prepareWriteRoom(count)) || m_trashRoom.prepare(count);
}

QuorvaneViewModel::CardList QuorvaneViewModel::exchangeSidebarCards(CardList cards, SidebarListFacts& facts)
{
    CardList previous;
    previous.swap(m_sidebarCards);
    std::swap(m_sidebarCardFacts, facts);
    publish(m_sidebarCards, std::move(cards));
    emit sidebarCardsChanged();
    CardListPrefetch::release(previous);
    return previous;
}

QuorvaneViewModel::CardList QuorvaneViewModel::exchangeCanvasCards(CardList cards)
{
    CardList previous;
    previous.swap(m_canvasCards);
    ++m_canvasCardsGeneration;
    publish(m_canvasCards, std::move(cards));
    CardListPrefetch::release(previous);
    return previous;
}

void QuorvaneViewModel::rebuildSidebarFilterFacets(const CardList& cards)
{
    // Trashed cards are left out whatever the caller passes. The board's own
    // cards are counted again only where they changed.
    if (&cards != &m_allCardsCache) {
        setSidebarFilterFacets(SidebarFacets::rebuiltSidebarFilterFacets(cards));
        return;
    }
    if (!m_cardIndex.countsPending() || m_cardIndex.countsMade()) {
        setSidebarFilterFacets(m_cardIndex.facets(cards));
        return;
    }
    // Counts of many cards are being made on workers (a large delete, its
    // undo, a load): waiting for them here would hold the turn that shows
    // the lists. They are taken in when done, or at the first read.
    awaitFilterFacets();
}

void QuorvaneViewModel::awaitFilterFacets()
{
    m_filterFacetsLag = FilterFacetsLag::pending;
    if (m_filterFacetsTimer.isActive())
        return;
    m_filterFacetsTimer.startRepeating(0.002, [this] {
        if (m_filterFacetsLag == FilterFacetsLag::pending && !m_cardIndex.countsMade())
            return;
        m_filterFacetsTimer.cancel();
        if (m_filterFacetsLag == FilterFacetsLag::pending) {
            setSidebarFilterFacets(m_cardIndex.facets(m_allCardsCache));
        } else if (m_filterFacetsLag == FilterFacetsLag::unannounced) {
            m_filterFacetsLag = FilterFacetsLag::none;
            emit changed();
        }
    });
}

void QuorvaneViewModel::letGoOfFilterFacets()
{
    // The published counts share their tables with the index's: moving
    // those by a few cards would copy every table first, the file sizes of
    // a large board one entry a card. Until published again, a read takes
    // them from the index.
    m_sidebarFilterFacets = {};
    awaitFilterFacets();
}

const SidebarFilterFacets& QuorvaneViewModel::sidebarFilterFacets() const
{
    if (m_filterFacetsLag == FilterFacetsLag::pending) {
        // A read is no change of the board: the counts are taken in quietly
        // and announced from the timer, as they would have been.
        const_cast<QuorvaneViewModel*>(this)->takeInFilterFacets();
    }
    return m_sidebarFilterFacets;
}

void QuorvaneViewModel::takeInFilterFacets()
{
    m_sidebarFilterFacets = m_cardIndex.facets(m_allCardsCache);
    m_filterFacetsLag = FilterFacetsLag::unannounced;
}

void QuorvaneViewModel::setSidebarFilterFacets(SidebarFilterFacets facets)
{
    m_filterFacetsLag = FilterFacetsLag::none;
    m_filterFacetsTimer.cancel();
    publish(m_sidebarFilterFacets, std::move(facets));
}

void QuorvaneViewModel::replaceSidebarFilterFacets(const QorCard& card, const SidebarFilterFacetSnapshot& before)
{
    // Counts taken in from the workers' may already hold the card as it is:
    // the index's, kept card by card, are right either way.
    if (m_filterFacetsLag != FilterFacetsLag::none) {
        setSidebarFilterFacets(m_cardIndex.facets(m_allCardsCache));
        return;
    }
    setSidebarFilterFacets(SidebarFacets::replacingCard(m_sidebarFilterFacets, card, before));
}

QuorvaneViewModel::SidebarFilterFacetSnapshot QuorvaneViewModel::sidebarFilterFacetSnapshot(const QorCard& card)
{
    return SidebarFacets::sidebarFilterFacetSnapshot(card);
}

void QuorvaneViewModel::applyFacetContribution(const SidebarFilterFacetSnapshot& snapshot,
                                               SidebarFilterFacets& facets, int delta)
{
    SidebarFacets::applyFacetContribution(snapshot, facets, delta);
}

void QuorvaneViewModel::reconcileVisibleSelection()
{
    // Only the identifiers asked about below are looked up among the shown
    // cards: a large board is not hashed whole on every rebuild while little
    // is selected.
    QSet<QUuid> wanted = m_selectedCardIDs;
    wanted.unite(m_visibleCardIDs);
    if (m_selectedCardID)
        wanted.insert(*m_selectedCardID);
    for (const QUuid& id : m_playingCardIDs)
        wanted.insert(id);
    QSet<QUuid> shownIDs;
    if (!wanted.isEmpty()) {
        for (const auto& card : m_canvasCards) {
            if (wanted.contains(card->id()))
                shownIDs.insert(card->id());
        }
    }

    if (!shownIDs.contains(m_selectedCardIDs))
        setSelectedCardIDs(QSet<QUuid>(m_selectedCardIDs).intersect(shownIDs));
    if (m_selectedCardID && !shownIDs.contains(*m_selectedCardID))
        setSelectedCardID(std::nullopt);
    setVisibleCardIDs(QSet<QUuid>(m_visibleCardIDs).intersect(shownIDs));

    std::vector<QUuid> playing = m_playingCardIDs;
    playing.erase(std::remove_if(playing.begin(), playing.end(),
                                 [&shownIDs](const QUuid& id) { return !shownIDs.contains(id); }),
                  playing.end());
    setPlayingCardIDs(std::move(playing));

    schedulePreviewCloseIfHidden();
}

namespace {

bool isShownInSidebar(const QUuid& id, const QuorvaneViewModel::CardList& sidebar)
{
    return std::any_of(sidebar.begin(), sidebar.end(), [&id](const auto& card) { return card->id() == id; });
}

} // namespace

void QuorvaneViewModel::schedulePreviewCloseIfHidden()
{
    if (m_isClosingPreview)
        return;
    const auto previewID = windowManager().currentPreviewCardID();
    if (!previewID || isShownInSidebar(*previewID, m_sidebarCards))
        return;
    // Closing may ask about unsaved edits in a modal alert. That must not run
    // inside the rebuild (its event loop would run timers and observers
    // against half-published lists), so it runs as a task of its own.
    if (!m_previewCloseTimer.isActive())
        m_previewCloseTimer.startOnce(0.0, [this] { closePreviewIfStillHidden(); });
}

void QuorvaneViewModel::closePreviewIfStillHidden()
{
    const auto previewID = windowManager().currentPreviewCardID();
    if (!previewID || isShownInSidebar(*previewID, m_sidebarCards))
        return;
    const QScopedValueRollback<bool> closing(m_isClosingPreview, true);
    windowManager().closePreview();
}

} // namespace quorvane
