#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace quorvane {

// One screen as the capture code sees it: its frame in points of the
// top-left, y-down virtual desktop (Qt's global coordinates), and its pixel
// ratio. Its native pixels start at `nativeOrigin` on the X screen.
struct CaptureScreen {
    QRectF frame;
    double devicePixelRatio = 1.0;
    QPoint nativeOrigin;
};

// Pure geometry of screen capture: which screen holds a point, regions from
// drags, points to native pixels and back. No display is needed.
namespace CaptureGeometry {

// The screen holding `point`: left and top edges inside, right and bottom
// edges outside, so a point on an edge two screens share belongs to the
// screen on its right (or below). None when no screen holds it.
std::optional<int> screenIndexAt(const QList<CaptureScreen>& screens, QPointF point);

// `point` moved to the nearest point that lies on a screen (the pointer of
// the precision mode must never leave them). Unchanged when on one; itself
// when there are no screens.
QPointF clampToScreens(const QList<CaptureScreen>& screens, QPointF point);

// The rectangle of a drag from `a` to `b` in one screen's local points,
// made integral (origin rounded down, far edges rounded up) and clamped to
// `bounds`; none when it is 2 points or less wide or high after that.
std::optional<QRect> regionFromDrag(QPointF a, QPointF b, const QSizeF& bounds);

// A rectangle of screen-local points as native pixels of the X screen:
// scaled by the screen's ratio, outer edges rounded outward so no pixel of
// the rectangle is lost.
QRect nativeRect(const CaptureScreen& screen, const QRectF& localPoints);

// The screen a native rectangle overlaps most (its pixels decide the
// capture's size in points); none when it overlaps no screen.
std::optional<int> screenWithLargestOverlap(const QList<CaptureScreen>& screens, const QRect& nativeRect);

// The size in points of a capture of `pixels`: divided by the ratio of the
// screen holding most of it (1 when none does).
QSizeF pointSize(const QList<CaptureScreen>& screens, const QRect& nativeRect);

} // namespace CaptureGeometry

} // namespace quorvane
