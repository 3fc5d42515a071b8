/*
 * Keeps a table of running image jobs, each with an id and the requests waiting for it. A request
 * is answered from the cache, joins the job of its key, or makes the caller start one. The
 * worker's result comes back through the delivery object to finish(), which caches it and answers
 * the waiters. Dropping a job answers its waiters with none, and the id keeps its late result from
 * touching a successor.
 */
#include "media/video/VideoImageJobs.h"

namespace quorvane {

void VideoImageWaiter::answer(const std::optional<QImage>& image) const
{
    // A null `context` alone is ambiguous: hasContext tells a request made without one, which
    // still runs, from one whose object has been destroyed.
    if (callback && (!hasContext || context))
        callback(image);
}

VideoImageJobs::VideoImageJobs(QObject* owner, ImageMemoryCache& cache, QThreadPool* pool)
    : m_owner(owner), m_cache(cache), m_pool(pool ? *pool : *QThreadPool::globalInstance()), m_delivery(owner)
{
}

bool VideoImageJobs::answerOrJoin(const QString& key, VideoImageWaiter& waiter)
{
    if (QImage cached = m_cache.object(key); !cached.isNull()) {
        // Even a hit is posted rather than called here, so a caller sees the same order of events
        // whether or not the image was cached.
        answerLater(std::move(waiter), std::move(cached));
        return true;
    }
    if (const auto running = m_jobs.find(key); running != m_jobs.end()) {
        running->waiters.push_back(std::move(waiter));
        return true;
    }
    return false;
}

void VideoImageJobs::answerLater(VideoImageWaiter waiter, std::optional<QImage> image)
{
    // Not fenced by the generation: an answer owed is given even after a drop.
    QMetaObject::invokeMethod(
        m_owner, [waiter = std::move(waiter), image = std::move(image)] { waiter.answer(image); },
        Qt::QueuedConnection);
}

quint64 VideoImageJobs::add(const QString& key, std::optional<VideoImageWaiter> waiter)
{
    // Replacing a job must not lose its waiters: they are answered with none before insert()
    // overwrites the entry.
    drop(key);
    Job job;
    job.id = m_nextJobID++;
    if (waiter)
        job.waiters.push_back(std::move(*waiter));
    m_jobs.insert(key, std::move(job));
    // The counter has already moved on: the first job gets id 1, the counter becomes 2, and 1 is
    // returned.
    return m_nextJobID - 1;
}

void VideoImageJobs::start(const QString& key, Work work, std::optional<VideoImageWaiter> waiter)
{
    const quint64 id = add(key, std::move(waiter));
    m_delivery.run(m_pool, std::move(work),
                   [this, key, id](const std::optional<QImage>& image) { finish(key, id, image); });
}

void VideoImageJobs::finish(const QString& key, quint64 id, const std::optional<QImage>& image)
{
    const auto found = m_jobs.find(key);
    // For example, job 1 is dropped and job 2 starts under the same key; when 1 reports, the entry
    // holds id 2 and stays untouched.
    if (found == m_jobs.end() || found->id != id)
        return; // dropped while it ran: its waiters were answered then
    // Waiters are taken out and the entry erased before any callback runs, since a callback may
    // request or drop the same key and so change the table. Caching first lets such a request hit.
    // A failed decode caches nothing, so the next request tries again.
    const std::vector<VideoImageWaiter> waiters = std::move(found->waiters);
    m_jobs.erase(found);
    if (image)
        m_cache.insert(key, *image, image->sizeInBytes());
    for (const VideoImageWaiter& waiter : waiters)
        waiter.answer(image);
}

void VideoImageJobs::drop(const QString& key)
{
    const auto found = m_jobs.find(key);
    if (found == m_jobs.end())
        return;
    // The answers are only queued, so no callback can alter the table while `found` is in use.
    for (VideoImageWaiter& waiter : found->waiters)
        answerLater(std::move(waiter), std::nullopt);
    m_jobs.erase(found);
}

void VideoImageJobs::dropAll()
{
    std::vector<VideoImageWaiter> waiters;
    for (Job& job : m_jobs)
        for (VideoImageWaiter& waiter : job.waiters)
            waiters.push_back(std::move(waiter));
    m_jobs.clear();
    // Results of the dropped jobs are not even posted any more.
    m_delivery.advanceGeneration();
    for (VideoImageWaiter& waiter : waiters)
        answerLater(std::move(waiter), std::nullopt);
}

} // namespace quorvane
