/*
 * Checks the pure geometry behind screen handling: flipping frames between Qt's top-left space and
 * a y-up space, choosing a screen by overlap or by point, and judging output names. Screens are
 * made up by geometryScreen(), so no display is needed. Apart from the flip's top-left side,
 * frames here are y-up, where a rectangle's y is its bottom edge.
 */
#include "platform/x11/ScreenGeometry.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// One frame in both spaces. The flipped y is flipHeight - y - height, as the origin moves from the
// top edge to the bottom one: the 200 high band at y 0 lands at 800 - 0 - 200 = 600.
struct FlipCase {
    const char* name;
    QRectF topLeft;
    double flipHeight;
    QRectF yUp;
};

// By name: the bytes of the case, which hold a pointer, would make the listed
// test names differ from one build to the next.
void PrintTo(const FlipCase& c, std::ostream* os)
{
    *os << c.name;
}

class ScreenFlipTest : public ::testing::TestWithParam<FlipCase> {};

// The visible frame equals the full frame, as if no panel took any space.
ScreenInfo geometryScreen(quint32 number, QRectF frame)
{
    ScreenInfo s;
    s.number = number;
    s.frame = frame;
    s.visibleFrame = frame;
    return s;
}

} // namespace

// A primary of 1280x800 at (0,0) gives H = 800; one of 1920x1080 placed at
// (1280,-280) in Qt's space sits above the primary's top in y-up space.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFlipTest,
    ::testing::Values(FlipCase{"PrimaryItself", {0, 0, 1280, 800}, 800, {0, 0, 1280, 800}},
                      FlipCase{"TopBandOfPrimary", {0, 0, 1280, 200}, 800, {0, 600, 1280, 200}},
                      FlipCase{"ScreenAboveRight", {1280, -280, 1920, 1080}, 800, {1280, 0, 1920, 1080}},
                      FlipCase{"ScreenBelowLeft", {-1024, 800, 1024, 768}, 800, {-1024, -768, 1024, 768}},
                      FlipCase{"PrimaryNotAtOrigin", {500, 300, 100, 50}, 1100, {500, 750, 100, 50}}),
    [](const ::testing::TestParamInfo<FlipCase>& info) { return std::string(info.param.name); });

TEST_P(ScreenFlipTest, ConvertsOnceAndBack)
{
    const FlipCase& c = GetParam();
    EXPECT_EQ(ScreenGeometry::toYUp(c.topLeft, c.flipHeight), c.yUp);
    // The flip is its own inverse, so the same height leads back: 800 - 600 - 200 = 0 for the top
    // band.
    EXPECT_EQ(ScreenGeometry::toTopLeft(c.yUp, c.flipHeight), c.topLeft) << "a round trip keeps the frame";
}

TEST(ScreenGeometryTest, LargestOverlapPicksTheScreenHoldingMostOfTheWindow)
{
    const QList<ScreenInfo> screens{geometryScreen(1, {0, 0, 1000, 800}), geometryScreen(2, {1000, 100, 800, 600})};
    // From 900 to 1200 the window has 100 of its width on screen 1 and 200 on screen 2, at full
    // height on both.
    EXPECT_EQ(ScreenGeometry::screenWithLargestOverlap({900, 200, 300, 300}, screens)->number, 2u);
    // A tie, with 150 on each side of x = 1000: the screen listed first wins.
    EXPECT_EQ(ScreenGeometry::screenWithLargestOverlap({850, 200, 300, 300}, screens)->number, 1u);
    EXPECT_FALSE(ScreenGeometry::screenWithLargestOverlap({3000, 3000, 10, 10}, screens)) << "off every screen";
}

TEST(ScreenGeometryTest, PointerTestCountsLeftAndBottomEdgesOnly)
{
    const QList<ScreenInfo> screens{geometryScreen(1, {0, 0, 1000, 800}), geometryScreen(2, {1000, 0, 800, 600})};
    // x = 1000 is the right edge of screen 1 and the left edge of screen 2. Leaving out right
    // edges gives the point to one screen only.
    EXPECT_EQ(ScreenGeometry::screenContaining({1000, 0}, screens)->number, 2u);
    EXPECT_EQ(ScreenGeometry::screenContaining({999.5, 799.5}, screens)->number, 1u);
    EXPECT_FALSE(ScreenGeometry::screenContaining({1500, 600}, screens)) << "the top edge lies outside";
}

TEST(ScreenGeometryTest, OverlapMustExceedTheMinimumInBothDirections)
{
    const QRectF visible(0, 0, 1000, 800);
    // The overlap is 1000 - 950 = 50 wide, and exactly the minimum is not enough. At 949 and 749
    // it is 51 both ways and passes; at y 750 the height is back to 50 and fails.
    EXPECT_FALSE(ScreenGeometry::overlapsMoreThan(visible, {950, 100, 200, 200}, 50));
    EXPECT_TRUE(ScreenGeometry::overlapsMoreThan(visible, {949, 749, 200, 200}, 50));
    EXPECT_FALSE(ScreenGeometry::overlapsMoreThan(visible, {949, 750, 200, 200}, 50));
}

TEST(ScreenGeometryTest, ScreenNumbersAreStableAndNamesTellBuiltInPanels)
{
    EXPECT_EQ(ScreenGeometry::screenNumberForName(QStringLiteral("HDMI-1")),
              ScreenGeometry::screenNumberForName(QStringLiteral("HDMI-1")));
    EXPECT_NE(ScreenGeometry::screenNumberForName(QStringLiteral("HDMI-1")),
              ScreenGeometry::screenNumberForName(QStringLiteral("HDMI-2")));
    // FNV-1a of the empty text is its offset basis.
    EXPECT_EQ(ScreenGeometry::screenNumberForName(QString()), 2166136261u);
    EXPECT_TRUE(ScreenGeometry::isBuiltInOutputName(QStringLiteral("eDP-1")));
    EXPECT_TRUE(ScreenGeometry::isBuiltInOutputName(QStringLiteral("LVDS1")));
    EXPECT_TRUE(ScreenGeometry::isBuiltInOutputName(QStringLiteral("DSI-1")));
    // eDP-1 above ends in the same letters, so finding "DP" in a name is not enough to call a
    // panel built in.
    EXPECT_FALSE(ScreenGeometry::isBuiltInOutputName(QStringLiteral("DP-1")));
}
