#pragma once

#include "media/images/ImageMemoryCache.h"
#include "media/video/VideoCardRef.h"
#include "media/video/VideoImageJobs.h"

#include <QImage>
#include <QObject>

#include <optional>

namespace quorvane {

// Poster frames (the picture at time zero) of video cards, in memory only.
// Decoding runs on a worker; one job per key, shared by concurrent requests.
class VideoThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int countLimit = 200;
    // Posters are up to 1920x1920; a count alone could hold gigabytes.
    static constexpr qint64 byteLimit = 512LL * 1024 * 1024;
    static constexpr int maxPixel = 1920;

    // A budget makes the posters give way to the other media caches.
    // `pool` null means the global pool.
    explicit VideoThumbnailCache(QObject* parent = nullptr, MemoryBudget* budget = nullptr,
                                 QThreadPool* pool = nullptr);
    ~VideoThumbnailCache() override;

    static VideoThumbnailCache& shared();

    // Memory lookup of the poster and nothing more.
    std::optional<QImage> cachedThumbnail(const VideoCardRef& card);
    // Gives the poster, making it when needed. `done` runs on the main thread,
    // later, unless `context` is gone by then (nullptr: no context check).
    void thumbnailAsync(const VideoCardRef& card, QObject* context, VideoImageCallback done);
    // Starts making the poster and discards it.
    void preloadThumbnail(const VideoCardRef& card);

    bool hasJob(const QString& key) const { return m_jobs.hasJob(key); }
    const ImageMemoryCache& cache() const { return m_cache; }

signals:
    // A decode job was started (tests count decodes with it).
    void jobStarted(const QString& key);

private:
    ImageMemoryCache m_cache;
    VideoImageJobs m_jobs;
};

} // namespace quorvane
