#include "canvas/CanvasNodeImage.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

QImage halves(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < h; ++y) {
        for (int x = w / 2; x < w; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255, 128));
    }
    return image;
}

TEST(CanvasNodeImage, MirrorsGreysAndPremultipliesOnTheWorkerSide)
{
    const auto plain = CanvasNodeImage::prepare(halves(64, 32), 64, false, false, false);
    EXPECT_EQ(plain.image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(plain.image.pixelColor(0, 0).red(), 255);
    const auto flipped = CanvasNodeImage::prepare(halves(64, 32), 64, true, false, false);
    EXPECT_EQ(flipped.image.pixelColor(0, 0).blue(), 255);
    EXPECT_EQ(flipped.image.pixelColor(0, 0).alpha(), 128);
    const auto grey = CanvasNodeImage::prepare(halves(64, 32), 64, false, false, true);
    const QColor left = grey.image.pixelColor(0, 0);
    EXPECT_EQ(left.red(), left.green());
    EXPECT_EQ(left.green(), left.blue());
    EXPECT_NEAR(left.red(), 54, 1); // Rec. 709 luma of pure red
    EXPECT_EQ(grey.image.pixelColor(63, 0).alpha(), 128); // alpha kept
}

TEST(CanvasNodeImage, SmallImagesGetMipsAndAMeanColour)
{
    const auto prepared = CanvasNodeImage::prepare(halves(64, 32), 64, false, false, false);
    EXPECT_EQ(prepared.mips[0].size(), QSize(32, 16));
    EXPECT_EQ(prepared.mips[1].size(), QSize(16, 8));
    EXPECT_EQ(prepared.mips[2].size(), QSize(8, 4));
    EXPECT_EQ(&prepared.bestFor(10), &prepared.mips[1]);
    EXPECT_EQ(&prepared.bestFor(40), &prepared.image);
    EXPECT_GT(qRed(prepared.meanColor), 100);
    EXPECT_GT(qBlue(prepared.meanColor), 30);
    const auto large = CanvasNodeImage::prepare(halves(512, 256), 512, false, false, false);
    EXPECT_EQ(large.mips[0].size(), QSize(32, 16));
    EXPECT_GT(large.byteCount(), 512 * 256 * 4 - 1);
    const auto small = CanvasNodeImage::prepare(halves(20, 10), 64, false, false, false);
    EXPECT_TRUE(small.mips[0].isNull());
    EXPECT_EQ(small.mips[1].size(), QSize(16, 8));
    EXPECT_TRUE(CanvasNodeImage::prepare(QImage(), 64, true, true, true).image.isNull());
}

} // namespace
} // namespace quorvane
