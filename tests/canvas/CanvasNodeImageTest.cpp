/*
 * Checks the two ways of building a drawable picture: prepare, which turns a QImage into a
 * converted, optionally mirrored or greyed image with smaller copies, and lend, which wraps pixels
 * that a caller already holds. Both results answer the same questions, such as which copy suits a
 * target of a given size, what the mean colour is and how many bytes are held. The tests compare
 * constBits pointers as well as colours, because sharing pixels instead of copying them is part of
 * the expected behaviour.
 */
#include "canvas/CanvasNodeImage.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Left half opaque red, right half blue at alpha 128. The two halves differ in colour and alpha,
// so pixel (0, 0) alone shows whether the image was mirrored. The plain ARGB32 format forces
// prepare to convert to the premultiplied one.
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
    // Blue at alpha 128 is stored premultiplied as 128, and pixelColor divides the alpha out
    // again, which gives back 255.
    EXPECT_EQ(flipped.image.pixelColor(0, 0).blue(), 255);
    EXPECT_EQ(flipped.image.pixelColor(0, 0).alpha(), 128);
    const auto grey = CanvasNodeImage::prepare(halves(64, 32), 64, false, false, true);
    const QColor left = grey.image.pixelColor(0, 0);
    EXPECT_EQ(left.red(), left.green());
    EXPECT_EQ(left.green(), left.blue());
    // 0.2126 * 255 = 54.2, and the tolerance of 1 leaves room for integer rounding.
    EXPECT_NEAR(left.red(), 54, 1); // Rec. 709 luma of pure red
    EXPECT_EQ(grey.image.pixelColor(63, 0).alpha(), 128); // alpha kept
}

TEST(CanvasNodeImage, SmallImagesGetMipsAndAMeanColour)
{
    const auto prepared = CanvasNodeImage::prepare(halves(64, 32), 64, false, false, false);
    EXPECT_EQ(prepared.mips[0].size(), QSize(32, 16));
    EXPECT_EQ(prepared.mips[1].size(), QSize(16, 8));
    EXPECT_EQ(prepared.mips[2].size(), QSize(8, 4));
    // The 16 pixel copy is the smallest that still covers 10, since the next one is only 8 wide.
    // For 40 even the 32 pixel copy is too small, so the full image is used.
    EXPECT_EQ(prepared.bestFor(10).constBits(), prepared.mips[1].constBits());
    EXPECT_EQ(prepared.bestFor(40).constBits(), prepared.image.constBits());
    // Red fills half the area, so its mean is near 127. Blue fills the other half at half alpha,
    // so it is near 64 when weighted by alpha. The bounds are loose on purpose of rounding.
    EXPECT_GT(qRed(prepared.meanColor), 100);
    EXPECT_GT(qBlue(prepared.meanColor), 30);
    const auto large = CanvasNodeImage::prepare(halves(512, 256), 512, false, false, false);
    // The slots stand for fixed longer sides of 32, 16 and 8, not for successive halvings of the
    // source, so a 512 pixel image has the same first copy as a 64 pixel one.
    EXPECT_EQ(large.mips[0].size(), QSize(32, 16));
    EXPECT_GT(large.byteCount(), 512 * 256 * 4 - 1);
    const auto small = CanvasNodeImage::prepare(halves(20, 10), 64, false, false, false);
    // A source 20 wide is never enlarged to 32. That slot stays null and the later ones keep their
    // index, so callers must expect gaps.
    EXPECT_TRUE(small.mips[0].isNull());
    EXPECT_EQ(small.mips[1].size(), QSize(16, 8));
    EXPECT_TRUE(CanvasNodeImage::prepare(QImage(), 64, true, true, true).image.isNull());
}

