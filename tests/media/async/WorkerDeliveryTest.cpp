/*
 * Checks that work done on a pool thread hands its result back on the owner's thread, and that
 * results nobody wants any more are dropped. The test thread owns the receiving object, so a
 * result arrives only while that thread handles its events. The tests use this to choose when
 * delivery can happen: they either spin until a condition holds, or wait for the pool and then
 * drain what was posted.
 */
#include "media/async/WorkerDelivery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using quorvane::WorkerDelivery;

namespace {

class Owner : public QObject {
public:
    WorkerDelivery delivery{this};
};

template <typename Done>
bool spinUntil(Done done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more, so a condition met by the last round of events counts even if the deadline
    // has passed.
    return done();
}

// Runs the owner's posted calls without waiting for more.
void drainPostedCalls()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(WorkerDelivery, WorkRunsOnThePoolAndItsResultArrivesOnTheOwnersThread)
{
    QThreadPool pool;
    Owner owner;
    QThread* workThread = nullptr;
    QThread* deliverThread = nullptr;
    int value = 0;
    bool voidDelivered = false;
    owner.delivery.run(
        pool,
        [&workThread] {
            workThread = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            deliverThread = QThread::currentThread();
            value = result;
        });
    owner.delivery.run(pool, [] {}, [&voidDelivered] { voidDelivered = true; });
    ASSERT_TRUE(spinUntil([&] { return value == 42 && voidDelivered; }));
    EXPECT_NE(workThread, QThread::currentThread());
    EXPECT_EQ(deliverThread, QThread::currentThread());
}

TEST(WorkerDelivery, OwnerGoneDropsTheResultWhereverTheJobIs)
{
    // Gone while the job runs, and gone after the result was posted.
    for (bool postedFirst : {false, true}) {
        QThreadPool pool;
        QSemaphore release;
        // Shared with the callback, so the flag stays valid however long the callback outlives the
        // owner.
        auto delivered = std::make_shared<bool>(false);
        auto owner = std::make_unique<Owner>();
        owner->delivery.run(
            pool,
            [&release] {
                release.acquire();
                return 1;
            },
            [delivered](int) { *delivered = true; });
        if (postedFirst) {
            release.release();
            // The result is posted by now but cannot have run, as this thread has handled no
            // events since.
            pool.waitForDone();
        }
        // With postedFirst false the job is not released until after this line, so destroying the
        // owner must not wait for it, or the test would hang.
        owner.reset();
        if (!postedFirst) {
            release.release();
            pool.waitForDone();
        }
        drainPostedCalls();
        EXPECT_FALSE(*delivered) << postedFirst;
    }
}

TEST(WorkerDelivery, RaisedGenerationDropsResultsOfEarlierJobs)
{
    QThreadPool pool;
    Owner owner;
    std::vector<int> delivered;
    const quint64 first = owner.delivery.generation();
    owner.delivery.run(pool, [] { return 1; }, [&delivered](int v) { delivered.push_back(v); });
    // Job 1 may have finished or not by now; its result is dropped either way, because it was
    // started under the earlier generation.
    owner.delivery.advanceGeneration();
    EXPECT_NE(owner.delivery.generation(), first);
    owner.delivery.run(pool, [] { return 2; }, [&delivered](int v) { delivered.push_back(v); });
    owner.delivery.post(first, [&delivered] { delivered.push_back(3); });
    owner.delivery.post(owner.delivery.generation(), [&delivered] { delivered.push_back(4); });
    pool.waitForDone();
    drainPostedCalls();
    // 2 is posted from a pool thread and 4 from this one, so their order of arrival is not fixed.
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(delivered, (std::vector<int>{2, 4}));
}

TEST(WorkerDelivery, TwentyThousandJobsFinishingTogetherAreAllAnswered)
{
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    Owner owner;
    constexpr int jobs = 20000;
    std::vector<char> answered(jobs, 0);
    int count = 0;
    for (int i = 0; i < jobs; ++i) {
        owner.delivery.run(
            pool, [i] { return i; },
            [&answered, &count](int index) {
                answered[size_t(index)] += 1;
                ++count;
            });
    }
    ASSERT_TRUE(spinUntil([&] { return count == jobs; })) << count;
    pool.waitForDone();
    drainPostedCalls();
    // The total alone could hide one job answered twice and another not at all. An index answered
    // twice holds 2 and is not counted here, which is why late deliveries are drained first.
    EXPECT_EQ(std::count(answered.begin(), answered.end(), 1), jobs);
}
