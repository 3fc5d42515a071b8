/*
 * Checks the rule that turns a pointer displacement on one handle into a new frame, with an
 * optional locked ratio and an optional fixed centre. A table pins down exact results for single
 * rules, and a sweep over extreme inputs then checks only what must hold for any of them. Handles
 * are numbered clockwise from 0 at the top left, so 3 is the right edge and 7 the left.
 */
#include "canvas/CanvasResizeLogic.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

// The displacement is measured from the initial frame, not from the previous step of a drag. The
// lock keeps the initial ratio of width to height.
struct ResizeCase {
    const char* name;
    QRectF initial;
    double dx;
    double dy;
    int handle;
    bool lock;
    bool centered;
    QRectF expected;
};

void PrintTo(const ResizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeRule : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeRule, GivesTheExpectedFrame)
{
    const ResizeCase& c = GetParam();
    const QRectF result =
        CanvasResizeLogic::calculateResizedRect(c.initial, c.dx, c.dy, c.handle, c.lock, c.centered);
    EXPECT_DOUBLE_EQ(result.x(), c.expected.x());
    EXPECT_DOUBLE_EQ(result.y(), c.expected.y());
    EXPECT_DOUBLE_EQ(result.width(), c.expected.width());
    EXPECT_DOUBLE_EQ(result.height(), c.expected.height());
}

const double resizeNaN = std::numeric_limits<double>::quiet_NaN();
const double resizeInfinity = std::numeric_limits<double>::infinity();

// With the centre fixed a displacement counts twice: 100 - 2 * 48 = 4 is raised to 20 around x =
// 50, so the frame starts at 40. With the lock, the side with the larger relative change leads:
// 200 to 300 is +50%, so 100 becomes 150. A width dragged to -50 stays negative, but -10 is too
// small and becomes +20. In the last case NaN and infinity in the start count as 0, which also
// disables the lock.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeRule,
    ::testing::Values(
        ResizeCase{"right handle", {0, 0, 100, 50}, 30, 0, 3, false, false, {0, 0, 130, 50}},
        ResizeCase{"right handle centred", {0, 0, 100, 50}, 30, 0, 3, false, true, {-30, 0, 160, 50}},
        ResizeCase{"lock right grows down", {0, 0, 200, 100}, 100, 0, 3, true, false, {0, 0, 300, 150}},
        ResizeCase{"lock left keeps right edge", {0, 0, 200, 100}, -100, 0, 7, true, false, {-100, 0, 300, 150}},
        ResizeCase{"lock top keeps bottom edge", {0, 0, 200, 100}, 0, -50, 1, true, false, {0, -50, 300, 150}},
        // Equal relative change (+50% each way): the height leads.
        ResizeCase{"lock tie follows height", {0, 0, 200, 100}, 100, 50, 4, true, false, {0, 0, 300, 150}},
        ResizeCase{"lock tie width from height", {0, 0, 100, 100}, 50, -50, 4, true, false, {0, 0, 50, 50}},
        ResizeCase{"left handle clamps to 20", {0, 0, 100, 100}, 95, 0, 7, false, false, {80, 0, 20, 100}},
        ResizeCase{"top-left clamps both", {0, 0, 100, 100}, 95, 95, 0, false, false, {80, 80, 20, 20}},
        ResizeCase{"centred clamp", {0, 0, 100, 100}, -48, 0, 3, false, true, {40, 0, 20, 100}},
        ResizeCase{"unknown handle keeps frame", {5, 6, 100, 10}, 40, 40, 9, false, false, {5, 6, 100, 20}},
        ResizeCase{"turned over stays negative", {0, 0, 100, 50}, -150, 0, 3, false, false, {0, 0, -50, 50}},
        ResizeCase{"turned over clamps by magnitude", {0, 0, 100, 50}, -110, 0, 3, false, false, {0, 0, 20, 50}},
        ResizeCase{"bottom clamp keeps top", {0, 0, 100, 100}, 0, -90, 5, false, false, {0, 0, 100, 20}},
        // With the lock, the derived side keeps its origin; only the clamped side is re-anchored.
        ResizeCase{"lock clamp re-anchors only the clamped side", {0, 0, 200, 100}, 190, 0, 7, true, false,
                   {180, 0, 40, 20}},
        ResizeCase{"lock clamp centred", {0, 0, 200, 100}, -95, 0, 3, true, true, {80, 40, 40, 20}},
        // A zero side has no ratio: the lock is ignored.
        ResizeCase{"lock with zero height", {0, 0, 100, 0}, 50, 0, 3, true, false, {0, 0, 150, 20}},
        ResizeCase{"lock with zero width", {0, 0, 0, 100}, 0, 50, 5, true, false, {0, 0, 20, 150}},
        ResizeCase{"non-finite displacement", {0, 0, 100, 100}, resizeNaN, resizeInfinity, 4, false, false,
                   {0, 0, 100, 100}},
        ResizeCase{"non-finite start", {resizeNaN, 0, resizeInfinity, 100}, 30, 0, 3, true, false,
                   {0, 0, 30, 100}}),
    test::CaseName());

// The instantiated cases are registered under Cases/ResizeRule, so this plain test can use the
// same suite name.
TEST(ResizeRule, EveryHandleAndOptionGivesAFiniteFrameOfAtLeast20)
{
    // A frame without area, a ratio too extreme for a double, a frame already turned over, and
    // sides so large that adding 1e308 overflows to infinity.
    const QRectF starts[] = {{0, 0, 0, 0}, {0, 0, 1e-300, 1e300}, {10, 10, -40, 30}, {0, 0, 1e308, 1e308}};
    const double moves[] = {-1e308, -100, -0.5, 0, 3, 1e308};
    for (const QRectF& start : starts) {
        for (int handle = 0; handle < 8; ++handle) {
            for (double move : moves) {
                // Bit 0 is the lock and bit 1 the fixed centre, so 0 to 3 runs through all four
                // combinations.
                for (int flags = 0; flags < 4; ++flags) {
                    const QRectF r =
                        CanvasResizeLogic::calculateResizedRect(start, move, -move, handle, flags & 1, flags & 2);
                    // Finiteness is asserted first, because an infinite side would pass the size
                    // checks below.
                    ASSERT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
                                && std::isfinite(r.height()))
                        << handle << " " << move << " " << flags;
                    // Frames that were turned over keep a negative side, so only the magnitude is
                    // bounded. The slack of 1e-9 absorbs rounding.
                    EXPECT_GE(std::abs(r.width()), 20 - 1e-9);
                    EXPECT_GE(std::abs(r.height()), 20 - 1e-9);
                }
            }
        }
    }
}

} // namespace
} // namespace quorvane
