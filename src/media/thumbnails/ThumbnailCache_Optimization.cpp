#include "media/thumbnails/ThumbnailCache.h"

#include "media/thumbnails/ThumbnailDisk.h"
#include "media/thumbnails/ThumbnailKeys.h"
#include "platform/time/Scheduler.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QThread>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

struct Level {
    LODSize size;
    const char* label;
};
// Smallest first, so every card's tiny thumbnail comes before any larger one.
constexpr Level passLevels[] = {{LODSize::tiny, "L4"}, {LODSize::small, "L3"}, {LODSize::medium, "L2"}};
constexpr int passLevelCount = int(std::size(passLevels));

// Below every request of the views (see ThumbnailCache.cpp).
constexpr int folderWorkPriority = 0;

// The pass gives the main thread back after this long, so that a run of
// cards already done on a big board never stalls the views.
constexpr qint64 passSliceNs = 8'000'000;

// What naming a planned card's files takes, copied for the prune's worker.
struct PlannedCard {
    QUuid id;
    qint64 seconds = 0;
    ImageCropping::UnitCrop crop;
};

QSet<QString> plannedBaseNames(const std::vector<PlannedCard>& cards, const std::array<int, 3>& fileCards,
                               const QString& qualityText)
{
    QSet<QString> names;
    for (int level = 0; level < passLevelCount; ++level) {
        const int size = pixelSize(passLevels[level].size);
        for (int i = 0; i < fileCards[size_t(level)] && i < int(cards.size()); ++i) {
            const PlannedCard& card = cards[size_t(i)];
            names.insert(ThumbnailKeys::safeFilename(
                ThumbnailKeys::key(card.id, size, qualityText, card.seconds, card.crop)));
        }
    }
    return names;
}

bool qualifies(const ThumbnailCardInfo& card)
{
    return card.kind == ThumbnailCardKind::image || card.kind == ThumbnailCardKind::video;
}

// A pass's signature: its card count and the sum of their change times.
double signatureSeconds(const ThumbnailCardInfo& card)
{
    return card.updatedAt.isValid() ? double(card.updatedAt.toMSecsSinceEpoch()) / 1000.0 : 0.0;
}

