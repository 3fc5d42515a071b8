/*
 * Checks that image decoding keeps to a limit on pixels, whatever size a header claims. Small
 * builders put together PNG and WebP files byte by byte, with tiny contents but huge declared
 * dimensions, and write them to a temporary directory so that both the byte and the file entry
 * points are tried. Other tests cover the ways a size is reduced instead of refused: SVG drawing,
 * JPEG scaling and the fitPixelBudget() arithmetic. The rest check that unreadable input has an
 * invalid size, and that an SVG draws embedded images but does not load files it refers to.
 */
#include "ImageFixtures.h"
#include "media/images/ImageDecoding.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QtEndian>

#include <array>
#include <limits>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Hostile files of a few bytes whose headers ask for 16000×16000 pixels
// (a 1 GB image), written byte by byte.

QByteArray le24(int value)
{
    QByteArray bytes(3, '\0');
    // Lowest byte first: 15999 is 0x3E7F and becomes 7f 3e 00. Values above 24 bits would lose
    // their top byte.
    bytes[0] = char(value & 0xff);
    bytes[1] = char((value >> 8) & 0xff);
    bytes[2] = char((value >> 16) & 0xff);
    return bytes;
}

// RIFF, the container of WebP, stores its sizes lowest byte first.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

// PNG stores lengths, dimensions and checksums highest byte first, the reverse of RIFF.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// The checksum each PNG chunk must carry, worked out a byte at a time. The table holds the result
// of eight single-bit steps for every byte value and is built on the first call.
quint32 crc32(const QByteArray& data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char byte : data)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The length counts the data alone, while the checksum covers the type and the data. Mixing the
// two up makes a reader reject the chunk.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// A two-colour PNG of 1 bit per pixel: 32 KB on disk.
QByteArray hugePng()
{
    QByteArray header = be32(hugeEdge) + be32(hugeEdge);
    header += char(1); // bit depth
    header += char(3); // palette
    // The compression, filter and interlace methods, all zero: deflate, the standard filters and
    // no interlacing.
    header += QByteArray(3, '\0');
    // Each row is a filter byte and 16000 / 8 = 2000 bytes of packed pixels, so 2001 × 16000 =
    // 32,016,000 zero bytes before compression. Every pixel has index 0, the palette's first
    // entry, which is red.
    const QByteArray rows(qsizetype(hugeEdge) * (1 + hugeEdge / 8), '\0');
    const QByteArray zlib = qCompress(rows, 9).mid(4); // without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("PLTE", QByteArray("\xff\x00\x00\x00\x00\xff", 6)) + pngChunk("IDAT", zlib)
        + pngChunk("IEND", {});
}

// An animation of one 1×1 frame on a 16000×16000 canvas.
QByteArray hugeWebp()
{
    QByteArray pixel;
    {
        QBuffer buffer(&pixel);
        buffer.open(QIODevice::WriteOnly);
        QImage one(1, 1, QImage::Format_ARGB32);
        one.fill(Qt::red);
        // Without a WebP writer the result is empty, and the test stops at its first assertion
        // instead of trying a broken file.
        if (!one.save(&buffer, "WEBP", 100))
            return {};
    }
    // RIFF, size, WEBP, then the frame's own chunk.
    const QByteArray frameChunk = pixel.mid(12);
    // RIFF chunks start at even offsets. An odd-sized one gets a padding byte that its size field
    // does not count.
    const auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out = type + le32(quint32(data.size())) + data;
        if (data.size() % 2)
            out += '\0';
        return out;
    };
    // The first byte marks the file as animated. The canvas is stored as width and height less
    // one, so 16000 is written as 15999.
    const QByteArray vp8x = QByteArray("\x02\x00\x00\x00", 4) + le24(hugeEdge - 1) + le24(hugeEdge - 1);
    const QByteArray anim = le32(0) + le16(0);
    // Frame position, then its width and height less one (both 0, for 1 × 1), a duration of 100 ms
    // and a byte of flags, followed by the image data.
    const QByteArray anmf = le24(0) + le24(0) + le24(0) + le24(0) + le24(100) + QByteArray(1, '\0') + frameChunk;
    const QByteArray body = QByteArray("WEBP") + chunk("VP8X", vp8x) + chunk("ANIM", anim) + chunk("ANMF", anmf);
    // The size counts "WEBP" and all the chunks, but not the 8 bytes of "RIFF" and the size
    // itself.
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

// 107 bytes of SVG that would draw 16384×16384 pixels.
const QByteArray hugeSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16384\" height=\"16384\">"
                           "<rect width=\"9\" height=\"9\"/></svg>";

