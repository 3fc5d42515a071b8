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

TEST(ZoomPanMathTest, WheelEventsMapToZoomSteps)
{
    struct Case {
        const char* name;
        double angleY;
        double pixelY;
        double sensitivity;
        double factor; // the scale after the event, from 1
    };
    const Case cases[] = {
        {"a notch at the default sensitivity", 120, 0, 2.0, 1.10},
        {"a notch back", -120, 0, 2.0, 1.0}, // clamped at the fitted size
        {"half a notch of a smooth wheel", 60, 0, 2.0, 1.05},
        {"three notches at once", 360, 0, 2.0, 1.30},
        {"a notch at sensitivity 5", 120, 0, 5.0, 1.25},
        {"a notch with the setting at 0", 120, 0, 0.0, 1.10},
        {"a notch with the setting below 0", 120, 0, -1.0, 1.10},
        {"thirty touchpad pixels", 15, 30, 2.0, 1.06}, // the pixels win over the angle
        {"five touchpad pixels", 0, 5, 2.0, 1.01},
    };
    const QPointF centre(100, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double units = ZoomPanMath::wheelUnits(c.angleY, c.pixelY);
        const auto zoom = ZoomPanMath::wheelZoom(1, {}, units, ZoomPanMath::wheelStep(c.sensitivity), centre, centre);
        EXPECT_NEAR(zoom ? zoom->scale : 1.0, c.factor, 1e-9);
    }
}

TEST(ZoomPanMathTest, ZoomingOutToTheFittedSizeCentresTheContent)
{
    const QPointF centre(200, 150);
    const QPointF pointer(20, 30); // far from the centre
    // A wheel out past the fitted size, after a drag moved the content aside.
    const auto wheel = ZoomPanMath::wheelZoom(1.5, {120, -40}, -50, 0.02, pointer, centre);
    ASSERT_TRUE(wheel);
    EXPECT_DOUBLE_EQ(wheel->scale, 1);
    EXPECT_EQ(wheel->offset, QPointF());
    // Fitted already and moved aside: zooming out centres it.
    const auto again = ZoomPanMath::wheelZoom(1, {60, 10}, -5, 0.02, pointer, centre);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->offset, QPointF());
    // A pinch closing to the fitted size does the same.
    const auto pinch = ZoomPanMath::pinchZoom(1.2, {30, 30}, -0.5, pointer, centre);
    EXPECT_DOUBLE_EQ(pinch.scale, 1);
    EXPECT_EQ(pinch.offset, QPointF());
    // Short of the fitted size the point under the pointer stays.
    const auto partWay = ZoomPanMath::wheelZoom(3, {120, -40}, -5, 0.02, pointer, centre);
    ASSERT_TRUE(partWay);
    EXPECT_GT(partWay->scale, 1);
    EXPECT_NE(partWay->offset, QPointF());
    // Zooming in at the fitted size keeps the zoom about the pointer.
    const auto in = ZoomPanMath::wheelZoom(1, {60, 10}, 5, 0.02, pointer, centre);
    ASSERT_TRUE(in);
    EXPECT_NE(in->offset, QPointF());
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
