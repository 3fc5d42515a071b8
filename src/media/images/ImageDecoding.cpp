#include "media/images/ImageDecoding.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quorvane::ImageDecoding {

namespace {

// Qt refuses to allocate more than 256 MB for one image by default; a large
// panorama decoded at full size needs more. Scaled decodes stay far below.
constexpr int allocationLimitMB = 2048;

// Enough of a file to tell HEIF and SVG from the rest.
constexpr qint64 sniffBytes = 1024;

QImage readWith(QImageReader& reader, int maxPixel)
{
    reader.setAutoTransform(true);
    reader.setAllocationLimit(allocationLimitMB);
    // size() is the stored size, before the EXIF rotation; the scaled size
    // applies before the rotation too, so the target is computed on the
    // stored size (fitting the longest side does not depend on orientation).
    const QSize stored = reader.size();
    if (maxPixel > 0 && stored.isValid()) {
        const QSize target = fitWithin(stored, maxPixel);
        if (target != stored)
            reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Readers that ignore the scaled size (or report no size) still give a
    // small enough image.
    return scaledToFit(image, maxPixel);
}

QImage decodeSniffed(const QByteArray& data, int maxPixel)
{
    if (looksLikeHeif(data)) {
        QImage image = decodeHeif(data, maxPixel);
        if (!image.isNull())
            return image;
    }
    if (looksLikeSvg(data))
        return renderSvg(data, maxPixel);
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return readWith(reader, maxPixel);
}

struct HeifContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
    void operator()(const heif_image* i) const { heif_image_release(i); }
};

} // namespace

QSize fitWithin(const QSize& size, int maxPixel)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {};
    const int longest = std::max(size.width(), size.height());
    if (maxPixel <= 0 || longest <= maxPixel)
        return size;
    const double scale = double(maxPixel) / double(longest);
    const int w = std::max(1, int(std::lround(size.width() * scale)));
    const int h = std::max(1, int(std::lround(size.height() * scale)));
    return {std::min(w, maxPixel), std::min(h, maxPixel)};
}

QImage scaledToFit(const QImage& image, int maxPixel)
{
    if (image.isNull())
        return image;
    const QSize target = fitWithin(image.size(), maxPixel);
    if (!target.isValid() || target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool looksLikeHeif(const QByteArray& header)
{
    if (header.size() < 12 || header.mid(4, 4) != "ftyp")
        return false;
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                         "hevs", "mif1", "msf1", "avif", "avis"};
    const QByteArray major = header.mid(8, 4);
    return std::any_of(std::begin(brands), std::end(brands),
                       [&](const char* brand) { return major == brand; });
}

bool looksLikeSvg(const QByteArray& header)
{
    QByteArray start = header.left(int(sniffBytes)).trimmed();
    if (start.startsWith("\xEF\xBB\xBF"))
        start = start.mid(3).trimmed();
    if (start.startsWith("<svg"))
        return true;
    if (!start.startsWith("<?xml") && !start.startsWith("<!DOCTYPE") && !start.startsWith("<!--"))
        return false;
    return start.contains("<svg");
}

QImage decodeHeif(const QByteArray& data, int maxPixel)
{
    std::unique_ptr<heif_context, HeifContextDeleter> context(heif_context_alloc());
    if (!context)
        return {};
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), data.constData(),
                                                                   size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &rawHandle);
    if (error.code != heif_error_Ok || !rawHandle)
        return {};
    std::unique_ptr<heif_image_handle, HeifHandleDeleter> handle(rawHandle);
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get());
    heif_image* rawImage = nullptr;
    // Default options apply the file's rotation and mirroring.
    error = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (error.code != heif_error_Ok || !rawImage)
        return {};
    std::unique_ptr<const heif_image, HeifImageDeleter> image(rawImage);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0)
        return {};
    const QImage view(pixels, width, height, stride,
                      alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QImage scaled = scaledToFit(view, maxPixel);
    // The view borrows libheif's buffer: copy before it is released.
    QImage owned = (scaled.constBits() == view.constBits()) ? view.copy() : scaled;
    return owned.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

QImage renderSvg(const QByteArray& data, int maxPixel)
{
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return {};
    QSizeF size = renderer.viewBoxF().size();
    const QSize defaultSize = renderer.defaultSize();
    if (defaultSize.width() > 0 && defaultSize.height() > 0)
        size = defaultSize;
    if (size.width() <= 0 || size.height() <= 0)
        size = QSizeF(512, 512);
    QSize target = size.toSize();
    if (maxPixel > 0) {
        const double scale = double(maxPixel) / std::max(size.width(), size.height());
        target = QSize(std::max(1, int(std::lround(size.width() * scale))),
                       std::max(1, int(std::lround(size.height() * scale))));
    }
    // A hostile document must not make us allocate gigabytes.
    constexpr int maxSvgEdge = 16384;
    if (target.width() > maxSvgEdge || target.height() > maxSvgEdge)
        target = fitWithin(target, maxSvgEdge);
    if (target.isEmpty())
        return {};
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    painter.end();
    return image;
}

QImage decodeScaled(const QByteArray& data, int maxPixel)
{
    if (data.isEmpty())
        return {};
    return decodeSniffed(data, maxPixel);
}

QImage decodeScaled(const QString& filePath, int maxPixel)
{
    if (filePath.isEmpty())
        return {};
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.peek(sniffBytes);
    if (looksLikeHeif(head) || looksLikeSvg(head))
        return decodeSniffed(file.readAll(), maxPixel);
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return readWith(reader, maxPixel);
}

QImage decode(const QByteArray& data)
{
    return decodeScaled(data, 0);
}

QImage decodeFile(const QString& filePath)
{
    return decodeScaled(filePath, 0);
}

QSize imageSize(const QByteArray& data)
{
    if (data.isEmpty())
        return {};
    if (looksLikeHeif(data) || looksLikeSvg(data)) {
        const QImage image = decodeSniffed(data, 0);
        return image.size();
    }
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (size.isValid() && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    return size;
}

QSize imageFileSize(const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return imageSize(file.readAll());
}

int frameCount(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return 0;
    const int count = reader.imageCount();
    if (count > 0)
        return count;
    // Some handlers only know their count by reading.
    int frames = 0;
    while (reader.canRead() && frames < 2) {
        if (reader.read().isNull())
            break;
        ++frames;
        if (!reader.jumpToNextImage())
            break;
    }
    return std::max(frames, 1);
}

bool hasAlphaChannel(const QImage& image)
{
    return image.hasAlphaChannel();
}

} // namespace quorvane::ImageDecoding
