/*
 * Turns raw stored settings into values the layout code can use directly, with a fallback for
 * whatever is absent or unusable.
 */
#include "viewmodels/canvas/CanvasLayoutSettings.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/canvas/CanvasSettingsKeys.h"

#include <cmath>

namespace quorvane {

double CanvasLayoutSettings::gap(const Defaults& defaults)
{
    const double gap = defaults.doubleValue(SettingsKeys::layoutGap);
    // The finite test is needed as well, because infinity would pass the comparison with zero.
    return std::isfinite(gap) && gap > 0.0 ? gap : 0.0;
}

CanvasArrange::Direction CanvasArrangeSettings::direction(const Defaults& defaults)
{
    // The match is exact and case-sensitive, so "Descending" also gives ascending.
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
