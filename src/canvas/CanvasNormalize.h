#pragma once

#include "viewmodels/canvas/CanvasLayoutModes.h"

#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

namespace quorvane {

// The pure sizes of the normalize tool. Positions never change.
namespace CanvasNormalize {

inline constexpr double minimumSide = 50.0;

// `average`: the mean width and height; `first`: the size at `firstIndex`,
// else the first size. An empty list gives 0 x 0.
QSizeF referenceSize(const std::vector<QSizeF>& sizes, std::optional<std::size_t> firstIndex, Basis basis);

// The new sizes, in the same order: `width`, `height` or both set to the
// reference side (at least 50); `scale` gives each card the reference area
// keeping its aspect ratio (each side at least 50), leaving cards without a
// positive area alone. None when `scale` has no positive reference area:
// nothing is to change. A size that would not be finite stays as it was.
std::optional<std::vector<QSizeF>> normalizedSizes(const std::vector<QSizeF>& sizes, QSizeF reference, Mode mode);

} // namespace CanvasNormalize

} // namespace quorvane
