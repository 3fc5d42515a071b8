#pragma once

namespace quorvane {

// How an image is placed in a preview at zoom 1: filling the area (the larger
// of the two area-to-image ratios) or fitting into it (the smaller).
enum class PreviewFitMode { fill, fit };

} // namespace quorvane
