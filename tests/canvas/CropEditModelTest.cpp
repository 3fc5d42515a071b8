/*
 * Checks the geometry behind the crop editor, from fitting an image into the overlay to dragging
 * the crop or one of its corners. Two coordinate systems meet here: image, handles and pointer are
 * in overlay points, while the crop itself is stored as fractions of the image. The fitted image
 * rectangle converts between them, so most tests work one out or state it first.
 */
#include "canvas/CropEditModel.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

using CropEditModel::Corner;

// Compares with a small tolerance, because crops pass through divisions by the image's size and
// need not come out bit for bit equal to the written decimals.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-12);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-12);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-12);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-12);
}

TEST(CropEditModel, TheImageIsFittedAndCentredOrFillsTheOverlay)
{
    // A tall image in a wide overlay leaves margins at the sides.
    EXPECT_EQ(CropEditModel::imageRect({400, 200}, {100, 200}), QRectF(150, 0, 100, 200));
    // The smaller scale wins: 400 / 800 = 0.5 against 200 / 200 = 1, so the image becomes 400 x
    // 100 and half of the spare 100 points goes above it. The sizes below, with a zero or negative
    // side, give no usable ratio and fill the overlay.
    EXPECT_EQ(CropEditModel::imageRect({400, 200}, {800, 200}), QRectF(0, 50, 400, 100));
    EXPECT_EQ(CropEditModel::imageRect({400, 200}, {0, 200}), QRectF(0, 0, 400, 200));
    EXPECT_EQ(CropEditModel::imageRect({400, 200}, {-5, -5}), QRectF(0, 0, 400, 200));
}

TEST(CropEditModel, TheDefaultCropOutlinesTheWholeImageWithoutDimming)
{
    const QRectF image = CropEditModel::imageRect({300, 200}, {600, 400});
    const QRectF screen = CropEditModel::screenRect(image, CropEditModel::loadedRect(0, 0, 1, 1));
    EXPECT_EQ(screen, QRectF(0, 0, 300, 200));
    for (const QRectF& band : CropEditModel::dimmingBands({300, 200}, screen))
        EXPECT_TRUE(band.isEmpty());
}

TEST(CropEditModel, DimmingBandsCoverTheOverlayOutsideTheRectangle)
{
    // The order is top, bottom, left, right. Top and bottom take the full width and the sides just
    // the crop's height, so no bands overlap: 12000 + 30000 + 3000 + 9000 = 54000, which is 300 *
    // 200 less the crop's 6000.
    const auto bands = CropEditModel::dimmingBands({300, 200}, QRectF(50, 40, 100, 60));
    EXPECT_EQ(bands[0], QRectF(0, 0, 300, 40));
    EXPECT_EQ(bands[1], QRectF(0, 100, 300, 100));
    EXPECT_EQ(bands[2], QRectF(0, 40, 50, 60));
    EXPECT_EQ(bands[3], QRectF(150, 40, 150, 60));
}

TEST(CropEditModel, LoadingRepairsSidesAndNonFinitePositions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A side that is zero, negative or not finite becomes 1, the full image, while a position that
    // is not finite becomes 0. Valid values next to a repaired one are kept.
    EXPECT_EQ(CropEditModel::loadedRect(0.2, 0.3, 0, -1), QRectF(0.2, 0.3, 1, 1));
    EXPECT_EQ(CropEditModel::loadedRect(nan, std::numeric_limits<double>::infinity(), nan, 0.5),
              QRectF(0, 0, 1, 0.5));
    // Outside the image is kept as stored.
    EXPECT_EQ(CropEditModel::loadedRect(0.9, -0.2, 0.5, 0.5), QRectF(0.9, -0.2, 0.5, 0.5));
}

TEST(CropEditModel, HandlesSitHalfAHandleInsideTheirCorners)
{
    // Each centre lies 8 points in from both sides: 10 + 8 = 18 and 110 - 8 = 102 across, 20 + 8 =
    // 28 and 70 - 8 = 62 down.
    const QRectF screen(10, 20, 100, 50);
    EXPECT_EQ(CropEditModel::handleCentre(screen, Corner::topLeft), QPointF(18, 28));
    EXPECT_EQ(CropEditModel::handleCentre(screen, Corner::topRight), QPointF(102, 28));
    EXPECT_EQ(CropEditModel::handleCentre(screen, Corner::bottomLeft), QPointF(18, 62));
    EXPECT_EQ(CropEditModel::handleCentre(screen, Corner::bottomRight), QPointF(102, 62));
    EXPECT_EQ(CropEditModel::handleDirection(Corner::bottomLeft), CanvasResizeHandleDirection::bottomLeft);
}

