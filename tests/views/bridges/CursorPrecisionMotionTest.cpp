/*
 * Checks slowed pointer motion: start sets a location, apply moves it by a fraction of each
 * movement, and stop clears it.
 */
#include "views/bridges/CursorPrecisionMotion.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

TEST(CursorPrecisionMotionTest, FollowsAFractionOfEachMovementInYUpSpace)
{
    CursorPrecisionMotion motion;
    motion.start({100, 100});
    // A movement of 50 counts as 1, a fiftieth. Positive y lowers the location, so (100, 100)
    // becomes (101, 99); the last argument is ignored while a location is held.
    motion.apply(50, 50, {0, 0});
    ASSERT_TRUE(motion.displayedLocation);
    EXPECT_DOUBLE_EQ(motion.displayedLocation->x(), 101.0);
    EXPECT_DOUBLE_EQ(motion.displayedLocation->y(), 99.0);
}

TEST(CursorPrecisionMotionTest, AZeroMovementChangesNothing)
{
    CursorPrecisionMotion motion;
    motion.start({10, 20});
    motion.apply(0, 0, {500, 500});
    EXPECT_EQ(motion.displayedLocation, QPointF(10, 20));
}

TEST(CursorPrecisionMotionTest, TheFirstMovementAfterAStopOnlySeedsTheLocation)
{
    CursorPrecisionMotion motion;
    motion.start({10, 20});
    motion.stop();
    EXPECT_FALSE(motion.displayedLocation);
    motion.apply(40, 40, {300, 400});
    EXPECT_EQ(motion.displayedLocation, QPointF(300, 400));
}

} // namespace
} // namespace quorvane::test
