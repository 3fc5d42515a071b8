#pragma once

#include "media/async/FramePacer.h"
#include "media/async/PooledJobQueue.h"
#include "media/async/WorkerDelivery.h"
#include "media/images/ImageMemoryCache.h"
#include "media/images/SharedJobResult.h"
#include "media/thumbnails/MicroThumbnailStore.h"
#include "media/thumbnails/ThumbnailGenerator.h"
#include "media/thumbnails/ThumbnailKeys.h"
#include "media/thumbnails/ThumbnailTypes.h"
#include "platform/Result.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace quorvane {

// Flags of a thumbnail request.
struct ThumbnailRequestOptions {
    bool isHighPriority = false;   // generate before background work
    bool skipMemoryCache = false;  // look in memory, but do not store there
    bool allowLocalContentAccess = false; // read a stored card's own values instead of its store
};

// A lookup on plain values: what the card views' requests and the
// pre-building pass both end in.
struct ThumbnailRequest {
    std::shared_ptr<CardMediaLoader> store;
    QUuid id;
    ThumbnailCardKind kind = ThumbnailCardKind::other;
    int maxPixel = 0;
    ImageCropping::UnitCrop crop;
    qint64 timestamp = 0; // whole seconds of updatedAt
    quint64 epoch = 0;
    QByteArray preloadedContent;
    QString preloadedVideoPath;
    QString mediaFilePath; // the card's own file: read first when it is there
    bool isHighPriority = false;
    bool skipMemoryCache = false;
    bool isBackground = false; // the pre-building pass: below every view's request
    // Further sizes to write from the same decode when generating (the pass).
    QList<int> siblingSizes;
    bool writeFiles = true; // false: the pass only wants the card's micro picture
};

// Result of a lookup for the pass: the image, and whether the epoch, a store
// transition or a cancellation stopped it before it finished.
struct ThumbnailOutcome {
    QImage image;
    bool stopped = false;
    QStringList writtenBaseNames;
};

