/*
 * Gives each resize handle its direction, cursor, pointer area and drawn shape. selectionHandle
 * only works out a rectangle around the origin and leaves the path to outline, so the two must
 * agree on how far a stroke is inset.
 */
#include "canvas/CanvasResizeHandle.h"

#include <algorithm>

namespace quorvane::CanvasResizeHandle {

std::optional<CanvasResizeHandleDirection> fromNumber(int handle)
{
    // Checked while still signed: a negative number cast to size_t would become a huge index.
    if (handle < 0 || handle >= int(allCases.size()))
        return std::nullopt;
    return allCases[std::size_t(handle)];
}

Qt::CursorShape cursorShape(CanvasResizeHandleDirection direction)
{
    switch (direction) {
    case CanvasResizeHandleDirection::top:
    case CanvasResizeHandleDirection::bottom:
        return Qt::SizeVerCursor;
    case CanvasResizeHandleDirection::right:
    case CanvasResizeHandleDirection::left:
        return Qt::SizeHorCursor;
    case CanvasResizeHandleDirection::topLeft:
    case CanvasResizeHandleDirection::bottomRight:
        return Qt::SizeFDiagCursor;
    case CanvasResizeHandleDirection::topRight:
    case CanvasResizeHandleDirection::bottomLeft:
        return Qt::SizeBDiagCursor;
    }
    // Reached only by a value outside the eight directions, each of which returns above.
    return Qt::CrossCursor;
}

double hitSquareSide(double size)
{
    // A handle of 8 would give 12 and is raised to 20; one of 16 gives 24.
    return std::max(1.5 * size, 20.0);
}

QPainterPath outline(CanvasResizeHandleDirection direction, const QRectF& rect, double thickness)
{
    // A rectangle with negative sides would swap its edges and put the corner's vertex on the
    // wrong side.
    const QRectF r = rect.normalized();
    const double h = thickness / 2;
    QPainterPath path;
    switch (direction) {
    case CanvasResizeHandleDirection::topLeft:
        // Each corner path runs from the end of one arm through the vertex to the end of the other
        // and is left open, so it is to be stroked, not filled. Only the two sides that meet are
        // inset; the arm ends reach the rectangle's edge.
        path.moveTo(r.right(), r.top() + h);
        path.lineTo(r.left() + h, r.top() + h);
        path.lineTo(r.left() + h, r.bottom());
        break;
    case CanvasResizeHandleDirection::topRight:
        path.moveTo(r.left(), r.top() + h);
        path.lineTo(r.right() - h, r.top() + h);
        path.lineTo(r.right() - h, r.bottom());
        break;
    case CanvasResizeHandleDirection::bottomRight:
        path.moveTo(r.left(), r.bottom() - h);
        path.lineTo(r.right() - h, r.bottom() - h);
        path.lineTo(r.right() - h, r.top());
        break;
    case CanvasResizeHandleDirection::bottomLeft:
        path.moveTo(r.right(), r.bottom() - h);
        path.lineTo(r.left() + h, r.bottom() - h);
        path.lineTo(r.left() + h, r.top());
        break;
    case CanvasResizeHandleDirection::top:
    case CanvasResizeHandleDirection::right:
    case CanvasResizeHandleDirection::bottom:
    case CanvasResizeHandleDirection::left:
        path.addRoundedRect(r, 2, 2);
        break;
    }
    return path;
}

QPainterPath selectionHandle(CanvasResizeHandleDirection direction)
{
    if (!isCorner(direction)) {
        const double h = selectionEdgeSide / 2;
        return outline(direction, QRectF(-h, -h, selectionEdgeSide, selectionEdgeSide), 1.0);
    }
    // The bracket's square: the vertex (half a stroke inside it) 4 outside
    // the corner, the arms 12 long from there.
    const int n = number(direction);
    const double t = selectionBracketThickness / 2;
    const double side = 12.0 + t;
    // With a thickness of 2, t is 1 and side is 13. A left corner spans -5 to 8, and the inset in
    // outline puts its vertex at -4 with an arm of 12; a right corner spans -8 to 5 with its
    // vertex at 4. Edge handles have already returned, so a corner that does not move the left
    // edge moves the right one.
    const double x = movesLeftEdge(n) ? -4.0 - t : 4.0 + t - side;
    const double y = movesTopEdge(n) ? -4.0 - t : 4.0 + t - side;
    return outline(direction, QRectF(x, y, side, side), selectionBracketThickness);
}

} // namespace quorvane::CanvasResizeHandle
