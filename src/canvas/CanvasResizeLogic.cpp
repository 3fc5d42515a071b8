/*
 * Turns a handle drag into the resized frame through a fixed sequence of steps on one x, y, width
 * and height. The dragged edges move first; centring, the aspect lock and the minimum side then
 * each correct what the earlier steps left, so their order matters. Nothing is kept between calls:
 * the result comes from the initial frame and the whole displacement.
 */
#include "canvas/CanvasResizeLogic.h"

#include "canvas/CanvasResizeHandle.h"

#include <cmath>

namespace quorvane::CanvasResizeLogic {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

} // namespace

QRectF calculateResizedRect(const QRectF& initialRect, double dx, double dy, int handle, bool preserveAspectRatio,
                            bool centered)
{
    using namespace CanvasResizeHandle;

    const double x0 = finiteOrZero(initialRect.x());
    const double y0 = finiteOrZero(initialRect.y());
    const double w0 = finiteOrZero(initialRect.width());
    const double h0 = finiteOrZero(initialRect.height());
    // Far edges and centre of the standardised frame.
    const QRectF start = QRectF(x0, y0, w0, h0).normalized();
    const double maxX = start.right();
    const double maxY = start.bottom();
    const double midX = start.center().x();
    const double midY = start.center().y();

    // When centred, both edges move, so the size changes by twice the drag: a side from 0 to 200
    // whose right edge is dragged by 10 becomes 220 wide, from -10 to 210.
    const double DX = (centered ? 2.0 : 1.0) * finiteOrZero(dx);
    const double DY = (centered ? 2.0 : 1.0) * finiteOrZero(dy);

    double x = x0;
    double y = y0;
    double width = w0;
    double height = h0;
    if (movesLeftEdge(handle)) {
        x += DX;
        width -= DX;
    } else if (movesRightEdge(handle)) {
        width += DX;
    }
    if (movesTopEdge(handle)) {
        y += DY;
        height -= DY;
    } else if (movesBottomEdge(handle)) {
        height += DY;
    }

    if (centered) {
        x = midX - width / 2;
        y = midY - height / 2;
    }

    // A zero side has no ratio to keep (nor one so lopsided that it under-
    // or overflows); the lock then does nothing.
    const double ratio = h0 != 0 ? w0 / h0 : 0.0;
    // A lock that holds implies non-zero w0 and h0, which the divisions below rely on.
    const bool lock = preserveAspectRatio && std::isfinite(ratio) && ratio != 0;
    const double aspect = lock ? ratio : 1.0;

    if (lock) {
        // Relative changes make sides of different length comparable: 200 x 100 dragged to 250 x
        // 110 gives 0.25 against 0.1, so the width leads and the height becomes 125.
        const double rw = std::abs(std::abs(width) / std::abs(w0) - 1);
        const double rh = std::abs(std::abs(height) / std::abs(h0) - 1);
        if (rw > rh) {
            height = width / aspect;
            if (centered)
                y = midY - height / 2;
            else if (movesTopEdge(handle))
                y = maxY - height;
        } else {
            width = aspect * height;
            if (centered)
                x = midX - width / 2;
            else if (movesLeftEdge(handle))
                x = maxX - width;
        }
    }

    if (std::abs(width) < minimumSide) {
        width = minimumSide;
        if (centered) {
            x = midX - minimumSide / 2;
            if (lock) {
                height = minimumSide / aspect;
                y = midY - height / 2;
            }
        } else {
            if (movesLeftEdge(handle))
                x = maxX - minimumSide;
            if (lock)
                height = minimumSide / aspect;
        }
    }

    // Tested after the width step, which may have shortened the height: with a ratio of 2, a width
    // of 20 gives a height of 10, raised here to 20 with a width of 40.
    if (std::abs(height) < minimumSide) {
        height = minimumSide;
        if (centered) {
            y = midY - minimumSide / 2;
            if (lock) {
                width = aspect * minimumSide;
                x = midX - width / 2;
            }
        } else {
            if (movesTopEdge(handle))
                y = maxY - minimumSide;
            if (lock)
                width = aspect * minimumSide;
        }
    }

    const QRectF result(x, y, width, height);
    // NaN gets this far too, since it fails every comparison with the minimum side.
    if (isFinite(result))
        return result;
    // Only overflow of huge inputs gets here: keep the start frame, at least 20 x 20.
    return QRectF(x0, y0, std::abs(w0) < minimumSide ? minimumSide : w0,
                  std::abs(h0) < minimumSide ? minimumSide : h0);
}

} // namespace quorvane::CanvasResizeLogic
