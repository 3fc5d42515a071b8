/*
 * Checks the scheduler that other tests drive by hand. Timers are queued with scheduleOnce() or
 * scheduleRepeating(), and callbacks run inside advance() or runPending(), which return how many
 * ran. During an advance the clock stops at each due time, so callbacks see the moment they were
 * due, and what they schedule or cancel counts within the same advance.
 */
#include "platform/time/Clock.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/time/Scheduler.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace quorvane;

namespace {

TEST(ManualSchedulerTest, NothingFiresUntilTimeIsAdvanced)
{
    ManualScheduler scheduler;
    int fired = 0;
    const TimerId id = scheduler.scheduleOnce(10, [&] { ++fired; });
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(scheduler.isScheduled(id));
    EXPECT_EQ(scheduler.runPending(), 0);
    // Stops a millisecond short of the 10 seconds; the 0.001 step below lands on the due time,
    // which already counts as due.
    EXPECT_EQ(scheduler.advance(9.999), 0);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(scheduler.advance(0.001), 1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(scheduler.isScheduled(id));
    EXPECT_EQ(scheduler.advance(100), 0) << "a one-shot timer fires once";
}

TEST(ManualSchedulerTest, DueTimersFireInDueTimeOrderWithTheClockAtTheirDueTime)
{
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    const double start = clock.monotonicSeconds();
    const QDateTime wallStart = clock.now();
    QStringList order;
    std::vector<double> seenAt;
    // Builds a callback that notes its label and when it ran. The label is copied because it is a
    // parameter, gone once record() returns; the rest are locals of the test and can be held by
    // reference.
    auto record = [&](const char* label) {
        return [&, label] {
            order.append(QString::fromLatin1(label));
            seenAt.push_back(clock.monotonicSeconds() - start);
        };
    };
    scheduler.scheduleOnce(3, record("c"));
    scheduler.scheduleOnce(1, record("a"));
    scheduler.scheduleOnce(2, record("b1"));
    scheduler.scheduleOnce(2, record("b2")); // same due time: scheduling order
    scheduler.scheduleOnce(5, record("late"));

    // The timers due at 1, 2, 2 and 3 run. The one due at 5 stays, 1 second away once the clock
    // stands at 4.
    EXPECT_EQ(scheduler.advance(4), 4);
    EXPECT_EQ(order, (QStringList{"a", "b1", "b2", "c"}));
    EXPECT_EQ(seenAt, (std::vector<double>{1, 2, 2, 3}));
    EXPECT_DOUBLE_EQ(clock.monotonicSeconds() - start, 4.0);
    EXPECT_EQ(clock.now(), wallStart.addSecs(4));
    EXPECT_EQ(scheduler.pendingCount(), 1);
    EXPECT_DOUBLE_EQ(scheduler.nextDueIn(), 1.0);
}

TEST(ManualSchedulerTest, TimersScheduledByACallbackFireInTheSameAdvanceWhenDue)
{
    ManualScheduler scheduler;
    QStringList order;
    // Runs at 1 and queues timers for 1, 3 and 11. With "second" due at 1.5, the advance to 3 runs
    // those due at 1, 1, 1.5 and 3, and the one for 11 is left.
    scheduler.scheduleOnce(1, [&] {
        order.append("first");
        scheduler.scheduleOnce(0, [&] { order.append("zero-delay from first"); });
        scheduler.scheduleOnce(2, [&] { order.append("first+2"); });
        scheduler.scheduleOnce(10, [&] { order.append("too late"); });
    });
    scheduler.scheduleOnce(1.5, [&] { order.append("second"); });

    scheduler.advance(3);
    EXPECT_EQ(order, (QStringList{"first", "zero-delay from first", "second", "first+2"}));
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST(ManualSchedulerTest, ARepeatingTimerFiresOncePerPeriodCrossed)
{
    ManualScheduler scheduler;
    std::vector<double> times;
    // Reads elapsed() inside the callback to show it gives the due time, not the 2.2 the advance
    // is heading for. Multiples of 0.5 are exact in binary, so the times can be compared with ==.
    const TimerId id = scheduler.scheduleRepeating(0.5, [&] { times.push_back(scheduler.elapsed()); });
    EXPECT_EQ(scheduler.advance(2.2), 4);
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    EXPECT_TRUE(scheduler.isScheduled(id));
    EXPECT_EQ(scheduler.advance(0.3), 1) << "2.5 was crossed";
    scheduler.cancel(id);
    EXPECT_EQ(scheduler.advance(10), 0);
}

TEST(ManualSchedulerTest, ACallbackCanCancelItselfAndOthers)
{
    ManualScheduler scheduler;
    int repeats = 0;
    bool otherRan = false;
    // Declared ahead of the callback, which captures it by reference: the id is known only after
    // scheduleRepeating() returns, and is read when the callback runs.
    TimerId repeating = 0;
    TimerId other = scheduler.scheduleOnce(5, [&] { otherRan = true; });
    repeating = scheduler.scheduleRepeating(1, [&] {
        // The third run comes at 3 seconds, before the other timer is due at 5.
        if (++repeats == 3) {
            scheduler.cancel(repeating);
            scheduler.cancel(other);
        }
    });
    scheduler.advance(10);
    EXPECT_EQ(repeats, 3);
    EXPECT_FALSE(otherRan);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualSchedulerTest, CancellingUnknownOrFinishedTimersIsHarmless)
{
    ManualScheduler scheduler;
    const TimerId id = scheduler.scheduleOnce(0, [] {});
    // Runs the zero-delay timer, so that id names a finished timer when it is cancelled.
    scheduler.runPending();
    scheduler.cancel(id);
    scheduler.cancel(0);
    scheduler.cancel(12345);
    EXPECT_FALSE(scheduler.isScheduled(id));
}

TEST(ManualSchedulerTest, ZeroDelayTasksRunAsSeparateTasksInOrder)
{
    ManualScheduler scheduler;
    QStringList order;
    scheduler.scheduleOnce(0, [&] { order.append("a"); });
    order.append("caller continues");
    scheduler.scheduleOnce(0, [&] { order.append("b"); });
    EXPECT_EQ(scheduler.runPending(), 2);
    EXPECT_EQ(order, (QStringList{"caller continues", "a", "b"}));
}

TEST(ManualSchedulerTest, NonPositiveIntervalsDoNotHangAnAdvance)
{
    ManualScheduler scheduler;
    int count = 0;
    scheduler.scheduleRepeating(0, [&] { ++count; });
    scheduler.scheduleOnce(-3, [&] { ++count; });
    scheduler.advance(0.01);
    EXPECT_GT(count, 1);
    // At most 99 runs in 10 ms means an interval of 0 must be stretched to roughly 0.1 ms or more.
    // With no lower bound the repeating timer would stay due at the same moment and the advance
    // would not end.
    EXPECT_LT(count, 100);
}

TEST(ManualSchedulerTest, SharedSchedulerCanBeReplacedForTests)
{
    ManualScheduler scheduler;
    Scheduler::setShared(&scheduler);
    EXPECT_EQ(&Scheduler::shared(), &scheduler);
    Scheduler::setShared(nullptr);
    EXPECT_NE(&Scheduler::shared(), &scheduler);
}

} // namespace
