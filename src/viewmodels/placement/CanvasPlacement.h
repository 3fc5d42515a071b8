#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class QorCard;

// Where new cards land on the canvas. Pure geometry over the cards' frames;
// nothing here saves or records undo.
namespace CanvasPlacement {

using CardList = std::vector<std::shared_ptr<QorCard>>;

// The axis-aligned bounds of `rect` turned about its centre by `rotation`
// radians; the rectangle itself for a rotation of exactly 0.
QRectF boundsForRect(const QRectF& rect, double rotation);

// The union of the rotated frames of the cards; none for no cards. Frames
// with a coordinate, size or rotation that is not finite are left out, so one
// damaged card cannot turn every position it touches into NaN.
std::optional<QRectF> calculateBoundingBox(const CardList& cards);

// Packs several new cards into one compact block (the canvas arrange tool,
// mode pack, second direction). Given by the view model; may be empty.
using PackBlock = std::function<void(const CardList& cards)>;

// Moves the new cards, as one block, one `gap` to the right of the rightmost
// card the canvas shows, its top level with the topmost one; onto the canvas
// origin when the canvas shows no other card. Obstacles are the cards of
// `canvasCards` that are not among the new cards, not placeholders and not in
// a group. Several cards with `packMultiple` are packed first. `gap` below 0
// or not finite counts as 0.
void placeSidebarInsertedCardsAvoidingCanvasOverlap(const CardList& cards, const CardList& canvasCards,
                                                    bool packMultiple, double gap,
                                                    const PackBlock& packBlock = {});

// Lays cards dropped at a canvas point out in a grid of equal cells centred on
// it (one card: centred on it). Rows fill from the bottom. Cards whose
// original size is unknown take their size from `sizes`. Nothing happens
// without a point, when the lists differ in length, or when the point or a
// size is not finite.
void applyLayoutToNewCards(const CardList& cards, const std::vector<QSizeF>& sizes,
                           std::optional<QPointF> atCanvasPoint, double gap);

// Places cards imported together at a canvas point: laid out as above, then,
// for several, packed into one block by `packBlock` (when given) and the
// block moved as a whole so that the centre of its bounds lies on the point.
// The pack starts from the grid's corner and would otherwise leave a block
// with one large card far up and left of the point. Nothing happens in the
// cases where the layout above does nothing.
void placeNewCardsAtPoint(const CardList& cards, const std::vector<QSizeF>& sizes, QPointF point, double gap,
                          const PackBlock& packBlock = {});

} // namespace CanvasPlacement

} // namespace quorvane
