#include "canvas/CanvasNodeImage.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr std::array<int, 3> mipSides = {32, 16, 8};

void makeGrey(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Premultiplied channels stay premultiplied under a linear mix.
            const int luma = int(std::lround(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)));
            const int v = std::min(luma, qAlpha(p));
            line[x] = qRgba(v, v, v, qAlpha(p));
        }
    }
}

QRgb averageColor(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Averaged from an 8-pixel copy: cheap, and close enough for a dot.
    const QImage small = image.width() > 8 || image.height() > 8
        ? image.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : image;
    qint64 r = 0, g = 0, b = 0, a = 0;
    for (int y = 0; y < small.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            a += qAlpha(line[x]);
        }
    }
    const qint64 n = std::max<qint64>(1, qint64(small.width()) * small.height());
    return qRgba(int(r / n), int(g / n), int(b / n), int(a / n));
}

} // namespace

qint64 CanvasNodeImage::byteCount() const
{
    qint64 bytes = image.sizeInBytes();
    for (const QImage& mip : mips)
        bytes += mip.sizeInBytes();
    return bytes;
}

const QImage& CanvasNodeImage::bestFor(double pixels) const
{
    for (auto it = mips.rbegin(); it != mips.rend(); ++it) {
        if (!it->isNull() && std::max(it->width(), it->height()) >= pixels)
            return *it;
    }
    return image;
}

CanvasNodeImage CanvasNodeImage::prepare(const QImage& source, int level, bool flipX, bool flipY, bool grayscale)
{
    CanvasNodeImage out;
    out.level = level;
    if (source.isNull())
        return out;
    out.opaque = !source.hasAlphaChannel();
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (flipX || flipY)
        image = image.mirrored(flipX, flipY);
    if (grayscale)
        makeGrey(image);
    out.meanColor = averageColor(image);
    const int longer = std::max(image.width(), image.height());
    {
        for (size_t i = 0; i < mipSides.size(); ++i) {
            const int side = mipSides[i];
            if (longer <= side)
                continue;
            const double f = double(side) / longer;
            const int w = std::max(1, int(std::lround(image.width() * f)));
            const int h = std::max(1, int(std::lround(image.height() * f)));
            out.mips[i] = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    out.image = std::move(image);
    return out;
}

} // namespace quorvane
