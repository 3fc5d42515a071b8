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
    QSet<QUuid> ids;
    for (QorCard* card : trashCards(cards, sound, trashedAt, disableSystemUndoRegistration))
        ids.insert(card->id());
    return ids;
}

std::vector<QorCard*> QuorvaneViewModel::trashCards(const CardList& cards, std::optional<SoundEffect> sound,
                                                    const QDateTime& trashedAt, bool disableSystemUndoRegistration)
{
    // The callers hold the cards: plain pointers spare a large delete a
    // count up and down on each.
    std::vector<QorCard*> kept;
    kept.reserve(cards.size());
    for (const auto& card : cards)
        kept.push_back(card.get());
    return trashCards(std::move(kept), sound, trashedAt, disableSystemUndoRegistration);
}

std::vector<QorCard*> QuorvaneViewModel::trashCards(std::vector<QorCard*> kept, std::optional<SoundEffect> sound,
                                                    const QDateTime& trashedAt, bool disableSystemUndoRegistration)
{
    // Cards in the trash already, and repeats, are left out as the marks are
    // written.
    std::optional<StoreUndoManager::Suspension> suspended;
    if (disableSystemUndoRegistration)
        suspended.emplace(m_storeUndo);
    {
        // One notice for the marks, once the interface names none of the
        // cards: the views take them as one change.
        ModelContext::WriteBatch batch(m_modelContext, kept.size());
        letGoOfFilterFacets();
        // `trashedAt` alone marks a trashed card. Its content stamp stays:
        // the cached pictures are keyed on it, and an undo must find them
        // again.
        m_cardIndex.writeTrashMarks(m_allCardsCache, kept, trashedAt);
        if (kept.empty()) {
            rebuildSidebarFilterFacets(m_allCardsCache);
            return kept;
        }
        detachCardUIState(kept);
    }
    for (QorCard* card : kept)
        windowManager().closePerCardSmartView(card->id());
    saveChanges();
    // The lists first: counts of many cards made again on workers meanwhile.
    rebuildVisibleCardCaches();
    rebuildSidebarFilterFacets(m_allCardsCache);
    if (sound)
        sounds().play(*sound);
    return kept;
}

void QuorvaneViewModel::restoreCardsFromTrash(const CardList& cards, bool disableSystemUndoRegistration)
{
    // Writing an untrashed card again changes nothing: no list is copied.
    std::vector<QorCard*> trashed;
    trashed.reserve(cards.size());
    for (const auto& card : cards)
        trashed.push_back(card.get());
    std::optional<StoreUndoManager::Suspension> suspended;
    if (disableSystemUndoRegistration)
        suspended.emplace(m_storeUndo);
    {
        ModelContext::WriteBatch batch(m_modelContext, trashed.size());
        letGoOfFilterFacets();
        m_cardIndex.writeTrashMarks(m_allCardsCache, trashed, std::nullopt);
    }
    if (trashed.empty()) {
        rebuildSidebarFilterFacets(m_allCardsCache);
        return;
    }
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

void QuorvaneViewModel::detachCardUIState(const std::vector<QorCard*>& cards)
{
    // Only the cards the interface names one by one go into a set; those of
    // the selection are counted. A delete of a whole large selection then
    // empties it without a set of its own.
    const auto previewID = windowManager().currentPreviewCardID();
    const auto namedAlone = [&](const QUuid& id) {
        const auto is = [&id](const std::optional<QUuid>& named) { return named && *named == id; };
        return is(previewID) || is(m_selectedCardID) || is(m_hoveredCardID) || is(m_croppingCardID)
            || is(m_draggingCardID) || m_visibleCardIDs.contains(id)
            || std::find(m_playingCardIDs.begin(), m_playingCardIDs.end(), id) != m_playingCardIDs.end();
    };
    QSet<QUuid> named;
    qsizetype selected = 0;
    for (QorCard* card : cards) {
        const QUuid& id = card->id();
        if (!m_selectedCardIDs.isEmpty() && m_selectedCardIDs.contains(id))
            ++selected;
        if (namedAlone(id))
            named.insert(id);
    }
    if (selected > 0 && selected == m_selectedCardIDs.size()) {
        setSelectedCardIDs({});
    } else if (selected > 0) {
        for (QorCard* card : cards) {
            if (m_selectedCardIDs.contains(card->id()))
                named.insert(card->id());
        }
    }
    if (!named.isEmpty())
        detachCardUIState(named);
}

} // namespace quorvane
