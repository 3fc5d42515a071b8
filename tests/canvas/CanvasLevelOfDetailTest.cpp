/*
 * Checks the rules that choose which size of picture a card shows, how it is drawn and which
 * pictures are dropped to save memory. Coverage, the card's share of the view width in percent,
 * picks a thumbnail level, or the top level, which is 0 for images and 1024 for videos. The level
 * now shown feeds into the next choice, so that a card near a limit does not flicker between two.
 * Separate rules handle cards only a few points wide, detect when a picture must be remade, and
 * choose what to evict.
 */
#include "canvas/CanvasLevelOfDetail.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

namespace Lod = CanvasLevelOfDetail;

struct LevelCase {
    std::string name;
    // The level shown now; empty when the card shows nothing yet, in which case no hysteresis
    // applies.
    std::optional<int> current;
    double coverage;
    bool video;
    int expected;
};

class CanvasLevelChoice : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CanvasLevelChoice, FollowsTheTableWithHysteresis)
{
    const auto& c = GetParam();
    EXPECT_EQ(Lod::targetLevel(c.current, c.coverage, Lod::topLevel(c.video)), c.expected);
}

// With nothing shown, 64 serves up to 5.4, 256 up to 16.2 and 512 up to 43.2. A shown level holds
// on below its lower limit: at 14 a new card gets 256, but one at 512 stays. Growing jumps
// straight to the target, as from 64 to the top at 50, while shrinking goes one level at a time:
// 512 at coverage 2 gives 256, not 64. The other kind's top level is no step of this ladder, so it
// may fall directly to 64.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasLevelChoice,
    ::testing::Values(LevelCase{"none20", std::nullopt, 20, false, 512},
                      LevelCase{"noneExactly43_2", std::nullopt, 43.2, false, 512},
                      LevelCase{"noneAbove43_2", std::nullopt, 43.21, false, 0},
                      LevelCase{"noneExactly5_4", std::nullopt, 5.4, false, 64},
                      LevelCase{"noneAt16_2IsNotAbove", std::nullopt, 16.2, false, 256},
                      LevelCase{"noneJustAbove16_2", std::nullopt, 16.20000000000001, false, 512},
                      LevelCase{"videoNone50", std::nullopt, 50, true, 1024},
                      LevelCase{"from64Straight", 64, 50, false, 0},
                      LevelCase{"from256Stays5", 256, 5, false, 256},
                      LevelCase{"from256AtBoundary", 256, 4.6000000000000005, false, 256},
                      LevelCase{"from256Below", 256, 4.6, false, 64},
                      LevelCase{"from512StepsDown", 512, 2, false, 256},
                      LevelCase{"from512Stays", 512, 14, false, 512},
                      LevelCase{"fromTopStays37", 0, 37, false, 0},
                      LevelCase{"fromTopStepsDown36", 0, 36, false, 512},
                      LevelCase{"fromTopFarBelow", 0, 1, false, 512},
                      LevelCase{"videoTopStepsDown", 1024, 3, true, 512},
                      LevelCase{"otherTop41", 1024, 41, false, 0},
                      LevelCase{"otherTop20", 1024, 20, false, 512},
                      LevelCase{"otherTop10", 1024, 10, false, 256},
                      LevelCase{"otherTop4", 1024, 4, false, 64},
                      LevelCase{"videoOtherTop41", 0, 41, true, 1024}),
    test::CaseName());

TEST(CanvasLevelOfDetail, CoverageUsesTheViewWidthOr1920AndAtLeastTheMinimumScale)
{
    // The card is 200 wide in a view of 1000, so it covers 20 percent. An unknown view width of 0
    // counts as 1920, and a scale of 0 is raised to 0.001, which leaves 0.1 percent.
    EXPECT_DOUBLE_EQ(Lod::coverage(1, 200, 1000), 20);
    EXPECT_DOUBLE_EQ(Lod::coverage(1, 192, 0), 10);
    EXPECT_DOUBLE_EQ(Lod::coverage(0, 1000, 1000), 0.1);
}

TEST(CanvasLevelOfDetail, FallbackOnlyWhileNothingIsShownAndTheTargetIsAThumbnailAbove64)
{
    EXPECT_TRUE(Lod::wantsImmediateFallback(std::nullopt, 512));
    EXPECT_TRUE(Lod::wantsImmediateFallback(std::nullopt, 1024));
    EXPECT_FALSE(Lod::wantsImmediateFallback(std::nullopt, 0));
    EXPECT_FALSE(Lod::wantsImmediateFallback(std::nullopt, 64));
    EXPECT_FALSE(Lod::wantsImmediateFallback(64, 512));
}

