/*
 * Holds the arithmetic on screen rectangles and names, free of any window system call, and the
 * lookups ScreenProvider builds on its virtual screens().
 */
#include "platform/x11/ScreenGeometry.h"

namespace quorvane {

namespace ScreenGeometry {

// With a flip height of 1080, a rectangle at y 100 and 200 high lands at 1080 - 300 = 780;
// flipping again gives 1080 - 980 = 100.
QRectF toYUp(const QRectF& topLeft, double flipHeight)
{
    return QRectF(topLeft.x(), flipHeight - (topLeft.y() + topLeft.height()), topLeft.width(), topLeft.height());
}

QRectF toTopLeft(const QRectF& yUp, double flipHeight)
{
    // The same flip is its own inverse.
    return toYUp(yUp, flipHeight);
}

std::optional<ScreenInfo> screenWithLargestOverlap(const QRectF& frame, const QList<ScreenInfo>& screens)
{
    std::optional<ScreenInfo> best;
    double bestArea = 0;
    for (const ScreenInfo& screen : screens) {
        const QRectF overlap = frame.intersected(screen.frame);
        const double area = overlap.isValid() ? overlap.width() * overlap.height() : 0.0;
        // Strictly greater, so a tie stays with the earlier screen and a zero overlap never wins.
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best;
}

std::optional<ScreenInfo> screenContaining(const QPointF& point, const QList<ScreenInfo>& screens)
{
    for (const ScreenInfo& screen : screens) {
        // In y-up space top() is the lower edge. With half-open ranges, x 1920 between two
        // adjoining screens belongs to the right one only.
        const QRectF& f = screen.frame;
        if (point.x() >= f.left() && point.x() < f.left() + f.width() && point.y() >= f.top() &&
            point.y() < f.top() + f.height())
            return screen;
    }
    return std::nullopt;
}

quint32 screenNumberForName(const QString& name)
{
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // The cast stops a signed char from spreading its sign bit over the upper 24 bits for
        // non-ASCII names.
        hash ^= static_cast<quint8>(byte);
        hash *= 16777619u;
    }
    return hash ? hash : 1u;
}

bool isBuiltInOutputName(const QString& name)
{
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS")) ||
           name.startsWith(QLatin1String("DSI"));
}

// Both sides must exceed the minimum: an overlap exactly that wide does not count.
bool overlapsMoreThan(const QRectF& a, const QRectF& b, double minimum)
{
    const QRectF overlap = a.intersected(b);
    return overlap.width() > minimum && overlap.height() > minimum;
}

} // namespace ScreenGeometry

std::optional<ScreenInfo> ScreenProvider::screen(quint32 number) const
{
    for (const ScreenInfo& s : screens()) {
        if (s.number == number)
            return s;
    }
    return std::nullopt;
}

std::optional<ScreenInfo> ScreenProvider::primary() const
{
    const QList<ScreenInfo> all = screens();
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

} // namespace quorvane
