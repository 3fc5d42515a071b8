/*
 * Checks a stack of ever smaller copies of an image, from which a draw picks the level that suits
 * its scale. The two reductions, halving and taking a third, are compared with means worked out
 * pixel by pixel. The build tests then look at the number and sizes of the levels, and the draw
 * tests paint into a small frame and probe it. The rest is about memory: an opaque sRGB decode is
 * shared as level 0, while a level 0 that would need a converted copy can be left out, made on
 * demand and dropped again.
 */
#include "media/preview/DisplayPyramid.h"

#include <QColorSpace>
#include <QPainter>
#include <QRandomGenerator>

#include <cstring>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QImage checkerImage(int w, int h, int cell)
{
    // The pixels are opaque black or white, so premultiplying does not change them, and an even
    // mix must come out near 128.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / cell + y / cell) % 2) ? 0xffffffff : 0xff000000);
    return image;
}

} // namespace

TEST(DisplayPyramidTest, HalvingAveragesEachTwoByTwoBlock)
{
    QImage image(3, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(100, 100, 100, 255));
    image.setPixel(0, 1, qRgba(200, 200, 200, 255));
    image.setPixel(1, 1, qRgba(100, 40, 0, 255));
    image.setPixel(2, 0, qRgba(10, 20, 30, 255));
    image.setPixel(2, 1, qRgba(30, 40, 50, 255));
    const QImage half = DisplayPyramid::halve(image);
    ASSERT_EQ(half.size(), QSize(2, 1));
    // Red is (0 + 100 + 200 + 100) / 4 = 100, green 340 / 4 = 85 and blue 300 / 4 = 75.
    EXPECT_EQ(half.pixel(0, 0), qRgba(100, 85, 75, 255));
    // The odd last column averages with itself.
    EXPECT_EQ(half.pixel(1, 0), qRgba(20, 30, 40, 255));
}

namespace {

// Pixels of any colour and alpha, premultiplied as the pyramid keeps them.
QImage randomPremultiplied(QSize size, QRandomGenerator& random)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            // Alpha is drawn first because it bounds the rest: in premultiplied data no channel
            // may exceed its alpha, so each one is taken from 0 to alpha.
            const int alpha = int(random.bounded(256));
            image.setPixel(x, y, qRgba(int(random.bounded(alpha + 1)), int(random.bounded(alpha + 1)),
                                       int(random.bounded(alpha + 1)), alpha));
        }
    return image;
}

} // namespace

TEST(DisplayPyramidTest, HalvingIsTheRoundedMeanOfEachBlockAtAnyWidth)
{
    // Wide rows go a few pixels at a time; odd widths and heights end alone.
    QRandomGenerator random(11);
    for (const QSize size : {QSize(8, 4), QSize(9, 3), QSize(33, 5), QSize(130, 2)}) {
        const QImage image = randomPremultiplied(size, random);
        const QImage half = DisplayPyramid::halve(image);
        // Odd sides round up, so 9x3 becomes 5x2 and the last column and row are not lost.
        ASSERT_EQ(half.size(), QSize((size.width() + 1) / 2, (size.height() + 1) / 2));
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x) {
                // At an odd edge the second pixel would lie outside and the last one is taken
                // twice: for width 9 and x = 4, column 9 becomes column 8.
                const int x1 = std::min(2 * x + 1, size.width() - 1), y1 = std::min(2 * y + 1, size.height() - 1);
                const QRgb p[4] = {image.pixel(2 * x, 2 * y), image.pixel(x1, 2 * y), image.pixel(2 * x, y1),
                                   image.pixel(x1, y1)};
                const auto mean = [&p](int (*channel)(QRgb)) {
                    // Adding 2 before dividing by 4 rounds to the nearest value, halves upwards: a
                    // sum of 6 gives 2, not 1.
                    return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
                };
                EXPECT_EQ(half.pixel(x, y), qRgba(mean(qRed), mean(qGreen), mean(qBlue), mean(qAlpha)))
                    << size.width() << "x" << size.height() << " at " << x << "," << y;
            }
    }
}

