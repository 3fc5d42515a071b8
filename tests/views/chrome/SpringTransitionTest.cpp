#include "platform/time/Clock.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/time/Scheduler.h"
#include "views/chrome/SpringTransition.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvane;

namespace {

class SpringTransitionTest : public ::testing::Test {
protected:
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    int steps = 0;
    SpringTransition spring{SpringCurve(0.28, 0.82), &scheduler, &clock, [this] { ++steps; }};
};

} // namespace

TEST_F(SpringTransitionTest, FollowsTheCurveAndComesToRestOnTheTarget)
{
    spring.setTarget(1);
    EXPECT_TRUE(spring.isMoving());
    EXPECT_EQ(spring.value(), 0.0) << "nothing moves before the first frame";
    // Half a frame past the fifth, so rounding never drops it.
    scheduler.advance(5.5 / 60.0);
    EXPECT_NEAR(spring.value(), SpringCurve(0.28, 0.82).value(5.0 / 60.0), 1e-9);
    // A lightly damped spring passes its target once before it settles.
    double peak = 0;
    while (spring.isMoving()) {
        scheduler.advance(1.0 / 60.0);
        peak = std::max(peak, spring.value());
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.02);
    EXPECT_EQ(spring.value(), 1.0);
    EXPECT_LT(scheduler.elapsed(), 1.0) << "a 0.28 s spring is still within a second";
    const int done = steps;
    scheduler.advance(1);
    EXPECT_EQ(steps, done) << "at rest nothing steps";
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(SpringTransitionTest, AReversalStartsFromWhereTheValueIs)
{
    spring.setTarget(1);
    scheduler.advance(4.0 / 60.0);
    const double midway = spring.value();
    ASSERT_GT(midway, 0.1);
    ASSERT_LT(midway, 0.9);
    spring.setTarget(0);
    scheduler.advance(1.0 / 60.0);
    EXPECT_NEAR(spring.value(), midway, 0.05) << "no jump back to either end";
    scheduler.advance(2);
    EXPECT_FALSE(spring.isMoving());
    EXPECT_EQ(spring.value(), 0.0);

    // The same target again does not start over.
    spring.setTarget(0);
    EXPECT_FALSE(spring.isMoving());
}

TEST_F(SpringTransitionTest, ALateFrameLandsWhereTheSpringIsByThen)
{
    spring.setTarget(1);
    // Time passes without a frame (a busy main thread), then one frame runs.
    clock.advance(0.15);
    scheduler.advance(1.5 / 60.0);
    EXPECT_NEAR(spring.value(), SpringCurve(0.28, 0.82).value(0.15 + 1.0 / 60.0), 1e-9);
}
