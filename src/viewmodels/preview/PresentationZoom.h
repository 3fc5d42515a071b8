#pragma once

#include "models/preview/PreviewFitMode.h"

#include <QPointF>
#include <QSizeF>

namespace quorvane {

// The zoom presets of a presented card, in Space-key order.
enum class PresentationZoomPreset { initial, fitWidth, fitHeight, manual };

struct PresentationZoomTransform {
    PreviewFitMode fitMode = PreviewFitMode::fit;
    double scale = 1;   // on top of the fitted size
    QPointF offset;     // of the content centre from the viewport centre
};

namespace PresentationZoom {

// What a preset gives for a viewport and a content size: always fitted, with
// no pan; fitWidth and fitHeight zoom until that side fills the viewport
// (never below 1).
PresentationZoomTransform transform(PresentationZoomPreset preset, QSizeF viewportSize, QSizeF contentSize);

// The preset after Space: initial, fitWidth, fitHeight, initial; manual goes
// back to initial.
PresentationZoomPreset nextPreset(PresentationZoomPreset preset);

// The preset after the user zoomed or panned to `scale` and `offset`.
PresentationZoomPreset presetAfterUserChange(PresentationZoomPreset current, double scale, QPointF offset,
                                             QSizeF viewportSize, QSizeF contentSize);

} // namespace PresentationZoom
} // namespace quorvane
