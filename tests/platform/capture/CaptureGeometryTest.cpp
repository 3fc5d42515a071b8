/*
 * Pins down how capture coordinates are mapped: points to screens, drags to regions, and regions
 * to native pixels and back to points. Apart from the drags, which need only a bounds size, the
 * tests share one two-screen layout where points and native pixels differ on the right-hand
 * screen, so mixing up the two units shows as a wrong number.
 */
#include "platform/capture/CaptureGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane;

namespace {

// A 1920x1080 screen of ratio 1 and, to its right, a 1280x720-point screen of
// ratio 2 (2560x1440 native pixels), tops aligned.
QList<CaptureScreen> twoScreens()
{
    // Both origins of the second screen are at 1920 because the first has ratio 1; only sizes and
    // offsets inside the second screen double.
    return {CaptureScreen{QRectF(0, 0, 1920, 1080), 1.0, QPoint(0, 0)},
            CaptureScreen{QRectF(1920, 0, 1280, 720), 2.0, QPoint(1920, 0)}};
}

TEST(CaptureGeometry, ThePointOnASharedEdgeBelongsToTheRightHandScreen)
{
    struct Case {
        QPointF point;
        std::optional<int> screen;
    };
    // A screen owns its left and top edges but not its right and bottom ones: x 1920 is on the
    // second screen, while x 3200 and y 1080 are on none.
    const Case cases[] = {
        {{0, 0}, 0},          {{1919.99, 500}, 0}, {{1920, 500}, 1}, {{3199.5, 719.5}, 1},
        {{3200, 100}, std::nullopt}, {{100, 1080}, std::nullopt}, {{-1, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureGeometry::screenIndexAt(twoScreens(), c.point), c.screen) << c.point.x() << "," << c.point.y();
}

TEST(CaptureGeometry, ThePointerIsKeptOnTheScreens)
{
    const auto screens = twoScreens();
    struct Case {
        QPointF in;
        QPointF out;
    };
    const Case cases[] = {
        {{500, 500}, {500, 500}},            // on a screen: unchanged
        {{-40, 300}, {0, 300}},              // left of everything
        {{2500, 900}, {2500, std::nextafter(720.0, 0.0)}}, // below the small screen
        {{5000, -10}, {std::nextafter(3200.0, 0.0), 0}},
    };
    for (const Case& c : cases) {
        const QPointF clamped = CaptureGeometry::clampToScreens(screens, c.in);
        EXPECT_DOUBLE_EQ(clamped.x(), c.out.x()) << c.in.x();
        EXPECT_DOUBLE_EQ(clamped.y(), c.out.y()) << c.in.y();
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place and would accept 720.0 itself,
        // which lies on no screen; this lookup proves that the clamped point is really inside.
        EXPECT_TRUE(CaptureGeometry::screenIndexAt(screens, clamped).has_value());
    }
}

TEST(CaptureGeometry, DragsBecomeIntegralRegionsOrCancel)
{
    const QSizeF bounds(1920, 1080);
    struct Case {
        const char* name;
        QPointF a, b;
        std::optional<QRect> region;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // In the first row 10.2 to 12.1 spans only 1.9, but rounds to 10 and 13, so 3 pixels pass the
    // size test; 100 to 102 stays 2 and cancels.
    const Case cases[] = {
        {"rounded outward, size tested after", {10.2, 10.2}, {12.1, 12.1}, QRect(10, 10, 3, 3)},
        {"reversed drag, same rectangle", {12.1, 12.1}, {10.2, 10.2}, QRect(10, 10, 3, 3)},
        {"2 by 40 cancels", {100, 100}, {102, 140}, std::nullopt},
        {"a click cancels", {50, 50}, {50, 50}, std::nullopt},
        {"dragged past the screen: clamped", {1900, 1000}, {2500, 1300}, QRect(1900, 1000, 20, 80)},
        {"not a number", {nan, 0}, {100, 100}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureGeometry::regionFromDrag(c.a, c.b, bounds), c.region) << c.name;
}

TEST(CaptureGeometry, RegionsAreExactNativePixelsAndPointsComeFromTheScreenHoldingMost)
{
    const auto screens = twoScreens();
    // 300x200 points on the ratio-2 screen: 600x400 native pixels there.
    const QRect native = CaptureGeometry::nativeRect(screens[1], QRectF(10, 20, 300, 200));
    EXPECT_EQ(native, QRect(1920 + 20, 40, 600, 400));
    EXPECT_EQ(CaptureGeometry::pointSize(screens, native), QSizeF(300, 200));
    // 120.9 points wide at ratio 1 loses no pixel: 121 pixels, 121 points.
    const QRect partial = CaptureGeometry::nativeRect(screens[0], QRectF(0, 0, 120.9, 10));
    EXPECT_EQ(partial.width(), 121);
    // A rectangle across both screens takes the ratio of the one holding most.
    EXPECT_EQ(CaptureGeometry::screenWithLargestOverlap(screens, QRect(1900, 0, 100, 10)), 1);
    // 120 of the 130 pixels lie on the first screen and 10 on the second; in the case above it is
    // 20 against 80.
    EXPECT_EQ(CaptureGeometry::screenWithLargestOverlap(screens, QRect(1800, 0, 130, 10)), 0);
    EXPECT_EQ(CaptureGeometry::screenWithLargestOverlap(screens, QRect(-500, -500, 10, 10)), std::nullopt);
    // With no screen overlapped there is no ratio to divide by, so the size comes back unchanged,
    // as at ratio 1.
    EXPECT_EQ(CaptureGeometry::pointSize(screens, QRect(-500, -500, 10, 10)), QSizeF(10, 10));
}

} // namespace
