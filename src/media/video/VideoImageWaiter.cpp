/*
 * Free functions that carry a video image to the requests waiting for it, at once, through the
 * event loop, or after work on the global pool. The context check is made at delivery, so a
 * requester destroyed in the meantime is skipped.
 */
#include "media/video/VideoImageWaiter.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace quorvane {

void deliverVideoImage(const std::vector<VideoImageWaiter>& waiters, const std::optional<QImage>& image)
{
    for (const VideoImageWaiter& waiter : waiters)
        if (waiter.callback && (!waiter.hasContext || waiter.context))
            waiter.callback(image);
}

void deliverVideoImageLater(QObject* owner, VideoImageWaiter waiter, std::optional<QImage> image)
{
    // If `owner` is destroyed before the event is handled, Qt discards it and the callback does
    // not run.
    QMetaObject::invokeMethod(
        owner, [w = std::move(waiter), image = std::move(image)] { deliverVideoImage({w}, image); },
        Qt::QueuedConnection);
}

void runVideoJob(QObject* owner, std::function<std::optional<QImage>()> work,
                 std::function<void(const std::optional<QImage>&)> done)
{
    // `work` runs even when the owner is already gone, so it must not rely on it. The lambda is
    // mutable so that `done` can be moved on to the second one; captures of a const lambda would
    // be copied.
    QThreadPool::globalInstance()->start([owner = QPointer<QObject>(owner), work = std::move(work),
                                          done = std::move(done)]() mutable {
        std::optional<QImage> image = work();
        // Posted to the application object, which outlives every owner; the
        // owner is checked there, on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [owner, done = std::move(done), image = std::move(image)] {
                if (owner)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quorvane