TEST(CanvasNodeImage, AnOpaqueImageIsSharedNotCopiedAndHalvesIntoMeansOfFour)
{
    // A checkerboard of two colours whose mean is grey 100.
    QImage source(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y) {
        // Every 2 x 2 block holds two pixels of each colour, and (200 + 0) / 2 = 100 in red and
        // blue, so each halving gives exactly grey 100 everywhere.
        for (int x = 0; x < 64; ++x)
            source.setPixel(x, y, (x + y) % 2 ? qRgb(200, 100, 0) : qRgb(0, 100, 200));
    }
    const QImage& original = source;
    const auto prepared = CanvasNodeImage::prepare(source, 64, false, false, false);
    EXPECT_TRUE(prepared.opaque);
    EXPECT_EQ(prepared.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(prepared.image.constBits(), original.constBits()); // the cache's pixels, not a copy
    ASSERT_EQ(prepared.mips[0].size(), QSize(32, 24));
    ASSERT_EQ(prepared.mips[2].size(), QSize(8, 6));
    for (const QImage& mip : prepared.mips) {
        EXPECT_EQ(mip.pixel(0, 0), qRgb(100, 100, 100));
        EXPECT_EQ(mip.pixel(mip.width() - 1, mip.height() - 1), qRgb(100, 100, 100));
    }
    EXPECT_EQ(prepared.meanColor, qRgb(100, 100, 100));
    // Mirroring works on its own copy and leaves the shared pixels alone.
    const auto flipped = CanvasNodeImage::prepare(source, 64, true, false, false);
    EXPECT_NE(flipped.image.constBits(), original.constBits());
    // Column 63 of row 0 has an odd sum, so it holds qRgb(200, 100, 0), and mirroring brings it to
    // column 0.
    EXPECT_EQ(flipped.image.pixel(0, 0), qRgb(200, 100, 0));
    EXPECT_EQ(original.pixel(0, 0), qRgb(0, 100, 200));
    // A size that does not halve evenly is still scaled to the right size.
    const auto odd = CanvasNodeImage::prepare(source.copy(0, 0, 64, 43), 64, false, false, false);
    // 43 / 2 = 21.5 rounds up to 22 rows, so averaging whole blocks of four does not fit here.
    EXPECT_EQ(odd.mips[0].size(), QSize(32, 22));
    EXPECT_EQ(odd.mips[0].format(), QImage::Format_RGB32);
}

TEST(CanvasNodeImage, LentPixelsDrawAsTheyLieWithTheSmallerCopyForSmallTargets)
{
    QImage large(16, 12, QImage::Format_RGB32);
    large.fill(Qt::red);
    QImage small(8, 6, QImage::Format_RGB32);
    small.fill(Qt::green);
    // Only a pointer is handed over, so the images must outlive whatever uses the result. RGB32
    // takes four bytes a pixel and its rows have no padding, so a row is exactly width pixels
    // long.
    const auto rows = [](const QImage& image) {
        return CanvasPixels{reinterpret_cast<const quint32*>(image.constBits()), image.width(), image.width(),
                            image.height()};
    };
    auto lender = std::make_shared<int>(0);
    const auto lent = CanvasNodeImage::lend(rows(large), rows(small), true, lender, 16);
    EXPECT_FALSE(lent.isNull());
    EXPECT_TRUE(lent.image.isNull()) << "no image of its own";
    // The second reference is the one held by the result, which keeps the lender alive as long as
    // the pixels may be drawn.
    EXPECT_EQ(lender.use_count(), 2);
    EXPECT_EQ(lent.size(), QSize(16, 12));
    EXPECT_EQ(lent.picture().pixelColor(15, 11), QColor(Qt::red));
    EXPECT_EQ(lent.picture().constBits(), large.constBits()) << "wrapped, not copied";
    EXPECT_EQ(lent.pixelsFor(6).bits, rows(small).bits);
    EXPECT_EQ(lent.pixelsFor(9).bits, rows(large).bits);
    EXPECT_EQ(lent.bestFor(6).pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(lent.bestFor(12).size(), QSize(16, 12));
    // The large image is red, so green shows that the mean is taken from the smaller copy.
    EXPECT_EQ(lent.meanColor, QColor(Qt::green).rgba());
    EXPECT_EQ(lent.byteCount(), 16 * 12 * 4 + 8 * 6 * 4);

    // Without a smaller copy the main pixels serve even tiny targets and supply the mean colour.
    const auto alone = CanvasNodeImage::lend(rows(small), {}, true, lender, 8);
    EXPECT_EQ(alone.pixelsFor(2).bits, rows(small).bits);
    EXPECT_EQ(alone.meanColor, QColor(Qt::green).rgba());
    EXPECT_TRUE(CanvasNodeImage::lend({}, {}, true, lender, 16).isNull());
}

} // namespace
} // namespace quorvane
