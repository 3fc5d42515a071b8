#include "canvas/CanvasResizeHandle.h"

#include <algorithm>

namespace quorvane::CanvasResizeHandle {

std::optional<CanvasResizeHandleDirection> fromNumber(int handle)
{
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
    return Qt::CrossCursor;
}

double hitSquareSide(double size)
{
    return std::max(1.5 * size, 20.0);
}

QPainterPath outline(CanvasResizeHandleDirection direction, const QRectF& rect, double thickness)
{
    const QRectF r = rect.normalized();
    const double h = thickness / 2;
    QPainterPath path;
    switch (direction) {
    case CanvasResizeHandleDirection::topLeft:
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

} // namespace quorvane::CanvasResizeHandle
