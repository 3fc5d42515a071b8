#pragma once

#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QTransform>

#include <array>

namespace quorvane {

// Geometry of rotated card rectangles on the canvas. Canvas points, y down;
// a positive angle (radians) turns a card clockwise on screen about the
// centre of its unrotated frame.
namespace CanvasGeometry {

// Tolerance of geometry and stacking comparisons.
inline constexpr double epsilon = 0.0001;

// True when every value is finite and both sides are greater than zero: only
// such frames are drawn, indexed and hit.
bool isDrawableFrame(const QRectF& frame);

// The smallest axis-aligned rectangle holding `rect` turned by `rotation`
// about its centre; a rotation of exactly 0 returns `rect` unchanged.
QRectF boundsForRect(const QRectF& rect, double rotation);

// The four corners (top-left, top-right, bottom-right, bottom-left of the
// unrotated frame) turned by `rotation` about the centre.
std::array<QPointF, 4> rotatedCorners(const QRectF& rect, double rotation);
QPolygonF rotatedPolygon(const QRectF& rect, double rotation);

// The canvas-to-frame transform's inverse: maps a card-local point (0,0 at
// the frame's top-left corner, unrotated) to canvas coordinates.
QTransform cardToCanvas(const QRectF& frame, double rotation);
// The canvas point in the card's own coordinates (its unrotated bounds).
QPointF canvasToCard(const QPointF& canvasPoint, const QRectF& frame, double rotation);

// Half-open containment: the maximum edges are outside, as for a pixel grid
// (QRectF::contains includes them).
bool containsHalfOpen(const QRectF& rect, const QPointF& point);
// A canvas point inside the rotated card, half-open in the card's bounds.
bool cardContains(const QRectF& frame, double rotation, const QPointF& canvasPoint);

// Whether an axis-aligned selection rectangle meets the rotated card
// (separating axes; touching edges count as meeting). An empty selection
// meets nothing.
bool intersectsSelectionRect(const QRectF& selection, const QRectF& cardFrame, double rotation);

// The point that stays put when handle `handle` (0 top-left ... 7 left) of
// `rect` is dragged: the opposite corner, or the middle of the opposite
// edge. Any other number gives the centre.
QPointF fixedAnchorPoint(int handle, const QRectF& rect);

// The angle within -pi...pi that turns the same way (as read back from a
// transform with atan2).
double normalizedAngle(double radians);

} // namespace CanvasGeometry
} // namespace quorvane
