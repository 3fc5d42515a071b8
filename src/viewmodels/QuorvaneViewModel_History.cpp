#include "viewmodels/QuorvaneViewModel.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/history/MediaFileHold.h"
#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/MediaCacheServices.h"

#include <QFileInfo>
#include <QPointer>

namespace quorvane {

QuorvaneViewModel::CardList QuorvaneViewModel::canvasFetchCards(const QSet<QUuid>& ids, bool* allLoaded) const
{
    if (allLoaded)
        *allLoaded = false;
    if (!m_modelContext || ids.isEmpty())
        return {};
    // The loaded cards are the store's live objects; only cards the board has
    // not loaded yet (re-created ones) need the store.
    // The board holds each record once: when as many loaded cards as ids
    // match, every id was found, and a large undo makes no set of its own.
    CardList found;
    for (const auto& card : m_allCardsCache) {
        if (ids.contains(card->id()) && card->modelContext() == m_modelContext && !card->isDeleted())
            found.push_back(card);
    }
    if (found.size() == size_t(ids.size())) {
        if (allLoaded)
            *allLoaded = true;
        return found;
    }
    found.clear();
    QSet<QUuid> missing = ids;
    for (const auto& card : m_allCardsCache) {
        if (missing.contains(card->id()) && card->modelContext() == m_modelContext && !card->isDeleted()) {
            found.push_back(card);
            missing.remove(card->id());
            if (missing.isEmpty()) {
                if (allLoaded)
                    *allLoaded = true;
                return found;
            }
        }
    }
    FetchDescriptor<QorCard> descriptor;
    descriptor.predicate = [&missing](const QorCard& card) { return missing.contains(card.id()); };
    auto fetched = m_modelContext->fetch(descriptor);
    if (!fetched.ok())
        return found;
    for (auto& card : fetched.value()) {
        if (missing.contains(card->id())) {
            missing.remove(card->id());
            found.push_back(std::move(card));
        }
    }
    return found;
}

QuorvaneViewModel::CardPtr QuorvaneViewModel::recreateCard(const CanvasCardSnapshot& snapshot)
{
    if (!m_modelContext)
        return nullptr;
    const CardList existing = canvasFetchCards({snapshot.id()});
    return snapshot.recreate(*m_modelContext, media(), existing.empty() ? nullptr : existing.front());
}

std::vector<CanvasCardSnapshot> QuorvaneViewModel::snapshots(const CardList& cards)
{
    std::vector<CanvasCardSnapshot> out;
    out.reserve(cards.size());
    for (const auto& card : cards)
        out.emplace_back(*card);
    return out;
}

void QuorvaneViewModel::applySnapshots(const std::vector<CanvasCardSnapshot>& snapshots)
{
    QSet<QUuid> ids;
    for (const auto& snapshot : snapshots)
        ids.insert(snapshot.id());
    QHash<QUuid, CardPtr> byID;
    for (auto& card : canvasFetchCards(ids))
        byID.insert(card->id(), card);
    QSet<QUuid> written;
    for (const auto& snapshot : snapshots) {
        // The first snapshot of a card wins.
        if (written.contains(snapshot.id()))
            continue;
        if (const CardPtr card = byID.value(snapshot.id())) {
            snapshot.apply(*card);
            written.insert(snapshot.id());
        }
    }
}

void QuorvaneViewModel::recordFieldEdit(std::vector<CanvasCardSnapshot> before, std::vector<CanvasCardSnapshot> after,
                                        std::function<void(QuorvaneViewModel&)> afterApply)
{
    const QPointer<QuorvaneViewModel> board(this);
    const auto action = [board, afterApply](const std::vector<CanvasCardSnapshot>& snapshots) {
        if (!board || !board->modelContext())
            return;
        board->applySnapshots(snapshots);
        if (afterApply)
            afterApply(*board);
        board->saveChanges();
    };
    m_canvasHistory.record([action, before = std::move(before)] { action(before); },
                           [action, after = std::move(after)] { action(after); });
}

void QuorvaneViewModel::recordInsertion(const CardList& cards)
{
    if (cards.empty())
        return;
    std::vector<CanvasCardSnapshot> snapshots;
    // Redo brings the cards back naming their files: those stay on disk while it can.
    std::vector<MediaFileHold> files;
    QSet<QUuid> ids;
    for (const auto& card : cards) {
        const auto path = card->sourceFilePath();
        const bool fileExists = path && !path->isEmpty() && QFileInfo(*path).isFile();
        snapshots.emplace_back(*card, !fileExists);
        if (fileExists)
            files.emplace_back(QFileInfo(*path).fileName());
        ids.insert(card->id());
    }
    const QPointer<QuorvaneViewModel> board(this);
    m_canvasHistory.record(
        [board, ids] {
            if (!board || !board->modelContext())
                return;
            // The media copies stay while redo needs them; once it is gone
            // they go with the next save, as a removed card's do. The
            // thumbnails go with that save unless a redo brought the card back.
            const CardList found = board->canvasFetchCards(ids);
            QSet<QUuid> foundIDs;
            for (const auto& card : found)
                foundIDs.insert(card->id());
            board->thumbnails().queuePendingDeletes(foundIDs);
            for (const auto& card : found) {
                board->modelContext()->remove(card);
                if (const auto path = card->sourceFilePath(); path && !path->isEmpty())
                    board->media().removedFiles().push_back({card, *path});
            }
            board->saveChanges();
            board->reloadBoard();
        },
        [board, snapshots, files] {
            (void)files; // kept with the redo, not used by it
            if (!board || !board->modelContext())
                return;
            for (const auto& snapshot : snapshots)
                board->recreateCard(snapshot);
            board->saveChanges();
            board->reloadBoard();
        });
}

void QuorvaneViewModel::reloadBoard()
{
    refreshAllCards(false);
}

} // namespace quorvane
