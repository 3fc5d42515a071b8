#pragma once

#include <QSet>
#include <QUuid>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class NotificationCenter;
class QorCard;
class QuorvaneViewModel;

// The undoable actions on a canvas selection: grayscale, flip, delete, group,
// ungroup and copy. Each takes the cards it may act on (usually the canvas
// list) and records at most one history entry.
namespace CardActions {

using CardPtr = std::shared_ptr<QorCard>;
using CardList = std::vector<CardPtr>;

enum class FlipOption { horizontal, vertical };
inline constexpr std::array<FlipOption, 2> allFlipOptions = {FlipOption::horizontal, FlipOption::vertical};

// Asks the preview showing the card to flip it ("ToggleFlipHorizontal" or
// "ToggleFlipVertical" with the card's identifier).
void perform(FlipOption option, const QUuid& cardID, NotificationCenter& notifications);

// Image cards only: all grey, or none grey when all already are.
void toggleGrayscale(const CardList& cards, QuorvaneViewModel& board, bool recordHistory);
// Image cards only, each inverted on its own.
void toggleFlip(const CardList& cards, QuorvaneViewModel& board, FlipOption option, bool recordHistory);
// Trashes the selected cards that are not text cards, with everything inside
// the selected groups. The entry names only the cards actually trashed.
// From `largeDeleteCount` cards on, the store's own undo does not record it.
inline constexpr std::size_t largeDeleteCount = 20;
void deleteCanvasCards(const CardList& cards, QuorvaneViewModel& board, const QSet<QUuid>& selectedIDs);
// The same for a selection of every selectable card outside a group, as
// Select All makes it, without a lookup of each card in the selection.
void deleteEveryTopLevelCanvasCard(const CardList& cards, QuorvaneViewModel& board);
// Groups the selected top-level cards that are not text cards (two or more).
void groupCanvasCards(const CardList& cards, const QSet<QUuid>& selectedIDs, QuorvaneViewModel& board,
                      std::optional<double> padding = std::nullopt);
// Removes the group card and frees its direct children.
void ungroupCanvasCard(const CardPtr& group, const CardList& cards, QuorvaneViewModel& board);
// Every card below the group, without the group itself.
CardList descendants(const QUuid& groupID, const CardList& cards);
// Hands the selected cards, of every kind, in list order, to `copyCards`
// (the clipboard writer).
void copyCanvasImages(const CardList& cards, const QSet<QUuid>& selectedIDs,
                      const std::function<void(const CardList&)>& copyCards);

} // namespace CardActions

} // namespace quorvane
