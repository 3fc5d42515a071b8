#pragma once

// What the files of RasterCanvasRenderer share: how a card without a
// picture is filled, which cards draw nothing, and the cut of an image that
// fills a card.

#include "canvas/CanvasLayerTree.h"

#include <QColor>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <algorithm>

namespace quorvane::canvasrender {

inline const QColor placeholderFill(64, 64, 64, 128);

// The part of the image that fills `target` keeping its aspect ratio,
// centred (the rest is cut off).
inline QRectF aspectFillSource(const QSize& image, const QSizeF& target)
{
    if (image.isEmpty() || target.isEmpty())
        return QRectF(QPointF(0, 0), image);
    const double f = std::max(target.width() / image.width(), target.height() / image.height());
    const QSizeF source(target.width() / f, target.height() / f);
    return QRectF((image.width() - source.width()) / 2, (image.height() - source.height()) / 2, source.width(),
                  source.height());
}

// Text cards have no picture of their own on the canvas: they show in the
// sidebar and the preview only.
inline bool drawsNothing(const CanvasLayerNode& node)
{
    return !node.drawable || node.hidden || node.kind == CanvasNodeKind::text;
}

} // namespace quorvane::canvasrender
