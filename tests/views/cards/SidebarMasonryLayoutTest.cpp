/*
 * Checks how the sidebar sizes its cards, in columns by a width to height ratio and in rows by a
 * width and height for a given lane. Both rules take a plain shape, so most cases are table rows
 * that need no card. The last test goes through real cards with sizes that are not finite numbers.
 */
#include "views/cards/SidebarMasonryLayout.h"

#include "models/QorCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane;

namespace {

// Builds a shape from bare numbers. The last two sizes are those of the media itself, and leaving
// them at 0 means that they are not known.
MasonryCardShape masonryShape(CardType type, double w, double h, double ow = 0, double oh = 0, bool animated = false)
{
    MasonryCardShape shape;
    shape.type = type;
    shape.width = w;
    shape.height = h;
    shape.originalWidth = ow;
    shape.originalHeight = oh;
    shape.isAnimatedImage = animated;
    return shape;
}

// The expected ratio is width divided by height, so values above 1 are wide cards.
struct RatioCase {
    const char* label;
    MasonryCardShape shape;
    bool compact;
    double ratio;
};

class VerticalRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(VerticalRatioTest, MatchesTheRule)
{
    // The tolerance is loose because the rule is compared with rounded table values. The inverse
    // below is compared with the function's own result and so has to match much more closely.
    EXPECT_NEAR(SidebarMasonryLayout::verticalAspectRatio(GetParam().shape, GetParam().compact), GetParam().ratio, 1e-4)
        << GetParam().label;
    // The layout's own form of the rule (height over width) agrees with it.
    EXPECT_NEAR(SidebarMasonryLayout::verticalInverseRatio(GetParam().shape, GetParam().compact),
                1.0 / SidebarMasonryLayout::verticalAspectRatio(GetParam().shape, GetParam().compact), 1e-12)
        << GetParam().label;
}

// The square size would give 1.0 for an ordinary image, so a result of 1.5 shows that the
// placeholder flag decides and the size does not.
MasonryCardShape placeholderShape()
{
    MasonryCardShape shape = masonryShape(CardType::image, 100, 100);
    shape.isPlaceholder = true;
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VerticalRatioTest,
    ::testing::Values(
        RatioCase{"wide still clamps to 1.5", masonryShape(CardType::image, 300, 100), false, 1.5},
        RatioCase{"tall still clamps to 0.75", masonryShape(CardType::image, 50, 200), false, 0.75},
        RatioCase{"still reads current size, not media", masonryShape(CardType::image, 100, 100, 3000, 1000), false, 1.0},
        RatioCase{"tall video floors at 0.1", masonryShape(CardType::video, 150, 150, 100, 2000), false, 0.1},
        RatioCase{"wide video is not clamped", masonryShape(CardType::video, 150, 150, 3840, 1080), false, 3840.0 / 1080.0},
        RatioCase{"video without media size", masonryShape(CardType::video, 320, 180, 0, 0), false, 320.0 / 180.0},
        RatioCase{"video per-side fallback", masonryShape(CardType::video, 200, 100, 800, 0), false, 8.0},
        RatioCase{"animated uses media size", masonryShape(CardType::image, 100, 100, 400, 100, true), false, 4.0},
        RatioCase{"zero width still", masonryShape(CardType::image, 0, 100), false, 1.5},
        RatioCase{"zero width still compact", masonryShape(CardType::image, 0, 100), true, 1.0},
        RatioCase{"text", masonryShape(CardType::text, 10, 300), false, 1.5},
        RatioCase{"palette compact", masonryShape(CardType::palette, 10, 300), true, 1.0},
        RatioCase{"compact image is square", masonryShape(CardType::image, 300, 100), true, 1.0},
        RatioCase{"placeholder compact stays 1.5", placeholderShape(), true, 1.5}));

// The lane is the height a row offers; the card's width follows from it and the ratio.
struct RowCase {
    const char* label;
    MasonryCardShape shape;
    double lane;
    bool compact;
    double width;
    double height;
};

class RowSizeTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowSizeTest, MatchesTheRule)
{
    const auto size = SidebarMasonryLayout::horizontalCardSize(GetParam().shape, GetParam().lane, GetParam().compact);
    EXPECT_NEAR(size.width, GetParam().width, 1e-6) << GetParam().label;
    EXPECT_NEAR(size.height, GetParam().height, 1e-6) << GetParam().label;
}

// The width is the lane times the ratio, then each side is raised to at least 40. A 50 by 200
// image in a lane of 100 would be 25 wide and becomes 40. For the placeholder the width comes from
// the lane of 30 before raising, 30 * 1.5 = 45, and not from the final height of 40.
INSTANTIATE_TEST_SUITE_P(
    Table, RowSizeTest,
    ::testing::Values(
        RowCase{"media 3000x1000", masonryShape(CardType::image, 10, 10, 3000, 1000), 100, false, 300, 100},
        RowCase{"narrow raised to 40", masonryShape(CardType::image, 10, 10, 50, 200), 100, false, 40, 100},
        RowCase{"text", masonryShape(CardType::text, 10, 10), 100, false, 150, 100},
        RowCase{"text compact square", masonryShape(CardType::text, 10, 10), 100, true, 100, 100},
        RowCase{"placeholder L=30", placeholderShape(), 30, true, 45, 40},
        RowCase{"compact L=30", masonryShape(CardType::image, 300, 100), 30, true, 40, 40},
        RowCase{"no base size", masonryShape(CardType::image, 0, 0), 100, false, 150, 100}));

TEST(MasonryShapeTest, NonFiniteStoredSizesGiveNoNaN)
{
    auto card = QorCard::create(CardType::video, {});
    // NaN fails every ordered comparison, so an ordinary limit can let it through into the layout.
    // Only the media height is usable here, which is not enough for a ratio, so the default of 1.5
    // is expected.
    card->setWidth(std::numeric_limits<double>::quiet_NaN());
    card->setHeight(std::numeric_limits<double>::infinity());
    card->setOriginalWidth(std::numeric_limits<double>::quiet_NaN());
    card->setOriginalHeight(1080);
    EXPECT_DOUBLE_EQ(SidebarMasonryLayout::verticalAspectRatio(*card, false), 1.5);
    // A lane that is NaN ends at the smallest size on both sides, where it could otherwise spread
    // to the positions of other cards.
    const auto row = SidebarMasonryLayout::horizontalCardSize(MasonryCardShape::from(*card),
                                                             std::numeric_limits<double>::quiet_NaN(), false);
    EXPECT_DOUBLE_EQ(row.width, 40.0);
    EXPECT_DOUBLE_EQ(row.height, 40.0);
}

} // namespace
