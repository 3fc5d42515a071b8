#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <utility>

namespace quorvane::BoardWorker {

// Runs `work` on the global thread pool and hands its result to `then` on
// the main thread, unless `owner` is gone by then.
template <typename Result>
void run(QObject* owner, std::function<Result()> work, std::function<void(Result)> then)
{
    QPointer<QObject> guard(owner);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), then = std::move(then)]() mutable {
        auto result = std::make_shared<Result>(work());
        // Delivered through the application object: the owner may be deleted
        // meanwhile, and is only looked at on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, then = std::move(then), result] {
                if (guard)
                    then(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

// Progress from a worker, coalesced: at most one delivery is queued at a
// time and at most about 30 per second; the last report of an operation
// (fraction 1) always arrives.
class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    using Apply = std::function<void(double fraction, const QString& label)>;

    static std::shared_ptr<ProgressRelay> make(QObject* owner, Apply apply)
    {
        auto relay = std::shared_ptr<ProgressRelay>(new ProgressRelay);
        relay->m_owner = owner;
        relay->m_apply = std::move(apply);
        return relay;
    }

    // Called on the worker.
    void report(double fraction, const QString& label)
    {
        QMutexLocker lock(&m_mutex);
        m_fraction = fraction;
        m_label = label;
        if (m_queued)
            return;
        if (fraction < 1.0 && m_sinceLast.isValid() && m_sinceLast.elapsed() < 33)
            return;
        m_sinceLast.start();
        m_queued = true;
        auto self = shared_from_this();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] { self->deliver(); }, Qt::QueuedConnection);
    }

private:
    ProgressRelay() = default;

    void deliver()
    {
        double fraction = 0;
        QString label;
        {
            QMutexLocker lock(&m_mutex);
            m_queued = false;
            fraction = m_fraction;
            label = m_label;
        }
        if (m_owner)
            m_apply(fraction, label);
    }

    QPointer<QObject> m_owner;
    Apply m_apply;
    QMutex m_mutex;
    QElapsedTimer m_sinceLast;
    double m_fraction = 0;
    QString m_label;
    bool m_queued = false;
};

} // namespace quorvane::BoardWorker
