#include "viewmodels/canvas/CanvasLayoutSettings.h"

#include "platform/settings/Defaults.h"
#include "viewmodels/canvas/CanvasSettingsKeys.h"

namespace quorvane {

CanvasArrange::Direction CanvasArrangeSettings::direction(const Defaults& defaults)
{
    return defaults.stringValue(CanvasSettingsKeys::canvasArrangeDirection) == QStringLiteral("descending")
        ? CanvasArrange::Direction::descending
        : CanvasArrange::Direction::ascending;
}

CanvasNormalize::Basis CanvasNormalizeSettings::basis(const Defaults& defaults)
{
    return defaults.stringValue(CanvasSettingsKeys::canvasNormalizeBasis) == QStringLiteral("average")
        ? CanvasNormalize::Basis::average
        : CanvasNormalize::Basis::first;
}

} // namespace quorvane