TEST(CropEditModel, OnlyAPressMovedTenPointsIsADrag)
{
    // The straight distance counts, and ten itself is enough: 36 + 62.41 is just below 100, 36 +
    // 64 is exactly 100.
    EXPECT_FALSE(CropEditModel::isDrag({6, 7.9}));
    EXPECT_TRUE(CropEditModel::isDrag({6, 8}));
}

TEST(CropEditModel, MovingStopsAtTheImageEdgesAndKeepsTheSize)
{
    const QRectF image(0, 0, 200, 100);
    const QRectF start(0.3, 0.1, 0.4, 0.5);
    // 2000 points are ten image widths, so the left side stops at 1 - 0.4 = 0.6. The move by (20,
    // 10) below becomes 20 / 200 and 10 / 100, a tenth each way.
    expectRect(CropEditModel::moved(start, {2000, 0}, image), {0.6, 0.1, 0.4, 0.5});
    expectRect(CropEditModel::moved(start, {-2000, 0}, image), {0, 0.1, 0.4, 0.5});
    expectRect(CropEditModel::moved(start, {20, 10}, image), {0.4, 0.2, 0.4, 0.5});
    // A rectangle stored partly outside is pulled back by the first move.
    expectRect(CropEditModel::moved({0.9, -0.2, 0.5, 0.5}, {0, 0}, image), {0.5, 0, 0.5, 0.5});
}

struct ReshapeCase {
    const char* name;
    Corner corner;
    // In overlay points, margin included, whereas the expected crop is in fractions of the image.
    QPointF pointer;
    QRectF expected;
};

// GoogleTest finds this by argument type and prints the name for a failing case in place of the
// raw bytes.
void PrintTo(const ReshapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class CropReshape : public ::testing::TestWithParam<ReshapeCase> {};

// The image fills 200 x 100 at (50, 0) of a 300 x 100 overlay; the crop is (0.25, 0.2, 0.5, 0.6).
TEST_P(CropReshape, MovesTheCornerWithinTheImage)
{
    const ReshapeCase& c = GetParam();
    const QRectF image = CropEditModel::imageRect({300, 100}, {400, 200});
    // Stops here if the fit differs, since the expected numbers in the table hold for this
    // rectangle only.
    ASSERT_EQ(image, QRectF(50, 0, 200, 100));
    expectRect(CropEditModel::reshaped({0.25, 0.2, 0.5, 0.6}, c.corner, c.pointer, image), c.expected);
}

// The corner opposite the dragged one stays put. For the first case (200 - 50) / 200 = 0.75 and 90
// / 100 = 0.9, so the size is 0.75 - 0.25 = 0.5 by 0.9 - 0.2 = 0.7. A corner dragged past the
// opposite side stops 0.001 short of it: the left side ends at 0.75 - 0.001 = 0.749.
INSTANTIATE_TEST_SUITE_P(
    Cases, CropReshape,
    ::testing::Values(
        ReshapeCase{"bottom right to the pointer", Corner::bottomRight, {200, 90}, {0.25, 0.2, 0.5, 0.7}},
        ReshapeCase{"bottom right far beyond", Corner::bottomRight, {5000, 5000}, {0.25, 0.2, 0.75, 0.8}},
        ReshapeCase{"top left past the right edge", Corner::topLeft, {240, 10}, {0.749, 0.1, 0.001, 0.7}},
        ReshapeCase{"top left beyond the image", Corner::topLeft, {-500, -500}, {0, 0, 0.75, 0.8}},
        // A pointer in the overlay's margin maps below 0 and is clamped.
        ReshapeCase{"top left in the margin", Corner::topLeft, {20, 20}, {0, 0.2, 0.75, 0.6}},
        ReshapeCase{"top right past the left edge", Corner::topRight, {0, 50}, {0.25, 0.5, 0.001, 0.3}},
        ReshapeCase{"bottom left", Corner::bottomLeft, {70, 30}, {0.1, 0.2, 0.65, 0.1}}),
    test::CaseName());

} // namespace
} // namespace quorvane
