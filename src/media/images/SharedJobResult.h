#pragma once

#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

// The result of one job that several requests wait for. A QFuture takes only
// one continuation, so each waiter gets a future of its own, all fulfilled
// together; or a plain callback, called in the delivery itself, where a
// future and its continuation would cost more than the work they hand on.
// Main thread only.
template <typename T>
class SharedJobResult {
public:
    SharedJobResult() = default;
    SharedJobResult(const SharedJobResult&) = delete;
    SharedJobResult& operator=(const SharedJobResult&) = delete;
    ~SharedJobResult()
    {
        // A job that never delivered (its owner went away): waiters get a
        // default value rather than hanging.
        deliver(T());
    }

    QFuture<T> addWaiter()
    {
        if (m_delivered)
            return QtFuture::makeReadyFuture(m_value);
        auto promise = std::make_unique<QPromise<T>>();
        promise->start();
        QFuture<T> future = promise->future();
        m_waiters.push_back(std::move(promise));
        return future;
    }

    // Called with the value when it is delivered, or at once when it was.
    // A callback may run on another thread only as the job is dropped with
    // its owner gone (with a default value): it must check where it runs.
    void addCallback(std::function<void(const T&)> callback)
    {
        if (m_delivered) {
            callback(m_value);
            return;
        }
        m_callbacks.push_back(std::move(callback));
    }

    void deliver(const T& value)
    {
        if (m_delivered)
            return;
        m_delivered = true;
        m_value = value;
        for (const auto& promise : m_waiters) {
            promise->addResult(value);
            promise->finish();
        }
        m_waiters.clear();
        // Taken out first: a callback may start further work on this thread.
        const std::vector<std::function<void(const T&)>> callbacks = std::move(m_callbacks);
        m_callbacks.clear();
        for (const auto& callback : callbacks)
            callback(m_value);
    }

    // Ends every waiter's future cancelled: their continuations do not run,
    // nor do the callbacks (for an owner going away when nobody may be
    // answered any more).
    void cancel()
    {
        if (m_delivered)
            return;
        m_delivered = true;
        for (const auto& promise : m_waiters) {
            promise->future().cancel();
            promise->finish();
        }
        m_waiters.clear();
        m_callbacks.clear();
    }

    bool isDelivered() const { return m_delivered; }

private:
    bool m_delivered = false;
    T m_value{};
    std::vector<std::unique_ptr<QPromise<T>>> m_waiters;
    std::vector<std::function<void(const T&)>> m_callbacks;
};

} // namespace quorvane