// Thumbnails of image and video cards in memory (bounded by bytes, least
// recently used out), as jobs in flight shared by equal keys, and as files in
// the thumbnail folder; plus the background pass that pre-builds the three
// level-of-detail sizes. Main thread only; decoding and file work run on its
// own thread pool.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    static constexpr int maxDiskFiles = 20000;
    static constexpr int optimizationChunkSize = 64;
    static constexpr int optimizationMaxInFlight = 6;
    static constexpr double optimizationStartDelay = 0.5;
    static constexpr qint64 defaultMemoryBudget = MemoryBudget::defaultBytes;
    static constexpr double microWriteDelay = 3.0;   // seconds after the last change
    static constexpr double microWriteLatest = 60.0; // seconds after the first unwritten one
    // The workers' nice value: a first show of thousands of new pictures keeps
    // every core decoding, and the main thread's turns and the display server
    // then waited for a core behind them.
    static constexpr int defaultWorkerNiceness = 5;

    struct Config {
        QString folder;                          // the thumbnail folder; not absolute: no disk copies
        Scheduler* scheduler = nullptr;          // for the pass's start delay
        std::function<QString()> qualityText;    // "SidebarThumbnailQuality"; none: "Medium"
        VideoPosterDecoder videoDecoder;         // video cards; none: the FFmpeg poster frame
        std::function<std::vector<ThumbnailCardInfo>()> canvasCards; // for a requested restart
        qint64 memoryBudgetBytes = defaultMemoryBudget; // this cache's own cap
        MemoryBudget* sharedMemoryBudget = nullptr; // shared with the other caches; none: the cap alone
        int maxThreads = 0;                      // 0: the machine's ideal thread count
        NotificationCenter* notifications = nullptr; // none: the shared centre
        int diskFileLimit = maxDiskFiles;        // files the thumbnail folder keeps
        int workerNiceness = defaultWorkerNiceness; // 0: the workers keep the process's priority
    };

    explicit ThumbnailCache(Config config, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The application's instance (set up by the application, or built on
    // first use from AppPaths, Defaults and the Qt scheduler).
    static ThumbnailCache& shared();
    static void setShared(ThumbnailCache* cache);

    // Before the application object goes: ends the pass, cancels the jobs in
    // flight unheard and waits for the workers. Their picture scaling runs on
    // Qt's shared pool, which the application object takes down with it; a
    // worker still scaling then would wait for ever. Later requests end
    // stopped. `endSharedWork()` does it for the shared cache, if one was made.
    void endWork();
    static void endSharedWork();

    // Observable progress of the pre-building pass.
    int totalTasks() const { return m_totalTasks; }
    int completedTasks() const { return m_completedTasks; }
    QString currentOptimizationLabel() const { return m_currentOptimizationLabel; }

    QString directory() const { return m_config.folder; }
    quint64 cacheEpoch() const { return m_fence->epoch.load(); }
    bool isStoreTransitioning() const { return m_fence->storeTransitioning.load(); }
    void setStoreTransitioning(bool transitioning);
    // A board-file load: flag set, epoch raised, session reset, all work cancelled.
    void beginStoreTransition();
    void endStoreTransition();

    // Identifiers of cards deleted from the store, waiting for a successful save.
    QSet<QUuid>& pendingDeleteIDs() { return m_pendingDeleteIDs; }

    // Lookup
    QFuture<QImage> thumbnailAsync(const ThumbnailCardInfo& card, int maxPixel,
                                   ThumbnailRequestOptions options = {});
    QFuture<QImage> thumbnailAsyncInternal(const ThumbnailRequest& request);
    QFuture<ThumbnailOutcome> lookup(const ThumbnailRequest& request);
    // As thumbnailAsync() and lookup(), with the answer handed to `done` on
    // this thread instead of a future: at once when it is known now (from
    // memory, or nothing to make), else in the delivery of finished jobs.
    // A first show's thousands of pictures each went through a chain of
    // futures and continuations otherwise. `done` may also be called with a
    // null image on another thread, only as the cache goes away: it must
    // check where it runs.
    void thumbnail(const ThumbnailCardInfo& card, int maxPixel, ThumbnailRequestOptions options,
                   std::function<void(const QImage&)> done);
    void lookup(const ThumbnailRequest& request, std::function<void(const ThumbnailOutcome&)> done);
    QImage cachedThumbnail(const ThumbnailCardInfo& card, int maxPixel);
    // The largest thumbnail of the card as it is now (its crop, its quality)
    // that a view asked for, whatever its size: from memory, else its file in
    // the thumbnail folder; null when there is none. Never starts a job.
    QImage largestCachedThumbnail(const ThumbnailCardInfo& card);
    // Keeps in memory a card's thumbnail that a view made without the cache
    // (a card not yet saved), so that the lookup above finds it as well.
    void rememberThumbnail(const ThumbnailCardInfo& card, int maxPixel, const QImage& picture);
    // The card's micro picture of `side` (16 or 8) pixels from the store of
    // them; null when it has none for the card as it is now. Never starts a job.
    QImage microThumbnail(const QUuid& id, const QDateTime& updatedAt, const ImageCropping::UnitCrop& crop,
                          int side = MicroThumbnailStore::side) const;
    // The same pixels without an image around them.
    MicroThumbnailStore::Pixels microPixels(const QUuid& id, const QDateTime& updatedAt,
                                            const ImageCropping::UnitCrop& crop, int side) const;
    void registerKey(const QString& key, const QUuid& id);
    QString thumbnailKey(const ThumbnailCardInfo& card, int maxPixel, SidebarThumbnailQuality quality) const;
    SidebarThumbnailQuality currentThumbnailQuality() const;
    QString currentQualityText() const; // as stored; "Medium" when absent
    static QFuture<QImage> uncachedThumbnail(const QByteArray& data, int maxPixel);
    static QFuture<QImage> uncachedThumbnailFromFile(const QString& filePath, int maxPixel);
    static bool isAnimatedImageData(const QByteArray& data);
    void createDirectoryIfNeeded();

    // Invalidation and housekeeping
    void invalidate(const QUuid& cardId);
    void clearAll();
    void cancelAllTasks();
    void resetOptimizationSession();
    void keepOnlyL4InMemory();
    void flushPendingDeletes(const QSet<QUuid>& existingIDs);
    void deleteDiskFiles(const QSet<QString>& prefixes);

    // Pre-building pass
    class PassCards;
    void startFullOptimization(std::vector<ThumbnailCardInfo> cards);
    // The same with cards gathered beforehand (see PassCards).
    void startPass(PassCards cards);
    bool isOptimizing() const { return m_pass != nullptr; }
    std::optional<QString> lastOptimizedSignature() const { return m_lastOptimizedSignature; }
    const QSet<ThumbnailKeys::VerifiedKey>& verifiedKeys() const { return m_verifiedKeys; }
    static QString passSignature(const std::vector<ThumbnailCardInfo>& qualifyingCards);
    int diskFileLimit() const { return m_config.diskFileLimit; }
    // Files the pass may keep in the folder: the rest of the limit is left
    // to what the views ask for themselves (the grid's sizes above all).
    int passFileBudget() const { return m_config.diskFileLimit - m_config.diskFileLimit / 10; }
    // How many cards, from the front of the pass's list, get a file at each
    // level (64, 256, 512 pixels): the levels in the pass's order until the
    // budget is spent. Every card still gets its micro picture.
    static std::array<int, 3> passFilePlan(int cardCount, int fileBudget);

    // Introspection for tests and diagnostics.
    ImageMemoryCache& memoryCache() { return m_cache; }
    const QHash<QUuid, QSet<QString>>& keysByCardID() const { return m_keysByCardID; }
    int inFlightCount() const { return int(m_decodingTasks.size()); }
    qint64 filesWritten() const { return m_filesWritten; } // since this cache was made
    bool isInFlight(const QString& key) const { return m_decodingTasks.contains(key); }
    bool isPassWaitingForViews() const;
    // Waits (running the event loop) until no job or pass is running.
    void waitForIdleForTesting(int timeoutMs = 60000);
    QThreadPool& threadPool() { return m_pool; }
    MicroThumbnailStore& microStore() { return m_micro; }
    // Writes the micro pictures' file now when it lags behind (tests, quitting).
    void writeMicroStoreNow();

signals:
    void changed();
    // The pass finished its end step (for tests and the progress overlay).
    void optimizationEnded();
    // A start refused while a pass ran or a board was swapped wants the pass
    // again with the canvas cards of now; sent when no `canvasCards` is configured.
    void passRestartWanted();

private:
    void restartPassWithCanvasCards();
    struct InFlight {
        quint64 jobId = 0;
        QUuid cardId;
        std::shared_ptr<ThumbnailJobControl> control;
        std::shared_ptr<SharedJobResult<ThumbnailOutcome>> result;
        int priority = 0;
        // Runs the job unless a copy of it started first: queued once more
        // at a view's priority when a view joins a pass's job still waiting.
        std::function<void()> run;
    };
    struct OptimizationPass;
    friend struct OptimizationPass;
    struct PassCard;

    using JobResult = SharedJobResult<ThumbnailOutcome>;
    // The job a request waits for (joined or started), or none when `now`
    // holds its answer already.
    std::shared_ptr<JobResult> resolve(const ThumbnailRequest& request, ThumbnailOutcome& now);
    std::shared_ptr<JobResult> startJob(const ThumbnailRequest& request, const QString& key,
                                        const QString& qualityText);
    // The request of a view's lookup; none when there is nothing to make.
    std::optional<ThumbnailRequest> viewRequest(const ThumbnailCardInfo& card, int maxPixel,
                                                ThumbnailRequestOptions options) const;
    struct FinishedJob {
        quint64 jobId = 0;
        QString key;
        QUuid cardId;
        quint64 epoch = 0;
        quint64 cardGeneration = 0;
        bool skipMemoryCache = false;
        qint64 timestamp = 0;
        ImageCropping::UnitCrop crop;
        bool background = false; // the pass's own job
    };
    ThumbnailOutcome finishJob(const FinishedJob& job, const ThumbnailJobOutput& output);
    // Finished jobs wait here for the main thread, which takes them a few
    // milliseconds' worth per turn of its event loop: a queued call each was
    // thousands of deliveries in a row when a large board first showed.
    struct FinishedJobs {
        QMutex mutex;
        std::deque<std::function<void()>> waiting;
        bool posted = false; // a takeFinishedJobs() call is on its way
    };
    void takeFinishedJobs();
    void scheduleMicroWrite();
    void armMicroWritePause();
    void writeMicroStore();
    void fenceCard(const QUuid& cardId);
    // The running pass starts no job for these cards any more.
    void passForget(const QSet<QUuid>& removed);
    Scheduler& scheduler() const;
    quint64 cardGeneration(const QUuid& id) const { return m_cardGenerations.value(id, 0); }
    void setProgress(std::optional<int> total, std::optional<int> completed,
                     std::optional<QString> label = std::nullopt);

    void runPass(const std::shared_ptr<OptimizationPass>& pass);
    void passBeginLevel(const std::shared_ptr<OptimizationPass>& pass);
    void passFinishLevel(const std::shared_ptr<OptimizationPass>& pass);
    void passStartJob(const std::shared_ptr<OptimizationPass>& pass, const PassCard& card, size_t index);
    void passAdvance(const std::shared_ptr<OptimizationPass>& pass);
    void passPublish(const std::shared_ptr<OptimizationPass>& pass);
    void passJobFinished(const std::shared_ptr<OptimizationPass>& pass, ThumbnailKeys::VerifiedKey verified,
                         bool done, const QStringList& writtenBaseNames);
    // Counted once, whichever of the walk, its job or a view's job comes first.
    bool passIsVerified(const OptimizationPass& pass, const ThumbnailKeys::VerifiedKey& key) const;
    void passEnd(const std::shared_ptr<OptimizationPass>& pass);
    // Walks on once the views' own jobs are done, if the pass waits for that.
    void passResumeAfterViews();
    // A pass waiting for the views' jobs has no job of its own to report
    // back: as it is cancelled, its walk runs once more to stop and end.
    void passWakeToStop();
    // The sizes the running pass still wants of a view's card, made from the
    // view's own decode; none when the pass has no plan for it.
    QList<int> passSizesFor(const ThumbnailRequest& request, const QString& qualityText) const;
    // Files a view's job wrote, which the pass need not make again.
    void passNoteWritten(const QStringList& baseNames);
    // Counts into the running pass the jobs of its plan that a finished job,
    // a view's or the pass's own, just did for it: the card as the pass knows
    // it, its file written, and at the 64-pixel level its micro picture made.
    void passCountWrittenFiles(const FinishedJob& job, const QStringList& writtenBaseNames);
    bool passStillValid(const OptimizationPass& pass) const;

    Config m_config;
    std::optional<FolderPath> m_diskFolder; // none: memory only
    MicroThumbnailStore m_micro;
    ScheduledTimer m_microWritePause{m_config.scheduler};
    ScheduledTimer m_microWriteLatest{m_config.scheduler};
    bool m_microWriting = false;
    quint64 m_microPauseGeneration = 0; // the micro pictures when the pause began
    bool m_microWriteDue = false; // a batch of finished jobs brought micro pictures
    std::shared_ptr<ThumbnailFence> m_fence = std::make_shared<ThumbnailFence>();
    ImageMemoryCache m_cache;
    QThreadPool m_pool;
    // The decoding jobs, handed to the pool a runner at a time.
    PooledJobQueue m_jobs{m_pool};

    int m_totalTasks = 0;
    int m_completedTasks = 0;
    QString m_currentOptimizationLabel;

    QHash<QUuid, QSet<QString>> m_keysByCardID;
    QHash<QString, InFlight> m_decodingTasks;
    QHash<QUuid, quint64> m_cardGenerations;
    quint64 m_nextJobId = 1;
    int m_runningJobs = 0;
    int m_viewJobs = 0; // of those, the ones a view started
    qint64 m_filesWritten = 0;

    std::shared_ptr<OptimizationPass> m_pass;
    bool m_pendingOptimizationRestartRequested = false;
    // A start was refused while a board was being swapped.
    bool m_startRefusedInTransition = false;
    std::optional<QString> m_lastOptimizedSignature;
    bool m_sessionComplete = false;
    QSet<ThumbnailKeys::VerifiedKey> m_verifiedKeys;
    QSet<QUuid> m_pendingDeleteIDs;
    quint64 m_nextPassId = 1;
    ObserverRegistration m_storeRebuildObserver;
    std::shared_ptr<FinishedJobs> m_finished = std::make_shared<FinishedJobs>();
    // Taken as each came, the thousands of pictures of a first show were
    // thousands of turns, each with the views' work for one picture.
    FramePacer m_takePacer{this, [this] { takeFinishedJobs(); }};
    // Expires first thing in the destructor: continuations run in a delivery
    // must not reach a cache going away.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
    bool m_workEnded = false;
    WorkerDelivery m_delivery{this};
};

// A pass's cards in the pass's own form, gathered by the caller a slice of
// cards at a time: a board of 100,000 cards taken in one go held the main
// thread for tens of milliseconds as the pass started.
class ThumbnailCache::PassCards {
public:
    PassCards();
    ~PassCards();
    PassCards(PassCards&&) noexcept;
    PassCards& operator=(PassCards&&) noexcept;

    void reserve(size_t count);
    // Cards the pass has nothing to make for are left out.
    void add(const ThumbnailCardInfo& card);
    size_t size() const;
    QUuid idAt(size_t index) const;

private:
    friend class ThumbnailCache;
    std::vector<PassCard> m_cards;
    double m_secondsSum = 0.0;
    std::shared_ptr<CardMediaLoader> m_store; // the first card's
};

} // namespace quorvane
