#pragma once

#include "models/preview/PreviewFitMode.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

namespace quorvane::HoverPeek {

struct Zoom {
    double scale;
    QPointF offset;
};

// The zoom and pan that put a focus point of the image (fractions of its
// width and height from the top-left, of the image as stored) in the centre
// of the content area at `zoomLevel` times the unzoomed size. The card's
// flips mirror the point as the image is shown mirrored. None when a size
// is empty.
std::optional<Zoom> focusZoom(QPointF focusFraction, QSizeF areaSize, QSizeF contentSize, PreviewFitMode fitMode,
                              bool flipHorizontal, bool flipVertical, double zoomLevel);

} // namespace quorvane::HoverPeek
