/*
 * Checks the positions that the align modes give to a list of frames, and the back-to-front order
 * used for stacking. Each table row is one test: its frames go through `layout` and the top-left
 * points must match, listed in the order of the input frames even where the mode sorts them first.
 */
#include "canvas/CanvasAlign.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Kind = CanvasAlign::Mode::Kind;
using Points = std::vector<QPointF>;

struct AlignCase {
    const char* name;
    std::vector<QRectF> frames;
    Kind kind;
    // An index into `frames`; when empty, a stack centres on the mean of the frames' centres.
    std::optional<std::size_t> anchor;
    double gap;
    Points expected;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const AlignCase& c, std::ostream* os)
{
    *os << c.name;
}

class AlignLayout : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignLayout, PlacesTheFrames)
{
    const AlignCase& c = GetParam();
    EXPECT_EQ(CanvasAlign::layout(c.frames, c.kind, c.anchor, c.gap), c.expected);
}

// In the anchored stack the anchor's centre is (50, 50), so the 20 x 40 frame goes to (50 - 10, 50
// - 20) = (40, 30).
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignLayout,
    ::testing::Values(
        AlignCase{"left", {{40, 1, 10, 10}, {10, 2, 10, 10}, {25, 3, 10, 10}}, Kind::left, {}, 0,
                  {{10, 1}, {10, 2}, {10, 3}}},
        AlignCase{"right", {{0, 0, 100, 10}, {50, 5, 30, 10}}, Kind::right, {}, 0, {{0, 0}, {70, 5}}},
        AlignCase{"top", {{0, 40, 10, 10}, {5, -3, 10, 10}}, Kind::top, {}, 0, {{0, -3}, {5, -3}}},
        AlignCase{"bottom", {{0, 0, 10, 100}, {5, 20, 10, 30}}, Kind::bottom, {}, 0, {{0, 0}, {5, 70}}},
        // A column becomes a row in its top-to-bottom order, on the mean centre y (mean of 25, 125, 225).
        AlignCase{"row from a column",
                  {{5, 0, 50, 50}, {20, 100, 60, 50}, {10, 200, 70, 50}}, Kind::horizontal, {}, 10,
                  {{5, 100}, {65, 100}, {135, 100}}},
        AlignCase{"row ties go by x", {{200, 0, 50, 20}, {0, 0, 50, 20}}, Kind::horizontal, {}, 0,
                  {{50, 0}, {0, 0}}},
        AlignCase{"column by x then y", {{0, 100, 20, 40}, {0, 0, 20, 60}, {-10, 50, 40, 10}}, Kind::vertical, {}, 5,
                  {{0, 80}, {0, 15}, {-10, 0}}},
        AlignCase{"stack on the anchor", {{0, 0, 100, 100}, {500, 500, 20, 40}}, Kind::stack, 0, 0,
                  {{0, 0}, {40, 30}}},
        AlignCase{"stack on the mean centre", {{0, 0, 100, 100}, {100, 100, 20, 40}}, Kind::stack, {}, 0,
                  {{30, 35}, {70, 65}}}),
    test::CaseName());

// The areas are 100, 900, 400 and 100, so indices 0 and 3 tie and keep their input order.
TEST(AlignStack, LargestAtTheBackEqualAreasInGatheredOrder)
{
    const std::vector<QRectF> frames = {{0, 0, 10, 10}, {0, 0, 30, 30}, {0, 0, 20, 20}, {0, 0, 5, 20}};
    EXPECT_EQ(CanvasAlign::stackOrder(frames), (std::vector<std::size_t>{1, 2, 0, 3}));
}

} // namespace
} // namespace quorvane
