#pragma once

#include "viewmodels/canvas/CanvasLayoutModes.h"

namespace quorvane {

class Defaults;

// The layout settings the keyboard menus and the layout tools read each time
// they run, so that a change made while a menu is open applies to the next action.
namespace CanvasLayoutSettings {
// "LayoutGap" in points; 0 when absent, negative or not finite.
double gap(const Defaults& defaults);
} // namespace CanvasLayoutSettings

namespace CanvasArrangeSettings {
// "descending" under "CanvasArrangeDirection" gives descending; anything else ascending.
CanvasArrange::Direction direction(const Defaults& defaults);
} // namespace CanvasArrangeSettings

namespace CanvasNormalizeSettings {
// "average" under "CanvasNormalizeBasis" gives average; anything else first.
CanvasNormalize::Basis basis(const Defaults& defaults);
} // namespace CanvasNormalizeSettings

} // namespace quorvane
