/*
 * Does the arithmetic between desktop points, one screen's local points and native pixels. Point
 * lookups treat frames as open on the right and bottom, while rectangles are rounded outward to
 * whole units. nativeRect is the base for the pixel side: screenWithLargestOverlap compares frames
 * converted by it, and pointSize uses the winning screen's ratio. The functions keep no state, and
 * results that name a screen are indexes into the list passed in.
 */
#include "platform/capture/CaptureGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::CaptureGeometry {

namespace {

// Written out because QRectF::contains also accepts the right and bottom edges. With frames 0 to
// 1920 and 1920 to 3840, x = 1920 is held by the second only.
bool holds(const QRectF& frame, QPointF p)
{
    return p.x() >= frame.left() && p.x() < frame.left() + frame.width() && p.y() >= frame.top()
        && p.y() < frame.top() + frame.height();
}

// Takes only the size from `frame`; the position comes from `nativeOrigin`, as points and pixels
// can place a screen differently.
QRect nativeFrame(const CaptureScreen& screen)
{
    return nativeRect(screen, QRectF(QPointF(0, 0), screen.frame.size()));
}

} // namespace

std::optional<int> screenIndexAt(const QList<CaptureScreen>& screens, QPointF point)
{
    // The later screen wins on a shared edge: with right-open frames the
    // left-hand screen does not hold its own right edge anyway.
    for (int i = 0; i < screens.size(); ++i) {
        if (holds(screens[i].frame, point))
            return i;
    }
    return std::nullopt;
}

QPointF clampToScreens(const QList<CaptureScreen>& screens, QPointF point)
{
    if (screens.isEmpty() || screenIndexAt(screens, point))
        return point;
    QPointF best = point;
    double bestDistance = std::numeric_limits<double>::infinity();
    // Clamping to a frame gives that screen's nearest point, and the shortest distance wins. Equal
    // distances keep the earlier screen.
    for (const CaptureScreen& screen : screens) {
        const QRectF f = screen.frame;
        // An empty frame holds no point to move to. If all are empty, the point comes back
        // unchanged.
        if (f.isEmpty())
            continue;
        // The last point inside a right-open frame is a hair left of its edge.
        const double right = std::nextafter(f.right(), f.left());
        const double bottom = std::nextafter(f.bottom(), f.top());
        const QPointF inside(std::clamp(point.x(), f.left(), right), std::clamp(point.y(), f.top(), bottom));
        const double distance = std::hypot(inside.x() - point.x(), inside.y() - point.y());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = inside;
        }
    }
    return best;
}

// The drag may run in either direction. From (13.1, 23.2) to (10.4, 20.6) gives left 10, top 20,
// right 14 and bottom 24, so 4 by 4. A click without movement spans at most 1 and gives no region.
std::optional<QRect> regionFromDrag(QPointF a, QPointF b, const QSizeF& bounds)
{
    // A NaN would pass through the clamping, and turning it into an int is undefined.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()))
        return std::nullopt;
    const double maxX = std::max(0.0, bounds.width());
    const double maxY = std::max(0.0, bounds.height());
    const double left = std::floor(std::clamp(std::min(a.x(), b.x()), 0.0, maxX));
    const double top = std::floor(std::clamp(std::min(a.y(), b.y()), 0.0, maxY));
    const double right = std::ceil(std::clamp(std::max(a.x(), b.x()), 0.0, maxX));
    const double bottom = std::ceil(std::clamp(std::max(a.y(), b.y()), 0.0, maxY));
    const QRect rect(int(left), int(top), int(right - left), int(bottom - top));
    if (rect.width() <= 2 || rect.height() <= 2)
        return std::nullopt;
    return rect;
}

// At ratio 1.5, local x from 1 to 3 scales to 1.5 and 4.5 and becomes pixels 1 to 5. The 1e-9
// absorbs floating-point noise: 100 * 1.1 comes out just above 110 and would otherwise round up to
// 111.
QRect nativeRect(const CaptureScreen& screen, const QRectF& localPoints)
{
    const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
    const int left = int(std::floor(localPoints.left() * ratio + 1e-9));
    const int top = int(std::floor(localPoints.top() * ratio + 1e-9));
    const int right = int(std::ceil(localPoints.right() * ratio - 1e-9));
    const int bottom = int(std::ceil(localPoints.bottom() * ratio - 1e-9));
    return QRect(screen.nativeOrigin.x() + left, screen.nativeOrigin.y() + top, right - left, bottom - top);
}

std::optional<int> screenWithLargestOverlap(const QList<CaptureScreen>& screens, const QRect& rect)
{
    std::optional<int> best;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QRect overlap = nativeFrame(screens[i]).intersected(rect);
        // Widened before multiplying, as the product of two ints could overflow. Only a larger
        // area replaces the best, so the earlier screen wins a tie.
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (!overlap.isEmpty() && area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    return best;
}

// One ratio applies to the whole rectangle, even across screens: 3000 by 2000 pixels mostly on a
// screen of ratio 2 give 1500 by 1000 points.
QSizeF pointSize(const QList<CaptureScreen>& screens, const QRect& rect)
{
    const std::optional<int> screen = screenWithLargestOverlap(screens, rect);
    const double ratio = screen && screens[*screen].devicePixelRatio > 0 ? screens[*screen].devicePixelRatio : 1.0;
    return QSizeF(rect.width() / ratio, rect.height() / ratio);
}

} // namespace quorvane::CaptureGeometry
