/*
 * Works out where the pieces around the main window `m` go, as functions of their arguments with
 * no shared state. Coordinates are y up, so a rectangle's origin is its lower left corner and a
 * larger y is higher. The toolbar is placed against `m`, and its frame then serves as `t` for the
 * controls and for the bridge that fills the gap between the two. The controls' frame is in turn
 * the `c` that can be pulled back on screen and that the side panel hangs from. Docked layouts
 * follow the anchor, floating ones the shape of `m`.
 */
#include "windows/ToolbarGeometry.h"

#include <algorithm>

namespace quorvane::ToolbarGeometry {

namespace {

// In y-up space QRectF's top() is the minimum y and bottom() the maximum y.
double minX(const QRectF& r) { return r.left(); }
double maxX(const QRectF& r) { return r.right(); }
double minY(const QRectF& r) { return r.top(); }
double maxY(const QRectF& r) { return r.bottom(); }
double midX(const QRectF& r) { return r.center().x(); }
double midY(const QRectF& r) { return r.center().y(); }
// Strict, so a square window counts as high and gets the column layout when floating.
bool widerThanHigh(const QRectF& r) { return r.width() > r.height(); }

} // namespace

Qt::Orientation toolbarOrientation(SidebarMode mode, WindowAnchor anchor, const QRectF& m)
{
    if (mode == SidebarMode::Dock)
        return anchor == WindowAnchor::Left || anchor == WindowAnchor::Right ? Qt::Vertical : Qt::Horizontal;
    return widerThanHigh(m) ? Qt::Horizontal : Qt::Vertical;
}

QRectF toolbarFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& m, const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    QPointF origin;
    if (mode == SidebarMode::Floating) {
        // Below a wide window, right of a high one, with a gap of 8. For `m` spanning x 0 to 400
        // and y 100 to 300 and a 200 by 40 toolbar, the origin is (100, 52), so its upper edge
        // lies at 92.
        origin = widerThanHigh(m) ? QPointF(midX(m) - w / 2, minY(m) - h - 8) : QPointF(maxX(m) + 8, midY(m) - h / 2);
    } else {
        // Docked, the toolbar goes on the side of `m` facing away from the anchored edge, centred
        // along it with a gap of 2.
        switch (anchor) {
        case WindowAnchor::Top:
            origin = {midX(m) - w / 2, minY(m) - h - 2};
            break;
        case WindowAnchor::Bottom:
            origin = {midX(m) - w / 2, maxY(m) + 2};
            break;
        case WindowAnchor::Left:
            origin = {maxX(m) + 2, midY(m) - h / 2};
            break;
        case WindowAnchor::Right:
            origin = {minX(m) - w - 2, midY(m) - h / 2};
            break;
        }
    }
    return QRectF(origin, s);
}

QRectF controlsFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& m, const QRectF& t, const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    const double g = 2; // 4 only beside the notch tray, which Linux has not
    QPointF origin;
    if (mode == SidebarMode::Floating) {
        // Shares the toolbar's row or column. With `m` from x 0 to 200, a toolbar from 20 to 180
        // and a controls width of 50, the island would span 4 to 54 and overlap, so the check
        // below moves it to x = -36.
        origin = widerThanHigh(m) ? QPointF(minX(m) + 4, minY(t)) : QPointF(minX(t), maxY(m) - h - 4);
        // A window short for its toolbar puts the island on the toolbar,
        // over its buttons: beside it instead (before it along the row,
        // above it in the column).
        if (QRectF(origin, s).intersects(t))
            origin = widerThanHigh(m) ? QPointF(minX(t) - w - 6, minY(t)) : QPointF(minX(t), maxY(t) + 6);
    } else {
        // Same side of `m` as the docked toolbar, but near the left end of a horizontal band or
        // the upper end of a vertical one.
        switch (anchor) {
        case WindowAnchor::Top:
            origin = {minX(m) + 4, minY(m) - h - g};
            break;
        case WindowAnchor::Bottom:
            origin = {minX(m) + 4, maxY(m) + g};
            break;
        case WindowAnchor::Left:
            origin = {maxX(m) + g, maxY(m) - h - 4};
            break;
        case WindowAnchor::Right:
            origin = {minX(m) - w - g, maxY(m) - h - 4};
            break;
        }
    }
    return QRectF(origin, s);
}

// Shifts the frame without resizing it. The inner std::max keeps clamp's upper bound from dropping
// below its lower one, which would be undefined behaviour. In an area from 0 to 100, a frame 30
// wide at 90 moves to 70; one 120 wide is pinned to 0 and sticks out on the far side.
QRectF movedInside(const QRectF& frame, const QRectF& area)
{
    QRectF moved = frame;
    moved.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    moved.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
    return moved;
}

