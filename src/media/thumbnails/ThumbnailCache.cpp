#include "media/thumbnails/ThumbnailCache.h"

#include "platform/system/WorkerNiceness.h"
#include "media/images/ImageDecoding.h"
#include "media/thumbnails/ThumbnailDisk.h"
#include "media/thumbnails/ThumbnailKeys.h"
#include "media/video/VideoFrameDecoder.h"
#include "platform/files/AppPaths.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrent>

namespace quorvane {

namespace {

ThumbnailCache* g_shared = nullptr;

// Pool priorities: views asking now, views asking in general, the pass.
constexpr int highPriority = 2;
constexpr int normalPriority = 1;
constexpr int backgroundPriority = 0;

// How long the main thread hands finished jobs on in one turn.
constexpr qint64 deliverySliceNs = 4'000'000;

int priorityOf(const ThumbnailRequest& request)
{
    if (request.isBackground)
        return backgroundPriority;
    return request.isHighPriority ? highPriority : normalPriority;
}

} // namespace

ThumbnailCache::ThumbnailCache(Config config, QObject* parent)
    : QObject(parent),
      m_config(std::move(config)),
      m_diskFolder(FolderPath::from(m_config.folder)),
      m_micro(m_diskFolder),
      m_cache(m_config.memoryBudgetBytes, ImageMemoryCache::noCountLimit, m_config.sharedMemoryBudget)
{
    m_pool.setMaxThreadCount(m_config.maxThreads > 0 ? m_config.maxThreads
                                                     : std::max(2, QThread::idealThreadCount()));
    if (!m_config.videoDecoder) {
        m_config.videoDecoder = [](const QString& path, int maxPixel) {
            Result<QImage> frame = VideoFrameDecoder::decodeFrame(path, 0.0, maxPixel);
            return frame.ok() ? frame.value() : QImage();
        };
    }
    createDirectoryIfNeeded();
    NotificationCenter& center = m_config.notifications ? *m_config.notifications : NotificationCenter::shared();
    QPointer<ThumbnailCache> self(this);
    m_storeRebuildObserver = ObserverRegistration(
        center, NotificationNames::reinitializeModelContainer, nullptr, [self](const Notification&) {
            // As a task of its own, after the poster has finished.
            QMetaObject::invokeMethod(
                self.data(),
                [self] {
                    if (!self)
                        return;
                    self->resetOptimizationSession();
                    self->cancelAllTasks();
                },
                Qt::QueuedConnection);
        });
}

ThumbnailCache::~ThumbnailCache()
{
    if (g_shared == this)
        g_shared = nullptr;
    endWork();
    writeMicroStoreNow();
}

void ThumbnailCache::endWork()
{
    if (std::exchange(m_workEnded, true))
        return;
    m_alive.reset();
    m_fence->epoch.fetch_add(1);
    // The shared cache goes after the application's windows. A waiter
    // answered now would run the pass on a cache half destroyed and tell
    // views that are gone: the jobs still in flight end cancelled, unheard.
    blockSignals(true);
    m_pass.reset();
    for (InFlight& task : m_decodingTasks) {
        task.control->cancelled.store(true);
        if (task.result)
            task.result->cancel();
    }
    m_decodingTasks.clear();
    m_jobs.stop();
    m_pool.clear();
    m_pool.waitForDone();
    // What finished meanwhile is not taken any more: nobody waits for it.
    m_delivery.advanceGeneration();
    m_runningJobs = 0;
    m_viewJobs = 0;
}

void ThumbnailCache::endSharedWork()
{
    if (g_shared)
        g_shared->endWork();
}

ThumbnailCache& ThumbnailCache::shared()
{
    if (!g_shared) {
        Config config;
        config.folder = AppPaths::thumbnailsFolder();
        config.sharedMemoryBudget = &MemoryBudget::shared();
        // A smaller folder, so that a test can fill it without a huge board.
        bool ok = false;
        const int limit = qEnvironmentVariableIntValue("QUORVANE_THUMBNAIL_FILE_LIMIT", &ok);
        if (ok && limit > 0)
            config.diskFileLimit = limit;
        config.qualityText = [] {
            return Defaults::standard().stringValue(SettingsKeys::sidebarThumbnailQuality).value_or(QString());
        };
        g_shared = new ThumbnailCache(std::move(config), QCoreApplication::instance());
    }
    return *g_shared;
}

void ThumbnailCache::setShared(ThumbnailCache* cache)
{
    g_shared = cache;
}

Scheduler& ThumbnailCache::scheduler() const
{
    return m_config.scheduler ? *m_config.scheduler : Scheduler::shared();
}

void ThumbnailCache::createDirectoryIfNeeded()
{
    if (m_diskFolder)
        QDir().mkpath(m_diskFolder->path());
}

void ThumbnailCache::setStoreTransitioning(bool transitioning)
{
    m_fence->storeTransitioning.store(transitioning);
}

void ThumbnailCache::beginStoreTransition()
{
    setStoreTransitioning(true);
    m_startRefusedInTransition = false;
    m_fence->epoch.fetch_add(1); // wraps at its maximum
    resetOptimizationSession();
    cancelAllTasks();
}

void ThumbnailCache::endStoreTransition()
{
    setStoreTransitioning(false);
    if (std::exchange(m_startRefusedInTransition, false))
        restartPassWithCanvasCards();
}

QString ThumbnailCache::currentQualityText() const
{
    const QString text = m_config.qualityText ? m_config.qualityText() : QString();
    return text.isEmpty() ? QStringLiteral("Medium") : text;
}

SidebarThumbnailQuality ThumbnailCache::currentThumbnailQuality() const
{
    return sidebarThumbnailQualityFromString(currentQualityText());
}

QString ThumbnailCache::thumbnailKey(const ThumbnailCardInfo& card, int maxPixel, SidebarThumbnailQuality quality) const
{
    return ThumbnailKeys::key(card, maxPixel, quality);
}

void ThumbnailCache::registerKey(const QString& key, const QUuid& id)
{
    m_keysByCardID[id].insert(key);
}

QImage ThumbnailCache::cachedThumbnail(const ThumbnailCardInfo& card, int maxPixel)
{
    if (!card.store)
        return {};
    const QString key = thumbnailKey(card, maxPixel, currentThumbnailQuality());
    registerKey(key, card.id);
    return m_cache.object(key);
}

void ThumbnailCache::rememberThumbnail(const ThumbnailCardInfo& card, int maxPixel, const QImage& picture)
{
    if (picture.isNull() || maxPixel <= 0)
        return;
    const QString key = thumbnailKey(card, maxPixel, currentThumbnailQuality());
    m_cache.insert(key, picture);
    registerKey(key, card.id);
}

QImage ThumbnailCache::largestCachedThumbnail(const ThumbnailCardInfo& card)
{
    // Keys differ by size alone between "-thumb-" and the quality.
    const QString sizeZero = thumbnailKey(card, 0, currentThumbnailQuality());
    const QString marker = QStringLiteral("-thumb-0");
    const qsizetype at = sizeZero.indexOf(marker);
    if (at < 0)
        return {};
    const QStringView prefix = QStringView(sizeZero).left(at + marker.size() - 1);
    const QStringView suffix = QStringView(sizeZero).mid(at + marker.size());
    std::vector<std::pair<int, QString>> sized;
    for (const QString& key : m_keysByCardID.value(card.id)) {
        if (!key.startsWith(prefix) || !key.endsWith(suffix) || key.size() <= prefix.size() + suffix.size())
            continue;
        bool number = false;
        const int side = QStringView(key).mid(prefix.size(), key.size() - prefix.size() - suffix.size()).toInt(&number);
        if (number && side > 0)
            sized.emplace_back(side, key);
    }
    std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& entry : sized) {
        const QImage image = m_cache.object(entry.second);
        if (!image.isNull())
            return image;
    }
    // Views that keep their own pictures leave none in memory: the largest
    // file is read then, a few kilobytes.
    if (m_diskFolder && !sized.empty())
        return ThumbnailDisk::readThumbnail(*m_diskFolder, ThumbnailKeys::safeFilename(sized.front().second));
    return {};
}

