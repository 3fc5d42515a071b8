#pragma once

#include <QPainterPath>
#include <QRectF>
#include <Qt>

#include <array>
#include <optional>

namespace quorvane {

// The eight resize handles of a rectangle, in the fixed order whose position
// is the handle number the resize rule, snapping and the canvas pass around.
enum class CanvasResizeHandleDirection { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

namespace CanvasResizeHandle {

inline constexpr std::array<CanvasResizeHandleDirection, 8> allCases = {
    CanvasResizeHandleDirection::topLeft,     CanvasResizeHandleDirection::top,
    CanvasResizeHandleDirection::topRight,    CanvasResizeHandleDirection::right,
    CanvasResizeHandleDirection::bottomRight, CanvasResizeHandleDirection::bottom,
    CanvasResizeHandleDirection::bottomLeft,  CanvasResizeHandleDirection::left,
};

constexpr int number(CanvasResizeHandleDirection direction) { return static_cast<int>(direction); }
// None outside 0 to 7.
std::optional<CanvasResizeHandleDirection> fromNumber(int handle);

// Which edges a handle number drags; any other number drags none.
constexpr bool movesLeftEdge(int handle) { return handle == 0 || handle == 6 || handle == 7; }
constexpr bool movesRightEdge(int handle) { return handle == 2 || handle == 3 || handle == 4; }
constexpr bool movesTopEdge(int handle) { return handle == 0 || handle == 1 || handle == 2; }
constexpr bool movesBottomEdge(int handle) { return handle == 4 || handle == 5 || handle == 6; }

constexpr bool isCorner(CanvasResizeHandleDirection direction) { return number(direction) % 2 == 0; }

// The resize cursor shown over a handle. X11 cursor themes always carry the
// two diagonal shapes, so the corners need no fallback.
Qt::CursorShape cursorShape(CanvasResizeHandleDirection direction);

// Side of the transparent square that takes hover and clicks around a
// visible handle of `size`: half as large again, at least 20.
double hitSquareSide(double size);

// The outline of a handle drawn in `rect` (normalized first). A corner is an
// open L along the two sides meeting there, inset by half of `thickness` so
// that a stroke of that width stays inside; an edge handle is the whole
// rectangle with 2 x 2 rounded corners.
QPainterPath outline(CanvasResizeHandleDirection direction, const QRectF& rect, double thickness);

// A canvas selection handle around its point, in view points, before the
// card's turn: a corner is a bracket 2 wide whose vertex lies 4 outside the
// corner and whose arms reach 12 along the edges; an edge handle is an 8 x 8
// square with 2 x 2 rounded corners.
inline constexpr double selectionBracketThickness = 2.0;
inline constexpr double selectionEdgeSide = 8.0;
// The square around each selection handle that takes the pointer.
inline constexpr double selectionHitSide = 24.0;
QPainterPath selectionHandle(CanvasResizeHandleDirection direction);

} // namespace CanvasResizeHandle

} // namespace quorvane