QRectF controlsOnScreen(SidebarMode mode, const QRectF& m, const QRectF& t, const QRectF& c, const QRectF& v)
{
    // An empty area gives nothing to fit into, so the frame is returned unchanged.
    if (v.contains(c) || v.isEmpty())
        return c;
    if (mode == SidebarMode::Floating) {
        const double w = c.width();
        const double h = c.height();
        // Tried in order: after the toolbar (right of it or below it), then before it. The first
        // that fits whole wins; otherwise the frame is just shifted inside.
        const QRectF others[] = {
            widerThanHigh(m) ? QRectF(maxX(t) + 6, minY(t), w, h) : QRectF(minX(t), minY(t) - h - 6, w, h),
            widerThanHigh(m) ? QRectF(minX(t) - w - 6, minY(t), w, h) : QRectF(minX(t), maxY(t) + 6, w, h),
        };
        for (const QRectF& other : others) {
            if (v.contains(other))
                return other;
        }
    }
    return movedInside(c, v);
}

QRectF sidePanelFrame(SidebarMode mode, WindowAnchor anchor, bool mainWiderThanHigh, const QRectF& c,
                      const QSizeF& s)
{
    const double w = s.width();
    const double h = s.height();
    // Above the controls with left edges aligned, or left of them with upper edges aligned.
    if (mode == SidebarMode::Floating)
        return mainWiderThanHigh ? QRectF(minX(c), maxY(c) + 6, w, h) : QRectF(minX(c) - w - 6, maxY(c) - h, w, h);
    switch (anchor) {
    case WindowAnchor::Bottom:
        return QRectF(minX(c), maxY(c) + 6, w, h);
    case WindowAnchor::Right:
        // Right edges are aligned, so a panel wider than the controls grows leftwards, away from
        // the docked band.
        return QRectF(maxX(c) - w, minY(c) - h - 6, w, h);
    case WindowAnchor::Top:
    case WindowAnchor::Left:
        break;
    }
    return QRectF(minX(c), minY(c) - h - 6, w, h);
}

std::optional<QRectF> bridgeFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& m, const QRectF& t)
{
    const bool floating = mode == SidebarMode::Floating;
    // These flags must match the sides chosen in toolbarFrame; the remaining case is a toolbar
    // below `m`, docked at the top or floating under a wide window.
    const bool besideRight = (!floating && anchor == WindowAnchor::Left) || (floating && !widerThanHigh(m));
    const bool besideLeft = !floating && anchor == WindowAnchor::Right;
    const bool above = !floating && anchor == WindowAnchor::Bottom;
    const double overlapY = std::max(minY(m), minY(t));
    // The strip covers only the stretch both frames share: y 0 to 100 against 30 to 70 gives 30 to
    // 70. Without a shared stretch the difference is negative and 1 is used.
    const double overlapH = std::max(std::min(maxY(m), maxY(t)) - overlapY, 1.0);
    const double overlapX = std::max(minX(m), minX(t));
    const double overlapW = std::max(std::min(maxX(m), maxX(t)) - overlapX, 1.0);
    double gap = 0;
    QRectF frame;
    if (besideRight) {
        gap = minX(t) - maxX(m);
        frame = QRectF(maxX(m), overlapY, gap, overlapH);
    } else if (besideLeft) {
        gap = minX(m) - maxX(t);
        frame = QRectF(minX(m) - gap, overlapY, gap, overlapH);
    } else if (above) {
        gap = minY(t) - maxY(m);
        frame = QRectF(overlapX, maxY(m), overlapW, gap);
    } else {
        gap = minY(m) - maxY(t);
        frame = QRectF(overlapX, minY(m) - gap, overlapW, gap);
    }
    // Frames that touch or overlap need no bridge.
    if (gap <= 0)
        return std::nullopt;
    return frame;
}

QRectF badgeFrame(WindowAnchor anchor, DockRevealMode reveal, const QRectF& v)
{
    const bool vertical = anchor == WindowAnchor::Left || anchor == WindowAnchor::Right;
    // As long as the capsule it shows (70): a shorter window would cut it.
    const double w = vertical ? 24 : 70;
    const double h = vertical ? 70 : 24;
    const bool click = reveal == DockRevealMode::Click;
    switch (anchor) {
    case WindowAnchor::Top:
        return QRectF(midX(v) - w / 2, maxY(v) - h, w, h);
    case WindowAnchor::Bottom:
        // Outside click mode the badge hangs 12 below the area's lower edge, half its height.
        return QRectF(midX(v) - w / 2, click ? minY(v) : minY(v) - 12, w, h);
    case WindowAnchor::Left:
        return QRectF(click ? minX(v) : minX(v) + 5, midY(v) - h / 2, w, h);
    case WindowAnchor::Right:
        // With a right edge at 1920, click mode spans 1896 to 1920; otherwise it spans 1903 to
        // 1927, 7 past the edge.
        return QRectF(click ? maxX(v) - 24 : maxX(v) - 17, midY(v) - h / 2, w, h);
    }
    return {};
}

} // namespace quorvane::ToolbarGeometry
