#include "media/preview/AnnotationRenderer.h"

#include "media/preview/AnnotationPainter.h"

#include <QColorSpace>
#include <QHash>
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

// One mosaic, made before any shape is drawn: the pixels under it, one
// source pixel per cell of `mosaicSize` annotation units.
struct Mosaic {
    QRectF target; // in image pixels
    QImage cells;  // null: nothing of the image lies under it
};

Result<QHash<QUuid, Mosaic>> makeMosaics(const QImage& source, const AnnotationList& items, const QTransform& toImage)
{
    QHash<QUuid, Mosaic> mosaics;
    for (const AnnotationItem& item : items) {
        if (item.type != AnnotationType::mosaic)
            continue;
        const QRectF rect = AnnotationPainter::spannedRect(item);
        Mosaic mosaic{toImage.mapRect(rect), {}};
        const QRect crop = mosaic.target.toAlignedRect().intersected(source.rect());
        if (!crop.isEmpty()) {
            const double cell = item.mosaicSize > 0 ? item.mosaicSize : 10;
            const int columns = std::max(1, int(rect.width() / cell));
            const int rows = std::max(1, int(rect.height() / cell));
            mosaic.cells = source.copy(crop).scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            if (mosaic.cells.isNull())
                return failure(QStringLiteral("a mosaic could not be made"));
        }
        mosaics.insert(item.id, mosaic);
    }
    return mosaics;
}

// Qt's own conversion of 16-bit pixels to premultiplied multiplies by the
// alpha twice (a pixel at 40 % comes out at 16 %): done here, a row at a time.
void premultiplyDeep(QImage& image)
{
    image.convertTo(QImage::Format_RGBA64);
    if (image.isNull())
        return;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = line[x].premultiplied();
    }
    image.reinterpretAsFormat(QImage::Format_RGBA64_Premultiplied);
}

} // namespace

Result<void> flattenInPlace(QImage& image, const AnnotationList& items, QSizeF viewSize, PreviewFitMode fitMode,
                            double referenceFitScale, Flip flip)
{
    const QSizeF imageSize = image.size();
    const double fit = PreviewGeometry::fitScale(imageSize, viewSize, fitMode);
    if (fit <= 0)
        return failure(QStringLiteral("the image or the preview area is empty"));

    // An opaque source stays opaque: its PNG then has no alpha channel to
    // encode, which keeps the annotated save as fast as a plain one.
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format format = hasDeepChannels(image)
                                      ? (alpha ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBX64)
                                      : (alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.format() != format) {
        // Conversion keeps the colour space; painting into a new image would not.
        const QColorSpace colorSpace = image.colorSpace();
        if (format == QImage::Format_RGBA64_Premultiplied)
            premultiplyDeep(image);
        else
            image.convertTo(format);
        if (image.isNull())
            return failure(QStringLiteral("not enough memory for a %1 x %2 image")
                               .arg(imageSize.width())
                               .arg(imageSize.height()));
        if (image.colorSpace() != colorSpace)
            image.setColorSpace(colorSpace);
    }
    if (image.devicePixelRatio() != 1)
        image.setDevicePixelRatio(1);
    if (items.isEmpty())
        return success();

    const double reference = referenceFitScale > 0 ? referenceFitScale : fit;
    const QTransform toImage = PreviewGeometry::annotationToImage(imageSize, reference, flip.horizontal, flip.vertical);
    // Mosaics are cut from the untouched pixels before anything is drawn: a
    // later shape never leaks into them, and a mosaic that cannot be made
    // fails the save with the image unchanged.
    auto mosaics = makeMosaics(image, items, toImage);
    if (!mosaics.ok())
        return failure(mosaics.errorString());
    const QRect bounds = image.rect();
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setWorldTransform(toImage);
    AnnotationPainter::paint(painter, items,
                             [&mosaics, bounds](QPainter& p, const QRectF&, const AnnotationItem& item) {
                                 const Mosaic mosaic = mosaics.value().value(item.id);
                                 if (mosaic.cells.isNull())
                                     return true; // nothing of the image lies under it
                                 p.save();
                                 p.resetTransform();
                                 p.setClipRect(bounds);
                                 p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                                 p.drawImage(mosaic.target, mosaic.cells);
                                 p.restore();
                                 return true;
                             });
    return success();
}

} // namespace quorvane::AnnotationRenderer