QImage ThumbnailCache::microThumbnail(const QUuid& id, const QDateTime& updatedAt, const ImageCropping::UnitCrop& crop,
                                      int side) const
{
    return m_micro.find(id, wholeSecondsSince1970(updatedAt), crop, side);
}

MicroThumbnailStore::Pixels ThumbnailCache::microPixels(const QUuid& id, const QDateTime& updatedAt,
                                                        const ImageCropping::UnitCrop& crop, int side) const
{
    return m_micro.findPixels(id, wholeSecondsSince1970(updatedAt), crop, side);
}

void ThumbnailCache::scheduleMicroWrite()
{
    // Micro pictures arrive one by one during a pass, and the whole file is
    // written each time: when they pause, and while they keep coming, once
    // in a longer while. A running write reschedules when it is done.
    if (!m_diskFolder || m_microWriting)
        return;
    if (!m_microWritePause.isActive())
        armMicroWritePause();
    if (!m_microWriteLatest.isActive())
        m_microWriteLatest.startOnce(microWriteLatest, [this] { writeMicroStore(); });
}

void ThumbnailCache::armMicroWritePause()
{
    // Whether they paused is looked at when the delay is over, instead of
    // starting the delay again (a timer made and dropped) for every batch.
    m_microPauseGeneration = m_micro.generation();
    m_microWritePause.startOnce(microWriteDelay, [this] {
        if (m_micro.generation() != m_microPauseGeneration)
            armMicroWritePause();
        else
            writeMicroStore();
    });
}