// One builder with the outcome its format should have. The name is also the file name, and its
// ending becomes the test's name.
struct HostileImage {
    const char* name;
    QByteArray (*make)();
    bool readInBands; // a thumbnail is made without holding the image
};

class HostileHeader : public TempDirTest, public ::testing::WithParamInterface<HostileImage> {};

// Refused on every path before a pixel is decoded, but for a thumbnail where
// the format can be shrunk while read; the header size stays readable.
TEST_P(HostileHeader, IsRefusedBeforeDecoding)
{
    const QByteArray bytes = GetParam().make();
    ASSERT_FALSE(bytes.isEmpty());
    const QString file = path(QString::fromLatin1(GetParam().name));
    ASSERT_TRUE(writeAll(file, bytes));

    // The declared size must be reported in full, both from bytes and from the file, even though
    // decoding is then refused.
    EXPECT_EQ(ImageDecoding::imageSize(bytes), QSize(hugeEdge, hugeEdge));
    EXPECT_EQ(ImageDecoding::imageFileSize(file), QSize(hugeEdge, hugeEdge));
    EXPECT_TRUE(ImageDecoding::decode(bytes).isNull()) << "full image";
    EXPECT_TRUE(ImageDecoding::decodeFile(file).isNull()) << "full image from the file";
    if (GetParam().readInBands) {
        // Only a shrunk read shows it at all: a preview must not skip it.
        EXPECT_TRUE(ImageDecoding::scaledDecodeIsCheaper(file, 2560));
        const QImage thumbnail = ImageDecoding::decodeScaled(file, 64);
        EXPECT_EQ(thumbnail.size(), QSize(64, 64));
        // Red shows that the thumbnail holds real picture data: the PNG's pixels all point to the
        // red palette entry.
        EXPECT_EQ(thumbnail.pixel(32, 32), qRgb(255, 0, 0));
        // What follows expects a refusal, which applies only to formats that cannot be read in
        // bands.
        return;
    }
    EXPECT_TRUE(ImageDecoding::decodeScaled(bytes, 64).isNull()) << "thumbnail from bytes";
    EXPECT_TRUE(ImageDecoding::decodeScaled(file, 64).isNull()) << "thumbnail from the file";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileHeader,
                         ::testing::Values(HostileImage{"huge.png", &hugePng, true},
                                           HostileImage{"huge.gif", &hugeGif, false},
                                           HostileImage{"huge.webp", &hugeWebp, false}),
                         [](const ::testing::TestParamInfo<HostileImage>& info) {
                             // Keeps what follows the dot, so "huge.png" becomes "png"; gtest does
                             // not accept a dot in a test name.
                             return QString::fromLatin1(info.param.name).section(u'.', 1).toStdString();
                         });

class PixelBudgetTest : public TempDirTest {};

// An SVG has no stored pixels, so it can be drawn smaller instead of refused: 16384 × 16384 comes
// down to 8192 × 8192. The reported size has to match what decode() really returns.
TEST_F(PixelBudgetTest, AHugeSvgIsDrawnWithinTheBudgetAndMeasuredWithoutDrawing)
{
    const QString file = path(QStringLiteral("huge.svg"));
    ASSERT_TRUE(writeAll(file, hugeSvg));
    const QSize bounded(8192, 8192);
    EXPECT_EQ(ImageDecoding::imageSize(hugeSvg), bounded);
    EXPECT_EQ(ImageDecoding::imageFileSize(file), bounded);
    EXPECT_EQ(ImageDecoding::decodeScaled(file, 64).size(), QSize(64, 64));
    const QImage full = ImageDecoding::decode(hugeSvg);
    EXPECT_EQ(full.size(), bounded);
}

TEST_F(PixelBudgetTest, AnSvgThinnerThanAPixelIsMeasuredAndDrawnWithinTheBudget)
{
    // Its view box is 2147483000 by 0.04: scaled to the budget's area, the
    // short side is under a pixel and the long one far over the budget.
    const QByteArray sliver = readFileBytes(testDataPath(QStringLiteral("images/svg-extreme-aspect-fit-search.svg")));
    ASSERT_FALSE(sliver.isEmpty());
    // The short side cannot go below one pixel, so the height stays 1 while the width is held to
    // 32768. At 512 wide the height would again be a fraction and is kept at 1.
    const QSize widest(32768, 1);
    EXPECT_EQ(ImageDecoding::imageSize(sliver), widest);
    EXPECT_EQ(ImageDecoding::decodeScaled(sliver, 512).size(), QSize(512, 1));
    EXPECT_EQ(ImageDecoding::decode(sliver).size(), widest);
}

