/*
 * Paints small images with known pixel counts, runs the palette extraction over them and compares
 * the hex texts it returns, order included. A colour's share of pixels is its weight, so the
 * stripe heights decide which colour leads. Other tests call the single steps directly: sampling
 * with premultiplied pixels, the bucket key, the rounding to hex and the order by score. The last
 * test reads a PNG made by ImageMagick and is skipped where that tool is not installed.
 */
#include "media/palette/ImagePaletteExtractor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace palette = quorvane::ImagePaletteExtractor;

namespace {

// An image of horizontal stripes: each colour covers `rows` rows.
QImage stripes(const std::vector<std::pair<QColor, int>>& colours, int width = 10)
{
    // The height has to be known before the image is made, so the rows are summed first. At the
    // default width of 10, a stripe of 6 rows holds 60 pixels, the weight that the ranking tests
    // reckon with.
    int height = 0;
    for (const auto& [colour, rows] : colours)
        height += rows;
    QImage image(width, height, QImage::Format_ARGB32);
    int y = 0;
    for (const auto& [colour, rows] : colours) {
        for (int r = 0; r < rows; ++r, ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixelColor(x, y, colour);
        }
    }
    return image;
}

bool isGrey(const QString& hex)
{
    // Positions 1, 3 and 5 step over the '#' and take two digits each, so the text must have the
    // form #RRGGBB.
    return hex.mid(1, 2) == hex.mid(3, 2) && hex.mid(3, 2) == hex.mid(5, 2);
}

} // namespace

TEST(ImagePalette, OneOpaqueColourGivesOneText)
{
    // The count is an upper limit: asking for 50 colours still gives one text. The 10x8 image is
    // smaller than the sampling size of 96, so it is not scaled and the colour stays exact.
    for (int n : {1, 3, 6, 50})
        EXPECT_EQ(palette::extractHexPalette(stripes({{QColor(18, 52, 86), 8}}), n, 96, false), QStringList{"#123456"});
}

TEST(ImagePalette, DistantColoursBothComeHeaviestFirst)
{
    // These greys are 20 apart in each channel, a distance of about 34.6. The heavier one is
    // painted second, so its first place in the result comes from weight and not from position.
    const QImage image = stripes({{QColor(100, 100, 100), 4}, {QColor(120, 120, 120), 6}});
    EXPECT_EQ(palette::extractHexPalette(image, 6, 96, false), (QStringList{"#787878", "#646464"}));
}

TEST(ImagePalette, CloseColoursEnterInTheFillStep)
{
    // 10 apart in each channel (distance about 17.3 < 28).
    const QImage image = stripes({{QColor(200, 40, 40), 7}, {QColor(210, 50, 50), 3}});
    EXPECT_EQ(palette::extractHexPalette(image, 6, 96, false), (QStringList{"#C82828", "#D23232"}));
    // With room for one colour the heaviest alone is left, and the close one is dropped.
    EXPECT_EQ(palette::extractHexPalette(image, 1, 96, false), QStringList{"#C82828"});
}

TEST(ImagePalette, AfterTheHeaviestBucketSaturatedColoursComeFirst)
{
    // Grey weighs 60 (score 45), a dull pink 30 (score 27), red 20 (score 30).
    const QImage image = stripes({{QColor(128, 128, 128), 6}, {QColor(150, 120, 120), 3}, {QColor(255, 0, 0), 2}});
    // With two places the red beats the pink although it has fewer pixels: after the heaviest
    // bucket the score decides, 30 against 27.
    EXPECT_EQ(palette::extractHexPalette(image, 2, 96, false), (QStringList{"#808080", "#FF0000"}));
    EXPECT_EQ(palette::extractHexPalette(image, 3, 96, false), (QStringList{"#808080", "#FF0000", "#967878"}));
}

