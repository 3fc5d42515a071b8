#pragma once

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace quorvane {

// Runs jobs on a thread pool and hands each result to its owner's thread by
// a queued call. Not a QFuture continuation: Qt 6.4 can lose a continuation
// attached while the job finishes, and the waiting request then never hears
// back. A result is dropped (its delivery function destroyed uncalled) when
// the owner is gone or when the generation was raised after the job started.
//
// Keep one as a member of the owner, declared after what the delivery
// functions use: from its destruction on, no call is posted any more, and the
// owner's QObject destructor discards the calls already posted. Jobs must only
// capture values; a job whose result is dropped is destroyed on whichever
// thread drops it.
class WorkerDelivery {
public:
    explicit WorkerDelivery(QObject* owner);
    ~WorkerDelivery();
    WorkerDelivery(const WorkerDelivery&) = delete;
    WorkerDelivery& operator=(const WorkerDelivery&) = delete;

    // Owner's thread. Raising the generation drops every result of the jobs
    // started before.
    quint64 generation() const { return m_state->generation; }
    void advanceGeneration() { ++m_state->generation; }

    // Runs `work()` on `pool`, then `deliver(result)` on the owner's thread
    // (`deliver()` for work that returns nothing).
    template <typename Work, typename Deliver>
    void run(QThreadPool& pool, Work work, Deliver deliver, int priority = 0);

    // Calls `function()` on the owner's thread unless it is gone or the
    // generation moved past `generation`; callable from any thread.
    template <typename Function>
    void post(quint64 generation, Function function) const
    {
        postTo(m_state, generation, std::move(function));
    }

private:
    struct State {
        QMutex mutex;
        QObject* owner = nullptr;  // null once revoked; guarded by mutex
        quint64 generation = 0;    // owner's thread only
    };

    template <typename Function>
    static void postTo(const std::shared_ptr<State>& state, quint64 generation, Function function)
    {
        QMutexLocker lock(&state->mutex);
        if (!state->owner)
            return;
        // Held while posting, so the owner cannot be revoked and destroyed
        // between the check and the post.
        QMetaObject::invokeMethod(
            state->owner,
            [state, generation, function = std::move(function)]() mutable {
                if (state->generation == generation)
                    function();
            },
            Qt::QueuedConnection);
    }

    template <typename Function>
    class Job : public QRunnable {
    public:
        explicit Job(Function function) : m_function(std::move(function)) { setAutoDelete(true); }
        void run() override { m_function(); }

    private:
        Function m_function;
    };

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

template <typename Work, typename Deliver>
void WorkerDelivery::run(QThreadPool& pool, Work work, Deliver deliver, int priority)
{
    auto task = [state = m_state, generation = m_state->generation, work = std::move(work),
                 deliver = std::move(deliver)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            postTo(state, generation, std::move(deliver));
        } else {
            postTo(state, generation,
                   [result = work(), deliver = std::move(deliver)]() mutable { deliver(std::move(result)); });
        }
    };
    pool.start(new Job<decltype(task)>(std::move(task)), priority);
}

} // namespace quorvane
