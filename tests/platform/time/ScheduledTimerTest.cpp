/*
 * Covers ScheduledTimer, which holds at most one pending timer on a scheduler: starting it again
 * replaces the old one, and destroying it cancels. It stays with the scheduler it was started on,
 * even when the shared one is swapped. Time moves by hand through ManualScheduler.
 */
#include "platform/time/Scheduler.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(ScheduledTimerTest, RestartingReplacesThePendingTimer)
{
    // The debounce pattern: every change restarts a 10-second save.
    ManualScheduler scheduler;
    ScheduledTimer timer(&scheduler);
    int saves = 0;
    timer.startOnce(10, [&] { ++saves; });
    scheduler.advance(6);
    timer.startOnce(10, [&] { ++saves; });
    // Now at 12 seconds: the first timer would have fired at 10, its replacement is due at 16.
    scheduler.advance(6);
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(timer.isActive());
    scheduler.advance(4);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ScheduledTimerTest, DestructionCancels)
{
    ManualScheduler scheduler;
    bool fired = false;
    {
        ScheduledTimer timer(&scheduler);
        timer.startRepeating(1, [&] { fired = true; });
    }
    scheduler.advance(5);
    EXPECT_FALSE(fired);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ScheduledTimerTest, TheCallbackSeesTheTimerInactiveAndMayRestartIt)
{
    ManualScheduler scheduler;
    ScheduledTimer timer(&scheduler);
    int runs = 0;
    // A std::function with a name, because the callback passes itself to startOnce() again.
    std::function<void()> tick = [&] {
        EXPECT_FALSE(timer.isActive());
        if (++runs < 3)
            timer.startOnce(1, tick);
    };
    timer.startOnce(1, tick);
    scheduler.advance(10);
    EXPECT_EQ(runs, 3);
}

TEST(ScheduledTimerTest, CancelAfterTheSharedSchedulerChangedReachesTheRightScheduler)
{
    ManualScheduler first;
    ManualScheduler second;
    Scheduler::setShared(&first);
    ScheduledTimer timer; // uses the shared scheduler
    bool fired = false;
    timer.startOnce(1, [&] { fired = true; });
    Scheduler::setShared(&second);
    // Looking up the shared scheduler afresh here would ask second, and the timer waiting in first
    // would still fire at 1.
    timer.cancel();
    Scheduler::setShared(nullptr);
    first.advance(2);
    EXPECT_FALSE(fired);
}

} // namespace
