#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSizeF>

#include <functional>

class QPainter;
class QWidget;

namespace quorvane {

// What the region and colour-picker overlays show under their loupe: the
// frozen picture (or nothing, where a compositor shows the live screen
// through the window) under a veil. The veiled picture is made once, so
// that a repaint copies pixels and blends none: translucent fills cost the
// raster engine many times a copy, most of all in tall narrow rectangles
// such as the sides of a loupe. It is painted one rectangle at a time with
// the painter clipped to it: a clip of several rectangles (an area minus the
// loupe) sends every pixel through the engine's slow path.
namespace OverlayBackdrop {

// The frozen picture with the veil laid over it.
QImage veiled(const QImage& frozen, const QColor& veil);

// Calls `paint` for each rectangle of `region`, the painter clipped to it.
void forEachPart(QPainter& painter, const QRegion& region, const std::function<void(const QRect&)>& paint);

// `part` of the view (of size `bounds`): the veiled picture stretched over
// the view, or the veil alone without one.
void paintVeiled(QPainter& painter, const QRect& part, const QImage* veiledPicture, const QSizeF& bounds,
                 const QColor& veil);

// Schedules the repaint of what a move leaves and what it covers now: one
// rectangle while the two mostly overlap (a small move), so that the paint
// event clips to a rectangle, and the two apart otherwise.
void updateMoved(QWidget& view, const QRect& before, const QRect& after);

// `area` of the frozen picture as it is, unveiled.
void paintFrozen(QPainter& painter, const QRectF& area, const QImage& frozen, const QSizeF& bounds);

} // namespace OverlayBackdrop

} // namespace quorvane
