#pragma once

#include <QRectF>

#include <optional>
#include <vector>

namespace quorvane {

// What snapping found: the correction to add to the target and the guide
// lines to draw (flags true where a guide is a centre line).
struct CanvasSnapResult {
    double dx = 0;
    double dy = 0;
    std::vector<double> guideXs;
    std::vector<double> guideYs;
    std::vector<bool> guideXIsCenter;
    std::vector<bool> guideYIsCenter;

    bool operator==(const CanvasSnapResult&) const = default;
};

// Edge and centre snapping of a moved or resized frame against the other
// cards' frames, run on every drag event. One pass over the frames, no index.
namespace CanvasSnap {

// Each slot of `target` (left, right and, when moving, centre x; top, bottom
// and centre y) takes the nearest line of `others` within `threshold`; on
// equal distances the earlier frame, and within a frame min before max before
// mid, wins. Edge slots take any line of the axis, centre slots only the other
// frames' centres. A resize (`resizeHandle`
// set) counts only the edges its handle drags and has no centre slots. The
// correction on each axis comes from the slot with the smallest distance
// (left, centre, right order on ties); every slot that found a line is a
// guide. Frames are normalized before their edges are read; frames with a
// non-finite value are skipped, and a non-finite target snaps to nothing.
CanvasSnapResult computeSnap(const QRectF& target, const std::vector<QRectF>& others, double threshold,
                             std::optional<int> resizeHandle);

} // namespace CanvasSnap

} // namespace quorvane
