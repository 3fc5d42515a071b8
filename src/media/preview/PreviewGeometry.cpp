/*
 * Maps between three spaces: image pixels, view points and annotation space. fitScale gives the
 * base scale that displayedImageRect multiplies by the zoom; callers pass such scales to the
 * annotation transforms as current and reference values. viewToAnnotation inverts
 * annotationToView, so both must get the same arguments to round-trip.
 */
#include "media/preview/PreviewGeometry.h"

#include <algorithm>

namespace quorvane::PreviewGeometry {

double fitScale(QSizeF imageSize, QSizeF viewSize, PreviewFitMode mode)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || viewSize.width() <= 0 || viewSize.height() <= 0)
        return 0;
    const double sx = viewSize.width() / imageSize.width();
    const double sy = viewSize.height() / imageSize.height();
    // A 400x200 image in a 200x200 view has ratios 0.5 and 1: fit takes 0.5 and shows it whole,
    // the other mode takes 1 and overflows sideways.
    return mode == PreviewFitMode::fit ? std::min(sx, sy) : std::max(sx, sy);
}

QRectF displayedImageRect(QSizeF imageSize, QSizeF viewSize, PreviewFitMode mode, double scale, QPointF offset)
{
    const double s = fitScale(imageSize, viewSize, mode) * scale;
    const QSizeF shown = imageSize * s;
    const QPointF centre = QPointF(viewSize.width() / 2, viewSize.height() / 2) + offset;
    return QRectF(centre - QPointF(shown.width() / 2, shown.height() / 2), shown);
}

QTransform annotationToView(QSizeF viewSize, double scale, QPointF offset, double currentFitScale,
                            double referenceFitScale)
{
    // Drawn at 0.5 and now shown at 1.0, a shape doubles its distance from the centre.
    const double follow = referenceFitScale > 0 && currentFitScale > 0 ? currentFitScale / referenceFitScale : 1.0;
    QTransform t;
    t.translate(viewSize.width() / 2 + offset.x(), viewSize.height() / 2 + offset.y());
    t.scale(scale * follow, scale * follow);
    return t;
}

QTransform annotationToImage(QSizeF imageSize, double referenceFitScale, bool flipHorizontal, bool flipVertical)
{
    const double k = referenceFitScale > 0 ? 1.0 / referenceFitScale : 1.0;
    QTransform t;
    // QTransform applies the later call to a point first, so points are scaled or mirrored about
    // the origin before moving to the image centre.
    t.translate(imageSize.width() / 2, imageSize.height() / 2);
    // The screen showed the stored image mirrored: shapes land mirrored in
    // the file, so the still-flipped card shows them where they were drawn.
    t.scale(flipHorizontal ? -k : k, flipVertical ? -k : k);
    return t;
}

QPointF viewToAnnotation(QPointF viewPoint, QSizeF viewSize, double scale, QPointF offset, double currentFitScale,
                         double referenceFitScale)
{
    return annotationToView(viewSize, scale, offset, currentFitScale, referenceFitScale).inverted().map(viewPoint);
}

} // namespace quorvane::PreviewGeometry
