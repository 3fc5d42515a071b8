#pragma once

#include <QRectF>

#include <optional>

namespace quorvane::PreviewCollapse {

// Frames here are window frames in the screen space of the board's window
// geometry: origin at the bottom-left, y up.

constexpr double collapsedSide = 80;

struct CollapseResult {
    QRectF target;
    std::optional<QRectF> savedCollapsedFrame; // what remains to be remembered
};

// The square to collapse into: the spot remembered from the last expand,
// else an 80-point square centred on the window.
CollapseResult collapse(const QRectF& frame, const std::optional<QRectF>& savedCollapsedFrame);

// The frame to expand into: the size before collapsing, centred on the
// tile, pushed inside the visible frame of the screen when there is one.
// A push of more than a point remembers the tile's spot for the next collapse.
// Without a frame from before, the tile stays as it is.
CollapseResult expand(const QRectF& collapsedFrame, const std::optional<QRectF>& preCollapseFrame,
                      const std::optional<QRectF>& visibleFrame);

// Between the two spaces, for a screen whose full geometry is `screen`
// (top-left space, as Qt gives it).
QRectF toTopLeftSpace(const QRectF& frame, const QRectF& screen);
QRectF toBottomLeftSpace(const QRectF& frame, const QRectF& screen);

} // namespace quorvane::PreviewCollapse
