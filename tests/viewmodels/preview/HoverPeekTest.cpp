/*
 * Checks the zoom that brings a chosen point of a fitted image to the centre of the view. The
 * offset is the point's distance from the centre in the fitted image, times the scale.
 */
#include "viewmodels/preview/HoverPeek.h"

#include <gtest/gtest.h>

using namespace quorvane;

// The left edge is 250 points from the centre, so at scale 10 the image moves right by 2500.
// Flipping mirrors the point and turns the sign. An empty view or image side gives no zoom.
TEST(HoverPeekTest, TheFocusPointLandsInTheCentre)
{
    struct Case {
        QPointF focus;
        bool flipH, flipV;
        QPointF offset;
    };
    // A 1000x500 image fitted into 500x500: b = 0.5, shown 500x250 from y0 = 125.
    const Case cases[] = {
        {{0.5, 0.5}, false, false, {0, 0}},
        {{0.0, 0.5}, false, false, {250 * 10, 0}},
        {{0.0, 0.5}, true, false, {-250 * 10, 0}},
        {{0.5, 0.0}, false, false, {0, 125 * 10}},
        {{0.5, 0.0}, false, true, {0, -125 * 10}},
    };
    for (const Case& c : cases) {
        const auto zoom =
            HoverPeek::focusZoom(c.focus, {500, 500}, {1000, 500}, PreviewFitMode::fit, c.flipH, c.flipV, 10);
        ASSERT_TRUE(zoom);
        EXPECT_DOUBLE_EQ(zoom->scale, 10);
        EXPECT_NEAR(zoom->offset.x(), c.offset.x(), 1e-9) << c.focus.x() << c.flipH;
        EXPECT_NEAR(zoom->offset.y(), c.offset.y(), 1e-9) << c.focus.y() << c.flipV;
    }
    EXPECT_FALSE(HoverPeek::focusZoom({0.5, 0.5}, {0, 500}, {1000, 500}, PreviewFitMode::fit, false, false, 10));
    EXPECT_FALSE(HoverPeek::focusZoom({0.5, 0.5}, {500, 500}, {1000, 0}, PreviewFitMode::fill, false, false, 10));
}