TEST(DisplayPyramidTest, LevelsStopAtTheSmallestSideAndAreChosenByScale)
{
    const auto pyramid = DisplayPyramid::build(checkerImage(2048, 1024, 4));
    ASSERT_TRUE(pyramid);
    EXPECT_EQ(pyramid->levelCount(), 4); // 2048, 1024, 512, 256
    EXPECT_EQ(pyramid->level(3).size(), QSize(256, 128));
    EXPECT_EQ(pyramid->levelFor(1.0), 0);
    EXPECT_EQ(pyramid->levelFor(4.0), 0);
    EXPECT_EQ(pyramid->levelFor(0.5), 1);
    // Level 1 is half size and is shrunk a little to reach 0.4. Level 2, a quarter, would have to
    // be enlarged and would look soft.
    EXPECT_EQ(pyramid->levelFor(0.4), 1);
    // Below the smallest level's scale there is nothing further to choose, so the last level
    // serves.
    EXPECT_EQ(pyramid->levelFor(0.01), 3);
    // A null image gives no pyramid, so callers have to test the result before using it.
    EXPECT_FALSE(DisplayPyramid::build(QImage()));
}

TEST(DisplayPyramidTest, AnOpaqueDecodeIsItsOwnFullSizeLevel)
{
    // A 24-megapixel photo must not be held twice: once decoded, once for the screen.
    QImage opaque(640, 480, QImage::Format_RGB32);
    opaque.fill(qRgb(10, 200, 30));
    const auto pyramid = DisplayPyramid::build(opaque);
    ASSERT_TRUE(pyramid);
    // The same address means that the pixels are shared and not copied. constBits is used because
    // bits() would detach the image and make the copy itself.
    EXPECT_EQ(pyramid->level(0).constBits(), opaque.constBits());
    EXPECT_EQ(pyramid->level(1).pixel(100, 100), qRgb(10, 200, 30));
    // A straight-alpha image is premultiplied for the screen: a copy of its own.
    QImage straight(640, 480, QImage::Format_ARGB32);
    straight.fill(qRgba(200, 100, 0, 128));
    const auto converted = DisplayPyramid::build(straight);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->level(0).format(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplied, the red is 200 x 128 / 255 = 100.4.
    EXPECT_NEAR(qRed(converted->level(1).pixel(10, 10)), 100, 1);
}

TEST(DisplayPyramidTest, AReducedDrawAveragesInsteadOfAliasing)
{
    // A 2-pixel checker shown at 1/8 is an even grey, not a moiré of black and white.
    const auto pyramid = DisplayPyramid::build(checkerImage(1600, 1600, 2));
    ASSERT_TRUE(pyramid);
    QImage frame(200, 200, QImage::Format_ARGB32_Premultiplied);
    // Red marks what the draw did not cover: such a place would show 255 in red and 0 in green.
    frame.fill(Qt::red);
    QPainter painter(&frame);
    // The first halving turns the 2-pixel cells into single pixels. The next one averages two
    // white and two black pixels, (510 + 2) / 4 = 128, and the levels after it stay at that grey.
    pyramid->draw(painter, QRectF(0, 0, 200, 200));
    painter.end();
    for (QPoint p : {QPoint(10, 10), QPoint(100, 57), QPoint(190, 190)}) {
        const QColor c = frame.pixelColor(p);
        EXPECT_NEAR(c.red(), 128, 3);
        EXPECT_NEAR(c.green(), 128, 3);
    }
}

TEST(DisplayPyramidTest, ZoomedDrawShowsTheRightPartAtFullDetail)
{
    QImage image(1000, 1000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter marker(&image);
    // The square covers pixels 600 to 609, which at 10x fill exactly the 100 pixels of the frame.
    marker.fillRect(QRect(600, 600, 10, 10), Qt::white);
    marker.end();
    const auto pyramid = DisplayPyramid::build(image);
    QImage frame(100, 100, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    QPainter painter(&frame);
    // Zoomed 10x, so image pixel 600 lands at frame pixel 0.
    pyramid->draw(painter, QRectF(-6000, -6000, 10000, 10000), false);
    painter.end();
    EXPECT_EQ(frame.pixelColor(50, 50), QColor(Qt::white));
    // The last frame pixel is still white: a draw from a reduced level would mix in the black
    // beyond pixel 609.
    EXPECT_EQ(frame.pixelColor(99, 99), QColor(Qt::white));
    EXPECT_EQ(QColor(frame.pixel(0, 0)), QColor(Qt::white));
    QImage wider(200, 200, QImage::Format_ARGB32_Premultiplied);
    wider.fill(Qt::red);
    QPainter again(&wider);
    pyramid->draw(again, QRectF(-6000, -6000, 10000, 10000), false);
    again.end();
    // Frame pixel 150 shows image pixel 615, just past the square.
    EXPECT_EQ(wider.pixelColor(150, 150), QColor(Qt::black));
}

TEST(DisplayPyramidTest, DisplayCopiesAreSrgbAndGrayscaleKeepsAlpha)
{
    QImage p3(64, 64, QImage::Format_ARGB32);
    p3.fill(QColor(255, 0, 0, 128));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    // Colour space, grey and alpha are handled in one build, so the level must be right in all
    // three at once.
    const auto pyramid = DisplayPyramid::build(p3, {.grayscale = true, .smallestSide = 16});
    ASSERT_TRUE(pyramid);
    const QImage& level = pyramid->level(0);
    // The level is converted and labelled sRGB, since it is a copy for the screen.
    EXPECT_EQ(level.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor c = level.pixelColor(5, 5);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_NEAR(c.alpha(), 128, 1);
    // The source is left as it was.
    EXPECT_EQ(p3.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

TEST(DisplayPyramidTest, AThirdIsTheRoundedMeanOfEachBlockAtAnyWidth)
{
    // Wide rows go a pixel at a time from four loaded; blocks over the edge average what they have.
    QRandomGenerator random(5);
    for (const QSize size : {QSize(9, 6), QSize(10, 4), QSize(35, 7), QSize(131, 5), QSize(2, 2)}) {
        const QImage image = randomPremultiplied(size, random);
        const QImage third = DisplayPyramid::third(image);
        // Sides round up here too: 10x4 becomes 4x2.
        ASSERT_EQ(third.size(), QSize((size.width() + 2) / 3, (size.height() + 2) / 3));
        for (int y = 0; y < third.height(); ++y)
            for (int x = 0; x < third.width(); ++x) {
                int sums[4] = {0, 0, 0, 0};
                int n = 0;
                // The block is cut at the image's edge and n counts what is left. In the 10x4
                // image the last corner block holds one pixel, and dividing by 9 there would
                // darken it.
                for (int by = 3 * y; by < std::min(3 * y + 3, size.height()); ++by)
                    for (int bx = 3 * x; bx < std::min(3 * x + 3, size.width()); ++bx, ++n) {
                        const QRgb p = image.pixel(bx, by);
                        sums[0] += qRed(p);
                        sums[1] += qGreen(p);
                        sums[2] += qBlue(p);
                        sums[3] += qAlpha(p);
                    }
                // Adding n / 2 rounds to the nearest value: for nine pixels a sum of 13 gives 17 /
                // 9 = 1 and a sum of 14 gives 18 / 9 = 2.
                const auto mean = [n](int sum) { return (sum + n / 2) / n; };
                EXPECT_EQ(third.pixel(x, y), qRgba(mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3])))
                    << size.width() << "x" << size.height() << " at " << x << "," << y;
            }
    }
}

TEST(DisplayPyramidTest, AFirstHalvingLargerThanTheScreenBecomesAThird)
{
    struct Case {
        QSize size;
        int screenSide;
        std::vector<QSize> levels;
    };
    // Sizes round up at each step: a third of 1600 is 534, then come 267 and 134. The 267 is
    // halved once more, as it is still above the 256 at which the default build stops.
    const Case cases[] = {
        // Halved, 800 would still be larger than the screen: a third instead (a fifth of the memory).
        {{1600, 1200}, 300, {{1600, 1200}, {534, 400}, {267, 200}, {134, 100}}},
        // The halving fits the screen, or no screen is given: halvings only.
        {{1000, 500}, 600, {{1000, 500}, {500, 250}, {250, 125}}},
        {{1000, 500}, 0, {{1000, 500}, {500, 250}, {250, 125}}},
    };
    for (const Case& c : cases) {
        const auto pyramid = DisplayPyramid::build(checkerImage(c.size.width(), c.size.height(), 1),
                                                   {.screenSide = c.screenSide});
        ASSERT_TRUE(pyramid);
        // The sizes below are looked up by level, so a wrong count has to stop the test here.
        ASSERT_EQ(pyramid->levelCount(), int(c.levels.size())) << c.screenSide;
        for (int i = 0; i < pyramid->levelCount(); ++i)
            EXPECT_EQ(pyramid->level(i).size(), c.levels[size_t(i)]) << c.screenSide << " level " << i;
    }
    // Shown small, a one-pixel checker still is an even grey.
    const auto pyramid = DisplayPyramid::build(checkerImage(1600, 1200, 1), {.screenSide = 300});
    QImage frame(250, 188, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    QPainter painter(&frame);
    // A third of a one-pixel checker is not yet even: blocks hold five or four white pixels of
    // nine and give 142 or 113. The halving after it averages two of each to 128.
    pyramid->draw(painter, QRectF(0, 0, 250, 188));
    painter.end();
    for (QPoint p : {QPoint(10, 10), QPoint(100, 57), QPoint(230, 170)})
        EXPECT_NEAR(frame.pixelColor(p).red(), 128, 4);
}

TEST(DisplayPyramidTest, WithoutFullSizeDrawsFromTheNextLevel)
{
    QImage opaque(1024, 512, QImage::Format_RGB32);
    opaque.fill(qRgb(0, 0, 255));
    const auto pyramid = DisplayPyramid::build(opaque);
    const auto reduced = pyramid->withoutFullSize();
    // Here the full-size level is removed and the others move up by one, unlike
    // withFullSizeLeftOut, which keeps the count.
    EXPECT_EQ(reduced->levelCount(), pyramid->levelCount() - 1);
    // The full size is still that of the original image, so a caller can place the picture as
    // before.
    EXPECT_EQ(reduced->fullSize(), QSize(1024, 512));
    // Level 0 no longer points at the decode's pixels.
    EXPECT_NE(reduced->level(0).constBits(), opaque.constBits());
    QImage frame(200, 100, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    QPainter painter(&frame);
    // Drawn at twice its size, the frame's centre falls on image pixel (250, 125), so a reduced
    // level has to be enlarged to cover it.
    reduced->draw(painter, QRectF(-400, -200, 2048, 1024));
    painter.end();
    EXPECT_EQ(frame.pixelColor(100, 50), QColor(0, 0, 255));
}

namespace {

// A picture whose every pixel differs from its neighbours, so that levels compare pixel by pixel.
QImage gradientImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x + y * 3) % 256));
    return image;
}

} // namespace

TEST(DisplayPyramidTest, ADecodeThatCannotBeShownAsItIsIsNotHeldTwiceForTheScreen)
{
    // Far larger than the screen, the view draws from a reduced level: a
    // converted full-size copy beside the decode would double what is held.
    struct Case {
        const char* name;
        QImage image;
        bool grayscale;
    };
    // With a screen side of 400, half of 1800 is still too large, so the first reduced level is a
    // third: 600x334.
    const QImage plain = gradientImage(1800, 1000);
    QImage otherProfile = plain; // a PNG's gAMA and cHRM chunks give such a profile
    otherProfile.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, 2.2f));
    const Case cases[] = {
        {"another profile", otherProfile, false},
        {"16 bits", plain.convertToFormat(QImage::Format_RGBX64), false},
        {"gray", plain, true},
    };
    for (const Case& c : cases) {
        const auto pyramid = DisplayPyramid::build(c.image, {.grayscale = c.grayscale, .screenSide = 400});
        ASSERT_TRUE(pyramid) << c.name;
        EXPECT_FALSE(pyramid->hasFullSizeLevel()) << c.name;
        EXPECT_EQ(pyramid->fullSize(), QSize(1800, 1000)) << c.name;
        // The levels of 600x334, 300x167 and 150x84 take about 1.05 million bytes, against 7.2
        // million for the full picture and a limit of 1.8 million.
        EXPECT_LT(pyramid->byteCount(), plain.sizeInBytes() / 4) << c.name;
        // The reduced level made a band at a time is the one a whole copy gives.
        const auto whole = DisplayPyramid::build(c.image, {.grayscale = c.grayscale});
        ASSERT_TRUE(whole && whole->hasFullSizeLevel()) << c.name;
        // Built without a screen side, this pyramid keeps its full-size level and goes on by
        // halving, so the third is taken here from the whole converted copy.
        const QImage expected = DisplayPyramid::third(whole->level(0));
        // The first reduced level keeps the number 1 although level 0 is missing, so level numbers
        // mean the same in both pyramids.
        ASSERT_EQ(pyramid->level(1).size(), expected.size()) << c.name;
        // The rows must match byte for byte: a slip where two bands meet would show as a single
        // wrong row, which the message names.
        for (int y = 0; y < expected.height(); ++y)
            ASSERT_EQ(0, std::memcmp(pyramid->level(1).constScanLine(y), expected.constScanLine(y),
                                     size_t(expected.width()) * 4))
                << c.name << " row " << y;
        // Drawn fitted on the screen, it comes from that level.
        EXPECT_EQ(pyramid->levelFor(400.0 / 1800), 1) << c.name;
    }
    // An opaque sRGB decode still is its own full-size level.
    const auto shared = DisplayPyramid::build(plain, {.screenSide = 400});
    EXPECT_EQ(shared->level(0).constBits(), plain.constBits());
}

