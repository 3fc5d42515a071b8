/*
 * Checks the decoding of image files and byte arrays into QImage, at full size or with the longest
 * side limited. The tests make their own inputs in a temporary directory, with Qt or with
 * command-line tools, and skip where a needed tool is missing. They go through orientation, alpha,
 * memory reused between decodes, HEIF, SVG, data that is no image and frame counts. Two size
 * decisions come last: whether a scaled decode saves work, and what size a picture is fitted to.
 */
#include "ImageFixtures.h"
#include "media/images/ImageDecoding.h"
#include "support/TempDir.h"

#include <QDir>

#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class ImageDecodingTest : public TempDirTest {};

// Each EXIF orientation, decoded at full size and scaled, must give the
// picture that ImageMagick's own auto-orientation gives.
class ExifOrientation : public TempDirTest, public ::testing::WithParamInterface<int> {};

TEST_P(ExifOrientation, DecodesUpright)
{
    if (!hasTool(QStringLiteral("convert")) || !hasTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "ImageMagick or exiftool missing";
    const int orientation = GetParam();
    const QString png = path(QStringLiteral("stored.png"));
    const QString jpeg = path(QStringLiteral("photo.jpg"));
    const QString expected = path(QStringLiteral("expected.png"));
    // The sides differ so that a missing quarter turn shows in the size; the coloured quadrants
    // show a flip or a half turn, which the size cannot.
    ASSERT_TRUE(quadrantImage(160, 80).save(png));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {png, QStringLiteral("-quality"), QStringLiteral("95"), jpeg}));
    // With -n exiftool takes the orientation as a plain number, and -overwrite_original keeps it
    // from leaving a backup copy.
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                         QStringLiteral("-Orientation=%1").arg(orientation), jpeg}));
    // The reference is written as PNG, so no second lossy step shifts its colours.
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {jpeg, QStringLiteral("-auto-orient"), expected}));
    const QImage reference(expected);
    ASSERT_FALSE(reference.isNull());

    // Orientations 5 to 8 swap width and height: the stored 160 × 80 is shown as 80 × 160, and a
    // limit of 40 makes it 20 × 40.
    const bool transposed = orientation >= 5;
    const QImage full = ImageDecoding::decodeFile(jpeg);
    ASSERT_EQ(full.size(), transposed ? QSize(80, 160) : QSize(160, 80));
    ASSERT_EQ(full.size(), reference.size());
    const QImage scaled = ImageDecoding::decodeScaled(jpeg, 40);
    ASSERT_EQ(scaled.size(), transposed ? QSize(20, 40) : QSize(40, 20)) << "scaled decode kept the aspect ratio";
    const QImage fromBytes = ImageDecoding::decodeScaled(readAll(jpeg), 40);
    EXPECT_EQ(fromBytes.size(), scaled.size());

    // JPEG compression and scaling shift colours a little, so the quadrants are compared for
    // closeness, not equality.
    const QList<QColor> want = quadrantColors(reference);
    for (const QImage& image : {full, scaled, fromBytes}) {
        const QList<QColor> got = quadrantColors(image);
        for (int q = 0; q < 4; ++q)
            EXPECT_TRUE(colorsClose(got[q], want[q])) << "orientation " << orientation << " quadrant " << q << ": got "
                                                      << got[q].name().toStdString() << " want "
                                                      << want[q].name().toStdString();
    }
    // The size read from the bytes is the upright one: for orientation 6 it is 80 × 160, not the
    // stored 160 × 80.
    EXPECT_EQ(ImageDecoding::imageSize(readAll(jpeg)), reference.size());
}

// Range leaves out its end, so this runs the values 1 to 8 that EXIF defines.
INSTANTIATE_TEST_SUITE_P(AllEight, ExifOrientation, ::testing::Range(1, 9));

