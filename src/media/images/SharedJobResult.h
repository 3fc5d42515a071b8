#pragma once

#include <QFuture>
#include <QPromise>

#include <memory>
#include <vector>

namespace quorvane {

// The result of one job that several requests wait for. A QFuture takes only
// one continuation, so each waiter gets a future of its own, all fulfilled
// together. Main thread only.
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
    }

    // Ends every waiter's future cancelled: their continuations do not run
    // (for an owner going away when nobody may be answered any more).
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
    }

    bool isDelivered() const { return m_delivered; }

private:
    bool m_delivered = false;
    T m_value{};
    std::vector<std::unique_ptr<QPromise<T>>> m_waiters;
};

} // namespace quorvane
