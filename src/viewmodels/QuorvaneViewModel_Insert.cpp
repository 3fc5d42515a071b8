/*
 * Puts cards on the board: prepares each one, counts it in the sidebar facets, hands it to the
 * store if one is open, lists it in m_allCardsCache and then sees to the save. Two routes lead
 * there. saveCards stacks new cards above the board through insertCards, while saveSidebarCards
 * first settles position, import time and order, then calls insertCardsKeepingOrder so that this
 * order stands. Both rebuild the visible lists themselves, because the insert methods change only
 * the full list, the facets and the store.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/canvas/CanvasLayoutSettings.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/placement/CanvasPlacement.h"
#include "viewmodels/placement/SidebarInsertionOrder.h"

#include <algorithm>
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/SoundEffects.h"
#include "viewmodels/sidebar/StoredMetadataRepair.h"

#include <cmath>

namespace quorvane {

void QuorvaneViewModel::prepareCardForInsertion(QorCard& card)
{
    // Only a card whose folder is -1 takes the folder the explorer shows; one that already names a
    // folder keeps it.
    if (card.folderID() == -1 && m_explorerTarget.isFolder())
        card.setFolderID(m_explorerTarget.folderID());
    if (!card.lastAccessedAt())
        card.setLastAccessedAt(card.createdAt());
    StoredMetadataRepair::ensureStoredMetadata(card);
    card.ensureValidName();
}

void QuorvaneViewModel::insertCards(const CardList& cards, const QString& method)
{
    if (cards.empty())
        return;
    // A card made with the default order would sit behind every older card
    // once the board is loaded again.
    QSet<QUuid> known;
    for (const auto& card : m_allCardsCache)
        known.insert(card->id());
    // Cards already on the board are left out of the stacking and so keep their order; all the
    // cards still go on to be inserted.
    CardList fresh;
    for (const auto& card : cards) {
        if (!known.contains(card->id()))
            fresh.push_back(card);
    }
    // This has to come before the insertion, while m_allCardsCache still lacks the new cards they
    // are stacked above.
    SidebarInsertionOrder::stackAboveBoard(fresh, m_allCardsCache);
    insertCardsKeepingOrder(cards, method);
}

void QuorvaneViewModel::insertCardsKeepingOrder(const CardList& cards, const QString& method)
{
    if (cards.empty())
        return;
    if (!m_modelContext) {
        logFailure(QStringLiteral("add cards to the board store"),
                   QStringLiteral("no board store is open; the cards stay unsaved"));
    }

    // Cards already on the board are listed and counted once.
    QHash<QUuid, CardPtr> onBoard;
    // Each id starts with a null card, and the pass over the board fills in those it finds. An id
    // still null afterwards belongs to a card new to the board.
    for (const auto& card : cards)
        onBoard.insert(card->id(), nullptr);
    for (const auto& card : m_allCardsCache) {
        if (auto it = onBoard.find(card->id()); it != onBoard.end())
            *it = card;
    }

    CardList added;
    QSet<QUuid> insertedIDs;
    for (const auto& card : cards) {
        if (insertedIDs.contains(card->id()))
            continue;
        insertedIDs.insert(card->id());
        SidebarFilterFacets facets = sidebarFilterFacets();
        // A card inserted again is taken out of the counts before it is added back, or it would
        // count twice. This happens before the card is prepared, since previous may be the same
        // object and preparing it can change the folder. A trashed one was in no count, so nothing
        // is taken out.
        if (const CardPtr previous = onBoard.value(card->id()); previous && !previous->trashedAt())
            applyFacetContribution(sidebarFilterFacetSnapshot(*previous), facets, -1);
        prepareCardForInsertion(*card);
        // A card that arrives already in the trash counts in no facet.
        setSidebarFilterFacets(SidebarFacets::addingCard(std::move(facets), *card));
        m_usageSignals.send(UsageSignalNames::cardAdded,
                            {{QStringLiteral("type"), toString(card->type())}, {QStringLiteral("method"), method}});
        if (m_modelContext)
            m_modelContext->insert(card);
        added.push_back(card);
    }

    // A card inserted again moves to the end instead of being listed twice.
    std::erase_if(m_allCardsCache, [&insertedIDs](const CardPtr& card) { return insertedIDs.contains(card->id()); });
    // With A, B and C on the board, inserting B and D leaves A, C, B, D.
    m_allCardsCache.insert(m_allCardsCache.end(), added.begin(), added.end());

    // Without a store the cards live only in memory: the board must not look
    // saved (and no save can succeed until a store is there).
    if (!m_modelContext)
        setHasUnsavedChanges(true);
}

void QuorvaneViewModel::saveInsertedCards(const CardList& cards, bool immediateSave)
{
    if (immediateSave) {
        // saveNow() takes its full path only when the board is marked changed; without the mark it
        // would at most do the metadata save, which skips saveWritten().
        setHasUnsavedChanges(true);
        saveNow();
        return;
    }
    // On the delayed route the ids stay in this set until a save succeeds and saveWritten() clears
    // it.
    for (const auto& card : cards)
        m_localThumbnailCardIDs.insert(card->id());
    saveChanges();
}

void QuorvaneViewModel::saveCards(const CardList& cards, std::optional<SoundEffect> sound, const QString& method,
                                  bool immediateSave)
{
    insertCards(cards, method);
    saveInsertedCards(cards, immediateSave);
    rebuildVisibleCardCaches();
    if (sound)
        sounds().play(*sound);
}

void QuorvaneViewModel::saveSidebarCards(const CardList& cards, const CardList& orderedCards,
                                         std::optional<SoundEffect> sound, const QString& method)
{
    placeSidebarInsertedCardsAvoidingCanvasOverlap(cards, cards.size() > 1);
    // One drop, one import time: its place in the manual order is its order.
    SidebarInsertionOrder::shareOneImportTime(cards);
    // The indices come from orderedCards, which may list more than the cards being inserted.
    // insertCards would stack the new ones again, hence the call that keeps the order.
    SidebarInsertionOrder::assignOrderIndices(orderedCards);
    insertCardsKeepingOrder(cards, method);
    rebuildVisibleCardCaches();
    saveInsertedCards(cards, SidebarInsertionOrder::shouldSaveSidebarDropImmediately(cards));
    if (sound)
        sounds().play(*sound);
    generateTextPreviewsIfNeeded(cards);
}

// The indices are set before the visible lists are rebuilt, and they reach the store with the
// delayed save, not at once.
void QuorvaneViewModel::updateCardOrder(const CardList& cards)
{
    SidebarInsertionOrder::assignOrderIndices(cards);
    saveChanges();
    rebuildVisibleCardCaches();
}

void QuorvaneViewModel::stackInFront(const CardPtr& card)
{
    if (!card)
        return;
    // The result is one above the highest index among the other cards and at least 0: others at 3
    // and 7 give 8, and a card alone on the board gets 0.
    qint64 next = 0;
    for (const auto& other : m_allCardsCache) {
        // The card's own index is left out, so stacking the front card again leaves it at 8
        // instead of raising it to 9.
        if (other != card)
            next = std::max(next, other->orderIndex() + 1);
    }
    card->setOrderIndex(next);
    bringToFront({card});
}

double QuorvaneViewModel::layoutGap() const
{
    return CanvasLayoutSettings::gap(m_defaults);
}

void QuorvaneViewModel::placeSidebarInsertedCardsAvoidingCanvasOverlap(const CardList& cards, bool packMultiple)
{
    CanvasLayoutTools& tools = services().layoutTools;
    const CanvasPlacement::PackBlock pack = [this, &tools](const CardList& block) {
        QSet<QUuid> ids;
        for (const auto& card : block)
            ids.insert(card->id());
        // Only the ids of the block being packed are passed, so the call names no other card of
        // the board.
        tools.arrange(block, ids, CanvasArrange::Mode::pack, CanvasArrange::Direction::descending, this);
    };
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap(cards, m_canvasCards, packMultiple, layoutGap(),
                                                                    pack);
}

void QuorvaneViewModel::applyLayoutToNewCards(const CardList& cards, const std::vector<QSizeF>& sizes,
                                              std::optional<QPointF> atCanvasPoint)
{
    CanvasPlacement::applyLayoutToNewCards(cards, sizes, atCanvasPoint, layoutGap());
}

void QuorvaneViewModel::placeNewCardsAtCanvasPoint(const CardList& cards, const std::vector<QSizeF>& sizes,
                                                   QPointF point,
                                                   const std::function<void(const CardList&)>& packBlock)
{
    CanvasPlacement::placeNewCardsAtPoint(cards, sizes, point, layoutGap(), packBlock);
}

bool QuorvaneViewModel::shouldPersistImmediately(const CardList& cards) const
{
    return SidebarInsertionOrder::shouldPersistImmediately(cards);
}

void QuorvaneViewModel::generateTextPreviewsIfNeeded(const CardList& cards)
{
    if (!m_defaults.boolValue(SettingsKeys::textCardPreview))
        return;
    for (const auto& card : cards) {
        // An unknown kind reads as text.
        if (card->type() == CardType::text)
            textPreviews().warmUpPreview(card);
    }
}

} // namespace quorvane
