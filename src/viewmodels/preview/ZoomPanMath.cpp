#include "viewmodels/preview/ZoomPanMath.h"

#include <algorithm>
#include <cmath>

namespace quorvane::ZoomPanMath {

double wheelStep(double sensitivity)
{
    return sensitivity > 0 ? sensitivity * 0.01 : 0.02;
}

double wheelUnits(double angleDeltaY, double pixelDeltaY)
{
    if (pixelDeltaY != 0)
        return pixelDeltaY / touchpadPixelsPerUnit;
    return angleDeltaY / 120.0 * unitsPerWheelNotch;
}

namespace {

// At the fitted size nothing of the content may lie outside the view for no
// reason a person can see: a zoom out that gets there centres it.
Zoom centredAtFit(const Zoom& zoom, bool zoomingOut)
{
    if (zoomingOut && zoom.scale <= minScale)
        return {minScale, {}};
    return zoom;
}

} // namespace

Zoom zoomAbout(double oldScale, QPointF oldOffset, double newScale, QPointF pointer, QPointF centre)
{
    const double clamped = std::clamp(newScale, minScale, maxScale);
    const double r = oldScale > 0 ? clamped / oldScale : 1;
    return {clamped, (1 - r) * (pointer - centre) + r * oldOffset};
}

std::optional<Zoom> wheelZoom(double oldScale, QPointF oldOffset, double delta, double step, QPointF pointer,
                              QPointF centre)
{
    const double wanted = std::clamp(oldScale * (1 + step * delta), minScale, maxScale);
    const bool zoomingOut = delta < 0;
    if (std::abs(oldScale - wanted) <= 0.0001) {
        // Already fitted but moved aside by a drag: zooming out still centres.
        if (zoomingOut && wanted <= minScale && !oldOffset.isNull())
            return Zoom{minScale, {}};
        return std::nullopt;
    }
    return centredAtFit(zoomAbout(oldScale, oldOffset, wanted, pointer, centre), zoomingOut);
}

Zoom pinchZoom(double oldScale, QPointF oldOffset, double magnification, QPointF pointer, QPointF centre)
{
    return centredAtFit(zoomAbout(oldScale, oldOffset, oldScale * (1 + magnification), pointer, centre),
                        magnification < 0);
}

double clampOpacity(double opacity)
{
    return std::clamp(opacity, minOpacity, maxOpacity);
}

} // namespace quorvane::ZoomPanMath
