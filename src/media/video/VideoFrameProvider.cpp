#include "media/video/VideoFrameProvider.h"

#include "media/video/VideoPlaybackRegistry.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QWebEngineView>

namespace quorvane {

struct VideoFrameProvider::Job {
    QString key;
    std::vector<VideoImageWaiter> waiters;
};

VideoFrameProvider::VideoFrameProvider(VideoPlaybackRegistry& registry, QObject* parent,
                                       MemoryBudget* budget)
    : QObject(parent), m_registry(registry), m_cache(byteLimit, countLimit, budget)
{
}

VideoFrameProvider::~VideoFrameProvider() = default;

VideoFrameProvider& VideoFrameProvider::shared()
{
    static auto* provider = new VideoFrameProvider(VideoPlaybackRegistry::shared(), nullptr, &MemoryBudget::shared());
    return *provider;
}

std::optional<double> VideoFrameProvider::playbackTime(const QUuid& cardID) const
{
    if (auto remembered = m_registry.lastPlaybackTime(cardID))
        return remembered;
    if (const QMediaPlayer* player = m_registry.player(cardID))
        return player->position() / 1000.0;
    return std::nullopt;
}

std::optional<QImage> VideoFrameProvider::snapshotWebView(QWebEngineView* webView)
{
    if (!webView)
        return std::nullopt;
    const QImage image = webView->grab().toImage();
    if (image.isNull())
        return std::nullopt;
    return image;
}

void VideoFrameProvider::currentFrameImage(const VideoCardRef& card, QObject* context, VideoImageCallback done)
{
    VideoImageWaiter waiter(context, std::move(done));
    if (!card.isVideo) {
        deliverVideoImageLater(this, std::move(waiter), std::nullopt);
        return;
    }
    const QString key = card.currentFrameKey();
    if (QImage cached = m_cache.object(key); !cached.isNull()) {
        deliverVideoImageLater(this, std::move(waiter), cached);
        return;
    }
    if (const auto running = m_tasks.value(key)) {
        running->waiters.push_back(std::move(waiter));
        return;
    }
    if (QWebEngineView* webView = m_registry.webView(card.id)) {
        // A web view shows the live frame: every request takes its own snapshot.
        emit jobStarted(key, -1);
        auto image = snapshotWebView(webView);
        if (image)
            m_cache.insert(key, *image, image->sizeInBytes());
        deliverVideoImageLater(this, std::move(waiter), image);
        return;
    }
    const std::optional<double> seconds = playbackTime(card.id);
    if (!seconds) {
        deliverVideoImageLater(this, std::move(waiter), std::nullopt);
        return;
    }
    startDecode(card, *seconds)->waiters.push_back(std::move(waiter));
}

void VideoFrameProvider::prewarmCurrentFrame(const VideoCardRef& card, std::optional<double> seconds)
{
    if (!card.isVideo)
        return;
    const QString key = card.currentFrameKey();
    if (m_cache.contains(key) || m_tasks.contains(key))
        return;

    if (QWebEngineView* webView = m_registry.webView(card.id)) {
        auto job = std::make_shared<Job>();
        job->key = key;
        m_tasks.insert(key, job);
        emit jobStarted(key, -1);
        // Snapshot after the current event, once the page has handled the pause.
        QMetaObject::invokeMethod(
            this,
            [this, job, view = QPointer<QWebEngineView>(webView)] {
                finish(job, m_tasks.value(job->key) == job ? snapshotWebView(view.data()) : std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    const std::optional<double> time = seconds ? seconds : playbackTime(card.id);
    if (!time)
        return;
    startDecode(card, *time);
}

std::shared_ptr<VideoFrameProvider::Job> VideoFrameProvider::startDecode(const VideoCardRef& card, double seconds)
{
    auto job = std::make_shared<Job>();
    job->key = card.currentFrameKey();
    m_tasks.insert(job->key, job);
    emit jobStarted(job->key, seconds);
    runVideoJob(
        this, [card, seconds] { return card.decodeFrame(seconds, maxPixel, VideoFrameDecoder::Tolerance::Exact); },
        [this, job](const std::optional<QImage>& image) { finish(job, image); });
    return job;
}

void VideoFrameProvider::finish(const std::shared_ptr<Job>& job, const std::optional<QImage>& image)
{
    if (m_tasks.value(job->key) != job) {
        // Dropped or replaced while it ran: its frame is of a moment that is
        // no longer current, so it is neither cached nor handed out.
        deliverVideoImage(job->waiters, std::nullopt);
        return;
    }
    if (image)
        m_cache.insert(job->key, *image, image->sizeInBytes());
    m_tasks.remove(job->key);
    deliverVideoImage(job->waiters, image);
}

void VideoFrameProvider::removeCurrentFrame(const QUuid& cardID)
{
    VideoCardRef card;
    card.id = cardID;
    const QString key = card.currentFrameKey();
    m_cache.remove(key);
    m_tasks.remove(key);
}

void VideoFrameProvider::removeAll()
{
    m_cache.clear();
    m_tasks.clear();
}

} // namespace quorvane
