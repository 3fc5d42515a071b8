/*
 * Computes rectangles for the docked band and for windows that have to keep out of its way. The
 * functions hold no state and take all they need as arguments, so they can be called in any order.
 * The band's frame and thickness are worked out from the visible frame, and the strip and revealed
 * area also take in the full screen frame. Window placement falls through in steps:
 * windowFrameClearOf tries exact positions around several obstacles, then hands over to
 * windowFrameInWorkArea, which treats them as one band and may shrink the window.
 */
#include "windows/DockGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane::DockGeometry {

// The screen limit is applied last, so it wins even over the minimum: a wanted 900 on a bottom
// edge with 700 of visible height gives 700. The maximum is not applied here, only in
// clampedDockSize.
double bandThickness(WindowAnchor anchor, const QRectF& visible, double dockSize)
{
    const double wanted = std::isfinite(dockSize) ? std::max(dockSize, minimumDockSize) : defaultDockSize;
    const bool horizontal = anchor == WindowAnchor::Top || anchor == WindowAnchor::Bottom;
    return std::min(wanted, horizontal ? visible.height() : visible.width());
}

QRectF bandFrame(WindowAnchor anchor, const QRectF& v, double dockSize)
{
    const double t = bandThickness(anchor, v, dockSize);
    switch (anchor) {
    case WindowAnchor::Top:
        return QRectF(v.left(), v.bottom() - t, v.width(), t);
    case WindowAnchor::Bottom:
        return QRectF(v.left(), v.top(), v.width(), t);
    case WindowAnchor::Left:
        return QRectF(v.left(), v.top(), t, v.height());
    case WindowAnchor::Right:
        return QRectF(v.right() - t, v.top(), t, v.height());
    }
    return {};
}

std::optional<double> clampedDockSize(double size)
{
    // Tested first because std::clamp would hand a NaN straight back.
    if (!std::isfinite(size))
        return std::nullopt;
    return std::clamp(size, minimumDockSize, maximumDockSize);
}

// In y-up space QRectF's top() is the minimum y and bottom() the maximum y.
QRectF triggerStrip(WindowAnchor anchor, const QRectF& v, const QRectF& f)
{
    const double s = triggerStripSize;
    switch (anchor) {
    case WindowAnchor::Top:
        // Reaches past the visible frame to the screen's own edge: with v ending at 1050 and f at
        // 1080, the strip is s + 30 high, so a pointer pushed right to the edge still hits it.
        return QRectF(v.left(), v.bottom() - s, v.width(), f.bottom() - (v.bottom() - s));
    case WindowAnchor::Bottom:
        return QRectF(v.left(), v.top(), v.width(), s);
    case WindowAnchor::Left:
        return QRectF(v.left(), v.top(), s, v.height());
    case WindowAnchor::Right:
        return QRectF(v.right() - s, v.top(), s, v.height());
    }
    return {};
}

QRectF revealedArea(WindowAnchor anchor, const QRectF& w, const QRectF& f)
{
    QRectF area = w;
    // Matches the top trigger strip. Without it, a pointer resting at the screen's edge would
    // reveal the band and then at once count as outside it.
    if (anchor == WindowAnchor::Top && f.bottom() > w.bottom())
        area.setBottom(f.bottom());
    return area;
}

// Keeps the window's size and its offset from the current screen's corner, or centres it when
// there is no current screen. A 400 wide window at offset 1500, sent to a target spanning 1920 to
// 3200, would start at 3420 and is pulled back to 2800.
QRectF frameOnScreen(const QRectF& w, const std::optional<QRectF>& c, const QRectF& t)
{
    const double dx = c ? w.left() - c->left() : (t.width() - w.width()) * 0.5;
    const double dy = c ? w.top() - c->top() : (t.height() - w.height()) * 0.5;
    double x = t.left() + dx;
    if (x + w.width() > t.right())
        x = t.right() - w.width();
    // Checked after the right edge, so a window wider than the target lines up with its left side.
    if (x < t.left())
        x = t.left();
    double y = t.top() + dy;
    if (y + w.height() > t.bottom())
        y = t.bottom() - w.height();
    if (y < t.top())
        y = t.top();
    return QRectF(x, y, w.width(), w.height());
}

QRectF resetFrame(SidebarMode mode, WindowAnchor anchor, const QRectF& v)
{
    if (mode == SidebarMode::Floating)
        return QRectF(v.center().x() - 200, v.center().y() - 300, 400, 600);
    switch (anchor) {
    case WindowAnchor::Top:
        return QRectF(v.left(), v.bottom() - 250, v.width(), 250);
    case WindowAnchor::Bottom:
        return QRectF(v.left(), v.top(), v.width(), 250);
    case WindowAnchor::Left:
        return QRectF(v.left(), v.top(), 300, v.height());
    case WindowAnchor::Right:
        return QRectF(v.right() - 300, v.top(), 300, v.height());
    }
    return {};
}

QRectF centredIn(const QRectF& v, const QSizeF& size)
{
    return QRectF(v.left() + (v.width() - size.width()) / 2, v.top() + (v.height() - size.height()) / 2, size.width(),
                  size.height());
}