TEST(DisplayPyramidTest, ALeftOutFullSizeLevelIsMadeWhenZoomedInAndLetGoAgain)
{
    QImage image = gradientImage(1800, 1000);
    image.setColorSpace(QColorSpace(QColorSpace::Primaries::SRgb, 2.2f));
    const auto pyramid = DisplayPyramid::build(image, {.screenSide = 400});
    ASSERT_TRUE(pyramid);
    ASSERT_FALSE(pyramid->hasFullSizeLevel());
    // Level 1 is a third of the size, so it suffices for a scale of 0.3, while 0.5 would enlarge
    // it and asks for the full size.
    EXPECT_FALSE(pyramid->wantsFullSize(0.3));
    EXPECT_TRUE(pyramid->wantsFullSize(0.5));
    EXPECT_EQ(pyramid->levelFor(1.0), 1); // drawn from the next level meanwhile

    // The result is a pyramid of its own and the first one stays without its full-size level, as
    // the comparisons below rely on. The decode is passed in again as the source of the missing
    // level.
    const auto full = pyramid->withFullSize(image);
    ASSERT_TRUE(full->hasFullSizeLevel());
    EXPECT_FALSE(full->wantsFullSize(1.0));
    EXPECT_EQ(full->levelFor(1.0), 0);
    // Made later, the level equals the one that a build without a screen side makes at once.
    EXPECT_EQ(full->level(0), DisplayPyramid::build(image)->level(0));
    // The reduced levels are shared between both pyramids, so zooming in costs the full-size level
    // and nothing more.
    EXPECT_EQ(full->level(1).constBits(), pyramid->level(1).constBits());

    const auto again = full->withFullSizeLeftOut();
    EXPECT_FALSE(again->hasFullSizeLevel());
    // Leaving the level out keeps its place in the count, while the bytes fall back to what they
    // were before zooming in.
    EXPECT_EQ(again->levelCount(), pyramid->levelCount());
    EXPECT_EQ(again->byteCount(), pyramid->byteCount());
}