TEST_F(ImageDecodingTest, LargeJpegDecodesStraightToTheAskedSize)
{
    const QString jpeg = path(QStringLiteral("large.jpg"));
    ASSERT_TRUE(quadrantImage(4000, 3000).save(jpeg, "JPEG", 85));
    const QImage image = ImageDecoding::decodeScaled(jpeg, 512);
    // The longest side sets the factor: 3000 × 512 / 4000 = 384.
    EXPECT_EQ(image.size(), QSize(512, 384));
    EXPECT_FALSE(ImageDecoding::hasAlphaChannel(image));
    // Never upscaled.
    EXPECT_EQ(ImageDecoding::decodeScaled(jpeg, 8000).size(), QSize(4000, 3000));
}

TEST_F(ImageDecodingTest, PngWithAlphaKeepsItsAlphaChannel)
{
    QImage image(64, 32, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 100));
    const QString png = path(QStringLiteral("alpha.png"));
    ASSERT_TRUE(image.save(png));
    const QImage decoded = ImageDecoding::decodeScaled(png, 16);
    EXPECT_EQ(decoded.size(), QSize(16, 8));
    EXPECT_TRUE(ImageDecoding::hasAlphaChannel(decoded));
    // Scaling may round, so the alpha may be up to 3 away from 100.
    EXPECT_NEAR(decoded.pixelColor(8, 4).alpha(), 100, 3);
}

// PNGs scaled after decoding share one thread's decode memory: each result
// must stay its own picture whatever the thread decodes next, at the size,
// alpha and colours of its own file, and a PNG that is not scaled must
// never borrow that memory.
TEST_F(ImageDecodingTest, PngsDecodedOneAfterAnotherEachKeepTheirOwnPicture)
{
    struct Case {
        QSize size;
        QImage::Format format;
        QColor colour;
        int maxPixel;
        QSize expected;
    };
    // Large and small, opaque, translucent and grey pictures alternate, so memory left by one does
    // not match the next in size or format. The last one is the largest source and gives the
    // smallest result.
    const std::vector<Case> cases = {
        {{640, 480}, QImage::Format_RGB32, QColor(200, 40, 40), 512, {512, 384}},
        {{400, 640}, QImage::Format_RGB32, QColor(40, 200, 40), 256, {160, 256}},
        {{600, 300}, QImage::Format_ARGB32, QColor(40, 40, 200, 120), 300, {300, 150}},
        {{300, 200}, QImage::Format_Grayscale8, QColor(90, 90, 90), 150, {150, 100}},
        {{320, 320}, QImage::Format_RGB32, QColor(250, 200, 0), 512, {320, 320}}, // not scaled
        {{2000, 1500}, QImage::Format_RGB32, QColor(0, 120, 160), 64, {64, 48}},
    };
    // The results are kept until all decodes are done; checking each at once would not notice a
    // later decode writing over it.
    std::vector<QImage> decoded;
    for (size_t i = 0; i < cases.size(); ++i) {
        QImage picture(cases[i].size, cases[i].format);
        picture.fill(cases[i].colour);
        const QString file = path(QStringLiteral("picture%1.png").arg(i));
        ASSERT_TRUE(picture.save(file, "PNG"));
        decoded.push_back(ImageDecoding::decodeScaled(file, cases[i].maxPixel));
    }
    // Once more, in another order: every decode reuses what the others used.
    for (size_t i = cases.size(); i-- > 0;)
        ImageDecoding::decodeScaled(path(QStringLiteral("picture%1.png").arg(i)), cases[i].maxPixel);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const QImage& image = decoded[i];
        ASSERT_EQ(image.size(), cases[i].expected);
        // Only the picture with alpha 120 may report an alpha channel; the opaque ones decoded
        // around it must not inherit its format.
        EXPECT_EQ(ImageDecoding::hasAlphaChannel(image), cases[i].colour.alpha() < 255);
        // The two corners and the middle are probed because leftovers of another picture could
        // cover just a part of this one.
        for (const QPoint at : {QPoint(0, 0), QPoint(image.width() / 2, image.height() / 2),
                                QPoint(image.width() - 1, image.height() - 1)}) {
            const QColor seen = image.pixelColor(at);
            EXPECT_NEAR(seen.red(), cases[i].colour.red(), 3);
            EXPECT_NEAR(seen.green(), cases[i].colour.green(), 3);
            EXPECT_NEAR(seen.blue(), cases[i].colour.blue(), 3);
            EXPECT_NEAR(seen.alpha(), cases[i].colour.alpha(), 3);
        }
    }
}