// Each piece runs the full height or width of the screen, so pieces may overlap at the corners. On
// a tie the earlier one stays. A band covering the whole screen leaves an empty rectangle, which
// callers must expect.
QRectF largestFreePart(const QRectF& screen, const QRectF& band)
{
    const QRectF covered = band.intersected(screen);
    if (covered.isEmpty())
        return screen;
    const QRectF pieces[] = {
        QRectF(screen.left(), screen.top(), covered.left() - screen.left(), screen.height()),
        QRectF(covered.right(), screen.top(), screen.right() - covered.right(), screen.height()),
        QRectF(screen.left(), screen.top(), screen.width(), covered.top() - screen.top()),
        QRectF(screen.left(), covered.bottom(), screen.width(), screen.bottom() - covered.bottom()),
    };
    QRectF area;
    for (const QRectF& piece : pieces) {
        if (piece.width() > 0 && piece.height() > 0 && piece.width() * piece.height() > area.width() * area.height())
            area = piece;
    }
    return area;
}

// Moves the frame but never resizes it, so one larger than the free part can still overlap the
// band.
QRectF clearOfBand(const QRectF& frame, const QRectF& screen, const QRectF& band)
{
    const QRectF covered = band.intersected(screen);
    if (covered.isEmpty() || !frame.intersects(covered))
        return frame;
    const QRectF area = largestFreePart(screen, band);
    if (area.isEmpty())
        return frame;
    QRectF moved = frame;
    // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
    // requires.
    moved.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    // y up: the top edge is bottom(); it stays inside the area whatever the height.
    const double top = std::clamp(frame.bottom(), std::min(area.bottom(), area.top() + frame.height()), area.bottom());
    // With an area from y 200 to 1000 and a frame 300 high, an upper edge at 400 is raised to 500,
    // so the frame spans 200 to 500.
    moved.moveBottom(top);
    return moved;
}

namespace {

QRectF fittedInside(QRectF frame, const QRectF& area)
{
    // Shrinking comes first: it keeps the bounds of both clamps below in order.
    frame.setSize(frame.size().boundedTo(area.size()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), area.top(), area.bottom() - frame.height()));
    return frame;
}

} // namespace

QRectF windowFrameInWorkArea(const QSizeF& size, const QSizeF& minimum, const QRectF& workArea,
                             const std::optional<QRectF>& band)
{
    const QRectF centred = centredIn(workArea, size);
    if (band && centred.intersects(band->intersected(workArea))) {
        const QRectF free = largestFreePart(workArea, *band);
        // If the minimum size does not fit beside the band, the window stays centred and overlaps
        // it.
        if (free.width() >= minimum.width() && free.height() >= minimum.height()) {
            const QSizeF fitting = size.boundedTo(free.size());
            // A shrunk frame that no longer touches the band comes back from clearOfBand unmoved;
            // the outer fit still brings it into the free part.
            return fittedInside(clearOfBand(centredIn(workArea, fitting), workArea, *band), free);
        }
    }
    return fittedInside(centred, workArea);
}

QRectF windowFrameClearOf(const QSizeF& size, const QSizeF& minimum, const QRectF& workArea,
                          const QList<QRectF>& obstacles)
{
    QList<QRectF> taken;
    std::optional<QRectF> all;
    for (const QRectF& obstacle : obstacles) {
        const QRectF part = obstacle.intersected(workArea);
        if (part.isEmpty())
            continue;
        taken << part;
        all = all ? all->united(part) : part;
    }
    const QSizeF whole = size.boundedTo(workArea.size());
    const QRectF centred = centredIn(workArea, whole);
    const auto isClear = [&taken](const QRectF& frame) {
        return std::none_of(taken.begin(), taken.end(), [&frame](const QRectF& t) { return frame.intersects(t); });
    };
    if (isClear(centred))
        return centred;
    // Every place worth trying has its edges on the work area's or against
    // an obstacle's, or keeps the centred line.
    std::vector<double> xs{centred.left(), workArea.left(), workArea.right() - whole.width()};
    std::vector<double> ys{centred.top(), workArea.top(), workArea.bottom() - whole.height()};
    for (const QRectF& t : taken) {
        // Frames that only share an edge do not intersect, so a place flush against an obstacle
        // counts as clear. Two obstacles give seven values per axis, hence 49 candidates.
        xs.insert(xs.end(), {t.left() - whole.width(), t.right()});
        ys.insert(ys.end(), {t.top() - whole.height(), t.bottom()});
    }
    std::optional<QRectF> best;
    double bestDistance = 0;
    for (const double x : xs) {
        for (const double y : ys) {
            const QRectF frame(QPointF(x, y), whole);
            if (!workArea.contains(frame) || !isClear(frame))
                continue;
            const QPointF d = frame.center() - centred.center();
            const double distance = d.x() * d.x() + d.y() * d.y();
            // Squared distance is enough for comparing, and on a tie the earlier candidate stays.
            if (!best || distance < bestDistance) {
                best = frame;
                bestDistance = distance;
            }
        }
    }
    // At least one obstacle was recorded by now, or the centred frame would have been clear.
    return best ? *best : windowFrameInWorkArea(size, minimum, workArea, all);
}

// Looks at the numbers only, not at whether the frame lies on a screen. Exactly 53 by 100 passes.
bool isUsableFrame(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
           r.width() >= 53 && r.height() >= 100;
}

} // namespace quorvane::DockGeometry
