#pragma once

#include "media/images/ImageMemoryCache.h"
#include "media/video/VideoCardRef.h"
#include "media/video/VideoThumbnailCache.h"

#include <QObject>

#include <optional>

namespace quorvane {

class VideoPlaybackRegistry;

// The current frame of a video card: what its player shows now, or showed when
// last paused. Memory only. A job whose key was dropped while it ran is
// superseded: its result is neither cached nor allowed to remove a newer job.
class VideoFrameProvider : public QObject {
    Q_OBJECT
public:
    static constexpr int countLimit = 60;
    static constexpr qint64 byteLimit = 256LL * 1024 * 1024;
    static constexpr int maxPixel = 1920;

    // A budget makes the frames give way to the other media caches.
    // `pool` null means the global pool.
    explicit VideoFrameProvider(VideoPlaybackRegistry& registry, QObject* parent = nullptr,
                                MemoryBudget* budget = nullptr, QThreadPool* pool = nullptr);
    ~VideoFrameProvider() override;

    static VideoFrameProvider& shared();

    // Gives the current frame; `done` runs later on the main thread unless
    // `context` is gone (nullptr: no context check).
    void currentFrameImage(const VideoCardRef& card, QObject* context, VideoImageCallback done);
    // Starts making the current frame, at `seconds` when given.
    void prewarmCurrentFrame(const VideoCardRef& card, std::optional<double> seconds = std::nullopt);

    // Drops one card's current frame and any job making it.
    void removeCurrentFrame(const QUuid& cardID);
    // Empties the provider (a new board).
    void removeAll();

    bool hasJob(const QString& key) const { return m_jobs.hasJob(key); }
    const ImageMemoryCache& cache() const { return m_cache; }

signals:
    // A decode job was started, with the time it decodes. Tests count jobs with it.
    void jobStarted(const QString& key, double seconds);

private:
    std::optional<double> playbackTime(const QUuid& cardID) const;
    void startDecode(const VideoCardRef& card, double seconds, std::optional<VideoImageWaiter> waiter);

    VideoPlaybackRegistry& m_registry;
    ImageMemoryCache m_cache;
    VideoImageJobs m_jobs;
};

} // namespace quorvane