void ThumbnailCache::writeMicroStore()
{
    if (!m_diskFolder || m_microWriting || !m_micro.isDirty())
        return;
    m_microWritePause.cancel();
    m_microWriteLatest.cancel();
    m_microWriting = true;
    const quint64 generation = m_micro.generation();
    const FolderPath folder = *m_diskFolder;
    m_delivery.run(
        m_pool,
        [folder, snapshot = m_micro.snapshot()] { return MicroThumbnailStore::writeAndReload(folder, snapshot); },
        [this, generation](Result<MicroThumbnailStore::Loaded> loaded) {
            m_microWriting = false;
            if (loaded.ok())
                m_micro.adoptWritten(generation, std::move(loaded.value()));
            if (m_micro.isDirty())
                scheduleMicroWrite();
        },
        backgroundPriority);
}

void ThumbnailCache::writeMicroStoreNow()
{
    m_microWritePause.cancel();
    m_microWriteLatest.cancel();
    if (m_microWriting)
        m_pool.waitForDone(); // its delivery is dropped or stale: this write covers it
    m_micro.writeNow();
}

QFuture<QImage> ThumbnailCache::thumbnailAsync(const ThumbnailCardInfo& card, int maxPixel, ThumbnailRequestOptions options)
{
    const std::optional<ThumbnailRequest> request = viewRequest(card, maxPixel, options);
    if (!request)
        return QtFuture::makeReadyFuture(QImage());
    return thumbnailAsyncInternal(*request);
}

void ThumbnailCache::thumbnail(const ThumbnailCardInfo& card, int maxPixel, ThumbnailRequestOptions options,
                               std::function<void(const QImage&)> done)
{
    const std::optional<ThumbnailRequest> request = viewRequest(card, maxPixel, options);
    if (!request) {
        done(QImage());
        return;
    }
    lookup(*request, [done = std::move(done)](const ThumbnailOutcome& outcome) { done(outcome.image); });
}