TEST_F(PixelBudgetTest, AnOversizedJpegDecodesScaledDownInsteadOfRefused)
{
    // 72 megapixels, over the budget of 64.
    QImage photo(9000, 8000, QImage::Format_Grayscale8);
    photo.fill(200);
    const QString file = path(QStringLiteral("large.jpg"));
    ASSERT_TRUE(photo.save(file, "JPEG", 50));
    // Frees the 72 MB source before decoding, so the two large images are not held together.
    photo = QImage();
    EXPECT_EQ(ImageDecoding::imageFileSize(file), QSize(9000, 8000));
    const QImage full = ImageDecoding::decodeFile(file);
    EXPECT_EQ(full.size(), QSize(4500, 4000)) << "halved while decoding, the aspect ratio kept";
    // The aspect ratio holds here too: 512 × 8000 / 9000 is 455.1, giving 455.
    EXPECT_EQ(ImageDecoding::decodeScaled(file, 512).size(), QSize(512, 455));
}

// Qt keeps this limit in one static setting for the whole process, so a decode that changed it
// would affect every other reader. Both the full and the scaled path run before the check.
TEST_F(PixelBudgetTest, DecodingLeavesTheProcessWideAllocationLimitAlone)
{
    const QString file = path(QStringLiteral("small.png"));
    ASSERT_TRUE(quadrantImage(32, 32).save(file));
    ASSERT_FALSE(ImageDecoding::decodeFile(file).isNull());
    ASSERT_FALSE(ImageDecoding::decodeScaled(readAll(file), 8).isNull());
    EXPECT_EQ(QImageReader::allocationLimit(), ImageDecoding::readerAllocationLimitMB);
}

TEST(FitPixelBudget, KeepsTheAspectRatioWithinTheBudget)
{
    // Slivers: the short side stays one pixel, the long one takes the budget.
    const int budget = int(ImageDecoding::maxDecodedPixels);
    const int intMax = std::numeric_limits<int>::max();
    // The large values would overflow if multiplied as int, so they test the arithmetic as well as
    // the result. 8193 × 8192 is 8192 pixels too many; scaling gives about 8192.5 × 8191.5, and
    // both sides round down, since rounding up could pass the budget again.
    const std::pair<QSize, QSize> rows[] = {
        {QSize(1898125026, 1), QSize(budget, 1)},
        {QSize(1, intMax), QSize(1, budget)},
        {QSize(intMax, 2), QSize(budget, 1)},
        {QSize(intMax, intMax), QSize(8192, 8192)},
        {QSize(8193, 8192), QSize(8192, 8191)},
    };
    for (const auto& [size, fitted] : rows)
        EXPECT_EQ(ImageDecoding::fitPixelBudget(size), fitted) << size.width() << "x" << size.height();

    // A size already within the budget is returned as it is, never enlarged.
    EXPECT_EQ(ImageDecoding::fitPixelBudget(QSize(100, 50)), QSize(100, 50));
    EXPECT_EQ(ImageDecoding::fitPixelBudget(QSize(16384, 16384)), QSize(8192, 8192));
    const QSize wide = ImageDecoding::fitPixelBudget(QSize(1000000, 1000));
    EXPECT_TRUE(ImageDecoding::fitsPixelBudget(wide));
    // Rounding to whole pixels shifts the ratio slightly, hence the margin of 1 around 1000.
    EXPECT_NEAR(double(wide.width()) / wide.height(), 1000.0, 1.0);
    // The limit itself is allowed: 8192 × 8192 fits and one more row does not. A default QSize is
    // invalid and does not fit either.
    EXPECT_TRUE(ImageDecoding::fitsPixelBudget(QSize(8192, 8192)));
    EXPECT_FALSE(ImageDecoding::fitsPixelBudget(QSize(8192, 8193)));
    EXPECT_FALSE(ImageDecoding::fitsPixelBudget(QSize()));
}

