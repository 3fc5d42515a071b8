#pragma once

#include "viewmodels/canvas/CanvasLayoutModes.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

class QCollator;

namespace quorvane {

class QorCard;

// The three pure layouts of the arrange tool. Each takes the cards' stored
// sizes in arrange order and gives one top-left position per size, in the
// same order. Every layout spaces a card as at least 50 x 50 (its effective
// size) without changing it; `gap` is the layout gap.
namespace CanvasArrange {

inline constexpr double minimumSide = 50.0;

QSizeF effectiveSize(const QSizeF& size);

// The key `name` orders by: the source file name, else the source path, else
// the identifier's text (never the display name). `path` takes the path first.
QString nameKey(const QorCard& card);
QString pathKey(const QorCard& card);

// The cards in arrange order, by stable sorts: names and paths through
// `collator` (case-insensitive in the user's locale), `order` by order
// index, `addition` by creation time; `optimal` reverses the cards when
// descending, `pack` keeps them (both sort again in their layouts).
std::vector<std::shared_ptr<QorCard>> orderCards(std::vector<std::shared_ptr<QorCard>> cards, Mode mode,
                                                 Direction direction, const QCollator& collator);

// Rows that wrap at origin x + max(availableWidth - 2 gap, 300); a card that
// does not fit starts a new row one gap below the tallest card of the row
// (the first card too, so a card wider than the limit starts one gap down).
std::vector<QPointF> layoutFlow(const std::vector<QSizeF>& sizes, double availableWidth, double gap,
                                QPointF origin);

// Shelves whose width is chosen among about 50 candidates between half and
// twice the square root of the total area so that the block comes out
// closest to a square. Cards go by stored height, equal heights by stored
// width (small first when ascending). When the candidate range is empty
// (a card wider than twice that root) one width is simulated:
// max(widest, min(2 root, total width)).
std::vector<QPointF> layoutPackedSquare(const std::vector<QSizeF>& sizes, double gap, QPointF origin,
                                        Direction direction);

// Free-rectangle packing into a strip max(availableWidth - 2 gap, 300)
// wide: largest area first when ascending (smallest first when descending),
// equal areas in arrange order, each cell where it leaves the shortest
// leftover side; the first card lands on the origin rounded down, and every
// position is a whole number. Free rectangles are kept as edges (no drift
// from subtracting sizes); only newly split parts are pruned, and parts too
// small for the smallest card are dropped at once.
std::vector<QPointF> layoutOptimalPacked(const std::vector<QSizeF>& sizes, double availableWidth, double gap,
                                         QPointF origin, Direction direction);

} // namespace CanvasArrange

} // namespace quorvane