std::optional<ThumbnailRequest> ThumbnailCache::viewRequest(const ThumbnailCardInfo& card, int maxPixel,
                                                            ThumbnailRequestOptions options) const
{
    if (isStoreTransitioning())
        return std::nullopt;
    ThumbnailRequest request;
    request.epoch = cacheEpoch();
    const bool readLocally = !card.store || options.allowLocalContentAccess;
    request.store = card.store;
    request.id = card.id;
    request.kind = card.kind;
    request.maxPixel = maxPixel;
    request.crop = card.crop;
    request.timestamp = wholeSecondsSince1970(card.updatedAt);
    request.isHighPriority = options.isHighPriority;
    request.skipMemoryCache = options.skipMemoryCache;
    if (readLocally && card.kind == ThumbnailCardKind::image && !card.content.isEmpty())
        request.preloadedContent = card.content;
    if (readLocally && card.kind == ThumbnailCardKind::video)
        request.preloadedVideoPath = card.videoPath;
    request.mediaFilePath = card.kind == ThumbnailCardKind::video ? card.videoPath : card.sourceFilePath;
    if (!request.store && request.preloadedContent.isEmpty() && request.preloadedVideoPath.isEmpty())
        return std::nullopt;
    return request;
}

QFuture<QImage> ThumbnailCache::thumbnailAsyncInternal(const ThumbnailRequest& request)
{
    return lookup(request).then([](const ThumbnailOutcome& outcome) { return outcome.image; });
}

QFuture<ThumbnailOutcome> ThumbnailCache::lookup(const ThumbnailRequest& request)
{
    ThumbnailOutcome now;
    const std::shared_ptr<JobResult> job = resolve(request, now);
    return job ? job->addWaiter() : QtFuture::makeReadyFuture(std::move(now));
}

void ThumbnailCache::lookup(const ThumbnailRequest& request, std::function<void(const ThumbnailOutcome&)> done)
{
    ThumbnailOutcome now;
    if (const std::shared_ptr<JobResult> job = resolve(request, now))
        job->addCallback(std::move(done));
    else
        done(now);
}

std::shared_ptr<ThumbnailCache::JobResult> ThumbnailCache::resolve(const ThumbnailRequest& request,
                                                                   ThumbnailOutcome& now)
{
    if (m_workEnded || isStoreTransitioning() || cacheEpoch() != request.epoch) {
        now = ThumbnailOutcome{QImage(), true, {}};
        return nullptr;
    }
    const QString qualityText = toString(currentThumbnailQuality());
    const QString key = ThumbnailKeys::key(request.id, request.maxPixel, qualityText, request.timestamp, request.crop);
    registerKey(key, request.id);
    // Looked up whatever skipMemoryCache says.
    QImage hit = m_cache.object(key);
    if (!hit.isNull()) {
        if (request.maxPixel == pixelSize(LODSize::tiny) && !m_micro.contains(request.id, request.timestamp, request.crop)) {
            m_micro.insert(request.id, request.timestamp, request.crop, hit);
            scheduleMicroWrite();
        }
        now = ThumbnailOutcome{hit, false, {}};
        return nullptr;
    }
    const auto inFlight = m_decodingTasks.find(key);
    if (inFlight != m_decodingTasks.end()) {
        // A view joining a job queued below its own priority (the pass's)
        // must not wait behind everything else queued: the job is queued
        // again at the view's priority, and whichever copy starts first runs.
        const int priority = priorityOf(request);
        if (priority > inFlight->priority && !inFlight->control->started.load()) {
            inFlight->priority = priority;
            m_jobs.start(inFlight->run, priority);
        }
        return inFlight->result;
    }
    return startJob(request, key, qualityText);
}

