/*
 * Numbers cards for the manual order and decides whether a drop or import is saved at once. The
 * numbering functions change the cards in place and save nothing. Those that take the board derive
 * the next free number from its highest `orderIndex`, so the board list must be current when they
 * run. Both save decisions rest on the same check for a media file and differ only in whether one
 * card or all of them must pass.
 */
#include "viewmodels/placement/SidebarInsertionOrder.h"

#include "models/QorCard.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quorvane::SidebarInsertionOrder {

void assignOrderIndices(const std::vector<std::shared_ptr<QorCard>>& orderedCards)
{
    for (size_t i = 0; i < orderedCards.size(); ++i)
        orderedCards[i]->setOrderIndex(qint64(i));
}

void shareOneImportTime(const std::vector<std::shared_ptr<QorCard>>& batch)
{
    if (batch.empty())
        return;
    const QDateTime madeAt = batch.front()->createdAt();
    for (const auto& card : batch)
        card->setCreatedAt(madeAt);
}

void stampAsOneBatch(const std::vector<std::shared_ptr<QorCard>>& batch,
                     const std::vector<std::shared_ptr<QorCard>>& onBoard)
{
    if (batch.empty())
        return;
    // Starts at 0, so an empty board numbers from 0. With 0, 4 and 2 on the board, three new cards
    // get 5, 6 and 7.
    qint64 nextOrder = 0;
    for (const auto& card : onBoard)
        nextOrder = std::max(nextOrder, card->orderIndex() + 1);
    shareOneImportTime(batch);
    for (const auto& card : batch)
        card->setOrderIndex(nextOrder++);
}

void stackAboveBoard(const std::vector<std::shared_ptr<QorCard>>& batch,
                     const std::vector<std::shared_ptr<QorCard>>& onBoard)
{
    if (batch.empty())
        return;
    // Compares card objects by address, not by id.
    QSet<const QorCard*> inBatch;
    for (const auto& card : batch)
        inBatch.insert(card.get());
    qint64 nextOrder = 0;
    for (const auto& card : onBoard) {
        if (!inBatch.contains(card.get()))
            nextOrder = std::max(nextOrder, card->orderIndex() + 1);
    }
    // Only a batch that lies wholly above the board is left alone. One card below `nextOrder`
    // renumbers them all, which keeps their order relative to each other.
    const bool above = std::all_of(batch.begin(), batch.end(),
                                   [nextOrder](const auto& card) { return card->orderIndex() >= nextOrder; });
    if (above)
        return;
    // A card listed twice is kept once, so it takes a single number and leaves no hole in the
    // sequence.
    std::vector<std::shared_ptr<QorCard>> ordered;
    QSet<const QorCard*> taken;
    for (const auto& card : batch) {
        if (!taken.contains(card.get())) {
            taken.insert(card.get());
            ordered.push_back(card);
        }
    }
    // The sort must be stable for equal values to keep list order. With the board's highest at 4,
    // batch values 0, 7, 0 become 5, 7, 6.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a->orderIndex() < b->orderIndex(); });
    for (const auto& card : ordered)
        card->setOrderIndex(nextOrder++);
}

bool hasMediaFileOnDisk(const QorCard& card)
{
    const QString& kind = card.typeString();
    if (kind != QLatin1String("image") && kind != QLatin1String("video"))
        return false;
    const auto& path = card.sourceFilePath();
    if (!path || path->isEmpty())
        return false;
    const QFileInfo info(*path);
    // A directory at that path does not count as a media file.
    return info.exists() && info.isFile();
}

bool shouldSaveSidebarDropImmediately(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    return std::any_of(cards.begin(), cards.end(), [](const auto& card) { return hasMediaFileOnDisk(*card); });
}

bool shouldPersistImmediately(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    // all_of is true for an empty list, hence the separate test.
    return !cards.empty()
        && std::all_of(cards.begin(), cards.end(), [](const auto& card) { return hasMediaFileOnDisk(*card); });
}

} // namespace quorvane::SidebarInsertionOrder
