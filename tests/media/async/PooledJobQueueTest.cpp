/*
 * Checks the order, thread use and stopping of a job queue that shares a thread pool with other
 * work. The tests first block the pool's threads with jobs of the queue itself, so whatever they
 * add next has to wait. They then let the threads go and look at the names the jobs recorded.
 * Filling the queue has to come before the release, or jobs would start as they arrive and their
 * order would prove nothing.
 */
#include "media/async/PooledJobQueue.h"

#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using quorvane::PooledJobQueue;

namespace {

// A pool whose threads are held by jobs of the queue until released.
struct HeldPool {
    QThreadPool pool;
    PooledJobQueue queue{pool};
    QSemaphore started;
    QSemaphore release;
    QMutex mutex;
    std::vector<std::string> ran;

    explicit HeldPool(int threads)
    {
        pool.setMaxThreadCount(threads);
        for (int i = 0; i < threads; ++i)
            queue.start([this] { started.release(); release.acquire(); }, 2);
        // Returns only once each blocking job has begun, so none of them still counts as waiting
        // when a test reads waitingCount().
        started.acquire(threads);
    }
    ~HeldPool()
    {
        // Far more permits than blocking jobs, so a test that never reaches runAll() still ends.
        // The wait then keeps jobs from using the mutex and the list after these are destroyed.
        release.release(1000);
        pool.waitForDone();
    }
    void queueNamed(const std::string& name, int priority)
    {
        queue.start([this, name] {
            QMutexLocker lock(&mutex);
            ran.push_back(name);
        }, priority);
    }
    std::vector<std::string> runAll()
    {
        release.release(pool.maxThreadCount());
        pool.waitForDone();
        QMutexLocker lock(&mutex);
        return ran;
    }
};

} // namespace

TEST(PooledJobQueueTest, JobsRunByPriorityThenInTheOrderTheyCame)
{
    struct Case {
        std::vector<std::pair<std::string, int>> queued;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{{"a", 0}, {"b", 0}, {"c", 0}}, {"a", "b", "c"}},
        {{{"pass", 0}, {"view", 1}, {"now", 2}}, {"now", "view", "pass"}},
        {{{"p1", 0}, {"v1", 1}, {"p2", 0}, {"n1", 2}, {"v2", 1}}, {"n1", "v1", "v2", "p1", "p2"}},
        // Out of range: clamped to the nearest priority.
        {{{"low", -3}, {"high", 9}, {"mid", 1}}, {"high", "mid", "low"}},
    };
    for (const Case& c : cases) {
        HeldPool held(1);
        for (const auto& [name, priority] : c.queued)
            held.queueNamed(name, priority);
        EXPECT_EQ(held.runAll(), c.expected);
    }
}

TEST(PooledJobQueueTest, JobsQueuedWhileEveryThreadIsBusyStartNoFurtherRunners)
{
    HeldPool held(2);
    EXPECT_EQ(held.queue.runnerCount(), 2);
    for (int i = 0; i < 200; ++i)
        held.queueNamed(std::to_string(i), i % 3);
    EXPECT_EQ(held.queue.runnerCount(), 2);
    EXPECT_EQ(held.queue.waitingCount(), 200);
    EXPECT_EQ(held.runAll().size(), 200u);
    EXPECT_EQ(held.queue.runnerCount(), 0);
    EXPECT_EQ(held.queue.waitingCount(), 0);
}

TEST(PooledJobQueueTest, OtherWorkOnThePoolGetsATurnBetweenRunsOfJobs)
{
    HeldPool held(1);
    const int jobs = PooledJobQueue::jobsPerRunnerTurn * 4;
    for (int i = 0; i < jobs; ++i)
        held.queueNamed("job", 0);
    held.pool.start([&held] {
        QMutexLocker lock(&held.mutex);
        held.ran.push_back("other");
    }, 0);
    const std::vector<std::string> ran = held.runAll();
    ASSERT_EQ(ran.size(), size_t(jobs) + 1);
    const auto other = std::find(ran.begin(), ran.end(), "other") - ran.begin();
    // The list holds jobs + 1 entries, so an index below jobs means at least one queued job ran
    // after the other work.
    EXPECT_LT(other, jobs);
}

TEST(PooledJobQueueTest, StopDropsTheWaitingJobsAndEveryLaterOne)
{
    HeldPool held(1);
    for (int i = 0; i < 5; ++i)
        held.queueNamed("before", 1);
    // The blocking job is already running, so runAll() can still release it; it records no name,
    // hence the empty list.
    held.queue.stop();
    held.queueNamed("after", 2);
    EXPECT_EQ(held.queue.waitingCount(), 0);
    EXPECT_TRUE(held.runAll().empty());
}
