/*
 * Computes the frames for shrinking a preview to a small square and growing it back, and converts
 * frames between top-left and bottom-left coordinates. Each result pairs the new frame with an
 * optional collapsed frame, in the form collapse accepts as its saved position.
 */
#include "viewmodels/preview/PreviewCollapse.h"

#include <algorithm>
#include <cmath>

namespace quorvane::PreviewCollapse {

CollapseResult collapse(const QRectF& frame, const std::optional<QRectF>& savedCollapsedFrame)
{
    if (savedCollapsedFrame)
        return {*savedCollapsedFrame, std::nullopt};
    const QPointF centre = frame.center();
    return {QRectF(centre.x() - collapsedSide / 2, centre.y() - collapsedSide / 2, collapsedSide, collapsedSide),
            std::nullopt};
}

CollapseResult expand(const QRectF& collapsedFrame, const std::optional<QRectF>& preCollapseFrame,
                      const std::optional<QRectF>& visibleFrame)
{
    if (!preCollapseFrame)
        return {collapsedFrame, std::nullopt};
    const QSizeF size = preCollapseFrame->size();
    const QPointF centre = collapsedFrame.center();
    const double x = centre.x() - size.width() / 2;
    const double y = centre.y() - size.height() / 2;
    if (!visibleFrame)
        return {QRectF(QPointF(x, y), size), std::nullopt};
    // The right and bottom limits are applied last, so they win when the frame is larger than the
    // visible area. With x at 700, width 400 and a visible range of 0 to 1000, x becomes 600.
    const double clampedX = std::min(std::max(x, visibleFrame->left()), visibleFrame->right() - size.width());
    const double clampedY = std::min(std::max(y, visibleFrame->top()), visibleFrame->bottom() - size.height());
    // Shifts of up to 1 are ignored. After a larger one the collapsed frame is handed back,
    // because the expanded frame's centre no longer leads to it.
    const bool pushed = std::abs(clampedX - x) > 1 || std::abs(clampedY - y) > 1;
    return {QRectF(QPointF(clampedX, clampedY), size), pushed ? std::optional<QRectF>(collapsedFrame) : std::nullopt};
}

QRectF toTopLeftSpace(const QRectF& frame, const QRectF& screen)
{
    // On a screen with top 0 and height 1000, a frame at y 100 with height 200 maps to y 700, and
    // mapping that again gives 100.
    return QRectF(frame.x(), screen.top() + screen.height() - frame.y() - frame.height(), frame.width(),
                  frame.height());
}

QRectF toBottomLeftSpace(const QRectF& frame, const QRectF& screen)
{
    // The mapping is its own inverse.
    return toTopLeftSpace(frame, screen);
}

} // namespace quorvane::PreviewCollapse
