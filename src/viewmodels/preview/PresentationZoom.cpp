/*
 * Turns zoom presets into scales and recognises which preset a user's zoom and pan amount to. The
 * functions keep no state: the caller holds the current preset and passes it in. Recognition
 * recomputes the preset's transform, so both directions follow the same formula.
 */
#include "viewmodels/preview/PresentationZoom.h"

#include <algorithm>
#include <cmath>

namespace quorvane::PresentationZoom {

namespace {
bool positive(double value)
{
    return value > 0; // false for NaN too
}
} // namespace

PresentationZoomTransform transform(PresentationZoomPreset preset, QSizeF viewportSize, QSizeF contentSize)
{
    PresentationZoomTransform result;
    const double vw = viewportSize.width(), vh = viewportSize.height();
    const double cw = contentSize.width(), ch = contentSize.height();
    if (!positive(vw) || !positive(vh) || !positive(cw) || !positive(ch))
        return result;
    const double fitScale = std::min(vw / cw, vh / ch);
    // Dividing a tiny viewport by huge content can underflow to 0, in which case the default
    // transform is returned.
    if (!positive(fitScale))
        return result;
    switch (preset) {
    case PresentationZoomPreset::initial:
    case PresentationZoomPreset::manual:
        break;
    case PresentationZoomPreset::fitWidth:
        // The scale multiplies the fitted size. Content of 500 by 500 in a 1000 by 500 viewport is
        // fitted at 500 wide, so fitWidth gives 2 and fitHeight 1. The inner max keeps the divisor
        // at 1 or more for very thin content.
        result.scale = std::max(vw / std::max(cw * fitScale, 1.0), 1.0);
        break;
    case PresentationZoomPreset::fitHeight:
        result.scale = std::max(vh / std::max(ch * fitScale, 1.0), 1.0);
        break;
    }
    return result;
}

PresentationZoomPreset nextPreset(PresentationZoomPreset preset)
{
    switch (preset) {
    case PresentationZoomPreset::initial: return PresentationZoomPreset::fitWidth;
    case PresentationZoomPreset::fitWidth: return PresentationZoomPreset::fitHeight;
    case PresentationZoomPreset::fitHeight:
    case PresentationZoomPreset::manual: return PresentationZoomPreset::initial;
    }
    // Reached only by a value outside the named presets.
    return PresentationZoomPreset::initial;
}

PresentationZoomPreset presetAfterUserChange(PresentationZoomPreset current, double scale, QPointF offset,
                                             QSizeF viewportSize, QSizeF contentSize)
{
    constexpr double scaleTolerance = 0.0001;
    constexpr double offsetTolerance = 0.5;
    // Tested first, so an unzoomed, unpanned view counts as initial even if the current preset is
    // fitWidth or fitHeight with a scale of 1.
    if (std::abs(scale - 1) < scaleTolerance && std::abs(offset.x()) < offsetTolerance &&
        std::abs(offset.y()) < offsetTolerance)
        return PresentationZoomPreset::initial;
    if (current == PresentationZoomPreset::fitWidth || current == PresentationZoomPreset::fitHeight) {
        // A change that stays within the tolerances of the current preset keeps it. The other fit
        // preset is not tried, so matching that one by hand gives manual.
        const PresentationZoomTransform t = transform(current, viewportSize, contentSize);
        if (std::abs(scale - t.scale) < scaleTolerance && std::abs(offset.x() - t.offset.x()) < offsetTolerance &&
            std::abs(offset.y() - t.offset.y()) < offsetTolerance)
            return current;
    }
    return PresentationZoomPreset::manual;
}

} // namespace quorvane::PresentationZoom
