#include "media/video/VideoThumbnailCache.h"

namespace quorvane {

struct VideoThumbnailCache::Job {
    QString key;
    std::vector<VideoImageWaiter> waiters;
};

VideoThumbnailCache::VideoThumbnailCache(QObject* parent, MemoryBudget* budget)
    : QObject(parent), m_cache(byteLimit, countLimit, budget)
{
}

VideoThumbnailCache::~VideoThumbnailCache() = default;

VideoThumbnailCache& VideoThumbnailCache::shared()
{
    static auto* cache = new VideoThumbnailCache(nullptr, &MemoryBudget::shared());
    return *cache;
}

std::optional<QImage> VideoThumbnailCache::cachedThumbnail(const VideoCardRef& card)
{
    if (!card.isVideo)
        return std::nullopt;
    QImage cached = m_cache.object(card.posterKey());
    if (cached.isNull())
        return std::nullopt;
    return cached;
}

void VideoThumbnailCache::thumbnailAsync(const VideoCardRef& card, QObject* context, VideoImageCallback done)
{
    VideoImageWaiter waiter(context, std::move(done));
    // Answers always arrive later, on the main thread, never inside this call.
    if (!card.isVideo) {
        deliverVideoImageLater(this, std::move(waiter), std::nullopt);
        return;
    }
    const QString key = card.posterKey();
    if (QImage cached = m_cache.object(key); !cached.isNull()) {
        deliverVideoImageLater(this, std::move(waiter), cached);
        return;
    }
    if (const auto running = m_tasks.value(key)) {
        running->waiters.push_back(std::move(waiter));
        return;
    }

    auto job = std::make_shared<Job>();
    job->key = key;
    job->waiters.push_back(std::move(waiter));
    m_tasks.insert(key, job);

    emit jobStarted(key);
    runVideoJob(
        this, [card] { return card.decodeFrame(0.0, maxPixel, VideoFrameDecoder::Tolerance::Default); },
        [this, job](const std::optional<QImage>& image) { finish(job, image); });
}

void VideoThumbnailCache::preloadThumbnail(const VideoCardRef& card)
{
    if (card.isVideo)
        thumbnailAsync(card, nullptr, {});
}

void VideoThumbnailCache::finish(const std::shared_ptr<Job>& job, const std::optional<QImage>& image)
{
    // Only the job that owns the entry stores its result and removes it.
    if (m_tasks.value(job->key) == job) {
        if (image)
            m_cache.insert(job->key, *image, image->sizeInBytes());
        m_tasks.remove(job->key);
    }
    deliverVideoImage(job->waiters, image);
}

} // namespace quorvane
