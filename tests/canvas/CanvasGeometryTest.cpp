/*
 * Checks the geometry of cards turned about their centre: bounds, corners, point and selection
 * hits, resize anchors and angle reading. Angles are in radians and y grows downwards, so a
 * positive angle turns clockwise on screen. Results that pass through sine and cosine are compared
 * within a small tolerance, while an unrotated frame must come back exactly. The selection tests
 * run from a table against one fixed card, so its rows differ only in selection and angle.
 */
#include "canvas/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A tolerance is needed because the cosine of the rounded quarter turn is tiny but not zero.
void expectRectNear(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(CanvasGeometry, BoundsOfAQuarterTurnSwapTheSidesAboutTheCentre)
{
    // The centre (50, 25) stays put while the sides swap to 50 x 100, so the new corner is (50 -
    // 25, 25 - 50) = (25, -25).
    expectRectNear(CanvasGeometry::boundsForRect({0, 0, 100, 50}, kPi / 2), {25, -25, 50, 100});
    // These values show up any detour through the centre and back, which could change their last
    // digits; hence the exact comparisons below.
    const QRectF odd(0.1, 0.2, 0.30000000000000004, 7);
    const QRectF same = CanvasGeometry::boundsForRect(odd, 0.0);
    EXPECT_EQ(same.x(), odd.x());
    EXPECT_EQ(same.width(), odd.width());
}

TEST(CanvasGeometry, RotatedCornersTurnClockwiseOnScreen)
{
    // A quarter turn clockwise (y down) brings the top-left corner to the top-right.
    const auto corners = CanvasGeometry::rotatedCorners({0, 0, 100, 100}, kPi / 2);
    // Index 0 is the top-left corner and index 2 the bottom-right, so the corners run round the
    // card rather than row by row.
    EXPECT_NEAR(corners[0].x(), 100, 1e-9);
    EXPECT_NEAR(corners[0].y(), 0, 1e-9);
    EXPECT_NEAR(corners[2].x(), 0, 1e-9);
    EXPECT_NEAR(corners[2].y(), 100, 1e-9);
}

TEST(CanvasGeometry, ContainmentIsHalfOpenAndRotationAware)
{
    // The frame ends at x = 110 and y = 30, and points on those two edges count as outside. Its
    // centre is (60, 20), so upright it covers x from 50 to 70 and y from -30 to 70.
    const QRectF frame(10, 10, 100, 20);
    EXPECT_TRUE(CanvasGeometry::cardContains(frame, 0, {10, 10}));
    EXPECT_FALSE(CanvasGeometry::cardContains(frame, 0, {110, 20}));
    EXPECT_FALSE(CanvasGeometry::cardContains(frame, 0, {50, 30}));
    // Turned upright, the long card covers the centre column instead.
    EXPECT_TRUE(CanvasGeometry::cardContains(frame, kPi / 2, {60, 60}));
    EXPECT_FALSE(CanvasGeometry::cardContains(frame, kPi / 2, {15, 20}));
    // Mapping into the card and back must return the starting point, so the two conversions have
    // to use the same angle and centre.
    const QPointF local = CanvasGeometry::canvasToCard({60, 20}, frame, 0.3);
    const QPointF back = CanvasGeometry::cardToCanvas(frame, 0.3).map(local);
    EXPECT_NEAR(back.x(), 60, 1e-9);
    EXPECT_NEAR(back.y(), 20, 1e-9);
}

TEST(CanvasGeometry, DegenerateFramesAreNeitherDrawnNorHit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers a zero, a negative and a NaN width, and an infinite position. Even a selection around
    // the whole area must miss them.
    for (const QRectF& frame : {QRectF(0, 0, 0, 10), QRectF(0, 0, -5, 10), QRectF(0, 0, nan, 10),
                                QRectF(inf, 0, 10, 10)}) {
        EXPECT_FALSE(CanvasGeometry::isDrawableFrame(frame));
        EXPECT_FALSE(CanvasGeometry::cardContains(frame, 0, {0, 0}));
        EXPECT_FALSE(CanvasGeometry::intersectsSelectionRect({-1000, -1000, 2000, 2000}, frame, 0));
    }
}

// One selection rectangle tried against the card at a given angle.
struct MarqueeCase {
    const char* name;
    QRectF selection;
    double rotation;
    bool meets;
};

class CanvasGeometryMarquee : public ::testing::TestWithParam<MarqueeCase> {};

TEST_P(CanvasGeometryMarquee, MeetsTheRotatedCardOnly)
{
    // A 200 x 20 card centred on (100, 10).
    const auto& c = GetParam();
    EXPECT_EQ(CanvasGeometry::intersectsSelectionRect(c.selection, {0, 0, 200, 20}, c.rotation), c.meets) << c.name;
}

// Upright, the card covers only x from 90 to 110, so a selection starting at 150 misses. The
// reversed rectangle stands for x from 140 to 160 and y from 5 to 15, so dragging up and left
// selects too. An empty rectangle selects nothing, even on the card's centre.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasGeometryMarquee,
                         ::testing::Values(MarqueeCase{"overlapUnrotated", {150, 5, 10, 10}, 0, true},
                                           MarqueeCase{"besideUnrotated", {150, 30, 10, 10}, 0, false},
                                           // Upright, the card reaches 90 above and below its centre.
                                           MarqueeCase{"belowUpright", {95, 80, 10, 10}, kPi / 2, true},
                                           MarqueeCase{"offTheEndUpright", {150, 5, 10, 10}, kPi / 2, false},
                                           // Inside the 45-degree card's bounding box but off its body.
                                           MarqueeCase{"cornerOfDiagonal", {0, 50, 20, 20}, kPi / 4, false},
                                           MarqueeCase{"onDiagonal", {160, 60, 10, 10}, kPi / 4, true},
                                           MarqueeCase{"reversedRect", {160, 15, -20, -10}, 0, true},
                                           MarqueeCase{"emptyClick", {100, 10, 0, 0}, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasGeometry, FixedAnchorIsOppositeTheHandle)
{
    const QRectF r(10, 20, 100, 50);
    // Handles count clockwise from the top-left corner, with corners even and side middles odd.
    // Handle 0 therefore holds the bottom-right corner (110, 70) still, and handle 3, on the
    // right, holds the left middle (10, 45).
    const QPointF expected[8] = {{110, 70}, {60, 70}, {10, 70}, {10, 45}, {10, 20}, {60, 20}, {110, 20}, {110, 45}};
    for (int h = 0; h < 8; ++h)
        EXPECT_EQ(CanvasGeometry::fixedAnchorPoint(h, r), expected[h]) << h;
    // A number outside 0 to 7 falls back to the centre.
    EXPECT_EQ(CanvasGeometry::fixedAnchorPoint(8, r), r.center());
}

TEST(CanvasGeometry, AnglesAreReadBackWithinHalfATurn)
{
    EXPECT_NEAR(CanvasGeometry::normalizedAngle(3 * kPi / 2), -kPi / 2, 1e-12);
    EXPECT_NEAR(CanvasGeometry::normalizedAngle(0.25), 0.25, 1e-12);
    // NaN reads as no rotation, so it cannot spread into later calculations.
    EXPECT_EQ(CanvasGeometry::normalizedAngle(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

} // namespace
} // namespace quorvane
