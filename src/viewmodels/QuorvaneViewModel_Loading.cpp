#include "viewmodels/QuorvaneViewModel.h"

#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/sidebar/SidebarFilter.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QScopeGuard>

#include <algorithm>

namespace quorvane {

namespace {
const QString kLastLaunchSuccessfulKey = QStringLiteral("lastLaunchSuccessful");
} // namespace

void QuorvaneViewModel::refreshAllCards(bool restoreViewport)
{
    refreshSidebarCards();
    if (restoreViewport)
        restoreViewportFromMetadata();
    // Reaching this point is what marks a launch as successful.
    m_defaults.set(kLastLaunchSuccessfulKey, true);
}

void QuorvaneViewModel::refreshSidebarCards()
{
    refreshFolders();
    // The sort is known before the cards are loaded: their keys are made as
    // they come.
    restoreBoardPreferences();
    const bool loaded = loadCards();
    rebuildVisibleCardCaches();
    // Counted meanwhile from what the pass kept.
    if (loaded)
        rebuildSidebarFilterFacets(m_allCardsCache);
}

void QuorvaneViewModel::refreshFolders()
{
    if (!m_modelContext)
        return;
    auto fetched = m_modelContext->fetch<ExplorerFolder>();
    if (!fetched.ok()) {
        // Emptying the tables here would restart folder numbering at 0 and
        // hand out numbers that cards still carry: keep what was loaded.
        logFailure(QStringLiteral("load the folders"), fetched.errorString());
        return;
    }
    m_allFoldersCache = std::move(fetched.value());
    rebuildFolderCaches();
}

void QuorvaneViewModel::fetchAllCards()
{
    if (loadCards())
        rebuildSidebarFilterFacets(m_allCardsCache);
}

bool QuorvaneViewModel::loadCards()
{
    if (!m_modelContext)
        return false;
    // Naming cards stored without a name is the load's own housekeeping:
    // were the store's undo to hear it, a launch would leave an undo step of
    // its own, and an undo with none of the user's edits left would blank
    // the names again.
    StoreChangeObserver* observer = m_modelContext->changeObserver();
    if (observer)
        m_modelContext->setChangeObserver(nullptr);
    const auto restoreObserver = qScopeGuard([this, observer] {
        if (observer)
            m_modelContext->setChangeObserver(observer);
    });
    // Each card is indexed as soon as it is made, while the store reads the
    // rows after it.
    bool repaired = false;
    // Room for every card at once: grown card by card, the index would copy
    // itself several times on a first load. The keys can leave gaps where
    // cards were deleted, so a wide span is not taken whole.
    constexpr qint64 kMostReservedAhead = 1 << 18;
    const size_t expected = std::max(m_allCardsCache.size(),
                                     size_t(std::min(m_modelContext->keySpan<QorCard>(), kMostReservedAhead)));
    // The first lists follow at once: a search under way then reads every
    // card's search text.
    const QString query = windowManager().sidebarSearchQuery();
    const QStringView trimmedQuery = QStringView(query).trimmed();
    const bool searching = !trimmedQuery.isEmpty() && SidebarFilter::foldsForSearch(trimmedQuery);
    m_cardIndex.beginLoad(
        sortContext(), expected, [&repaired](QorCard& card) { repaired = card.ensureValidName() || repaired; },
        searching);
    auto fetched = m_modelContext->fetchEach<QorCard>([this](QorCard& card) { m_cardIndex.addLoaded(card); });
    if (!fetched.ok()) {
        // The cards loaded before stay; a later save must not look as if the
        // board had become empty. The index held cards that are gone: it
        // reads the kept ones again on the next rebuild.
        m_cardIndex.clear();
        logFailure(QStringLiteral("load the cards"), fetched.errorString());
        return false;
    }
    m_allCardsCache = std::move(fetched.value());
    m_cardIndex.finishLoad();
    if (repaired)
        saveMetadataChange();

    // The folders were loaded before the cards: the next folder number must
    // also stay above the numbers the cards just loaded carry.
    std::vector<qint64> numbers;
    numbers.reserve(m_allCardsCache.size() + 1);
    m_cardIndex.appendFolderIDs(numbers);
    if (m_draggingFolderID)
        numbers.push_back(*m_draggingFolderID);
    m_folderCaches.nextFolderNumericID = FolderTree::nextFolderNumber(m_allFoldersCache, numbers);
    return true;
}

std::vector<qint64> QuorvaneViewModel::referencedFolderNumbers() const
{
    std::vector<qint64> numbers;
    numbers.reserve(m_allCardsCache.size() + 2);
    for (const auto& card : m_allCardsCache) {
        if (card->folderID() >= 0)
            numbers.push_back(card->folderID());
    }
    if (m_draggingFolderID)
        numbers.push_back(*m_draggingFolderID);
    return numbers;
}

void QuorvaneViewModel::rebuildFolderCaches()
{
    auto caches = FolderTree::buildFolderCaches(m_allFoldersCache, referencedFolderNumbers());
    m_folderCaches.folderLookup = std::move(caches.folderLookup);
    m_folderCaches.folderChildrenLookup = std::move(caches.folderChildrenLookup);
    m_folderCaches.nextFolderNumericID = caches.nextFolderNumericID;
    publish(m_folderCaches.folders, std::move(caches.folders));

    ExplorerTarget target = m_explorerTarget;
    if (target.isFolder() && !m_folderCaches.folderLookup.contains(target.folderID()))
        target = ExplorerTarget::all();
    assignExplorerTarget(target);
}

void QuorvaneViewModel::assignExplorerTarget(ExplorerTarget target)
{
    const ExplorerTarget previous = m_explorerTarget;
    publish(m_explorerTarget, target);
    if (!(previous == target))
        windowManager().resetSidebarSearch(false);
}

void QuorvaneViewModel::setExplorerTarget(ExplorerTarget target)
{
    if (target.isFolder() && !m_folderCaches.folderLookup.contains(target.folderID()))
        target = ExplorerTarget::all();
    applySortStateForExplorerTargetTransition(m_explorerTarget, target);
    assignExplorerTarget(target);
    rebuildVisibleCardCaches();
}

QuorvaneViewModel::FolderPtr QuorvaneViewModel::folder(qint64 numericID) const
{
    return m_folderCaches.folderLookup.value(numericID);
}

QuorvaneViewModel::FolderList QuorvaneViewModel::childFolders(std::optional<qint64> parentFolderID) const
{
    return m_folderCaches.folderChildrenLookup.value(FolderTree::childrenKey(parentFolderID));
}

void QuorvaneViewModel::recordRecentAccess(const QUuid& cardID, const QDateTime& accessedAt)
{
    const CardPtr card = currentCard(cardID);
    if (!card)
        return;
    card->setLastAccessedAt(accessedAt);
    saveMetadataChange();
    if (m_explorerTarget.kind() == ExplorerTarget::Kind::recent)
        rebuildVisibleCardCaches();
}

} // namespace quorvane
