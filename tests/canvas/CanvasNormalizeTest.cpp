/*
 * Checks how a group of item sizes is brought to a common measure in two steps: referenceSize
 * picks the size to match, and normalizedSizes applies it by width, height, both sides or area.
 * The second step is driven by a table, with one named case for each rule or numeric extreme.
 */
#include "canvas/CanvasNormalize.h"
#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

using Basis = CanvasNormalize::Basis;
using Mode = CanvasNormalize::Mode;
using Sizes = std::vector<QSizeF>;

TEST(NormalizeReference, FirstSelectedElseFirstTargetOrTheMean)
{
    const Sizes sizes = {{50, 300}, {200, 100}, {100, 100}};
    EXPECT_EQ(CanvasNormalize::referenceSize(sizes, 1, Basis::first), QSizeF(200, 100));
    EXPECT_EQ(CanvasNormalize::referenceSize(sizes, std::nullopt, Basis::first), QSizeF(50, 300));
    // The mean is taken over every size, so the selected index 1 has no influence: widths 50 + 200
    // + 100 and heights 300 + 100 + 100, each divided by 3.
    EXPECT_EQ(CanvasNormalize::referenceSize(sizes, 1, Basis::average), QSizeF(350.0 / 3, 500.0 / 3));
}

// An expected value of nullopt means the whole request is refused, which differs from returning
// the sizes unchanged.
struct NormalizeCase {
    const char* name;
    Sizes sizes;
    QSizeF reference;
    Mode mode;
    std::optional<Sizes> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failures instead of
// the raw bytes.
void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NormalizeSizes : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeSizes, GivesTheExpectedSizes)
{
    const NormalizeCase& c = GetParam();
    EXPECT_EQ(CanvasNormalize::normalizedSizes(c.sizes, c.reference, c.mode), c.expected);
}

const double normalizeNaN = std::numeric_limits<double>::quiet_NaN();

// Scale matches areas and keeps the aspect ratio: 50 x 50 against 200 x 200 gives a factor of
// sqrt(40000 / 2500) = 4, hence 200 x 200. The minimum of 50 applies afterwards to each side, so
// 1000 x 10 becomes 1000 x 50 and loses its ratio. Squaring 1e-300 underflows to zero and squaring
// 1e300 overflows, and in both cases the item keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeSizes,
    ::testing::Values(
        NormalizeCase{"width", {{200, 100}, {50, 300}}, {200, 100}, Mode::width, Sizes{{200, 100}, {200, 300}}},
        NormalizeCase{"height", {{200, 100}, {50, 300}}, {200, 100}, Mode::height, Sizes{{200, 100}, {50, 100}}},
        NormalizeCase{"size", {{100, 100}, {300, 200}}, {200, 150}, Mode::size, Sizes{{200, 150}, {200, 150}}},
        NormalizeCase{"width at least 50", {{80, 80}}, {30, 10}, Mode::width, Sizes{{50, 80}}},
        NormalizeCase{"scale", {{100, 400}, {50, 50}}, {200, 200}, Mode::scale, Sizes{{100, 400}, {200, 200}}},
        NormalizeCase{"scale keeps at least 50", {{1000, 10}}, {100, 100}, Mode::scale, Sizes{{1000, 50}}},
        NormalizeCase{"scale leaves zero areas alone", {{0, 100}, {-10, 10}}, {100, 100}, Mode::scale,
                      Sizes{{0, 100}, {-10, 10}}},
        NormalizeCase{"scale with no reference area", {{100, 100}}, {0, 300}, Mode::scale, std::nullopt},
        NormalizeCase{"scale with a NaN reference", {{100, 100}}, {normalizeNaN, 300}, Mode::scale, std::nullopt},
        NormalizeCase{"scale of a vanishing area stays", {{1e-300, 1e-300}}, {1e300, 1e300}, Mode::scale,
                      Sizes{{1e-300, 1e-300}}},
        NormalizeCase{"scale overflow stays", {{1e-150, 1e-150}}, {1e300, 1e300}, Mode::scale,
                      Sizes{{1e-150, 1e-150}}}),
    test::CaseName());

} // namespace
} // namespace quorvane
