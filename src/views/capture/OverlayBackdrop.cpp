/*
 * Helpers for painting an overlay's background piece by piece. veiled() prepares a darkened or
 * tinted copy once, updateMoved() asks for the areas a move touched, and forEachPart() hands each
 * piece to a callback, where paintVeiled() or paintFrozen() can fill it.
 */
#include "views/capture/OverlayBackdrop.h"

#include <QPainter>
#include <QWidget>

namespace quorvane::OverlayBackdrop {

QImage veiled(const QImage& frozen, const QColor& veil)
{
    QImage picture = frozen.copy();
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), veil);
    return picture;
}

void forEachPart(QPainter& painter, const QRegion& region, const std::function<void(const QRect&)>& paint)
{
    for (const QRect& part : region) {
        // Each clip replaces the one before, and clipping is off at the end, so a clip set by the
        // caller is lost.
        painter.setClipRect(part);
        paint(part);
    }
    painter.setClipping(false);
}

void updateMoved(QWidget& view, const QRect& before, const QRect& after)
{
    const QRect both = before.united(after);
    const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
    // A 10 by 10 square moved by 2 spans 120, under 200, and goes as one update; moved by 100 it
    // spans 1100 and goes as two.
    if (area(both) <= area(before) + area(after)) {
        view.update(both);
        return;
    }
    view.update(before);
    view.update(after);
}

void paintFrozen(QPainter& painter, const QRectF& area, const QImage& frozen, const QSizeF& bounds)
{
    if (QSizeF(frozen.size()) == bounds) {
        // One picture pixel per point: a plain copy.
        const QRect whole = area.toAlignedRect();
        if (QRectF(whole) == area) {
            painter.drawImage(whole.topLeft(), frozen, whole);
            return;
        }
        painter.drawImage(area, frozen, area);
        return;
    }
    // Maps points to picture pixels, separately for each axis.
    const double kx = frozen.width() / bounds.width();
    const double ky = frozen.height() / bounds.height();
    painter.drawImage(area, frozen, QRectF(area.x() * kx, area.y() * ky, area.width() * kx, area.height() * ky));
}

void paintVeiled(QPainter& painter, const QRect& part, const QImage* veiledPicture, const QSizeF& bounds,
                 const QColor& veil)
{
    if (veiledPicture && !veiledPicture->isNull()) {
        paintFrozen(painter, QRectF(part), *veiledPicture, bounds);
        return;
    }
    // The veil over nothing: the same pixels as over a cleared window.
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(part, veil);
    painter.setCompositionMode(mode);
}

} // namespace quorvane::OverlayBackdrop