// What cannot be read has no size: 0×0 would pass QSize::isValid().
TEST_F(PixelBudgetTest, UnreadableImagesHaveAnInvalidSize)
{
    // The literal is split after \x18 because the f of "ftyp" would otherwise be read as another
    // hex digit. The length is given since the text contains zero bytes, and 0x18 = 24 is the size
    // of this whole box.
    QByteArray heif("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24);
    // Only zeros follow the file type box, so the data is recognisable as HEIF but has no image to
    // measure.
    heif += QByteArray(40, '\0');
    // From almost valid to empty: SVG cut off inside an element, SVG cut off in its first tag,
    // HEIF without an image, plain text, and no bytes at all.
    const QByteArray cases[] = {
        QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect"),
        QByteArray("<?xml version=\"1.0\"?><svg"),
        heif,
        QByteArray("plain text"),
        QByteArray(),
    };
    int row = 0;
    for (const QByteArray& bytes : cases) {
        const QString file = path(QStringLiteral("case%1").arg(row));
        ASSERT_TRUE(writeAll(file, bytes));
        EXPECT_FALSE(ImageDecoding::imageSize(bytes).isValid()) << "row " << row;
        EXPECT_FALSE(ImageDecoding::imageFileSize(file).isValid()) << "row " << row;
        ++row;
    }
}

TEST_F(PixelBudgetTest, HeifSizeComesFromItsHeader)
{
    // The encoder is an outside program, so its absence skips the test and does not fail it.
    if (!hasTool(QStringLiteral("heif-enc")))
        GTEST_SKIP() << "heif-enc missing";
    const QString png = path(QStringLiteral("source.png"));
    const QString heic = path(QStringLiteral("photo.heic"));
    // Unequal sides reveal a swapped width and height, which a square picture would hide.
    ASSERT_TRUE(quadrantImage(128, 64).save(png));
    ASSERT_TRUE(runTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("60"), png, QStringLiteral("-o"), heic}));
    EXPECT_EQ(ImageDecoding::imageSize(readAll(heic)), QSize(128, 64));
    EXPECT_EQ(ImageDecoding::imageFileSize(heic), QSize(128, 64));
}

// An SVG shown as a card draws only what it carries itself.
struct ImageReference {
    // Selects how the test builds the reference and also names the test case.
    const char* name;
    bool drawn;
};

class SvgImageReference : public TempDirTest, public ::testing::WithParamInterface<ImageReference> {};

// Each reference points to a red square that really exists, so a blank result means it was not
// loaded, not that it could not be found.
TEST_P(SvgImageReference, DrawsOnlyDataUris)
{
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString target = path(QStringLiteral("secret.png"));
    ASSERT_TRUE(red.save(target));
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
    }
    const QString name = QString::fromLatin1(GetParam().name);
    QString href;
    if (name == u"absolute")
        href = target;
    else if (name == u"relative")
        href = QStringLiteral("secret.png");
    else if (name == u"fileUrl")
        href = QUrl::fromLocalFile(target).toString();
    else
        href = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(encoded.toBase64());
    // Qt 6.4 draws xlink:href only; a plain href must not reach a file either.
    for (const char* attribute : {"xlink:href", "href"}) {
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\""
                               " width=\"16\" height=\"16\"><image "
            + QByteArray(attribute) + "=\"" + href.toUtf8() + "\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/></svg>";
        const QString file = path(QStringLiteral("card.svg"));
        ASSERT_TRUE(writeAll(file, svg));
        // Relative references resolve against the working directory.
        const QString before = QDir::currentPath();
        // Moves to the directory holding secret.png, so that the relative reference would find the
        // file if it were followed.
        QDir::setCurrent(path());
        const QImage fromBytes = ImageDecoding::decode(svg);
        const QImage fromFile = ImageDecoding::decodeScaled(file, 32);
        // Restored before any assertion, because a failing ASSERT returns at once and would leave
        // later tests in the wrong directory.
        QDir::setCurrent(before);
        for (const QImage& image : {fromBytes, fromFile}) {
            ASSERT_FALSE(image.isNull()) << attribute;
            // The image element covers the whole 16 × 16 drawing, so the centre is red if it was
            // drawn and fully transparent if not.
            const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
            // Red is expected for just one of the eight combinations: the data URI given through
            // xlink:href.
            if (GetParam().drawn && QByteArray(attribute) == "xlink:href")
                EXPECT_TRUE(colorsClose(centre, Qt::red) && centre.alpha() == 255) << attribute;
            else
                EXPECT_EQ(centre.alpha(), 0) << attribute << " drew " << centre.name().toStdString();
        }
    }
}

// Three ways of naming a file outside the SVG, none of which may be drawn, and one embedded image
// that must be.
INSTANTIATE_TEST_SUITE_P(References, SvgImageReference,
                         ::testing::Values(ImageReference{"absolute", false}, ImageReference{"relative", false},
                                           ImageReference{"fileUrl", false}, ImageReference{"dataUri", true}),
                         [](const ::testing::TestParamInfo<ImageReference>& info) { return std::string(info.param.name); });

} // namespace
