/*
 * Finds the small shift that lines a moved or resized frame up with other frames, and the guide
 * lines to show for it. The target's edges and centres become slots, one pass over the other
 * frames offers their lines to the slots, and each axis is then reduced to a single correction.
 * The slots keep the uncorrected coordinates throughout, so the two axes do not affect each other.
 */
#include "canvas/CanvasSnap.h"

#include "canvas/CanvasResizeHandle.h"

#include <algorithm>
#include <cmath>

namespace quorvane::CanvasSnap {

namespace {

// One slot of the target: its coordinate and the best line found so far.
struct Slot {
    double coordinate = 0;
    double line = 0;
    double distance = 0;
    // Needed because 0 is a valid line and a valid distance, so neither can mean "nothing yet".
    bool found = false;

    void offer(double candidate, double threshold)
    {
        const double d = std::abs(candidate - coordinate);
        // The threshold itself still counts, while the strict comparison keeps the earlier of two
        // equal offers. With a coordinate of 100 and a threshold of 8, 105 followed by 95 leaves
        // 105.
        if (d <= threshold && (!found || d < distance)) {
            line = candidate;
            distance = d;
            found = true;
        }
    }
};

struct Span {
    double min = 0;
    double max = 0;
};

// A negative size puts the origin at the far end: origin 100 with size -40 gives 60 to 100.
Span span(double origin, double size)
{
    const double end = origin + size;
    return {std::min(origin, end), std::max(origin, end)};
}

// Adds the entries of one axis in the order min edge, centre, max edge and
// returns the correction: the delta with the smallest magnitude, first on ties.
double collect(const Slot* const (&axis)[3], const bool (&isCenter)[3], std::vector<double>& guides,
               std::vector<bool>& centerFlags)
{
    double correction = 0;
    double best = 0;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const Slot* slot = axis[i];
        if (!slot || !slot->found)
            continue;
        // Each slot that found a line yields a guide, even when another slot sets the correction.
        // Deltas of 3 on the left and -2 on the right return -2 with both guides. Lines and flags
        // are pushed together so their indices match.
        guides.push_back(slot->line);
        centerFlags.push_back(isCenter[i]);
        const double delta = slot->line - slot->coordinate;
        if (!any || std::abs(delta) < best) {
            correction = delta;
            best = std::abs(delta);
            any = true;
        }
    }
    return correction;
}

} // namespace

CanvasSnapResult computeSnap(const QRectF& target, const std::vector<QRectF>& others, double threshold,
                             std::optional<int> resizeHandle)
{
    CanvasSnapResult result;
    if (!std::isfinite(target.x()) || !std::isfinite(target.y()) || !std::isfinite(target.width())
        || !std::isfinite(target.height())) {
        return result;
    }

    const bool moving = !resizeHandle.has_value();
    // The -1 never reaches the handle helpers, because `moving` short-circuits the tests below.
    const int handle = resizeHandle.value_or(-1);
    const bool useLeft = moving || CanvasResizeHandle::movesLeftEdge(handle);
    const bool useRight = moving || CanvasResizeHandle::movesRightEdge(handle);
    const bool useTop = moving || CanvasResizeHandle::movesTopEdge(handle);
    const bool useBottom = moving || CanvasResizeHandle::movesBottomEdge(handle);

    const Span tx = span(target.x(), target.width());
    const Span ty = span(target.y(), target.height());
    Slot left{tx.min}, right{tx.max}, midX{(tx.min + tx.max) / 2};
    Slot top{ty.min}, bottom{ty.max}, midY{(ty.min + ty.max) / 2};

    // Widened by the threshold so the overlap test misses no line in reach: a target from 100 to
    // 200 with a threshold of 8 looks from 92 to 208.
    const Span nearX{tx.min - threshold, tx.max + threshold};
    const Span nearY{ty.min - threshold, ty.max + threshold};
    if (useLeft || useRight || useTop || useBottom) {
        for (const QRectF& other : others) {
            const Span ox = span(other.x(), other.width());
            const Span oy = span(other.y(), other.height());
            // Every line of a frame lies within its span: a span farther than
            // the threshold from the target's span offers nothing on that axis
            // (most frames of a large board, so the pass stays cheap).
            const bool nearOnX = ox.max >= nearX.min && ox.min <= nearX.max;
            const bool nearOnY = oy.max >= nearY.min && oy.min <= nearY.max;
            // One near axis is enough: a frame far below the target can still align with its left
            // edge.
            if (!nearOnX && !nearOnY)
                continue;
            // A damaged frame is no line to snap to on either axis.
            if (!std::isfinite(other.x()) || !std::isfinite(other.y()) || !std::isfinite(other.width())
                || !std::isfinite(other.height())) {
                continue;
            }
            const double oMidX = (ox.min + ox.max) / 2;
            const double oMidY = (oy.min + oy.max) / 2;
            if (nearOnX) {
                if (useLeft) {
                    // The order of the offers settles ties. For a left edge at 102.5 and a frame
                    // from 95 to 105, the right edge and the centre are both 2.5 away, and 105
                    // wins because it is offered first.
                    left.offer(ox.min, threshold);
                    left.offer(ox.max, threshold);
                    left.offer(oMidX, threshold);
                }
                if (useRight) {
                    right.offer(ox.min, threshold);
                    right.offer(ox.max, threshold);
                    right.offer(oMidX, threshold);
                }
                if (moving)
                    midX.offer(oMidX, threshold);
            }
            if (nearOnY) {
                if (useTop) {
                    top.offer(oy.min, threshold);
                    top.offer(oy.max, threshold);
                    top.offer(oMidY, threshold);
                }
                if (useBottom) {
                    bottom.offer(oy.min, threshold);
                    bottom.offer(oy.max, threshold);
                    bottom.offer(oMidY, threshold);
                }
                if (moving)
                    midY.offer(oMidY, threshold);
            }
        }
    }

    const bool centerFlags[3] = {false, true, false};
    // A null entry keeps an unused slot out of the result. The positions must match `centerFlags`,
    // and their order decides which slot wins when two corrections are equally small.
    const Slot* const xs[3] = {useLeft ? &left : nullptr, moving ? &midX : nullptr, useRight ? &right : nullptr};
    const Slot* const ys[3] = {useTop ? &top : nullptr, moving ? &midY : nullptr, useBottom ? &bottom : nullptr};
    result.dx = collect(xs, centerFlags, result.guideXs, result.guideXIsCenter);
    result.dy = collect(ys, centerFlags, result.guideYs, result.guideYIsCenter);
    return result;
}

} // namespace quorvane::CanvasSnap
