/*
 * Keeps one queue of jobs per priority and lets a limited number of runners on the pool empty
 * them. start adds a job and, below the limit, a runner; each runner takes the oldest job of the
 * highest level that has one, and leaves when none is left. Runners share ownership of the state,
 * so one that outlives the queue finds it stopped and ends.
 */
#include "media/async/PooledJobQueue.h"

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

int clampedPriority(int priority)
{
    return std::clamp(priority, 0, PooledJobQueue::priorityCount - 1);
}

} // namespace

PooledJobQueue::PooledJobQueue(QThreadPool& pool) : m_pool(pool) {}

PooledJobQueue::~PooledJobQueue()
{
    stop();
}

void PooledJobQueue::start(std::function<void()> job, int priority)
{
    const int level = clampedPriority(priority);
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->stopped)
            return;
        m_state->waiting[size_t(level)].push_back(std::move(job));
        // A running runner takes it: no thread to wake.
        if (m_state->runners >= std::max(1, m_pool.maxThreadCount()))
            return;
        // Counted under the lock, before the runner exists, so that two threads queuing at once
        // cannot both take the last place.
        ++m_state->runners;
    }
    startRunner(m_pool, m_state, level);
}

void PooledJobQueue::startRunner(QThreadPool& pool, const std::shared_ptr<State>& state, int priority)
{
    pool.start([&pool, state] { run(pool, state); }, priority);
}

void PooledJobQueue::run(QThreadPool& pool, const std::shared_ptr<State>& state)
{
    for (int done = 0;; ++done) {
        std::function<void()> job;
        {
            QMutexLocker lock(&state->mutex);
            auto level = std::find_if(state->waiting.rbegin(), state->waiting.rend(),
                                      [](const auto& jobs) { return !jobs.empty(); });
            if (state->stopped || level == state->waiting.rend()) {
                --state->runners;
                return;
            }
            // The replacement inherits this runner's place, so the count stays. For the top level
            // the distance is 3, giving priority 2.
            if (done == jobsPerRunnerTurn) {
                // Queued again behind what else waits for the pool at this priority.
                lock.unlock();
                startRunner(pool, state, int(std::distance(level, state->waiting.rend())) - 1);
                return;
            }
            job = std::move(level->front());
            level->pop_front();
        }
        // Runs unlocked, so a job may queue others.
        job();
    }
}

void PooledJobQueue::stop()
{
    // Declared outside the locked block: the jobs are destroyed after unlocking, and their
    // destructors may call the queue.
    std::array<std::deque<std::function<void()>>, priorityCount> dropped;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->stopped = true;
        dropped.swap(m_state->waiting);
    }
}

int PooledJobQueue::waitingCount() const
{
    QMutexLocker lock(&m_state->mutex);
    int count = 0;
    for (const auto& jobs : m_state->waiting)
        count += int(jobs.size());
    return count;
}

int PooledJobQueue::runnerCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->runners;
}

} // namespace quorvane
