#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace quorvane {

// How the capture loupe looks.
struct CursorMagnifierStyle {
    QColor borderColor = Qt::white;
    double borderWidth = 2;
    double cornerRadius = 10;
    double shadowBlur = 5;
    QColor shadowColor = QColor(0, 0, 0, 128);
    QColor crosshairColor = QColor(0, 122, 255, 204);
    double crosshairWidth = 1;
    double edgeThreshold = 250;
    double cursorOffset = 20;
    double precisionBadgeInset = 10;
    double precisionBadgeSize = 44;
    QColor precisionBadgeTintColor = Qt::white;
    QColor precisionBadgeBackgroundColor = QColor(0, 0, 0, 140);
};

// The square loupe beside the pointer on the region and colour-picker
// overlays: hard-edged pixels of the frozen screen, a frame with a soft
// shadow, a crosshair and the mode badges. Screen-local points, y down.
namespace CursorMagnifierRenderer {

// A symbol image (white on transparent) of a name such as "tortoise" or
// "plus" at about `side` pixels; a null image when there is none.
using SymbolSource = std::function<QImage(const QString& name, int side)>;

struct Frame {
    QPointF cursor;
    QSizeF bounds;
    const QImage* frozen = nullptr; // the whole screen, row 0 at its top
    QSizeF imagePointSize;          // the frozen picture's size in points
    double zoomLevel = 10;
    double side = 200;
    bool showsPrecisionBadge = false;
    bool showsBatchBadge = false;
};

// Right of and below the pointer, or on its other side within the edge
// threshold of the right or bottom edge (strictly).
QRectF magnifierRect(QPointF cursor, const QSizeF& bounds, double side,
                     const CursorMagnifierStyle& style = CursorMagnifierStyle());

// Badge side and inset for a loupe (scale side / 200 within 0.65…2.5).
struct BadgeMetrics {
    double side = 0;
    double inset = 0;
};
BadgeMetrics badgeMetrics(const QRectF& loupe, const CursorMagnifierStyle& style = CursorMagnifierStyle());

// The largest rectangle of `size`'s proportions centred in `rect`; `rect`
// itself when either has no area.
QRectF aspectFitRect(const QSizeF& size, const QRectF& rect);

// Where the loupe covers what lies under it with opaque pixels (inside its
// rounded corners); empty when it would draw no frozen pixels. A view may
// leave that area unpainted below the loupe.
QRegion opaqueRegion(const Frame& frame, const CursorMagnifierStyle& style = CursorMagnifierStyle());

// Draws the loupe; nothing at all for a pointer, zoom, side or bounds that
// are not finite and positive.
void drawMagnifier(QPainter& painter, const Frame& frame, const CursorMagnifierStyle& style = CursorMagnifierStyle(),
                   const SymbolSource& symbols = {});

} // namespace CursorMagnifierRenderer

} // namespace quorvane
