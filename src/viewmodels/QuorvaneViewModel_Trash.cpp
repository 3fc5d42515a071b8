#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/time/Clock.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/WindowManagerService.h"

#include <algorithm>

namespace quorvane {

QSet<QUuid> QuorvaneViewModel::moveCardsToTrash(const CardList& cards, std::optional<SoundEffect> sound,
                                                const QDateTime& trashedAt, bool disableSystemUndoRegistration)
{
    // The callers hold the cards: plain pointers spare a large delete a
    // count up and down on each.
    std::vector<QorCard*> kept;
    kept.reserve(cards.size());
    QSet<QUuid> ids;
    ids.reserve(qsizetype(cards.size()));
    for (const auto& card : cards) {
        if (card->trashedAt())
            continue;
        const qsizetype before = ids.size();
        ids.insert(card->id());
        if (ids.size() != before)
            kept.push_back(card.get());
    }
    if (kept.empty())
        return {};
    std::optional<StoreUndoManager::Suspension> suspended;
    if (disableSystemUndoRegistration)
        suspended.emplace(m_storeUndo);
    detachCardUIState(ids);
    // `trashedAt` alone marks a trashed card. Its content stamp stays: the
    // cached pictures are keyed on it, and an undo must find them again.
    m_cardIndex.writeTrashMarks(m_allCardsCache, kept, trashedAt);
    for (QorCard* card : kept)
        windowManager().closePerCardSmartView(card->id());
    saveChanges();
    // The lists first: counts of many cards made again on workers meanwhile.
    rebuildVisibleCardCaches();
    rebuildSidebarFilterFacets(m_allCardsCache);
    if (sound)
        sounds().play(*sound);
    return ids;
}

void QuorvaneViewModel::restoreCardsFromTrash(const CardList& cards, bool disableSystemUndoRegistration)
{
    // Writing an untrashed card again changes nothing: no list is copied.
    std::vector<QorCard*> trashed;
    for (const auto& card : cards) {
        if (card->trashedAt())
            trashed.push_back(card.get());
    }
    if (trashed.empty())
        return;
    std::optional<StoreUndoManager::Suspension> suspended;
    if (disableSystemUndoRegistration)
        suspended.emplace(m_storeUndo);
    m_cardIndex.writeTrashMarks(m_allCardsCache, trashed, std::nullopt);
    saveChanges();
    // The lists first: counts of many cards made again on workers meanwhile.
    rebuildVisibleCardCaches();
    rebuildSidebarFilterFacets(m_allCardsCache);
}

void QuorvaneViewModel::presentRestoreCardsFromTrashConfirmation(const CardList& cards)
{
    CardList kept;
    std::copy_if(cards.begin(), cards.end(), std::back_inserter(kept),
                 [](const CardPtr& card) { return card->trashedAt().has_value(); });
    if (kept.empty())
        return;
    const bool one = kept.size() == 1;
    AlertDescription alert;
    alert.style = AlertDescription::Style::informational;
    alert.messageText = one ? QStringLiteral("Restore Card") : QStringLiteral("Restore Cards");
    alert.informativeText = one ? QStringLiteral("Restore this card from Trash?")
                                : QStringLiteral("Restore %1 cards from Trash?").arg(kept.size());
    alert.buttons = {QStringLiteral("Restore"), QStringLiteral("Cancel")};
    if (alerts().presentModalAlert(alert).isButton(0))
        restoreCardsFromTrash(kept);
}

void QuorvaneViewModel::permanentlyRemoveCards(const CardList& cards, std::optional<SoundEffect> sound,
                                               bool disableSystemUndoRegistration)
{
    if (cards.empty())
        return;
    std::optional<StoreUndoManager::Suspension> suspended;
    if (disableSystemUndoRegistration)
        suspended.emplace(m_storeUndo);
    QSet<QUuid> ids;
    for (const auto& card : cards)
        ids.insert(card->id());
    // The records are gone once saved: a preview must not keep editing one.
    detachCardUIState(ids, true);
    thumbnails().queuePendingDeletes(ids);
    for (const auto& card : cards) {
        windowManager().closePerCardSmartView(card->id());
        if (m_modelContext)
            m_modelContext->remove(card);
        if (const auto path = card->sourceFilePath(); path && !path->isEmpty())
            media().removedFiles().push_back({card, *path});
    }
    saveChanges();
    if (sound)
        sounds().play(*sound);
    std::erase_if(m_allCardsCache, [&ids](const CardPtr& card) { return ids.contains(card->id()); });
    rebuildSidebarFilterFacets(m_allCardsCache);
    rebuildVisibleCardCaches();
}

void QuorvaneViewModel::emptyTrash()
{
    CardList trashed;
    std::copy_if(m_allCardsCache.begin(), m_allCardsCache.end(), std::back_inserter(trashed),
                 [](const CardPtr& card) { return card->trashedAt().has_value(); });
    // Emptying the trash is never undone.
    if (!trashed.empty())
        permanentlyRemoveCards(trashed, std::nullopt, true);
}

void QuorvaneViewModel::presentEmptyTrashConfirmation()
{
    if (!hasTrashedCards())
        return;
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = QStringLiteral("Empty Trash");
    alert.informativeText = QStringLiteral("Permanently delete all cards in Trash?");
    alert.buttons = {QStringLiteral("Empty Trash"), QStringLiteral("Cancel")};
    if (alerts().presentModalAlert(alert).isButton(0))
        emptyTrash();
}

void QuorvaneViewModel::detachCardUIState(const QSet<QUuid>& ids, bool discardPreview)
{
    if (const auto previewID = windowManager().currentPreviewCardID(); previewID && ids.contains(*previewID)) {
        if (discardPreview)
            windowManager().discardPreview();
        else
            windowManager().closePreview();
    }
    const auto clearIfNamed = [&ids](std::optional<QUuid> id) { return id && ids.contains(*id) ? std::nullopt : id; };
    if (m_selectedCardID && ids.contains(*m_selectedCardID))
        setSelectedCardID(std::nullopt);
    // A set of many cards is not looked through twice (for a shared card,
    // then for those staying).
    if (!m_selectedCardIDs.isEmpty()
        && (ids.size() >= m_selectedCardIDs.size() || m_selectedCardIDs.intersects(ids))) {
        // The cards that stay, gathered: a delete of a whole selection
        // copies and empties no large set.
        QSet<QUuid> staying;
        for (const QUuid& id : std::as_const(m_selectedCardIDs)) {
            if (!ids.contains(id))
                staying.insert(id);
        }
        if (staying.size() != m_selectedCardIDs.size())
            setSelectedCardIDs(staying);
    }
    if (m_hoveredCardID && ids.contains(*m_hoveredCardID))
        setHoveredCardID(clearIfNamed(m_hoveredCardID));
    if (m_croppingCardID && ids.contains(*m_croppingCardID))
        setCroppingCardID(clearIfNamed(m_croppingCardID));
    if (m_draggingCardID && ids.contains(*m_draggingCardID))
        setDraggingCardID(clearIfNamed(m_draggingCardID));
    if (m_visibleCardIDs.intersects(ids))
        setVisibleCardIDs(QSet<QUuid>(m_visibleCardIDs).subtract(ids));
    if (std::any_of(m_playingCardIDs.begin(), m_playingCardIDs.end(), [&ids](const QUuid& id) { return ids.contains(id); })) {
        std::vector<QUuid> playing = m_playingCardIDs;
        std::erase_if(playing, [&ids](const QUuid& id) { return ids.contains(id); });
        setPlayingCardIDs(std::move(playing));
    }
}

} // namespace quorvane
