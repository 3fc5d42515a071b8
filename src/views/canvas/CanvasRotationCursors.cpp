/*
 * Builds the pointers for the four rotation zones from one 20-pixel drawing. A request runs from
 * the zone number through the drawing, its mirroring and its halo to a pixmap cursor, which a
 * function-static cache then keeps for later requests. Zone numbers outside 0 to 3 get a plain
 * cross and never reach the cache.
 */
#include "views/canvas/CanvasRotationCursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <optional>

namespace quorvane::CanvasRotationCursors {

QImage art()
{
    QImage image(artSide, artSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A quarter circle bending round the zone's corner, an arrow head at each end.
    QPainterPath arc;
    arc.moveTo(16, 16);
    // The circle is centred on (4, 16) with radius 12, and Qt counts angles anticlockwise from
    // three o'clock, so the sweep runs from (16, 16) up to (4, 4).
    arc.arcTo(QRectF(4 - 12, 16 - 12, 24, 24), 0, 90);
    p.setPen(QPen(Qt::black, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygonF({QPointF(12.5, 15), QPointF(19.5, 15), QPointF(16, 19)}));
    p.drawPolygon(QPolygonF({QPointF(5, 0.5), QPointF(5, 7.5), QPointF(1, 4)}));
    p.end();
    return image;
}

QImage mirroredForCorner(const QImage& image, int corner)
{
    switch (corner) {
    case 0:
        return image.mirrored(true, false);
    case 2:
        return image.mirrored(false, true);
    case 3:
        return image.mirrored(true, true);
    default:
        return image;
    }
}

QImage outlined(const QImage& image)
{
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    static constexpr QPoint offsets[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const QPoint& offset : offsets) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(offset, image);
        // Whitens what is drawn so far and keeps its transparency.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(out.rect(), Qt::white);
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Drawn last, so the black art covers the white copies and only their rim shows.
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

QImage cursorImage(int corner)
{
    return outlined(mirroredForCorner(art(), corner));
}

QCursor cursor(int corner)
{
    if (corner < 0 || corner > 3)
        return QCursor(Qt::CrossCursor);
    static std::array<std::optional<QCursor>, 4> cache;
    // Filled without a lock, so calls belong on the GUI thread, where QPixmap is meant to be used.
    auto& entry = cache[size_t(corner)];
    if (!entry)
        entry = QCursor(QPixmap::fromImage(cursorImage(corner)), hotSpot.x(), hotSpot.y());
    return *entry;
}

} // namespace quorvane::CanvasRotationCursors
