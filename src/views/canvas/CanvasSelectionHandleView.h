#pragma once

#include "canvas/CanvasResizeHandle.h"

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace quorvane {

// One resize handle of a given direction, size and colour, centred on a
// point: a corner is a bracket in the colour with a white halo, an edge a
// rounded square in the colour outlined in white. A larger square around it
// takes the pointer and shows the direction's resize cursor. Used by the
// crop editor at the corners of the crop rectangle.
class CanvasSelectionHandleView {
public:
    CanvasSelectionHandleView(CanvasResizeHandleDirection direction, double size, QColor color);

    CanvasResizeHandleDirection direction() const { return m_direction; }
    QRectF rect(QPointF centre) const;
    // The square that takes hover and clicks: half as large again, at least 20.
    QRectF hitRect(QPointF centre) const;
    Qt::CursorShape cursor() const { return CanvasResizeHandle::cursorShape(m_direction); }
    void paint(QPainter& painter, QPointF centre) const;

private:
    CanvasResizeHandleDirection m_direction;
    double m_size;
    QColor m_color;
};

} // namespace quorvane
