#include "media/preview/EditedImageEncoding.h"
#include "media/preview/ParallelPngEncoder.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zlib.h>

using namespace quorvane;

namespace {

// Noise with smooth runs and every alpha level, so that each row filter wins
// somewhere and premultiplication rounds.
QImage testImage(QSize size, QImage::Format format, quint32 seed)
{
    QImage image(size, QImage::Format_RGBA64);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool smooth = (y / 7) % 2 == 0;
            const quint16 noise = quint16(random.generate() & 0xffff);
            const quint16 red = smooth ? quint16(x * 37) : noise;
            const quint16 green = smooth ? quint16(y * 91) : quint16(noise * 7);
            const quint16 blue = quint16((x ^ y) * 255);
            const quint16 alpha = quint16(((x + y) * 1031) & 0xffff);
            line[x] = QRgba64::fromRgba64(red, green, blue, alpha);
        }
    }
    return image.convertToFormat(format);
}

QByteArray encoded(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const auto written = ParallelPngEncoder::encode(image, buffer);
    EXPECT_TRUE(written.ok()) << written.errorString().toStdString();
    return bytes;
}

QByteArray writtenByQt(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(EditedImageEncoding::pngQuality);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

QImage decoded(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    return image;
}

quint32 bigEndian32(const char* data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

struct Chunks {
    QStringList types;
    QByteArray imageData; // the IDAT chunks joined
    bool crcsHold = true;
};

// Walks the chunks as a strict reader would, checking each one's CRC.
Chunks chunksOf(const QByteArray& png)
{
    Chunks chunks;
    EXPECT_TRUE(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = bigEndian32(png.constData() + at);
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, length);
        const quint32 crc = bigEndian32(png.constData() + at + 8 + length);
        uLong expected = crc32(0, reinterpret_cast<const Bytef*>(type.constData()), 4);
        expected = crc32_z(expected, reinterpret_cast<const Bytef*>(data.constData()), size_t(data.size()));
        chunks.crcsHold = chunks.crcsHold && crc == quint32(expected);
        chunks.types.append(QString::fromLatin1(type));
        if (type == "IDAT")
            chunks.imageData.append(data);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size()) << "nothing after the last chunk";
    return chunks;
}

// The image data inflated as one zlib stream (which checks its Adler-32),
// or empty when the stream is broken or has bytes after its end.
QByteArray inflated(const QByteArray& imageData, qsizetype expectedSize)
{
    QByteArray out(expectedSize + 1, Qt::Uninitialized);
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(imageData.constData()));
    stream.avail_in = uInt(imageData.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    out.resize(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return whole ? out : QByteArray();
}

std::string firstDifference(const QImage& a, const QImage& b)
{
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixelColor(x, y).rgba64() != b.pixelColor(x, y).rgba64())
                return QStringLiteral("%1,%2: %3 / %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixelColor(x, y).name(QColor::HexArgb), b.pixelColor(x, y).name(QColor::HexArgb))
                    .toStdString();
    return "none";
}

struct FormatCase {
    QImage::Format format;
    int bytesPerPixel; // in the file
};

const FormatCase kFormats[] = {
    {QImage::Format_RGB32, 3},  {QImage::Format_ARGB32, 4}, {QImage::Format_ARGB32_Premultiplied, 4},
    {QImage::Format_RGBX64, 6}, {QImage::Format_RGBA64, 8}, {QImage::Format_RGBA64_Premultiplied, 8},
};

} // namespace

// Sizes from one pixel to several bands (a band is about a megabyte of rows,
// so the tall one is shared out over threads): the file decodes to exactly
// what QImageWriter's file of the same image decodes to, its chunks and its
// single zlib stream are intact, and the stream holds one filtered row per line.
TEST(ParallelPngEncoderTest, DecodesToWhatQImageWriterWritesForEachFormatAndSize)
{
    const QSize sizes[] = {{1, 1}, {37, 5}, {600, 1400}};
    for (const FormatCase& c : kFormats) {
        for (const QSize size : sizes) {
            SCOPED_TRACE(testing::Message() << "format " << c.format << " size " << size.width() << "x" << size.height());
            const QImage image = testImage(size, c.format, quint32(size.width() + c.format));
            ASSERT_TRUE(ParallelPngEncoder::supports(image));
            const QByteArray png = encoded(image);

            const Chunks chunks = chunksOf(png);
            EXPECT_TRUE(chunks.crcsHold);
            EXPECT_EQ(chunks.types.front(), QStringLiteral("IHDR"));
            EXPECT_EQ(chunks.types.back(), QStringLiteral("IEND"));
            const qsizetype rawSize = qsizetype(size.height()) * (1 + qsizetype(size.width()) * c.bytesPerPixel);
            const QByteArray raw = inflated(chunks.imageData, rawSize);
            ASSERT_EQ(raw.size(), rawSize) << "one zlib stream with a valid check, as long as the rows";
            for (int y = 0; y < size.height(); ++y)
                ASSERT_LE(uchar(raw[qsizetype(y) * (rawSize / size.height())]), 4) << "filter of row " << y;

            const QImage ours = decoded(png);
            const QImage reference = decoded(writtenByQt(image));
            EXPECT_EQ(ours.format(), reference.format());
            EXPECT_TRUE(ours == reference) << "first differing pixel " << firstDifference(ours, reference);
        }
    }
}

TEST(ParallelPngEncoderTest, KeepsProfileResolutionOffsetAndText)
{
    QImage image = testImage({64, 48}, QImage::Format_ARGB32_Premultiplied, 3);
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(5906);
    image.setOffset({12, -7});
    image.setText(QStringLiteral("Title"), QStringLiteral("Harbour"));
    image.setText(QStringLiteral("Comment"), QStringLiteral("A long Latin-1 comment that is deflated in its chunk: é"));
    image.setText(QStringLiteral("Author"), QStringLiteral("Zoë 東京 — a name no Latin-1 chunk can hold"));
    image.setText(QStringLiteral("Place"), QStringLiteral("Kraków"));

    const QImage saved = decoded(encoded(image));
    EXPECT_EQ(saved.colorSpace(), image.colorSpace());
    EXPECT_EQ(saved.dotsPerMeterX(), 11811);
    EXPECT_EQ(saved.dotsPerMeterY(), 5906);
    EXPECT_EQ(saved.offset(), QPoint(12, -7));
    for (const QString& key : image.textKeys())
        EXPECT_EQ(saved.text(key), image.text(key)) << key.toStdString();
}

// Formats a flattened edit never has still come out as PNGs, through Qt.
TEST(ParallelPngEncoderTest, OtherFormatsAreWrittenByQImageWriter)
{
    const QImage::Format others[] = {QImage::Format_Indexed8, QImage::Format_Grayscale8, QImage::Format_RGB888,
                                     QImage::Format_Grayscale16};
    for (const QImage::Format format : others) {
        const QImage image = testImage({40, 30}, QImage::Format_RGB32, 9).convertToFormat(format);
        EXPECT_FALSE(ParallelPngEncoder::supports(image));
        const auto png = EditedImageEncoding::encodePng(image);
        ASSERT_TRUE(png.ok()) << format;
        EXPECT_EQ(decoded(png.value()), decoded(writtenByQt(image))) << format;
    }
}

namespace {

// A disk that fills up after `room` bytes.
class FullDevice final : public QIODevice {
public:
    explicit FullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        if (length > m_room) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_room -= length;
        return length;
    }

private:
    qint64 m_room;
};

} // namespace

TEST(ParallelPngEncoderTest, AFailedWriteIsReportedWhereverItHappens)
{
    const QImage image = testImage({2100, 700}, QImage::Format_RGB32, 5);
    for (const qint64 room : {qint64(0), qint64(40), qint64(300000), qint64(1000000)}) {
        FullDevice device(room);
        const auto written = ParallelPngEncoder::encode(image, device);
        ASSERT_FALSE(written.ok()) << room;
        EXPECT_EQ(written.errorString(), QStringLiteral("No space left on device"));
    }
}
