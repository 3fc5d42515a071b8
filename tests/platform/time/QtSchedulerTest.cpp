/*
 * Runs QtScheduler on the real Qt event loop, with zero delays so that nothing waits on real time.
 * Each test queues timers, turns the loop through drainEvents(), then looks at what ran;
 * cancelling a timer or destroying its scheduler before that must keep the callback from running.
 */
#include "platform/time/Scheduler.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Lets the event loop run the zero-delay timers; bounded, never a sleep.
void drainEvents()
{
    // Several turns, so that a timer not picked up in the first still gets its chance.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(QtSchedulerTest, ZeroDelayRunsAfterTheCurrentTaskOnTheEventLoop)
{
    QtScheduler scheduler;
    QStringList order;
    const TimerId id = scheduler.scheduleOnce(0, [&] { order.append("task"); });
    order.append("caller");
    EXPECT_TRUE(scheduler.isScheduled(id));
    drainEvents();
    EXPECT_EQ(order, (QStringList{"caller", "task"}));
    EXPECT_FALSE(scheduler.isScheduled(id));
}

TEST(QtSchedulerTest, CancelledTimersNeverRunEvenFromAnotherCallback)
{
    QtScheduler scheduler;
    bool cancelledRan = false;
    TimerId second = 0;
    // Captures second by reference: it is still 0 here, but holds the id from the next line by the
    // time the loop runs this callback.
    scheduler.scheduleOnce(0, [&] { scheduler.cancel(second); });
    second = scheduler.scheduleOnce(0, [&] { cancelledRan = true; });
    const TimerId third = scheduler.scheduleOnce(0, [&] { cancelledRan = true; });
    scheduler.cancel(third);
    drainEvents();
    EXPECT_FALSE(cancelledRan);
}

TEST(QtSchedulerTest, ARepeatingTimerStopsCountingWhenCancelled)
{
    QtScheduler scheduler;
    int runs = 0;
    const TimerId id = scheduler.scheduleRepeating(0, [&] { ++runs; });
    EXPECT_TRUE(scheduler.isScheduled(id));
    scheduler.cancel(id);
    EXPECT_FALSE(scheduler.isScheduled(id));
    drainEvents();
    EXPECT_EQ(runs, 0);
}

TEST(QtSchedulerTest, DestroyingTheSchedulerDropsItsTimers)
{
    // Lives outside the inner block so it can still be read after the scheduler is gone.
    bool ran = false;
    {
        QtScheduler scheduler;
        scheduler.scheduleOnce(0, [&] { ran = true; });
    }
    drainEvents();
    EXPECT_FALSE(ran);
}

} // namespace
