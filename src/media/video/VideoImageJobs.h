#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/images/ImageMemoryCache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

using VideoImageCallback = std::function<void(const std::optional<QImage>&)>;

// One request waiting for a video image. Its callback is skipped once the
// context it was given is gone; without a context it always runs.
struct VideoImageWaiter {
    QPointer<QObject> context;
    bool hasContext = false;
    VideoImageCallback callback;

    VideoImageWaiter(QObject* requestContext, VideoImageCallback done)
        : context(requestContext), hasContext(requestContext != nullptr), callback(std::move(done))
    {
    }
    void answer(const std::optional<QImage>& image) const;
};

// The jobs of a video image cache (posters, current frames): one job per key,
// shared by the requests for that key, its image kept in the cache it was
// given. Every answer arrives later on the owner's thread, never inside the
// request. A job dropped (one key, or all of them) answers its waiters with
// none at once; its own result, when it comes, is neither cached nor handed
// out, nor may it end a newer job of the same key. Owner's thread only.
class VideoImageJobs {
public:
    using Work = std::function<std::optional<QImage>()>;

    // `cache` must outlive the jobs; `pool` null means the global pool.
    VideoImageJobs(QObject* owner, ImageMemoryCache& cache, QThreadPool* pool = nullptr);

    // Answers from memory, or joins the key's running job. False when the
    // caller must start a job (the waiter is left untouched then).
    bool answerOrJoin(const QString& key, VideoImageWaiter& waiter);
    void answerLater(VideoImageWaiter waiter, std::optional<QImage> image);

    // Starts the key's job on a worker, with `waiter` (when given) as its first.
    void start(const QString& key, Work work, std::optional<VideoImageWaiter> waiter = std::nullopt);

    bool hasJob(const QString& key) const { return m_jobs.contains(key); }
    void drop(const QString& key);
    void dropAll();

private:
    struct Job {
        quint64 id = 0;
        std::vector<VideoImageWaiter> waiters;
    };
    quint64 add(const QString& key, std::optional<VideoImageWaiter> waiter);
    void finish(const QString& key, quint64 id, const std::optional<QImage>& image);

    QObject* m_owner;
    ImageMemoryCache& m_cache;
    QThreadPool& m_pool;
    QHash<QString, Job> m_jobs;
    quint64 m_nextJobID = 1;
    WorkerDelivery m_delivery;
};

} // namespace quorvane
