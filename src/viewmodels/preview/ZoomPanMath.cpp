#include "viewmodels/preview/ZoomPanMath.h"

#include <algorithm>
#include <cmath>

namespace quorvane::ZoomPanMath {

double wheelStep(double sensitivity)
{
    return sensitivity > 0 ? sensitivity * 0.01 : 0.02;
}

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
    if (std::abs(oldScale - wanted) <= 0.0001)
        return std::nullopt;
    return zoomAbout(oldScale, oldOffset, wanted, pointer, centre);
}

Zoom pinchZoom(double oldScale, QPointF oldOffset, double magnification, QPointF pointer, QPointF centre)
{
    return zoomAbout(oldScale, oldOffset, oldScale * (1 + magnification), pointer, centre);
}

double clampOpacity(double opacity)
{
    return std::clamp(opacity, minOpacity, maxOpacity);
}

} // namespace quorvane::ZoomPanMath