TEST(ImagePalette, TransparentImagesGiveNothing)
{
    QImage clear(8, 8, QImage::Format_ARGB32);
    // A new QImage of a given size has undefined pixels, so it must be filled before it counts as
    // transparent.
    clear.fill(Qt::transparent);
    EXPECT_TRUE(palette::extractHexPalette(clear, 6, 96, false).isEmpty());

    QImage faint(8, 8, QImage::Format_ARGB32);
    faint.fill(QColor(255, 0, 0, 25)); // alpha about 0.1
    EXPECT_TRUE(palette::extractHexPalette(faint, 6, 96, false).isEmpty());

    // A null image gives an empty list as well, so callers need no check of their own.
    EXPECT_TRUE(palette::extractHexPalette(QImage(), 6, 96, false).isEmpty());
}

TEST(ImagePalette, HalfTransparentColourIsUnpremultiplied)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    // Premultiplied by 128/255 this colour is about (100, 50, 25). Only dividing by alpha again
    // gives 200, 100, 50, and the tolerance of 2 covers the rounding on the way.
    image.fill(QColor(200, 100, 50, 128));
    const QStringList colours = palette::extractHexPalette(image, 6, 96, false);
    ASSERT_EQ(colours.size(), 1);
    const QColor colour(colours.first());
    EXPECT_NEAR(colour.red(), 200, 2);
    EXPECT_NEAR(colour.green(), 100, 2);
    EXPECT_NEAR(colour.blue(), 50, 2);
}

TEST(ImagePalette, GreyFlagGivesOnlyGreys)
{
    const QImage image = stripes({{QColor(255, 0, 0), 3}, {QColor(0, 200, 0), 3}, {QColor(0, 0, 255), 3}});
    const QStringList colours = palette::extractHexPalette(image, 6, 96, true);
    // The loop below would pass on an empty list without testing anything.
    ASSERT_FALSE(colours.isEmpty());
    for (const QString& hex : colours)
        EXPECT_TRUE(isGrey(hex)) << hex.toStdString();
    // Luminance of pure red: 0.299 x 255 = 76.2.
    EXPECT_TRUE(colours.contains("#4C4C4C"));
}

TEST(ImagePalette, MaxColourCountOfZeroOrLessGivesOne)
{
    const QImage image = stripes({{QColor(255, 0, 0), 3}, {QColor(0, 0, 255), 2}});
    // The limit is raised to 1, and the one place goes to red with its 30 pixels against 20 of
    // blue.
    for (int n : {0, -3})
        EXPECT_EQ(palette::extractHexPalette(image, n, 96, false), QStringList{"#FF0000"});
}

TEST(ImagePalette, SamplingShrinksButNeverEnlarges)
{
    const QImage wide(200, 50, QImage::Format_RGB32);
    auto sampled = palette::sampledPixels(wide, 96);
    ASSERT_TRUE(sampled);
    // The longer side shrinks from 200 to 96 and the shorter one in proportion: 50 x 96 / 200 =
    // 24.
    EXPECT_EQ(sampled->size(), 96u * 24u);
    sampled = palette::sampledPixels(QImage(3, 2, QImage::Format_RGB32), 96);
    EXPECT_EQ(sampled->size(), 6u);
    sampled = palette::sampledPixels(QImage(300, 1, QImage::Format_RGB32), 0); // dimension at least 1
    // A dimension of 0 counts as 1, and the short side does not fall to 0 either, so one pixel
    // remains.
    EXPECT_EQ(sampled->size(), 1u);
    EXPECT_FALSE(palette::sampledPixels(QImage(), 96).has_value());

    QImage half(1, 1, QImage::Format_ARGB32);
    half.setPixelColor(0, 0, QColor(255, 255, 255, 51));
    const auto pixel = palette::sampledPixels(half, 96)->front();
    // Alpha runs from 0 to 1 while the colour channels run to 255: 51 / 255 = 0.2, and white times
    // 0.2 is 51.
    EXPECT_NEAR(pixel.a, 0.2, 0.005);
    EXPECT_NEAR(pixel.r, 51, 1); // premultiplied
}