TEST(CanvasLevelOfDetail, SignatureChangesWithTimeCropAndFlags)
{
    // The time is not a whole second, and the first change below moves it by one millisecond, so
    // rounding times to seconds would go unnoticed nowhere near here: the signatures must differ.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(750, Qt::UTC);
    const Lod::Signature base = Lod::signature(time, 0, 0, 1, 1, false, false, false);
    EXPECT_EQ(base, Lod::signature(time, 0, 0, 1, 1, false, false, false));
    EXPECT_TRUE(base.isSet());
    // Any one input changed is another state, whose image must be remade.
    const std::vector<std::pair<std::string, Lod::Signature>> changed = {
        {"time", Lod::signature(time.addMSecs(1), 0, 0, 1, 1, false, false, false)},
        {"cropX", Lod::signature(time, 0.0001, 0, 1, 1, false, false, false)},
        {"cropY", Lod::signature(time, 0, 0.0001, 1, 1, false, false, false)},
        {"cropWidth", Lod::signature(time, 0, 0, 0.9999, 1, false, false, false)},
        {"cropHeight", Lod::signature(time, 0, 0, 1, 0.9999, false, false, false)},
        {"flipX", Lod::signature(time, 0, 0, 1, 1, true, false, false)},
        {"flipY", Lod::signature(time, 0, 0, 1, 1, false, true, false)},
        {"grayscale", Lod::signature(time, 0, 0, 1, 1, false, false, true)},
        {"no state", Lod::Signature()},
    };
    for (const auto& [name, other] : changed)
        EXPECT_FALSE(base == other) << name;
    // A card with no time and no crop still has a state, unlike none at all.
    EXPECT_FALSE(Lod::signature(QDateTime(), 0, 0, 0, 0, false, false, false) == Lod::Signature());
    // Odd crops still match themselves.
    EXPECT_EQ(Lod::signature(QDateTime(), qQNaN(), -0.25, 1e20, qInf(), false, true, true),
              Lod::signature(QDateTime(), qQNaN(), -0.25, 1e20, qInf(), false, true, true));
    // Clearing must give the same state as a signature that was never set, so that either one
    // means there is no picture yet.
    Lod::Signature cleared = base;
    cleared.clear();
    EXPECT_EQ(cleared, Lod::Signature());
}

TEST(CanvasLevelOfDetail, MicroPicturesForCardsOfAFewPointsWithHysteresis)
{
    // (shown now, points on screen, micro level wanted)
    const std::vector<std::tuple<std::optional<int>, double, std::optional<int>>> cases = {
        {std::nullopt, 3, Lod::microSmall},
        {std::nullopt, 6, Lod::micro},
        {std::nullopt, 11.9, Lod::micro},
        {std::nullopt, 12, std::nullopt},
        {Lod::microSmall, 7.9, Lod::microSmall},
        {Lod::microSmall, 8, Lod::micro},
        {Lod::micro, 15.9, Lod::micro},
        {Lod::micro, 16, std::nullopt},
        {Lod::micro, 5.9, Lod::microSmall},
        {64, 13, std::nullopt},
        {64, 11, Lod::micro},
        {512, 2, Lod::microSmall},
    };
    for (const auto& [current, points, wanted] : cases) {
        SCOPED_TRACE(points);
        EXPECT_EQ(Lod::microLevel(current, points), wanted);
    }
    EXPECT_TRUE(Lod::isSmallLevel(Lod::microSmall));
    EXPECT_TRUE(Lod::isSmallLevel(Lod::tiny));
    EXPECT_FALSE(Lod::isSmallLevel(Lod::small));
    EXPECT_FALSE(Lod::isSmallLevel(std::nullopt));
}

// Below 3 points a flat colour is enough. From there the choice depends on the picture as well as
// the size: a 64 picture is drawn directly only from 64 points, whereas a 512 picture is already
// drawn directly at 40.
TEST(CanvasLevelOfDetail, DrawTiersBySizeOnScreen)
{
    EXPECT_EQ(Lod::drawTier(2.9, 64), Lod::DrawTier::meanColor);
    EXPECT_EQ(Lod::drawTier(3, 64), Lod::DrawTier::mip);
    EXPECT_EQ(Lod::drawTier(63, 64), Lod::DrawTier::mip);
    EXPECT_EQ(Lod::drawTier(64, 64), Lod::DrawTier::image);
    EXPECT_EQ(Lod::drawTier(20, 512), Lod::DrawTier::mip);
    EXPECT_EQ(Lod::drawTier(40, 512), Lod::DrawTier::image);
}

TEST(CanvasLevelOfDetail, TheBudgetDropsTheLeastRecentlySeenOffScreenImagesFirst)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), v = QUuid::createUuid();
    // Each entry holds the identifier, its size, when it was last seen and whether it is on
    // screen. The last one is on screen, and is both the largest and the longest unseen by its
    // number.
    std::vector<Lod::BudgetEntry> entries = {
        {a, 100, 5, false}, {b, 100, 1, false}, {c, 100, 3, false}, {v, 1000, 0, true}};
    // The three off-screen pictures add up to exactly 300, which fits. The 1000 on screen is not
    // counted, or this budget would be exceeded.
    EXPECT_TRUE(Lod::evictions(entries, 300).empty());
    EXPECT_EQ(Lod::evictions(entries, 200), (std::vector<QUuid>{b}));
    // Dropping goes by the lowest last-seen value, 1, then 3, then 5. After two drops 100 is still
    // over 50, so the third goes too, and the picture on screen is kept.
    EXPECT_EQ(Lod::evictions(entries, 50), (std::vector<QUuid>{b, c, a}));
}

} // namespace
} // namespace quorvane