TEST_F(ImageDecodingTest, HeicDecodesThroughLibheif)
{
    if (!hasTool(QStringLiteral("heif-enc")))
        GTEST_SKIP() << "heif-enc missing";
    const QString png = path(QStringLiteral("source.png"));
    const QString heic = path(QStringLiteral("photo.heic"));
    ASSERT_TRUE(quadrantImage(128, 64).save(png));
    ASSERT_TRUE(runTool(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("90"), png, QStringLiteral("-o"), heic}));
    const QByteArray bytes = readAll(heic);
    EXPECT_TRUE(ImageDecoding::looksLikeHeif(bytes));
    // The path and the bytes must lead to the same picture. The encoder runs at quality 90, which
    // is lossy, so the colours only have to be close.
    for (const QImage& image : {ImageDecoding::decodeFile(heic), ImageDecoding::decode(bytes)}) {
        ASSERT_EQ(image.size(), QSize(128, 64));
        const QList<QColor> colors = quadrantColors(image);
        EXPECT_TRUE(colorsClose(colors[0], Qt::red));
        EXPECT_TRUE(colorsClose(colors[1], Qt::green));
        EXPECT_TRUE(colorsClose(colors[2], Qt::blue));
        EXPECT_TRUE(colorsClose(colors[3], Qt::yellow));
    }
    EXPECT_EQ(ImageDecoding::decodeScaled(heic, 32).size(), QSize(32, 16));
    // Damaged HEIF data is no image (and no crash).
    EXPECT_TRUE(ImageDecoding::decode(bytes.left(bytes.size() / 3)).isNull());
}

TEST_F(ImageDecodingTest, SvgRendersAtTheAskedSize)
{
    // The rectangle fills only the left half of the drawing, which leaves the right half undrawn
    // for the transparency check.
    const QByteArray svg = "<?xml version=\"1.0\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
                           "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"#ff0000\"/>"
                           "</svg>";
    const QString file = path(QStringLiteral("drawing.svg"));
    ASSERT_TRUE(writeAll(file, svg));
    EXPECT_TRUE(ImageDecoding::looksLikeSvg(svg));
    const QImage own = ImageDecoding::decodeFile(file);
    ASSERT_EQ(own.size(), QSize(200, 100));
    // Vector images are drawn at the asked size, larger ones included.
    const QImage large = ImageDecoding::decodeScaled(svg, 512);
    ASSERT_EQ(large.size(), QSize(512, 256));
    // At 512 × 256 the rectangle ends at x = 256, so x = 100 lies inside it and x = 400 outside.
    EXPECT_TRUE(colorsClose(large.pixelColor(100, 128), Qt::red));
    EXPECT_EQ(large.pixelColor(400, 128).alpha(), 0) << "undrawn parts stay transparent";
    EXPECT_TRUE(ImageDecoding::hasAlphaChannel(large));
}

TEST_F(ImageDecodingTest, NotAnImageIsNull)
{
    EXPECT_TRUE(ImageDecoding::decode(QByteArray("just some text, not a picture")).isNull());
    EXPECT_TRUE(ImageDecoding::decode(QByteArray()).isNull());
    EXPECT_TRUE(ImageDecoding::decodeFile(path(QStringLiteral("missing.png"))).isNull());
    QByteArray truncated;
    {
        const QString jpeg = path(QStringLiteral("cut.jpg"));
        ASSERT_TRUE(quadrantImage(64, 64).save(jpeg, "JPEG"));
        // Twenty bytes keep the JPEG signature but hold no picture data, so recognising the format
        // must not be enough to give an image.
        truncated = readAll(jpeg).left(20);
    }
    EXPECT_TRUE(ImageDecoding::decode(truncated).isNull());
}

