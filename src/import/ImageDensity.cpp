/*
 * Works out how large an image is in points from its encoded bytes. sizeInPoints takes the pixel
 * size from the image decoder and the density from storedDpi, which picks the PNG or JPEG header
 * reader by the leading signature bytes. The header readers answer none for whatever they cannot
 * use, and sizeInPoints then falls back to the default density.
 */
#include "import/ImageDensity.h"

#include "media/images/ImageDecoding.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

#include <cmath>

namespace quorvane::ImageDensity {

namespace {

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// The lower bound also keeps zero out, because sizeInPoints divides by these values.
bool plausible(double dpi) { return std::isfinite(dpi) && dpi >= 1 && dpi <= 100000; }

std::optional<Dpi> pngDensity(const QByteArray& bytes)
{
    qsizetype at = 8;
    // Chunks until the image data; a bounded walk over a hostile file.
    for (int chunk = 0; chunk < 64 && at + 8 <= bytes.size(); ++chunk) {
        const quint32 length = bigEndian32(bytes, at);
        const QByteArray type = bytes.mid(at + 4, 4);
        if (type == "IDAT" || length > quint32(bytes.size()))
            return std::nullopt;
        if (type == "pHYs" && length == 9 && at + 8 + 9 <= bytes.size()) {
            const double perMetreX = bigEndian32(bytes, at + 8);
            const double perMetreY = bigEndian32(bytes, at + 12);
            if (bytes.at(at + 16) != 1)
                return std::nullopt; // an aspect ratio only
            // A stored 11811 pixels per metre gives 11811 * 0.0254, about 300 dpi.
            const Dpi dpi{perMetreX * 0.0254, perMetreY * 0.0254};
            return plausible(dpi.x) && plausible(dpi.y) ? std::optional<Dpi>(dpi) : std::nullopt;
        }
        // A chunk is four length bytes, four type bytes, the data and a four-byte checksum, so a
        // 13-byte chunk at 8 leads to the next one at 33.
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

std::optional<Dpi> jfifDensity(const QByteArray& bytes)
{
    // FF D8, then APP0 "JFIF\0": version, units, X and Y density.
    if (bytes.size() < 20 || bytes.mid(2, 2) != "\xff\xe0" || bytes.mid(6, 5) != QByteArray("JFIF\0", 5))
        return std::nullopt;
    const int units = static_cast<unsigned char>(bytes.at(13));
    const double x = bigEndian16(bytes, 14);
    const double y = bigEndian16(bytes, 16);
    // Unit 1 is already per inch; unit 2 is per centimetre, so 118 becomes 118 * 2.54 = 299.72
    // dpi. Other units give no absolute density.
    double scale = 0;
    if (units == 1)
        scale = 1;
    else if (units == 2)
        scale = 2.54;
    else
        return std::nullopt;
    const Dpi dpi{x * scale, y * scale};
    return plausible(dpi.x) && plausible(dpi.y) ? std::optional<Dpi>(dpi) : std::nullopt;
}

} // namespace

std::optional<Dpi> storedDpi(const QByteArray& bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return pngDensity(bytes);
    if (bytes.startsWith("\xff\xd8\xff"))
        return jfifDensity(bytes);
    return std::nullopt;
}

QSizeF sizeInPoints(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly) || ImageDecoding::pngClaimsMissingBytes(buffer))
        return {};
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QSize pixels = reader.size();
    if (!pixels.isValid() || pixels.isEmpty())
        pixels = ImageDecoding::imageSize(bytes);
    if (!pixels.isValid() || pixels.isEmpty())
        return {};
    const Dpi dpi = storedDpi(bytes).value_or(Dpi{});
    QSizeF points(pixels.width() * 72.0 / dpi.x, pixels.height() * 72.0 / dpi.y);
    // The four transformations that include a quarter turn all contain this bit. The swap follows
    // the scaling so that each density is applied to the axis it was stored for.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        points.transpose();
    return points;
}

} // namespace quorvane::ImageDensity
