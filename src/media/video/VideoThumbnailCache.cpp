/*
 * Serves the poster of a video card from memory, or decodes it at time zero on a worker. The
 * provider owns the cache and the job table, and the table writes finished posters into that
 * cache. The cache has to be constructed first because the jobs hold a reference to it.
 */
#include "media/video/VideoThumbnailCache.h"

namespace quorvane {

VideoThumbnailCache::VideoThumbnailCache(QObject* parent, MemoryBudget* budget, QThreadPool* pool)
    : QObject(parent), m_cache(byteLimit, countLimit, budget), m_jobs(this, m_cache, pool)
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
    // A card that is not a video and a poster not yet made both read as none; no decode is started
    // here.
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
    if (!card.isVideo) {
        m_jobs.answerLater(std::move(waiter), std::nullopt);
        return;
    }
    const QString key = card.posterKey();
    if (m_jobs.answerOrJoin(key, waiter))
        return;
    emit jobStarted(key);
    // The card is captured by value because the worker may run after the caller's reference has
    // ended.
    m_jobs.start(
        key, [card] { return card.decodeFrame(0.0, maxPixel, VideoFrameDecoder::Tolerance::Default); },
        std::move(waiter));
}

void VideoThumbnailCache::preloadThumbnail(const VideoCardRef& card)
{
    // The empty callback is skipped when the job answers, so the only lasting effect is the cached
    // poster.
    if (card.isVideo)
        thumbnailAsync(card, nullptr, {});
}

} // namespace quorvane