TEST_F(ImageDecodingTest, FrameCounts)
{
    if (!hasTool(QStringLiteral("convert")))
        GTEST_SKIP() << "ImageMagick missing";
    const QString one = path(QStringLiteral("one.gif"));
    const QString two = path(QStringLiteral("two.gif"));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), one}));
    // The two xc: canvases become two frames of a single GIF.
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-size"),
                                                   QStringLiteral("8x8"), QStringLiteral("xc:red"), QStringLiteral("xc:blue"), two}));
    EXPECT_EQ(ImageDecoding::frameCount(readAll(one)), 1);
    EXPECT_EQ(ImageDecoding::frameCount(readAll(two)), 2);
    // Data that is no image has 0 frames, which sets it apart from a still picture with 1.
    EXPECT_EQ(ImageDecoding::frameCount(QByteArray("nothing")), 0);
}

// A small copy first pays only where it is made without the whole decode.
TEST_F(ImageDecodingTest, ScaledDecodeIsCheaperOnlyWhereTheFormatScalesWhileDecoding)
{
    const QString largeJpeg = path(QStringLiteral("large.jpg"));
    const QString smallJpeg = path(QStringLiteral("small.jpg"));
    const QString largePng = path(QStringLiteral("large.png"));
    const QString svg = path(QStringLiteral("drawing.svg"));
    ASSERT_TRUE(quadrantImage(3000, 2000).save(largeJpeg, "JPEG"));
    ASSERT_TRUE(quadrantImage(800, 600).save(smallJpeg, "JPEG"));
    ASSERT_TRUE(quadrantImage(3000, 2000).save(largePng, "PNG"));
    ASSERT_TRUE(writeAll(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"3000\" height=\"2000\"/>"));
    // With a limit of 1000, a 3000 × 2000 JPEG can be reduced while it is read, and an SVG is
    // drawn at the asked size. A PNG has to be decoded whole first, so a small copy would come on
    // top of the full work.
    const struct {
        QString file;
        bool cheaper;
    } cases[] = {
        {largeJpeg, true},
        {smallJpeg, false}, // the full decode already is the small one
        {largePng, false},
        {svg, true},
        {path(QStringLiteral("missing.png")), true}, // left to the decode, which fails
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageDecoding::scaledDecodeIsCheaper(c.file, 1000), c.cheaper) << c.file.toStdString();
        // The answer must be the same whether the picture comes as a path or as bytes.
        EXPECT_EQ(ImageDecoding::scaledDecodeIsCheaper(readAll(c.file), 1000), c.cheaper) << c.file.toStdString();
    }
}

TEST(FitWithin, KeepsTheLongestSideWithinTheLimit)
{
    EXPECT_EQ(ImageDecoding::fitWithin(QSize(4000, 3000), 512), QSize(512, 384));
    EXPECT_EQ(ImageDecoding::fitWithin(QSize(3000, 4000), 512), QSize(384, 512));
    EXPECT_EQ(ImageDecoding::fitWithin(QSize(100, 50), 512), QSize(100, 50));
    // 1 × 64 / 10000 is far below one pixel, so the short side is held at 1; a side of 0 would
    // leave no picture.
    EXPECT_EQ(ImageDecoding::fitWithin(QSize(10000, 1), 64), QSize(64, 1));
    // A limit of 0 leaves the size as it is.
    EXPECT_EQ(ImageDecoding::fitWithin(QSize(100, 50), 0), QSize(100, 50));
    // Qt calls a QSize valid as long as no side is negative, so QSize(0, 50) itself would pass.
    // The function has to return an invalid size for a picture without area.
    EXPECT_FALSE(ImageDecoding::fitWithin(QSize(0, 50), 64).isValid());
}

} // namespace
