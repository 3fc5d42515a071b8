/*
 * Checks how a crop given in fractions of the image becomes whole pixels, and how it is cut. The
 * crop is x, y, width and height from the top left. integralPixelRect does not clip, cut clips to
 * the image and gives null when nothing is left, and applyThumbnailCrop falls back to the whole
 * image.
 */
#include "media/images/ImageCropping.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorvane;
using ImageCropping::UnitCrop;

namespace {

struct RectCase {
    UnitCrop crop;
    QSize size;
    QRect expected;
};

class IntegralPixelRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(IntegralPixelRect, RoundsOutward)
{
    const RectCase& c = GetParam();
    EXPECT_EQ(ImageCropping::integralPixelRect(c.crop, c.size), c.expected);
}

// The third case spans 33.3 to 66.6 pixels, so the left edge goes down to 33 and the right edge up
// to 67, which makes 34. A NaN gives an empty rectangle.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegralPixelRect,
    ::testing::Values(RectCase{{0.25, 0.25, 0.5, 0.5}, {800, 600}, QRect(200, 150, 400, 300)},
                      RectCase{{0.1, 0.2, 0.5, 0.5}, {600, 600}, QRect(60, 120, 300, 300)},
                      // 0.33 × 100 = 33 exactly; 0.333 × 100 = 33.3 rounds outward.
                      RectCase{{0.333, 0.0, 0.333, 1.0}, {100, 10}, QRect(33, 0, 34, 10)},
                      RectCase{{-0.5, -0.5, 1.0, 1.0}, {10, 10}, QRect(-5, -5, 10, 10)},
                      RectCase{{std::numeric_limits<double>::quiet_NaN(), 0, 1, 1}, {10, 10}, QRect()}));

TEST(ImageCropping, UncroppedThreshold)
{
    EXPECT_TRUE(ImageCropping::isUncropped({0.005, 0.005, 0.995, 0.995}));
    // Only width and height decide, not the offset: 0.99 still counts as uncropped and 0.98 no
    // longer does.
    EXPECT_TRUE(ImageCropping::isUncropped({0.5, 0.5, 0.99, 1.0}));
    EXPECT_FALSE(ImageCropping::isUncropped({0, 0, 0.98, 1.0}));
    EXPECT_FALSE(ImageCropping::isUncropped({0, 0, 1.0, 0.5}));
}

TEST(ImageCropping, CutsFromTheTopLeft)
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixelColor(200, 150, Qt::red);
    // The last pixel inside the crop: 200 + 400 - 1 = 599 and 150 + 300 - 1 = 449. With the first
    // pixel it catches a cut that is one pixel off in place or size.
    image.setPixelColor(599, 449, Qt::green);
    const QImage cut = ImageCropping::cut(image, {0.25, 0.25, 0.5, 0.5});
    ASSERT_EQ(cut.size(), QSize(400, 300));
    EXPECT_EQ(cut.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cut.pixelColor(399, 299), QColor(Qt::green));
}

TEST(ImageCropping, ClipsToTheImageAndFallsBackWhenOutside)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The crop reaches from pixel 50 to 150, and clipping at 100 leaves 50 each way.
    EXPECT_EQ(ImageCropping::cut(image, {0.5, 0.5, 1.0, 1.0}).size(), QSize(50, 50));
    EXPECT_TRUE(ImageCropping::cut(image, {2.0, 2.0, 0.5, 0.5}).isNull());
    // The thumbnail rule: a crop that misses the image gives the image itself.
    EXPECT_EQ(ImageCropping::applyThumbnailCrop(image, {2.0, 2.0, 0.5, 0.5}).size(), QSize(100, 100));
    EXPECT_EQ(ImageCropping::applyThumbnailCrop(image, {0.005, 0.005, 0.995, 0.995}).size(), QSize(100, 100));
    EXPECT_EQ(ImageCropping::applyThumbnailCrop(image, {0.1, 0.2, 0.5, 0.5}).size(), QSize(50, 50));
}

} // namespace
