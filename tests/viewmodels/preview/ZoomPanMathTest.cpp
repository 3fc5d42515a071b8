#include "viewmodels/preview/ZoomPanMath.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(ZoomPanMathTest, WheelStepFromSensitivity)
{
    EXPECT_DOUBLE_EQ(ZoomPanMath::wheelStep(2.0), 0.02);
    EXPECT_DOUBLE_EQ(ZoomPanMath::wheelStep(5.0), 0.05);
    EXPECT_DOUBLE_EQ(ZoomPanMath::wheelStep(0), 0.02);
    EXPECT_DOUBLE_EQ(ZoomPanMath::wheelStep(-3), 0.02);
}

TEST(ZoomPanMathTest, WheelZoomClampsAndIgnoresTinyChanges)
{
    const QPointF centre(100, 100);
    // Below 1 at scale 1, above 40 at 40: nothing.
    EXPECT_FALSE(ZoomPanMath::wheelZoom(1, {}, -3, 0.02, {10, 10}, centre));
    EXPECT_FALSE(ZoomPanMath::wheelZoom(40, {}, 3, 0.02, {10, 10}, centre));
    EXPECT_FALSE(ZoomPanMath::wheelZoom(2, {}, 0.001, 0.02, {10, 10}, centre));
    // A fractional delta of a smooth wheel still zooms.
    const auto fractional = ZoomPanMath::wheelZoom(2, {}, 0.5, 0.02, centre, centre);
    ASSERT_TRUE(fractional);
    EXPECT_DOUBLE_EQ(fractional->scale, 2.02);
    // Past the top clamps to 40.
    const auto top = ZoomPanMath::wheelZoom(39.9, {}, 10, 0.02, centre, centre);
    ASSERT_TRUE(top);
    EXPECT_DOUBLE_EQ(top->scale, 40);
}

TEST(ZoomPanMathTest, ZoomKeepsThePointUnderThePointer)
{
    const QPointF centre(200, 150);
    const QPointF offset(30, -20);
    const QPointF pointer(320, 40);
    const double oldScale = 2;
    // The content point under the pointer, in unzoomed content coordinates.
    const QPointF before = (pointer - centre - offset) / oldScale;
    const auto zoom = ZoomPanMath::wheelZoom(oldScale, offset, 10, 0.02, pointer, centre);
    ASSERT_TRUE(zoom);
    const QPointF after = (pointer - centre - zoom->offset) / zoom->scale;
    EXPECT_NEAR(before.x(), after.x(), 1e-9);
    EXPECT_NEAR(before.y(), after.y(), 1e-9);

    // At the centre the offset scales by new/old.
    const auto atCentre = ZoomPanMath::wheelZoom(2, {10, 0}, 50, 0.02, centre, centre);
    ASSERT_TRUE(atCentre);
    EXPECT_NEAR(atCentre->offset.x(), 10 * atCentre->scale / 2, 1e-9);
}

TEST(ZoomPanMathTest, PinchAtTheTopStillReportsAndOpacityIsClamped)
{
    const auto pinch = ZoomPanMath::pinchZoom(40, {5, 5}, 0.2, {0, 0}, {50, 50});
    EXPECT_DOUBLE_EQ(pinch.scale, 40);
    EXPECT_EQ(pinch.offset, QPointF(5, 5));
    EXPECT_DOUBLE_EQ(ZoomPanMath::clampOpacity(0.05), 0.1);
    EXPECT_DOUBLE_EQ(ZoomPanMath::clampOpacity(1.3), 1.0);
}