TEST(ImagePalette, QuantizedKeyUsesFiveBitsPerChannel)
{
    EXPECT_EQ(palette::quantizedKey(0, 0, 0), 0);
    EXPECT_EQ(palette::quantizedKey(255, 255, 255), 32767);
    // Channels are rounded and clamped to 0..255, then cut into steps of 8. So 7.4 becomes 7 in
    // step 0, 7.5 becomes 8 in step 1, and 300 becomes 255 in step 31. Red counts 1024 and green
    // 32 in the key.
    EXPECT_EQ(palette::quantizedKey(7.4, 7.5, 300), 0 * 1024 + 1 * 32 + 31);
    EXPECT_EQ(palette::quantizedKey(-4, 8, 15.49), 0 + 32 + 1);
}

TEST(ImagePalette, CandidateHexRoundsHalvesAwayFromZeroAndClamps)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((palette::Candidate{254.5, 0.49, -3, 1}.hex()), "#FF0000");
    // Rounding to even would turn 10.5 into 10 (0A); away from zero it is 11 (0B).
    EXPECT_EQ((palette::Candidate{10.5, 300, 171, 1}.hex()), "#0BFFAB");
}

TEST(ImagePalette, ScoreOrderIsAStrictWeakOrdering)
{
    // Scores a tolerance apart chain up: a pairwise "within 0.0001 counts as
    // equal" test would call a~b and b~c but a<c, which breaks sorting.
    std::vector<palette::Candidate> candidates;
    for (int i = 0; i < 40; ++i) {
        const double score = 1.0 + i * 0.00004;
        // Dividing by the factor makes the grey and the red of each step score the same up to
        // rounding, so near ties between different colours are covered too.
        candidates.push_back(palette::Candidate{100, 100, 100, score / 0.75}); // grey: score 0.75 x weight
        candidates.push_back(palette::Candidate{255, 0, 0, score / 1.5});      // red: score 1.5 x weight
    }
    for (const auto& a : candidates) {
        EXPECT_FALSE(palette::scoreOrderLess(a, a));
        for (const auto& b : candidates) {
            if (palette::scoreOrderLess(a, b)) {
                EXPECT_FALSE(palette::scoreOrderLess(b, a));
            }
            // Two candidates are equivalent when neither comes before the other. Equivalence has
            // to carry over from a~b and b~c to a~c, which is checked for each triple below.
            const bool equivalentAB = !palette::scoreOrderLess(a, b) && !palette::scoreOrderLess(b, a);
            for (const auto& c : candidates) {
                if (palette::scoreOrderLess(a, b) && palette::scoreOrderLess(b, c)) {
                    EXPECT_TRUE(palette::scoreOrderLess(a, c));
                }
                const bool equivalentBC = !palette::scoreOrderLess(b, c) && !palette::scoreOrderLess(c, b);
                if (equivalentAB && equivalentBC) {
                    EXPECT_TRUE(!palette::scoreOrderLess(a, c) && !palette::scoreOrderLess(c, a));
                }
            }
        }
    }
    // std::stable_sort requires a strict weak ordering; with any other comparison its behaviour is
    // undefined.
    std::stable_sort(candidates.begin(), candidates.end(), palette::scoreOrderLess);
    EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end(), palette::scoreOrderLess));
}

TEST(ImagePalette, RealPngWithAlphaFromImageMagick)
{
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick convert is not installed";
    QTemporaryDir dir;
    const QString file = dir.filePath("halves.png");
    // Opaque orange on the left, fully transparent on the right; stripped of
    // gamma chunks, which would make it a colour space other than sRGB.
    const int status = QProcess::execute(convert, {"-size", "30x20", "xc:#FF8000", "-size", "30x20", "xc:none",
                                                   "+append", "-strip", "PNG32:" + file});
    // QProcess::execute returns a negative value when the program cannot start or crashes, so this
    // check covers those cases too.
    ASSERT_EQ(status, 0);
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.hasAlphaChannel());
    // The transparent half adds no colour. At 60x20 the image is not scaled, so nothing blends at
    // the seam either.
    EXPECT_EQ(palette::extractHexPalette(image, 6, 96, false), QStringList{"#FF8000"});
}
