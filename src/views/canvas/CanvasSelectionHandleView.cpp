/*
 * Places and paints one resize handle around a centre point passed in with each call, so the
 * object holds only direction, size and colour, and the same one can serve several points.
 */
#include "views/canvas/CanvasSelectionHandleView.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

namespace {

constexpr double bracketThickness = 3.0;
// Must stay wider than the bracket: (5 - 3) / 2 leaves 1 on each side, so change the two widths
// together.
constexpr double haloWidth = 5.0;

QRectF square(QPointF centre, double side)
{
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

} // namespace

CanvasSelectionHandleView::CanvasSelectionHandleView(CanvasResizeHandleDirection direction, double size, QColor color)
    : m_direction(direction), m_size(size), m_color(color)
{
}

QRectF CanvasSelectionHandleView::rect(QPointF centre) const
{
    return square(centre, m_size);
}

QRectF CanvasSelectionHandleView::hitRect(QPointF centre) const
{
    return square(centre, CanvasResizeHandle::hitSquareSide(m_size));
}

void CanvasSelectionHandleView::paint(QPainter& painter, QPointF centre) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect(centre);
    if (CanvasResizeHandle::isCorner(m_direction)) {
        // The white stroke under the coloured one leaves a 1-point halo.
        const QPainterPath path = CanvasResizeHandle::outline(m_direction, r, bracketThickness);
        // drawPath fills as well as strokes, so a brush left set by the caller would flood the
        // path.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, haloWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        painter.setPen(QPen(m_color, bracketThickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
    } else {
        painter.setBrush(m_color);
        // The pen straddles the edge, so the white line reaches half a unit outside the rectangle.
        painter.setPen(QPen(Qt::white, 1.0));
        painter.drawRoundedRect(r, 3, 3);
    }
    painter.restore();
}

} // namespace quorvane
