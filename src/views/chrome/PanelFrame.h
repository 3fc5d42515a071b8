#pragma once

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>

class QPainter;

namespace quorvane {

// The frame the window layer's bars share: a rounded rectangle filled and
// stroked 1 point wide, over a soft shadow offset downwards. The shadow is
// one blurred corner image per radius, blur and colour, drawn as nine
// slices, so painting a bar of any size costs a few image blits.
struct PanelFrameStyle {
    qreal cornerRadius = 12;
    QColor fill;
    QColor border;
    qreal borderWidth = 1;
    QColor shadow;
    qreal shadowBlur = 10;
    QPointF shadowOffset{0, 5};

    // Room a widget keeps around the bar so that the shadow is not cut.
    QMargins shadowMargins() const;
};

namespace PanelFrame {

QPainterPath roundedPath(const QRectF& rect, qreal radius);
void paintShadow(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style);
void paint(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style);
// The bar in a window without translucency, cut to region(): opaque fill,
// border, no shadow.
void paintOpaque(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style);
// The bar's own pixels, for a shape mask where translucency is not composited.
QRegion region(const QRect& rect, qreal radius);
// How many shadow images were built so far (the cache's misses).
int shadowBuildCount();
// How many whole frames (shadow, fill and border at one size) were drawn.
int frameBuildCount();

} // namespace PanelFrame
} // namespace quorvane
