#pragma once

#include <memory>
#include <vector>

namespace quorvane {

class QorCard;

// The sidebar's manual order and the save rules of cards dropped into it.
namespace SidebarInsertionOrder {

// Numbers the cards 0, 1, 2, ... in the given order (their `orderIndex`, the
// key of the manual sort). New and existing cards are numbered alike, so a
// drop position becomes the cards' place in the manual order.
void assignOrderIndices(const std::vector<std::shared_ptr<QorCard>>& orderedCards);

// One batch of new cards, one import time: every card takes the first
// card's `createdAt`, so that in the newest-first sorts the order values
// alone order the batch (cards made one after another a few ms apart would
// otherwise show in reverse).
void shareOneImportTime(const std::vector<std::shared_ptr<QorCard>>& batch);

// One batch of new cards, one time: every card takes the first card's
// `createdAt`, and `orderIndex` counts up from past the highest on the board,
// so the chosen order holds in every sort and the batch comes in front.
void stampAsOneBatch(const std::vector<std::shared_ptr<QorCard>>& batch,
                     const std::vector<std::shared_ptr<QorCard>>& onBoard);

// New cards go in front of every other card: when any of them is not above
// the board's highest `orderIndex` (a card made with the default 0), they are
// numbered on from past it, keeping their own stacking (ties in list order).
// A batch already above the board keeps its numbers. Cards of `batch` that
// are also in `onBoard` do not count as the board's.
void stackAboveBoard(const std::vector<std::shared_ptr<QorCard>>& batch,
                     const std::vector<std::shared_ptr<QorCard>>& onBoard);

// True for an image or video card (stored kind text exactly "image" or
// "video") whose `sourceFilePath` is present, not empty and names an
// existing file.
bool hasMediaFileOnDisk(const QorCard& card);

// Sidebar drops save at once when at least one new card has its media file
// on disk; otherwise the autosave is restarted.
bool shouldSaveSidebarDropImmediately(const std::vector<std::shared_ptr<QorCard>>& cards);

// File imports save at once only when the list is not empty and every card
// has its media file on disk.
bool shouldPersistImmediately(const std::vector<std::shared_ptr<QorCard>>& cards);

} // namespace SidebarInsertionOrder

} // namespace quorvane
