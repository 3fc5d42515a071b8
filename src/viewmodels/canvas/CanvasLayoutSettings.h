#pragma once

#include "viewmodels/canvas/CanvasLayoutModes.h"

namespace quorvane {

class Defaults;

// The two layout settings the keyboard menus read each time an entry runs,
// so that a change made while a menu is open applies to the next action.
namespace CanvasArrangeSettings {
// "descending" under "CanvasArrangeDirection" gives descending; anything else ascending.
CanvasArrange::Direction direction(const Defaults& defaults);
} // namespace CanvasArrangeSettings

namespace CanvasNormalizeSettings {
// "average" under "CanvasNormalizeBasis" gives average; anything else first.
CanvasNormalize::Basis basis(const Defaults& defaults);
} // namespace CanvasNormalizeSettings

} // namespace quorvane
