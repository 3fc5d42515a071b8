#pragma once

#include <QMutex>
#include <QThreadPool>

#include <array>
#include <deque>
#include <functional>
#include <memory>

namespace quorvane {

// Jobs for a thread pool, taken in priority order (then in the order they
// came) by a few runners on the pool, each running job after job. Queuing a
// job starts a runner only when fewer than the pool's threads are running:
// a pool start for each job woke a pool thread each time, a system call on
// the main thread for every one of a first show's thousands of pictures.
// A runner gives its thread back after a few jobs, so that other work queued
// on the pool still gets its turn. Any thread.
class PooledJobQueue {
public:
    static constexpr int priorityCount = 3;     // 0 (lowest) to 2
    static constexpr int jobsPerRunnerTurn = 16; // before the pool's other work

    explicit PooledJobQueue(QThreadPool& pool);
    ~PooledJobQueue();
    PooledJobQueue(const PooledJobQueue&) = delete;
    PooledJobQueue& operator=(const PooledJobQueue&) = delete;

    void start(std::function<void()> job, int priority);
    // Drops the jobs not started yet (destroyed on this thread) and every
    // job queued later: for an owner going away. Running jobs finish.
    void stop();
    int waitingCount() const;
    int runnerCount() const;

private:
    struct State {
        mutable QMutex mutex;
        std::array<std::deque<std::function<void()>>, priorityCount> waiting;
        int runners = 0;
        bool stopped = false;
    };
    static void startRunner(QThreadPool& pool, const std::shared_ptr<State>& state, int priority);
    static void run(QThreadPool& pool, const std::shared_ptr<State>& state);

    QThreadPool& m_pool;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quorvane
