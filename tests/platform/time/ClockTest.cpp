/*
 * Pins down both clocks: a ManualClock's wall time and monotonic seconds move together through
 * advance(), while setNow() shifts the wall time alone; a SystemClock is only read. The last test
 * swaps the clock that Clock::shared() returns and gives it back with nullptr.
 */
#include "platform/time/Clock.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(ClockTest, ManualClockMovesOnlyWhenAdvanced)
{
    // The last second of a leap day, so 1.5 seconds more carries into 1 March, 00:00:00.500.
    const QDateTime start(QDate(2020, 2, 29), QTime(23, 59, 59), Qt::UTC);
    ManualClock clock(start);
    EXPECT_EQ(clock.now(), start);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    clock.advance(1.5);
    EXPECT_EQ(clock.now(), start.addMSecs(1500));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 1.5);
    clock.advance(-10); // time never runs backwards
    clock.advance(0);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 1.5);
}

TEST(ClockTest, SettingTheWallClockLeavesTheMonotonicClockAlone)
{
    ManualClock clock;
    clock.advance(5);
    const QDateTime earlier(QDate(1999, 1, 1), QTime(0, 0), Qt::UTC);
    clock.setNow(earlier);
    EXPECT_EQ(clock.now(), earlier);
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds(), 5.0);
    clock.advance(2);
    EXPECT_EQ(clock.now(), earlier.addSecs(2));
}

TEST(ClockTest, ManualClockTakesLocalTimesAsTheSameInstant)
{
    // 10:00 at 7200 seconds east of UTC is 08:00 UTC.
    const QDateTime local(QDate(2021, 6, 1), QTime(10, 0), Qt::OffsetFromUTC, 7200);
    ManualClock clock(local);
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    EXPECT_EQ(clock.now().toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
}

TEST(ClockTest, SystemClockIsUtcAndMonotonic)
{
    SystemClock clock;
    EXPECT_EQ(clock.now().timeSpec(), Qt::UTC);
    const double a = clock.monotonicSeconds();
    const double b = clock.monotonicSeconds();
    // Two reads this close may return the same value, so equality has to pass.
    EXPECT_LE(a, b);
}

TEST(ClockTest, SharedClockCanBeReplacedForTests)
{
    ManualClock manual;
    Clock::setShared(&manual);
    EXPECT_EQ(Clock::shared().now(), manual.now());
    // Reset while manual is still alive, or the shared pointer would outlast it.
    Clock::setShared(nullptr);
    EXPECT_NE(&Clock::shared(), static_cast<Clock*>(&manual));
}

} // namespace
