/*
 * Gives the frame a video card shows now, decoding it only when memory has none. A request first
 * tries the cache or joins the job already running for the card's key; when both miss, the
 * playback registry supplies a time and a worker decodes the frame there. The finished job fills
 * the cache, then answers its waiters. The time plays no part in the lookup, so a cached frame
 * keeps being given after the card has moved on, until it is removed.
 */
#include "media/video/VideoFrameProvider.h"

#include "media/video/VideoPlaybackRegistry.h"

#include <QMediaPlayer>

namespace quorvane {

VideoFrameProvider::VideoFrameProvider(VideoPlaybackRegistry& registry, QObject* parent,
                                       MemoryBudget* budget, QThreadPool* pool)
    : QObject(parent), m_registry(registry), m_cache(byteLimit, countLimit, budget), m_jobs(this, m_cache, pool)
{
}

VideoFrameProvider::~VideoFrameProvider() = default;

VideoFrameProvider& VideoFrameProvider::shared()
{
    // Allocated with new and held by a plain pointer, so no static destructor tears down a QObject
    // after the application has ended.
    static auto* provider = new VideoFrameProvider(VideoPlaybackRegistry::shared(), nullptr, &MemoryBudget::shared());
    return *provider;
}

std::optional<double> VideoFrameProvider::playbackTime(const QUuid& cardID) const
{
    // A remembered time wins even over a playing player; it has to be cleared before the live
    // position counts.
    if (auto remembered = m_registry.lastPlaybackTime(cardID))
        return remembered;
    // Player positions are in milliseconds, so 12500 gives 12.5 seconds.
    if (const QMediaPlayer* player = m_registry.player(cardID))
        return player->position() / 1000.0;
    return std::nullopt;
}

void VideoFrameProvider::currentFrameImage(const VideoCardRef& card, QObject* context, VideoImageCallback done)
{
    VideoImageWaiter waiter(context, std::move(done));
    if (!card.isVideo) {
        m_jobs.answerLater(std::move(waiter), std::nullopt);
        return;
    }
    const QString key = card.currentFrameKey();
    if (m_jobs.answerOrJoin(key, waiter))
        return;
    const std::optional<double> seconds = playbackTime(card.id);
    if (!seconds) {
        m_jobs.answerLater(std::move(waiter), std::nullopt);
        return;
    }
    startDecode(card, *seconds, std::move(waiter));
}

void VideoFrameProvider::prewarmCurrentFrame(const VideoCardRef& card, std::optional<double> seconds)
{
    if (!card.isVideo)
        return;
    const QString key = card.currentFrameKey();
    // Tested before the time is looked at: an explicit `seconds` does not replace a frame already
    // cached or in the making.
    if (m_cache.contains(key) || m_jobs.hasJob(key))
        return;
    const std::optional<double> time = seconds ? seconds : playbackTime(card.id);
    if (!time)
        return;
    startDecode(card, *time, std::nullopt);
}

void VideoFrameProvider::startDecode(const VideoCardRef& card, double seconds, std::optional<VideoImageWaiter> waiter)
{
    const QString key = card.currentFrameKey();
    // Emitted before the job is registered, so a directly connected slot does not yet see it
    // through hasJob().
    emit jobStarted(key, seconds);
    m_jobs.start(
        key, [card, seconds] { return card.decodeFrame(seconds, maxPixel, VideoFrameDecoder::Tolerance::Exact); },
        std::move(waiter));
}

void VideoFrameProvider::removeCurrentFrame(const QUuid& cardID)
{
    // Only the id is filled in, which finds the right entry as long as currentFrameKey() depends
    // on nothing else in the card.
    VideoCardRef card;
    card.id = cardID;
    const QString key = card.currentFrameKey();
    m_cache.remove(key);
    m_jobs.drop(key);
}

void VideoFrameProvider::removeAll()
{
    m_cache.clear();
    m_jobs.dropAll();
}

} // namespace quorvane