QString signatureText(size_t count, double secondsSum)
{
    return QString::number(count) + u'-' + QString::number(secondsSum, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// What the pass keeps of a card: a large board's pass holds one for every
// card while it runs, so only what naming and making its pictures takes.
struct ThumbnailCache::PassCard {
    QUuid id;
    qint64 seconds = 0;
    ImageCropping::UnitCrop crop;
    QString mediaFilePath;
    ThumbnailCardKind kind = ThumbnailCardKind::other;

    static PassCard from(const ThumbnailCardInfo& card)
    {
        return {card.id, wholeSecondsSince1970(card.updatedAt), card.crop,
                card.kind == ThumbnailCardKind::video ? card.videoPath : card.sourceFilePath, card.kind};
    }
};

ThumbnailCache::PassCards::PassCards() = default;
ThumbnailCache::PassCards::~PassCards() = default;
ThumbnailCache::PassCards::PassCards(PassCards&&) noexcept = default;
ThumbnailCache::PassCards& ThumbnailCache::PassCards::operator=(PassCards&&) noexcept = default;

void ThumbnailCache::PassCards::reserve(size_t count)
{
    m_cards.reserve(count);
}

void ThumbnailCache::PassCards::add(const ThumbnailCardInfo& card)
{
    if (!qualifies(card))
        return;
    if (m_cards.empty())
        m_store = card.store;
    m_secondsSum += signatureSeconds(card); // in the cards' order, as passSignature sums
    m_cards.push_back(PassCard::from(card));
}

size_t ThumbnailCache::PassCards::size() const
{
    return m_cards.size();
}

QUuid ThumbnailCache::PassCards::idAt(size_t index) const
{
    return m_cards[index].id;
}

// The state of one pass; owned by the cache while it is the running pass, and
// kept alive by its own callbacks while it drains after being superseded.
struct ThumbnailCache::OptimizationPass {
    quint64 id = 0;
    std::vector<PassCard> cards;
    std::shared_ptr<CardMediaLoader> store;
    quint64 epoch = 0;
    QString signature;
    std::array<int, 3> fileCards{}; // cards from the front with a file at each level
    QHash<QUuid, int> plannedIndex; // the cards with a planned file, by their place in `cards`
    int total = 0;                  // jobs of the whole pass

    bool stopping = false;    // no further jobs; drain and end
    QString qualityText;
    QSet<QString> onDisk;     // listed once at the start, plus what this pass wrote

    int level = -1;
    int chunkCounter = 0;
    QSet<ThumbnailKeys::VerifiedKey> newKeys; // verified, not yet published
    int inFlight = 0;
    size_t next = 0;
    qint64 boundaryChecked = -1;
    bool levelFinished = false;
    bool resumeQueued = false;
    bool walking = false; // inside passAdvance: a job that ends there needs no advance of its own
    bool waitingForViews = false; // the walk goes on when the views' jobs are done
    // Cards removed for good since the pass took its list: no job of theirs
    // starts, or their files would come back after their deletion.
    QSet<QUuid> removed;

    // The cards the level works through: every card at the 64-pixel level
    // (each owes its micro picture), only the planned ones above it.
    size_t levelCardCount() const
    {
        return level == 0 ? cards.size() : size_t(fileCards[size_t(level)]);
    }
    bool wantsFile(size_t index, int atLevel) const { return index < size_t(fileCards[size_t(atLevel)]); }
};

std::array<int, 3> ThumbnailCache::passFilePlan(int cardCount, int fileBudget)
{
    std::array<int, 3> plan{};
    int left = std::max(0, fileBudget);
    for (int& cards : plan) {
        cards = std::min(std::max(0, cardCount), left);
        left -= cards;
    }
    return plan;
}

QString ThumbnailCache::passSignature(const std::vector<ThumbnailCardInfo>& qualifyingCards)
{
    double sum = 0.0;
    for (const ThumbnailCardInfo& card : qualifyingCards)
        sum += signatureSeconds(card);
    return signatureText(qualifyingCards.size(), sum);
}

bool ThumbnailCache::passStillValid(const OptimizationPass& pass) const
{
    return m_pass.get() == &pass && !isStoreTransitioning() && cacheEpoch() == pass.epoch;
}

void ThumbnailCache::startFullOptimization(std::vector<ThumbnailCardInfo> cards)
{
    PassCards passCards;
    passCards.reserve(cards.size());
    for (const ThumbnailCardInfo& card : cards)
        passCards.add(card);
    cards = {};
    startPass(std::move(passCards));
}

void ThumbnailCache::startPass(PassCards cards)
{
    if (isStoreTransitioning()) {
        // The canvas asks as soon as a new board's cards show, before the
        // swap has ended: the pass starts when it ends.
        m_startRefusedInTransition = true;
        return;
    }
    if (cards.m_cards.empty()) {
        cancelAllTasks();
        resetOptimizationSession();
        return;
    }
    const QString signature = signatureText(cards.m_cards.size(), cards.m_secondsSum);
    if (m_lastOptimizedSignature == signature && m_sessionComplete)
        return; // unchanged board, everything built
    if (m_pass) {
        m_pendingOptimizationRestartRequested = true;
        return;
    }
    if (m_lastOptimizedSignature != signature) {
        cancelAllTasks();
        resetOptimizationSession();
        m_lastOptimizedSignature = signature;
    }
    // Over the folder's limit, files past the budget would only be pruned
    // again, and made again on the next launch: those cards get their micro
    // picture alone.
    const int count = int(cards.m_cards.size());
    const std::array<int, 3> fileCards = passFilePlan(count, passFileBudget());
    const int total = count + fileCards[1] + fileCards[2];
    // Jobs verified earlier in this session are already done; counting them
    // again would carry the progress past its total. The level is named from
    // the start, not only once the folder has been listed.
    setProgress(total, int(m_verifiedKeys.size()), QString::fromLatin1(passLevels[0].label));

    if (!cards.m_store) {
        // No store to read the cards from: nothing will run, so show nothing.
        setProgress(0, 0);
        return;
    }
    auto pass = std::make_shared<OptimizationPass>();
    pass->id = m_nextPassId++;
    pass->cards = std::move(cards.m_cards);
    // Only the cards with a planned file are looked up by id: the front of
    // the list, all of it within the folder's budget.
    pass->plannedIndex.reserve(fileCards[0]);
    for (int i = 0; i < fileCards[0]; ++i)
        pass->plannedIndex.insert(pass->cards[size_t(i)].id, i);
    pass->store = std::move(cards.m_store);
    pass->epoch = cacheEpoch();
    pass->signature = signature;
    pass->fileCards = fileCards;
    pass->total = total;
    // Read now, not after the wait: the views' files count for the pass from
    // the start, and are named with it.
    pass->qualityText = currentQualityText();
    m_pass = pass;

    QPointer<ThumbnailCache> self(this);
    std::weak_ptr<OptimizationPass> weakPass = pass;
    scheduler().scheduleOnce(optimizationStartDelay, [self, weakPass] {
        const std::shared_ptr<OptimizationPass> running = weakPass.lock();
        if (self && running)
            self->runPass(running);
    });
}

void ThumbnailCache::runPass(const std::shared_ptr<OptimizationPass>& pass)
{
    if (m_pass != pass)
        return; // cancelled during the wait: no end step
    if (!passStillValid(*pass)) {
        // Stopped by a store transition or a raised epoch during the wait.
        m_pass.reset();
        setProgress(0, 0);
        return;
    }
    if (!m_diskFolder) {
        pass->level = 0;
        passBeginLevel(pass);
        return;
    }
    // Listing a full folder takes longer than a turn of the event loop may.
    m_delivery.run(
        m_pool, [folder = *m_diskFolder] { return ThumbnailDisk::existingThumbnailBaseNames(folder); },
        [this, pass](QSet<QString> names) {
            if (m_pass != pass)
                return; // cancelled meanwhile: no end step, as during the wait
            // Views' jobs may have written files while the folder was listed.
            names.unite(pass->onDisk);
            pass->onDisk = std::move(names);
            pass->level = 0;
            passBeginLevel(pass);
        },
        folderWorkPriority);
}

void ThumbnailCache::passBeginLevel(const std::shared_ptr<OptimizationPass>& pass)
{
    if (pass->level >= passLevelCount || !passStillValid(*pass)) {
        passEnd(pass);
        return;
    }
    setProgress(std::nullopt, std::nullopt, QString::fromLatin1(passLevels[pass->level].label));
    // What the views did for the pass before it reached its first level.
    if (pass->chunkCounter > 0 || !pass->newKeys.isEmpty())
        passPublish(pass);
    pass->chunkCounter = 0;
    pass->newKeys.clear();
    pass->inFlight = 0;
    pass->next = 0;
    pass->boundaryChecked = -1;
    pass->levelFinished = false;
    passAdvance(pass);
}

void ThumbnailCache::passAdvance(const std::shared_ptr<OptimizationPass>& pass)
{
    const int size = pixelSize(passLevels[pass->level].size);
    const size_t count = pass->levelCardCount();
    const bool outer = !std::exchange(pass->walking, true);
    const auto walked = qScopeGuard([&pass, outer] {
        if (outer)
            pass->walking = false;
    });
    QElapsedTimer slice;
    slice.start();
    while (!pass->stopping && pass->next < count) {
        if (m_pass != pass) {
            pass->stopping = true; // cancelled
            break;
        }
        if (slice.nsecsElapsed() > passSliceNs) {
            if (!pass->resumeQueued) {
                pass->resumeQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this, pass] {
                        pass->resumeQueued = false;
                        passAdvance(pass);
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        const size_t i = pass->next;
        if (i % optimizationChunkSize == 0 && pass->boundaryChecked != qint64(i)) {
            pass->boundaryChecked = qint64(i);
            if (pass->chunkCounter > 0 || !pass->newKeys.isEmpty())
                passPublish(pass);
            if (!passStillValid(*pass)) {
                pass->stopping = true;
                break;
            }
        }
        const PassCard& card = pass->cards[i];
        if (pass->removed.contains(card.id)) {
            ++pass->next;
            continue;
        }
        const ThumbnailKeys::VerifiedKey verified = ThumbnailKeys::verifiedKey(size, card.id);
        if (passIsVerified(*pass, verified)) {
            ++pass->next; // done earlier in this session, and counted then
            continue;
        }
        const qint64 seconds = card.seconds;
        // The 64-pixel level also owes the card its micro picture, made from that file.
        const bool microDone = size != pixelSize(LODSize::tiny) || m_micro.contains(card.id, seconds, card.crop);
        const bool fileDone = !pass->wantsFile(i, pass->level)
            || pass->onDisk.contains(ThumbnailKeys::safeFilename(
                ThumbnailKeys::key(card.id, size, pass->qualityText, seconds, card.crop)));
        if (fileDone && microDone) {
            pass->newKeys.insert(verified);
            if (++pass->chunkCounter >= optimizationChunkSize)
                passPublish(pass);
            ++pass->next;
            continue;
        }
        if (pass->inFlight >= optimizationMaxInFlight)
            return; // resumed when a job reports back
        // A job of the pass takes a worker for several sizes at once: while
        // the views wait for pictures of their own it would hold them back.
        // What the views make meanwhile is counted as it comes.
        if (m_viewJobs > 0
            && !isInFlight(ThumbnailKeys::key(card.id, size, pass->qualityText, seconds, card.crop))) {
            pass->waitingForViews = true;
            return;
        }
        ++pass->next;
        passStartJob(pass, card, i);
    }
    if (pass->inFlight == 0 && !pass->levelFinished)
        passFinishLevel(pass);
}

void ThumbnailCache::passForget(const QSet<QUuid>& removed)
{
    if (m_pass)
        m_pass->removed.unite(removed);
}

bool ThumbnailCache::passIsVerified(const OptimizationPass& pass, const ThumbnailKeys::VerifiedKey& key) const
{
    return pass.newKeys.contains(key) || m_verifiedKeys.contains(key);
}

void ThumbnailCache::passStartJob(const std::shared_ptr<OptimizationPass>& pass, const PassCard& card, size_t index)
{
    const int size = pixelSize(passLevels[pass->level].size);
    const ThumbnailKeys::VerifiedKey verified = ThumbnailKeys::verifiedKey(size, card.id);
    ThumbnailRequest request;
    request.store = pass->store;
    request.id = card.id;
    request.kind = card.kind;
    request.maxPixel = size;
    request.crop = card.crop;
    request.mediaFilePath = card.mediaFilePath;
    request.timestamp = card.seconds;
    request.epoch = pass->epoch;
    request.skipMemoryCache = true;
    request.isBackground = true;
    request.writeFiles = pass->wantsFile(index, pass->level);
    // The larger levels still missing come from the same decode.
    for (int later = pass->level + 1; later < passLevelCount && pass->wantsFile(index, later); ++later) {
        const int laterSize = pixelSize(passLevels[later].size);
        const QString laterBase = ThumbnailKeys::safeFilename(
            ThumbnailKeys::key(card.id, laterSize, pass->qualityText, request.timestamp, card.crop));
        if (!m_verifiedKeys.contains(ThumbnailKeys::verifiedKey(laterSize, card.id)) && !pass->onDisk.contains(laterBase))
            request.siblingSizes << laterSize;
    }
    ++pass->inFlight;
    // Answered at once (from memory, or stopped), the card is counted here
    // and the walk goes on: a queued call for each was a turn per card for
    // the thousands a view had just asked for. Otherwise the pass hears of
    // the job where finished jobs are taken on this thread, in batches.
    // Called elsewhere only as the cache goes away, when nobody is left to hear.
    lookup(request, [this, pass, verified, alive = std::weak_ptr<const bool>(m_alive),
                     thread = thread()](const ThumbnailOutcome& done) {
        if (QThread::currentThread() != thread || alive.expired())
            return;
        passJobFinished(pass, verified, !done.stopped, done.writtenBaseNames);
    });
}

QList<int> ThumbnailCache::passSizesFor(const ThumbnailRequest& request, const QString& qualityText) const
{
    if (!m_pass || request.isBackground || m_pass->epoch != request.epoch)
        return {};
    const OptimizationPass& pass = *m_pass;
    // Until the folder is listed the pass cannot tell which of its files are
    // there already: a further size then would write one over again.
    if (pass.level < 0)
        return {};
    const auto found = pass.plannedIndex.constFind(request.id);
    if (found == pass.plannedIndex.constEnd())
        return {};
    const PassCard& card = pass.cards[size_t(*found)];
    // The pass's files are of the card as it was when the pass began.
    if (ThumbnailKeys::key(card.id, 0, qualityText, card.seconds, card.crop)
        != ThumbnailKeys::key(request.id, 0, qualityText, request.timestamp, request.crop))
        return {};
    QList<int> sizes;
    for (int level = 0; level < passLevelCount; ++level) {
        const int size = pixelSize(passLevels[level].size);
        if (size == request.maxPixel || !pass.wantsFile(size_t(*found), level)
            || m_verifiedKeys.contains(ThumbnailKeys::verifiedKey(size, request.id)))
            continue;
        const QString baseName = ThumbnailKeys::safeFilename(
            ThumbnailKeys::key(request.id, size, qualityText, request.timestamp, request.crop));
        if (!pass.onDisk.contains(baseName))
            sizes << size;
    }
    return sizes;
}

void ThumbnailCache::passNoteWritten(const QStringList& baseNames)
{
    if (!m_pass)
        return;
    for (const QString& name : baseNames)
        m_pass->onDisk.insert(name);
}

void ThumbnailCache::passCountWrittenFiles(const FinishedJob& job, const QStringList& writtenBaseNames)
{
    if (!m_pass || writtenBaseNames.isEmpty() || m_pass->stopping || m_pass->epoch != job.epoch
        || !passStillValid(*m_pass))
        return;
    const std::shared_ptr<OptimizationPass> pass = m_pass;
    const auto found = pass->plannedIndex.constFind(job.cardId);
    if (found == pass->plannedIndex.constEnd())
        return;
    const size_t index = size_t(*found);
    const PassCard& card = pass->cards[index];
    const qint64 seconds = card.seconds;
    bool counted = false;
    for (int level = 0; level < passLevelCount; ++level) {
        if (!pass->wantsFile(index, level))
            continue;
        const int size = pixelSize(passLevels[level].size);
        // Named with the pass's own key: a card changed since the pass began
        // wrote other files, which the pass still has to make.
        const QString baseName = ThumbnailKeys::safeFilename(
            ThumbnailKeys::key(card.id, size, pass->qualityText, seconds, card.crop));
        if (!writtenBaseNames.contains(baseName))
            continue;
        if (size == pixelSize(LODSize::tiny) && !m_micro.contains(card.id, seconds, card.crop))
            continue; // the walk makes the micro picture and counts the job then
        const ThumbnailKeys::VerifiedKey verified = ThumbnailKeys::verifiedKey(size, card.id);
        // Counted once: by the walk, or here (a job of the pass then finds
        // its own level's key counted already).
        if (passIsVerified(*pass, verified))
            continue;
        // Kept with the pass until it is published: a later level finds it
        // in verifiedKeys and skips it uncounted.
        pass->newKeys.insert(verified);
        ++pass->chunkCounter;
        counted = true;
    }
    // A chunk at a time, as the walk publishes.
    if (counted && pass->chunkCounter >= optimizationChunkSize)
        passPublish(pass);
}

void ThumbnailCache::passResumeAfterViews()
{
    if (!m_pass || !std::exchange(m_pass->waitingForViews, false))
        return;
    // Not from inside the delivery of a finished job.
    QMetaObject::invokeMethod(
        this,
        [this, pass = m_pass] {
            if (m_pass == pass && m_viewJobs == 0 && !pass->walking)
                passAdvance(pass);
            else if (m_pass == pass)
                pass->waitingForViews = true;
        },
        Qt::QueuedConnection);
}

bool ThumbnailCache::isPassWaitingForViews() const
{
    return m_pass && m_pass->waitingForViews;
}

void ThumbnailCache::passWakeToStop()
{
    if (!m_pass || !std::exchange(m_pass->waitingForViews, false))
        return;
    QMetaObject::invokeMethod(this, [this, pass = m_pass] { passAdvance(pass); }, Qt::QueuedConnection);
}

void ThumbnailCache::passJobFinished(const std::shared_ptr<OptimizationPass>& pass,
                                     ThumbnailKeys::VerifiedKey verified, bool done,
                                     const QStringList& writtenBaseNames)
{
    --pass->inFlight;
    for (const QString& name : writtenBaseNames)
        pass->onDisk.insert(name);
    // A job stopped by the epoch, a store transition or an invalidation did
    // not do its work: it is not counted and stays open for the next pass.
    if (done) {
        if (!passIsVerified(*pass, verified)) {
            pass->newKeys.insert(verified);
            ++pass->chunkCounter;
        }
        if (pass->chunkCounter >= optimizationChunkSize && !pass->stopping)
            passPublish(pass);
    }
    if (!pass->walking)
        passAdvance(pass);
}

void ThumbnailCache::passFinishLevel(const std::shared_ptr<OptimizationPass>& pass)
{
    pass->levelFinished = true;
    if (pass->chunkCounter > 0 || !pass->newKeys.isEmpty())
        passPublish(pass);
    if (pass->stopping) {
        passEnd(pass);
        return;
    }
    ++pass->level;
    passBeginLevel(pass);
}

void ThumbnailCache::passPublish(const std::shared_ptr<OptimizationPass>& pass)
{
    // A superseded pass's work belongs to a session that is gone (or was
    // reset): it is not merged into the new one.
    if (m_pass == pass && cacheEpoch() == pass->epoch && !isStoreTransitioning()) {
        m_verifiedKeys.unite(pass->newKeys);
        setProgress(std::nullopt, m_completedTasks + pass->chunkCounter);
    }
    pass->newKeys.clear();
    pass->chunkCounter = 0;
}

void ThumbnailCache::passEnd(const std::shared_ptr<OptimizationPass>& pass)
{
    if (const std::optional<FolderPath> folder = m_diskFolder) {
        // The planned files stay: pruning them would only have the next
        // launch make them again.
        std::vector<PlannedCard> planned;
        planned.reserve(size_t(pass->fileCards[0]));
        for (int i = 0; i < pass->fileCards[0]; ++i) {
            const PassCard& card = pass->cards[size_t(i)];
            planned.push_back({card.id, card.seconds, card.crop});
        }
        m_pool.start(
            [folder, limit = diskFileLimit(), planned = std::move(planned), fileCards = pass->fileCards,
             quality = pass->qualityText] {
                ThumbnailDisk::pruneDiskCacheIfNeeded(*folder, limit, plannedBaseNames(planned, fileCards, quality));
            },
            folderWorkPriority);
    }
    if (m_pass != pass) {
        // Superseded or cancelled: the counters, the restart request and the
        // running-pass slot belong to whatever replaced it.
        emit optimizationEnded();
        return;
    }
    const bool finished = !pass->stopping && pass->level >= passLevelCount;
    if (finished)
        m_lastOptimizedSignature = pass->signature;
    m_sessionComplete = finished && m_verifiedKeys.size() >= pass->total;
    // The pass is over either way: progress is cleared so that it never sticks
    // on screen; a later pass of the same session resumes from verifiedKeys.
    setProgress(0, 0);
    m_pass.reset();
    const bool restart = m_pendingOptimizationRestartRequested;
    m_pendingOptimizationRestartRequested = false;
    emit optimizationEnded();
    if (restart)
        restartPassWithCanvasCards();
}

void ThumbnailCache::restartPassWithCanvasCards()
{
    if (m_config.canvasCards)
        startFullOptimization(m_config.canvasCards());
    else
        emit passRestartWanted();
}

} // namespace quorvane
