#include "media/preview/AnnotationRenderer.h"

#include "media/preview/AnnotationPainter.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>

namespace quorvane::AnnotationRenderer {

bool hasDeepChannels(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

namespace {

// Pixelates the part of the image under the rectangle: one source pixel per
// cell of `mosaicSize` annotation units, blown up over the whole rectangle.
bool drawMosaicFrom(const QImage& source, QPainter& painter, const QRectF& rect, const AnnotationItem& item)
{
    const QTransform toImage = painter.worldTransform();
    const QRectF target = toImage.mapRect(rect);
    const QRect crop = target.toAlignedRect().intersected(source.rect());
    if (crop.isEmpty())
        return true; // nothing of the image lies under it, so nothing to hide
    const double cell = item.mosaicSize > 0 ? item.mosaicSize : 10;
    const int columns = std::max(1, int(rect.width() / cell));
    const int rows = std::max(1, int(rect.height() / cell));
    const QImage small = source.copy(crop).scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (small.isNull())
        return false;
    painter.save();
    painter.resetTransform();
    painter.setClipRect(source.rect());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, small);
    painter.restore();
    return true;
}

} // namespace

Result<QImage> flatten(const QImage& image, const AnnotationList& items, QSizeF viewSize, PreviewFitMode fitMode,
                       double referenceFitScale, Flip flip)
{
    const QSizeF imageSize = image.size();
    const double fit = PreviewGeometry::fitScale(imageSize, viewSize, fitMode);
    if (fit <= 0)
        return failure(QStringLiteral("the image or the preview area is empty"));

    // convertToFormat keeps the colour space; painting into a new image would not.
    // An opaque source stays opaque: its PNG then has no alpha channel to
    // encode, which keeps the annotated save as fast as a plain one.
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = hasDeepChannels(image)
                                      ? (alpha ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBX64)
                                      : (alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QImage target = image.convertToFormat(format);
    if (target.isNull())
        return failure(QStringLiteral("not enough memory for a %1 x %2 image").arg(image.width()).arg(image.height()));
    // Each setter would detach (copy) the pixels again; most images need neither.
    if (target.colorSpace() != image.colorSpace())
        target.setColorSpace(image.colorSpace());
    if (target.devicePixelRatio() != 1)
        target.setDevicePixelRatio(1);
    if (items.isEmpty())
        return target;

    const double reference = referenceFitScale > 0 ? referenceFitScale : fit;
    QPainter painter(&target);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setWorldTransform(
        PreviewGeometry::annotationToImage(imageSize, reference, flip.horizontal, flip.vertical));
    // Mosaics read the untouched source, so a later shape never leaks into them.
    const bool complete = AnnotationPainter::paint(
        painter, items, [&image](QPainter& p, const QRectF& rect, const AnnotationItem& item) {
            return drawMosaicFrom(image, p, rect, item);
        });
    painter.end();
    if (!complete)
        return failure(QStringLiteral("a mosaic could not be made"));
    return target;
}

} // namespace quorvane::AnnotationRenderer