std::shared_ptr<ThumbnailCache::JobResult> ThumbnailCache::startJob(const ThumbnailRequest& request,
                                                                    const QString& key, const QString& qualityText)
{
    // The job is shared from the start, disk read included, so that equal
    // requests never decode twice.
    const quint64 jobId = m_nextJobId++;
    auto control = std::make_shared<ThumbnailJobControl>();
    ThumbnailJobInput input;
    input.folder = m_diskFolder;
    input.id = request.id;
    input.kind = request.kind;
    input.crop = request.crop;
    input.jpegQuality = jpegQuality(sidebarThumbnailQualityFromString(qualityText));
    input.epoch = request.epoch;
    input.store = request.store;
    input.preloadedContent = request.preloadedContent;
    input.preloadedVideoPath = request.preloadedVideoPath;
    input.mediaFilePath = request.mediaFilePath;
    input.videoDecoder = m_config.videoDecoder;
    input.writeFiles = request.writeFiles;
    // A view's card the pass has not reached yet gets the pass's sizes from
    // this decode: the pass then finds them done instead of decoding again.
    QList<int> siblingSizes = request.siblingSizes;
    for (int size : passSizesFor(request, qualityText)) {
        if (!siblingSizes.contains(size))
            siblingSizes << size;
    }
    input.makeMicro = (request.maxPixel == pixelSize(LODSize::tiny) || siblingSizes.contains(pixelSize(LODSize::tiny)))
        && !m_micro.contains(request.id, request.timestamp, request.crop);
    input.targets << ThumbnailTarget{request.maxPixel, ThumbnailKeys::safeFilename(key)};
    for (int size : std::as_const(siblingSizes)) {
        if (size == request.maxPixel)
            continue;
        const QString siblingKey = ThumbnailKeys::key(request.id, size, qualityText, request.timestamp, request.crop);
        input.targets << ThumbnailTarget{size, ThumbnailKeys::safeFilename(siblingKey)};
    }

    const int priority = priorityOf(request);
    const std::shared_ptr<ThumbnailFence> fence = m_fence;
    ++m_runningJobs;
    if (!request.isBackground)
        ++m_viewJobs;
    FinishedJob finished;
    finished.jobId = jobId;
    finished.key = key;
    finished.cardId = request.id;
    finished.epoch = request.epoch;
    finished.cardGeneration = cardGeneration(request.id);
    finished.skipMemoryCache = request.skipMemoryCache;
    finished.timestamp = request.timestamp;
    finished.crop = request.crop;
    finished.background = request.isBackground;
    auto shared = std::make_shared<JobResult>();
    // The job's inputs are moved in once and shared by both copies of its start.
    auto job = std::make_shared<std::function<void()>>(
        [this, input = std::move(input), fence, control, finished = std::move(finished), shared,
         inbox = m_finished, generation = m_delivery.generation(), niceness = m_config.workerNiceness] {
            if (control->started.exchange(true))
                return; // the other copy of the job ran it
            WorkerNiceness::lowerCurrentThread(niceness);
            ThumbnailJobOutput output = ThumbnailGenerator::run(input, *fence, *control);
            QMutexLocker lock(&inbox->mutex);
            inbox->waiting.push_back([this, finished, shared, output = std::move(output)] {
                shared->deliver(finishJob(finished, output));
            });
            const bool post = !std::exchange(inbox->posted, true);
            // Posted with the lock let go: the post wakes the main thread,
            // which would otherwise sleep on the lock this worker still holds.
            lock.unlock();
            if (post)
                m_delivery.post(generation, [this] { takeFinishedJobs(); });
        });
    std::function<void()> run = [job] { (*job)(); };
    m_decodingTasks.insert(key, InFlight{jobId, request.id, control, shared, priority, run});
    m_jobs.start(std::move(run), priority);
    return shared;
}

void ThumbnailCache::takeFinishedJobs()
{
    // Still marked posted while it waits: the workers post nothing more,
    // and what they finish meanwhile goes with this take.
    if (!m_takePacer.admit())
        return;
    // One restart of the micro pictures' write timer for the whole batch,
    // not one per picture.
    const auto scheduleWrite = qScopeGuard([this] {
        if (std::exchange(m_microWriteDue, false))
            scheduleMicroWrite();
    });
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        std::function<void()> next;
        {
            QMutexLocker lock(&m_finished->mutex);
            if (m_finished->waiting.empty()) {
                m_finished->posted = false;
                return;
            }
            if (clock.nsecsElapsed() > deliverySliceNs) {
                // The rest after whatever else waits for the main thread.
                m_takePacer.continueAtOnce();
                m_delivery.post(m_delivery.generation(), [this] { takeFinishedJobs(); });
                return;
            }
            next = std::move(m_finished->waiting.front());
            m_finished->waiting.pop_front();
        }
        next();
    }
}

