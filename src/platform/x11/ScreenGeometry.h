#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace quorvane {

// One attached screen, in y-up space: the origin at the bottom left of the
// primary screen, y growing upwards. Window tables are computed in this
// space by pure functions; the screen adapter converts once to and from Qt.
struct ScreenInfo {
    // The screen number: FNV-1a of the output name, stable across launches.
    quint32 number = 0;
    QString name;
    QRectF frame;
    // The frame minus panels and docks (the work area).
    QRectF visibleFrame;
    bool builtIn = false;
    std::optional<QString> uuid;

    bool operator==(const ScreenInfo&) const = default;
};

namespace ScreenGeometry {

// Qt's top-left rectangle in y-up space and back, with H the bottom of the
// primary screen in Qt's space (primary.y + primary.height).
QRectF toYUp(const QRectF& topLeft, double flipHeight);
QRectF toTopLeft(const QRectF& yUp, double flipHeight);

// The screen whose frame overlaps `frame` most, or none when no screen
// overlaps it at all.
std::optional<ScreenInfo> screenWithLargestOverlap(const QRectF& frame, const QList<ScreenInfo>& screens);
// The screen whose frame contains the point, edges as the pointer test
// counts them (left and bottom edge inside, right and top outside).
std::optional<ScreenInfo> screenContaining(const QPointF& point, const QList<ScreenInfo>& screens);

// FNV-1a (32 bits) of the output name; never 0.
quint32 screenNumberForName(const QString& name);
// Laptop panels: eDP, LVDS and DSI outputs.
bool isBuiltInOutputName(const QString& name);

// Whether the two rectangles meet in a region more than `minimum` wide and high.
bool overlapsMoreThan(const QRectF& a, const QRectF& b, double minimum);

} // namespace ScreenGeometry

// The attached screens now, in the system's order (primary first).
class ScreenProvider {
public:
    virtual ~ScreenProvider() = default;
    virtual QList<ScreenInfo> screens() const = 0;
    // H of ScreenGeometry::toYUp for the current primary screen.
    virtual double flipHeight() const = 0;

    std::optional<ScreenInfo> screen(quint32 number) const;
    std::optional<ScreenInfo> primary() const;
    QRectF toYUp(const QRectF& topLeft) const { return ScreenGeometry::toYUp(topLeft, flipHeight()); }
    QRectF toTopLeft(const QRectF& yUp) const { return ScreenGeometry::toTopLeft(yUp, flipHeight()); }
};

} // namespace quorvane
