/*
 * Works out where a card turned about its centre lies, and whether a point or a marquee meets it.
 * The functions hold no state. rotatedCorners feeds the polygon, the bounds and the marquee test,
 * while the point test goes the other way: canvasToCard undoes the turn, so cardContains needs
 * just an upright rectangle check. Both tests turn away frames that isDrawableFrame rejects before
 * doing any maths.
 */
#include "canvas/CanvasGeometry.h"

#include <algorithm>
#include <cmath>

namespace quorvane::CanvasGeometry {

bool isDrawableFrame(const QRectF& frame)
{
    return std::isfinite(frame.x()) && std::isfinite(frame.y()) && std::isfinite(frame.width())
        && std::isfinite(frame.height()) && frame.width() > 0 && frame.height() > 0;
}

std::array<QPointF, 4> rotatedCorners(const QRectF& rect, double rotation)
{
    std::array<QPointF, 4> corners = {QPointF(rect.left(), rect.top()), QPointF(rect.right(), rect.top()),
                                      QPointF(rect.right(), rect.bottom()), QPointF(rect.left(), rect.bottom())};
    // The comparison is exact, so an unturned card keeps its edges free of rounding while the
    // slightest angle takes the trigonometric path.
    if (rotation == 0.0)
        return corners;
    const QPointF c = rect.center();
    const double cs = std::cos(rotation);
    const double sn = std::sin(rotation);
    for (QPointF& p : corners) {
        const double dx = p.x() - c.x();
        const double dy = p.y() - c.y();
        // For a 100 x 50 card at (0,0) turned by pi/2, the centre is (50,25) and the top-left
        // corner has dx -50, dy -25, so it lands at (75,-25): the top right of the turned card.
        p = QPointF(c.x() + cs * dx - sn * dy, c.y() + sn * dx + cs * dy);
    }
    return corners;
}

QPolygonF rotatedPolygon(const QRectF& rect, double rotation)
{
    const auto corners = rotatedCorners(rect, rotation);
    return QPolygonF({corners[0], corners[1], corners[2], corners[3]});
}

QRectF boundsForRect(const QRectF& rect, double rotation)
{
    if (rotation == 0.0)
        return rect;
    const auto corners = rotatedCorners(rect, rotation);
    // Starts from a real corner rather than 0, which would stretch the bounds towards the origin.
    // The 100 x 50 card turned by pi/2 gives x 25 to 75 and y -25 to 75.
    double minX = corners[0].x(), maxX = minX, minY = corners[0].y(), maxY = minY;
    for (const QPointF& p : corners) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

QTransform cardToCanvas(const QRectF& frame, double rotation)
{
    QTransform t;
    // QTransform applies the latest call first, so a point is moved to put the card's centre at
    // the origin, turned, moved back, and last shifted to the frame's place.
    t.translate(frame.x(), frame.y());
    if (rotation != 0.0) {
        t.translate(frame.width() / 2, frame.height() / 2);
        t.rotateRadians(rotation);
        t.translate(-frame.width() / 2, -frame.height() / 2);
    }
    return t;
}

QPointF canvasToCard(const QPointF& canvasPoint, const QRectF& frame, double rotation)
{
    if (rotation == 0.0)
        return canvasPoint - frame.topLeft();
    // Turn back about the centre, then express from the top-left corner.
    const QPointF c = frame.center();
    const double cs = std::cos(-rotation);
    const double sn = std::sin(-rotation);
    const double dx = canvasPoint.x() - c.x();
    const double dy = canvasPoint.y() - c.y();
    // The half sizes move the origin from the centre to the corner. With the same 100 x 50 card,
    // (75,-25) has dx 25, dy -50 and comes back as (0,0).
    return QPointF(cs * dx - sn * dy + frame.width() / 2, sn * dx + cs * dy + frame.height() / 2);
}

bool containsHalfOpen(const QRectF& rect, const QPointF& point)
{
    // A rectangle with a negative width has left beyond right, and no point could pass the
    // comparisons below without this swap.
    const QRectF r = rect.normalized();
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

bool cardContains(const QRectF& frame, double rotation, const QPointF& canvasPoint)
{
    if (!isDrawableFrame(frame))
        return false;
    const QPointF local = canvasToCard(canvasPoint, frame, rotation);
    return containsHalfOpen(QRectF(0, 0, frame.width(), frame.height()), local);
}

namespace {

struct Interval {
    double min;
    double max;
};

Interval project(const std::array<QPointF, 4>& points, double ax, double ay)
{
    Interval out{points[0].x() * ax + points[0].y() * ay, 0};
    // The 0 above is a placeholder; left in, it would stretch an interval that lies wholly below
    // zero.
    out.max = out.min;
    for (const QPointF& p : points) {
        const double v = p.x() * ax + p.y() * ay;
        out.min = std::min(out.min, v);
        out.max = std::max(out.max, v);
    }
    return out;
}

} // namespace

bool intersectsSelectionRect(const QRectF& selection, const QRectF& cardFrame, double rotation)
{
    if (!isDrawableFrame(cardFrame))
        return false;
    const QRectF sel = selection.normalized();
    // An empty marquee (a click) meets nothing.
    if (!(sel.width() > 0) || !(sel.height() > 0))
        return false;
    const auto card = rotatedCorners(cardFrame, rotation);
    const std::array<QPointF, 4> box = rotatedCorners(sel, 0.0);
    const double cs = std::cos(rotation);
    const double sn = std::sin(rotation);
    // Two rectangles are apart exactly when a gap shows along an edge direction of one of them:
    // the first two axes are the selection's, the last two the card's. One gap settles it.
    const double axes[4][2] = {{1, 0}, {0, 1}, {cs, sn}, {-sn, cs}};
    for (const auto& axis : axes) {
        const Interval a = project(card, axis[0], axis[1]);
        const Interval b = project(box, axis[0], axis[1]);
        if (a.max < b.min || b.max < a.min)
            return false;
    }
    return true;
}

QPointF fixedAnchorPoint(int handle, const QRectF& rect)
{
    // Handles run clockwise from the top-left corner, so the fixed point is where handle (n + 4) %
    // 8 sits: 2 (top right) holds 6 (bottom left).
    switch (handle) {
    case 0: return QPointF(rect.right(), rect.bottom());
    case 1: return QPointF(rect.center().x(), rect.bottom());
    case 2: return QPointF(rect.left(), rect.bottom());
    case 3: return QPointF(rect.left(), rect.center().y());
    case 4: return QPointF(rect.left(), rect.top());
    case 5: return QPointF(rect.center().x(), rect.top());
    case 6: return QPointF(rect.right(), rect.top());
    case 7: return QPointF(rect.right(), rect.center().y());
    default: return rect.center();
    }
}

double normalizedAngle(double radians)
{
    if (!std::isfinite(radians))
        return 0.0;
    // Sine and cosine drop whole turns: 3pi/2 gives (-1, 0) and reads back as -pi/2.
    return std::atan2(std::sin(radians), std::cos(radians));
}

} // namespace quorvane::CanvasGeometry
