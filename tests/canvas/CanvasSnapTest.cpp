#include "canvas/CanvasSnap.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

using Guides = std::vector<double>;
using Flags = std::vector<bool>;

TEST(CanvasSnap, NoOtherFramesSnapsNothing)
{
    EXPECT_EQ(CanvasSnap::computeSnap({0, 0, 10, 10}, {}, 5, std::nullopt), CanvasSnapResult{});
}

TEST(CanvasSnap, TheNearerEdgeGivesTheCorrectionAndBothLinesAreGuides)
{
    // Target 100..200: a line at 97 (left edge 3 away) and one at 202 (right edge 2 away).
    const std::vector<QRectF> others = {{0, 1000, 97, 10}, {202, 2000, 400, 10}};
    const auto snap = CanvasSnap::computeSnap({100, 500, 100, 40}, others, 5, std::nullopt);
    EXPECT_DOUBLE_EQ(snap.dx, 2);
    EXPECT_EQ(snap.guideXs, (Guides{97, 202}));
    EXPECT_EQ(snap.guideXIsCenter, (Flags{false, false}));
    EXPECT_DOUBLE_EQ(snap.dy, 0);
    EXPECT_TRUE(snap.guideYs.empty());
}

struct ThresholdCase {
    double lineX;
    bool snaps;
};

class SnapThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(SnapThreshold, ADistanceEqualToTheThresholdSnaps)
{
    const auto [lineX, snaps] = GetParam();
    // Only the target's left edge is near any line of the other frame.
    const auto snap = CanvasSnap::computeSnap({0, 0, 100, 10}, {{lineX, 500, 1000, 10}}, 5, std::nullopt);
    EXPECT_EQ(snap.guideXs.empty(), !snaps);
    EXPECT_DOUBLE_EQ(snap.dx, snaps ? lineX : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SnapThreshold,
                         ::testing::Values(ThresholdCase{5, true}, ThresholdCase{-5, true},
                                           ThresholdCase{5.000001, false}, ThresholdCase{-5.000001, false}));

TEST(CanvasSnap, OnEqualDistancesTheEarlierFrameWins)
{
    // Left edge 0: one frame ends at -2, a later one starts at 2.
    const auto snap = CanvasSnap::computeSnap({0, 0, 10, 10}, {{-50, 500, 48, 10}, {2, 900, 100, 10}}, 5,
                                              std::nullopt);
    EXPECT_DOUBLE_EQ(snap.dx, -2);
    EXPECT_EQ(snap.guideXs, (Guides{-2}));
}

TEST(CanvasSnap, ALaterFrameOnlyReplacesAStrictlyNearerLine)
{
    // Left edge 0: the first frame offers 3, the second -1 (its right edge).
    const auto snap = CanvasSnap::computeSnap({0, 0, 10, 10}, {{3, 500, 100, 10}, {-101, 900, 100, 10}}, 5,
                                              std::nullopt);
    EXPECT_DOUBLE_EQ(snap.dx, -1);
}

TEST(CanvasSnap, CentresMatchOnlyCentresAndOnlyWhileMoving)
{
    // The other frame's mid x is 52: 2 from the target's centre (50); its
    // edges are far from every target edge.
    const QRectF other(22, 400, 60, 10);
    const auto moved = CanvasSnap::computeSnap({0, 0, 100, 10}, {other}, 5, std::nullopt);
    EXPECT_DOUBLE_EQ(moved.dx, 2);
    EXPECT_EQ(moved.guideXs, (Guides{52}));
    EXPECT_EQ(moved.guideXIsCenter, (Flags{true}));

    const auto resized = CanvasSnap::computeSnap({0, 0, 100, 10}, {other}, 5, 4);
    EXPECT_TRUE(resized.guideXs.empty());
    EXPECT_DOUBLE_EQ(resized.dx, 0);
}

TEST(CanvasSnap, AnEdgeSlotAlsoTakesTheOtherFramesCentre)
{
    // Right edge 100, other centre 103.
    const auto snap = CanvasSnap::computeSnap({0, 0, 100, 10}, {{53, 400, 100, 10}}, 5, std::nullopt);
    EXPECT_DOUBLE_EQ(snap.dx, 3);
    EXPECT_EQ(snap.guideXs, (Guides{103}));
    EXPECT_EQ(snap.guideXIsCenter, (Flags{false}));
}

TEST(CanvasSnap, EntriesComeInEdgeCentreEdgeOrder)
{
    // A 100 x 100 target at the origin and one frame of the same size 1 to the
    // right and 1 down: every slot finds a line.
    const auto snap = CanvasSnap::computeSnap({0, 0, 100, 100}, {{1, 1, 100, 100}}, 5, std::nullopt);
    EXPECT_EQ(snap.guideXs, (Guides{1, 51, 101}));
    EXPECT_EQ(snap.guideXIsCenter, (Flags{false, true, false}));
    EXPECT_EQ(snap.guideYs, (Guides{1, 51, 101}));
    EXPECT_EQ(snap.guideYIsCenter, (Flags{false, true, false}));
    EXPECT_DOUBLE_EQ(snap.dx, 1);
    EXPECT_DOUBLE_EQ(snap.dy, 1);
}

struct HandleCase {
    int handle;
    Guides xs;
    Guides ys;
};

class SnapWhileResizing : public ::testing::TestWithParam<HandleCase> {};

TEST_P(SnapWhileResizing, OnlyTheDraggedEdgesCount)
{
    const HandleCase& c = GetParam();
    // Lines 2 beyond every edge of a 100 x 100 target at the origin.
    const std::vector<QRectF> others = {{-2, -2, 104, 104}};
    const auto snap = CanvasSnap::computeSnap({0, 0, 100, 100}, others, 5, c.handle);
    EXPECT_EQ(snap.guideXs, c.xs);
    EXPECT_EQ(snap.guideYs, c.ys);
}

INSTANTIATE_TEST_SUITE_P(Handles, SnapWhileResizing,
                         ::testing::Values(HandleCase{0, {-2}, {-2}}, HandleCase{1, {}, {-2}},
                                           HandleCase{2, {102}, {-2}}, HandleCase{3, {102}, {}},
                                           HandleCase{4, {102}, {102}}, HandleCase{5, {}, {102}},
                                           HandleCase{6, {-2}, {102}}, HandleCase{7, {-2}, {}},
                                           HandleCase{8, {}, {}}));

TEST(CanvasSnap, NegativeSizesAreStandardisedBeforeTheEdgesAreRead)
{
    // Target spans x 0..100 given as origin 100 and width -100; the other frame spans 98..198.
    const auto snap = CanvasSnap::computeSnap({100, 0, -100, 10}, {{198, 500, -100, 10}}, 5, 3);
    // Handle 3 drags the right edge, which is 100 once standardised: the nearest line is 98.
    EXPECT_EQ(snap.guideXs, (Guides{98}));
    EXPECT_DOUBLE_EQ(snap.dx, -2);
}

TEST(CanvasSnap, FramesWithNonFiniteValuesAreSkipped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<QRectF> others = {{nan, 0, 10, 10}, {0, 0, inf, 10}, {2, 500, 100, 10}};
    const auto snap = CanvasSnap::computeSnap({0, 0, 10, 10}, others, 5, std::nullopt);
    EXPECT_DOUBLE_EQ(snap.dx, 2);
    EXPECT_EQ(CanvasSnap::computeSnap({nan, 0, 10, 10}, others, 5, std::nullopt), CanvasSnapResult{});
}

} // namespace
} // namespace quorvane
