#include "media/preview/DisplayPyramid.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

QImage checkerImage(int w, int h, int cell)
{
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
    EXPECT_EQ(half.pixel(0, 0), qRgba(100, 85, 75, 255));
    // The odd last column averages with itself.
    EXPECT_EQ(half.pixel(1, 0), qRgba(20, 30, 40, 255));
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
    EXPECT_EQ(pyramid->levelFor(0.4), 1);
    EXPECT_EQ(pyramid->levelFor(0.01), 3);
    EXPECT_FALSE(DisplayPyramid::build(QImage()));
}

TEST(DisplayPyramidTest, AReducedDrawAveragesInsteadOfAliasing)
{
    // A 2-pixel checker shown at 1/8 is an even grey, not a moiré of black and white.
    const auto pyramid = DisplayPyramid::build(checkerImage(1600, 1600, 2));
    ASSERT_TRUE(pyramid);
    QImage frame(200, 200, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::red);
    QPainter painter(&frame);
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
    EXPECT_EQ(frame.pixelColor(99, 99), QColor(Qt::white));
    EXPECT_EQ(QColor(frame.pixel(0, 0)), QColor(Qt::white));
    QImage wider(200, 200, QImage::Format_ARGB32_Premultiplied);
    wider.fill(Qt::red);
    QPainter again(&wider);
    pyramid->draw(again, QRectF(-6000, -6000, 10000, 10000), false);
    again.end();
    EXPECT_EQ(wider.pixelColor(150, 150), QColor(Qt::black));
}

TEST(DisplayPyramidTest, DisplayCopiesAreSrgbAndGrayscaleKeepsAlpha)
{
    QImage p3(64, 64, QImage::Format_ARGB32);
    p3.fill(QColor(255, 0, 0, 128));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto pyramid = DisplayPyramid::build(p3, {.grayscale = true, .smallestSide = 16});
    ASSERT_TRUE(pyramid);
    const QImage& level = pyramid->level(0);
    EXPECT_EQ(level.colorSpace(), QColorSpace(QColorSpace::SRgb));
    const QColor c = level.pixelColor(5, 5);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_NEAR(c.alpha(), 128, 1);
    // The source is left as it was.
    EXPECT_EQ(p3.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}
