/*
 * Works out the pan that brings a chosen image point to the middle of the preview area at a given
 * zoom.
 */
#include "viewmodels/preview/HoverPeek.h"

#include <algorithm>

namespace quorvane::HoverPeek {

std::optional<Zoom> focusZoom(QPointF focusFraction, QSizeF areaSize, QSizeF contentSize, PreviewFitMode fitMode,
                              bool flipHorizontal, bool flipVertical, double zoomLevel)
{
    const double w = areaSize.width(), h = areaSize.height();
    const double cw = contentSize.width(), ch = contentSize.height();
    // Written as negated comparisons so that NaN is rejected too, before the divisions.
    if (!(w > 0) || !(h > 0) || !(cw > 0) || !(ch > 0))
        return std::nullopt;
    const double b = fitMode == PreviewFitMode::fit ? std::min(w / cw, h / ch) : std::max(w / cw, h / ch);
    const double x0 = (w - cw * b) / 2;
    const double y0 = (h - ch * b) / 2;
    const double fx = flipHorizontal ? 1 - focusFraction.x() : focusFraction.x();
    const double fy = flipVertical ? 1 - focusFraction.y() : focusFraction.y();
    // A 200 by 200 image fitted into 400 by 200 has b = 1 and x0 = 100. Focus (0.25, 0.5) lies at
    // (150, 100), so zoom 2 gives the offset (100, 0).
    return Zoom{zoomLevel, QPointF((w / 2 - (x0 + cw * b * fx)) * zoomLevel, (h / 2 - (y0 + ch * b * fy)) * zoomLevel)};
}

} // namespace quorvane::HoverPeek