ThumbnailOutcome ThumbnailCache::finishJob(const FinishedJob& job, const ThumbnailJobOutput& output)
{
    --m_runningJobs;
    if (!job.background && --m_viewJobs == 0)
        passResumeAfterViews();
    m_filesWritten += output.writtenFiles.size();
    // Only the job that owns the entry removes it: a newer job may hold the key now.
    const auto entry = m_decodingTasks.constFind(job.key);
    if (entry != m_decodingTasks.constEnd() && entry->jobId == job.jobId)
        m_decodingTasks.remove(job.key);

    ThumbnailOutcome outcome;
    outcome.stopped = output.stopped;
    if (cardGeneration(job.cardId) != job.cardGeneration) {
        // The card's thumbnails were dropped while this job ran: what it made
        // shows the old picture and must not outlive the invalidation.
        for (const QString& path : output.writtenFiles)
            QFile::remove(path);
        outcome.stopped = true;
        return outcome;
    }
    outcome.image = output.image;
    outcome.writtenBaseNames = output.writtenBaseNames;
    const bool current = job.epoch == cacheEpoch() && !isStoreTransitioning();
    if (current && !job.skipMemoryCache && !output.image.isNull())
        m_cache.insert(job.key, output.image);
    if (current)
        passNoteWritten(output.writtenBaseNames);
    if (current && !output.micro[0].isNull() && !m_micro.contains(job.cardId, job.timestamp, job.crop)) {
        m_micro.insert(job.cardId, job.timestamp, job.crop, output.micro);
        m_microWriteDue = true; // scheduled once the batch is taken
    }
    // The pass's own jobs write the card's larger sizes too: counted as they
    // are written, the count follows the files instead of waiting for the walk
    // to reach their levels, which then found them done within a frame.
    if (current)
        passCountWrittenFiles(job, output.writtenBaseNames);
    return outcome;
}

void ThumbnailCache::fenceCard(const QUuid& cardId)
{
    m_cardGenerations[cardId] = cardGeneration(cardId) + 1;
    for (auto it = m_decodingTasks.begin(); it != m_decodingTasks.end();) {
        if (it->cardId == cardId) {
            it->control->fenced.store(true);
            it = m_decodingTasks.erase(it);
        } else {
            ++it;
        }
    }
}

QFuture<QImage> ThumbnailCache::uncachedThumbnail(const QByteArray& data, int maxPixel)
{
    return QtConcurrent::task([data, maxPixel] { return ImageDecoding::decodeScaled(data, maxPixel); })
        .withPriority(highPriority)
        .spawn();
}

QFuture<QImage> ThumbnailCache::uncachedThumbnailFromFile(const QString& filePath, int maxPixel)
{
    return QtConcurrent::task([filePath, maxPixel] { return ImageDecoding::decodeScaled(filePath, maxPixel); })
        .withPriority(highPriority)
        .spawn();
}

bool ThumbnailCache::isAnimatedImageData(const QByteArray& data)
{
    const bool gif = data.size() >= 6 && (data.startsWith("GIF87a") || data.startsWith("GIF89a"));
    if (!gif) {
        if (data.size() < 12)
            return false;
        if (data.left(4) != "RIFF" || data.mid(8, 4) != "WEBP")
            return false;
    }
    return ImageDecoding::frameCount(data) > 1;
}

void ThumbnailCache::waitForIdleForTesting(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && (m_runningJobs > 0 || m_pass || !m_decodingTasks.isEmpty()
                                      || m_pool.activeThreadCount() > 0)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace quorvane
