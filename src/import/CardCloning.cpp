/*
 * Clones cards in two stages so that file work stays off the main thread. cloneCards takes a
 * snapshot of each source as a Job and starts a worker; the worker has mediaFor choose or copy the
 * media, flushes the copies and posts the Batch back to finishClones, which builds, places,
 * inserts and saves the clones. Jobs and media are matched by index throughout. The board's
 * generation and model context are recorded at the start and compared at the end, because the user
 * may have opened another board in between.
 */
#include "import/CardCloning.h"

#include "import/FileImportLoading.h"
#include "media/images/ImageDecoding.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/archive/DurableFiles.h"
#include "viewmodels/services/SoundEffects.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/placement/SidebarInsertionOrder.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Must be an existing regular file; stat follows symbolic links, so a link to such a file passes,
// while a folder does not.
bool isUsableFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty())
        return false;
    struct stat info {};
    return ::stat(DurableFiles::native(*path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Returns the complete content or nothing, never a part. An empty file gives empty bytes, which
// differ from the missing value that signals failure.
std::optional<QByteArray> readWholeFile(const QString& path, qint64 cap)
{
    auto opened = DurableFiles::openRegularFileForReading(path);
    if (!opened.ok())
        return std::nullopt;
    struct stat info {};
    // The size comes from the open descriptor, so it belongs to the same file that is read below
    // even if the path is replaced meanwhile.
    if (::fstat(opened->get(), &info) != 0 || info.st_size > cap)
        return std::nullopt;
    // Left uninitialized because the loop either fills every byte or gives the buffer up.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qint64 done = 0;
    while (done < info.st_size) {
        // read may deliver less than asked for, hence the loop. A result of 0 before the expected
        // size means the file has shrunk, and it is treated as a failure like an error.
        const ssize_t n = ::read(opened->get(), bytes.data() + done, std::size_t(info.st_size - done));
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

// A managed media file: in the media folder, or in any folder of that name
// (a board opened from elsewhere).
bool isManagedFile(const QString& path, const QString& mediaFolder)
{
    const QFileInfo info(path);
    if (info.dir().dirName() == QLatin1String(".Quorvane_SUPPORT"))
        return true;
    // Canonical paths make a folder reached through a symbolic link compare equal. The result is
    // empty for a folder that does not exist, and without the check two missing folders would
    // match.
    const QString base = QFileInfo(mediaFolder).canonicalFilePath();
    return !base.isEmpty() && QFileInfo(info.absolutePath()).canonicalFilePath() == base;
}

} // namespace

// m_receiver is an object owned by this one whose lifetime stands for it: the worker's callbacks
// watch it through a QPointer and do nothing once it is gone.
CardCloning::CardCloning(QuorvaneViewModel& board, ModalAlertRunner& alerts, SoundEffectsService* sounds,
                         std::function<QString()> mediaFolder, CanvasLayoutTools* layoutTools,
                         std::function<quint64()> boardGeneration)
    : m_board(board)
    , m_alerts(alerts)
    , m_sounds(sounds)
    , m_mediaFolder(std::move(mediaFolder))
    , m_layoutTools(layoutTools)
    , m_boardGeneration(std::move(boardGeneration))
    , m_receiver(std::make_unique<QObject>())
{
}

CardCloning::~CardCloning() = default;

// Groups are filtered out first, so a selection made up only of groups returns false and changes
// nothing.
bool CardCloning::duplicateCards(const CardList& cards, std::optional<QPointF> atCanvasPoint)
{
    CardList kept;
    for (const auto& card : cards) {
        if (card->typeString() != QLatin1String("group"))
            kept.push_back(card);
    }
    return cloneCards(kept, atCanvasPoint);
}

// Ids are looked up among the cards now on the canvas, and the order of `ids` is kept. An id no
// longer found there is dropped without counting as skipped, and an id listed twice gives two
// clones.
bool CardCloning::cloneCardsFromInternalRefs(const QList<QUuid>& ids, std::optional<QPointF> atCanvasPoint)
{
    QHash<QUuid, CardPtr> shown;
    for (const auto& card : m_board.canvasCards())
        shown.insert(card->id(), card);
    CardList kept;
    for (const QUuid& id : ids) {
        const CardPtr card = shown.value(id);
        if (card && card->typeString() != QLatin1String("group"))
            kept.push_back(card);
    }
    return cloneCards(kept, atCanvasPoint);
}

// Tries sources from best to worst: a fresh copy of the file, the file's bytes, then the bytes
// stored in the card. It runs on the worker and works from the job's snapshot and the folder
// passed in, not from the live card.
CardCloning::Media CardCloning::mediaFor(const Job& job, const QString& mediaFolder)
{
    const CardType kind = job.kind;
    const auto& path = job.sourceFilePath;
    if (isUsableFile(path)) {
        if (kind == CardType::image || kind == CardType::video) {
            // The copy is made under the clone's own id, and the final flag tells the worker that
            // the folder needs flushing.
            if (auto copy = FileImportLoading::copyIntoMediaFolder(*path, mediaFolder, job.cloneID); copy.ok())
                return {false, {}, copy.value(), true};
        }
        // Reached by cards that are neither image nor video, and by media whose copy failed. Files
        // above kMaxReadBytes give nothing here and fall through to the stored bytes.
        if (auto bytes = readWholeFile(*path, kMaxReadBytes)) {
            // Two cards naming one managed file would lose it with the first
            // removal: the clone keeps its bytes in its content instead.
            if (isManagedFile(*path, mediaFolder))
                return {false, *bytes, std::nullopt};
            // A file outside the media folder belongs to the user, so source and clone may both go
            // on naming it.
            return {false, *bytes, path};
        }
    }
    const QByteArray& stored = job.stored;
    if (job.typeString == QLatin1String("image") && !stored.isEmpty()) {
        // Stored bytes that decode are kept as they are: a re-encoding would
        // drop an animation and its metadata.
        if (ImageDecoding::imageSize(stored).isValid() || !ImageDecoding::decode(stored).isNull())
            return {false, stored, std::nullopt};
    }
    // An image or video with no bytes left to show is skipped. Other kinds go on, so an empty text
    // card can still be cloned.
    if (stored.isEmpty()) {
        if (job.typeString == QLatin1String("image") || job.typeString == QLatin1String("video"))
            return {true, {}, std::nullopt};
    }
    // The managed path is dropped here as well, so the clone never names the file of its source.
    if (path && isManagedFile(*path, mediaFolder))
        return {false, stored, std::nullopt};
    return {false, stored, path};
}

bool CardCloning::cloneCards(const CardList& cards, std::optional<QPointF> atCanvasPoint)
{
    ModelContext* context = m_board.modelContext();
    if (!context || cards.empty())
        return false;
    // Finds the upper-left corner of the whole selection, which later maps to the paste point.
    // Cards skipped further down still count, so a missing file does not shift the others.
    double left = cards.front()->positionX();
    double top = cards.front()->positionY();
    for (const auto& card : cards) {
        left = std::min(left, card->positionX());
        top = std::min(top, card->positionY());
    }
    // What the worker needs, taken now; a media card with neither a file nor
    // stored bytes is known to be skipped without reading anything.
    std::vector<Job> jobs;
    int skipped = 0;
    for (const auto& source : cards) {
        Job job;
        job.source = source;
        job.cloneID = QUuid::createUuid();
        job.kind = source->type();
        job.typeString = source->typeString();
        job.sourceFilePath = source->sourceFilePath();
        job.stored = source->content();
        const bool media = job.typeString == QLatin1String("image") || job.typeString == QLatin1String("video");
        if (media && job.stored.isEmpty() && !isUsableFile(job.sourceFilePath)) {
            ++skipped;
            continue;
        }
        jobs.push_back(std::move(job));
    }
    // Nothing is left for a worker, so the alert is shown at once and false tells the caller that
    // no clones will come.
    if (jobs.empty()) {
        reportSkipped(skipped);
        return false;
    }

    // Copies and reads of media files run on a worker; the clones are made
    // on the main thread, for the board that asked.
    Batch batch;
    batch.jobs = std::move(jobs);
    batch.skipped = skipped;
    batch.atCanvasPoint = atCanvasPoint;
    batch.corner = QPointF(left, top);
    // Taken together with the context below so that finishClones can tell whether the board is
    // still the one that asked. Without a callback both readings are 0 and the context alone
    // decides.
    batch.generation = m_boardGeneration ? m_boardGeneration() : 0;
    batch.context = context;
    batch.mediaFolder = m_mediaFolder();
    // The batch and its clone ids are registered before the worker starts; finishClones takes both
    // back.
    ++m_pending;
    for (const Job& job : batch.jobs)
        m_arriving.insert(job.cloneID);
    QPointer<QObject> receiver = m_receiver.get();
    QThreadPool::globalInstance()->start([this, receiver, batch = std::move(batch)]() mutable {
        bool copied = false;
        for (const Job& job : batch.jobs) {
            // One entry per job, skipped ones included, because finishClones pairs the two lists
            // by index.
            batch.media.push_back(mediaFor(job, batch.mediaFolder));
            copied = copied || batch.media.back().copiedIntoMediaFolder;
        }
        // The clones are saved as soon as they arrive: their copies must be
        // on the disk first, or a crash leaves cards naming empty files.
        if (copied)
            FileImportLoading::flushMediaFolder(batch.mediaFolder);
        if (!receiver)
            return;
        // Queues the rest onto the receiver's thread, since building and inserting cards must not
        // happen on the pool thread. The receiver is checked again when the call runs.
        QMetaObject::invokeMethod(
            receiver.data(),
            [this, receiver, batch = std::move(batch)]() mutable {
                if (receiver)
                    finishClones(std::move(batch));
            },
            Qt::QueuedConnection);
    });
    // True means that clones are on their way; none has been inserted yet.
    return true;
}

void CardCloning::finishClones(Batch batch)
{
    // Done ahead of every return, so a dropped batch does not stay counted as pending.
    --m_pending;
    for (const Job& job : batch.jobs)
        m_arriving.remove(job.cloneID);
    const quint64 generation = m_boardGeneration ? m_boardGeneration() : 0;
    if (generation != batch.generation || m_board.modelContext() != batch.context) {
        // Another board by now: the copies made for these clones are nobody's.
        for (size_t i = 0; i < batch.media.size(); ++i) {
            const auto& path = batch.media[i].sourceFilePath;
            // Picks out files made for the clone: a path with empty content that differs from the
            // source's path. The last comparison matters because mediaFor can return the source's
            // own path, and removing that would delete the user's file.
            if (path && batch.media[i].content.isEmpty() && path != batch.jobs[i].sourceFilePath)
                QFile::remove(*path);
        }
        logInfo(QStringLiteral("Dropped %1 clones made for a board that is no longer open").arg(batch.jobs.size()));
        return;
    }
    ModelContext* context = m_board.modelContext();
    const double left = batch.corner.x();
    const double top = batch.corner.y();
    const std::optional<QPointF> atCanvasPoint = batch.atCanvasPoint;
    int skipped = batch.skipped;
    CardList clones;
    QHash<QUuid, qint64> sourceOrder;
    for (size_t i = 0; i < batch.jobs.size(); ++i) {
        const CardPtr& source = batch.jobs[i].source;
        const QUuid id = batch.jobs[i].cloneID;
        const Media& media = batch.media[i];
        if (media.skip) {
            ++skipped;
            continue;
        }
        auto clone = QorCard::create(source->type(), media.content);
        // Replaces the id given by create with the one chosen in cloneCards, under which the media
        // copy was made and the clone announced in m_arriving.
        clone->setId(id);
        clone->setUpdatedAt(source->updatedAt());
        clone->setPositionX(source->positionX());
        clone->setPositionY(source->positionY());
        clone->setWidth(source->width());
        clone->setHeight(source->height());
        clone->setRotation(source->rotation());
        clone->setOriginalWidth(source->originalWidth());
        clone->setOriginalHeight(source->originalHeight());
        clone->setIsGrayscale(source->isGrayscale());
        clone->setIsLocked(source->isLocked());
        clone->setIsFlippedHorizontal(source->isFlippedHorizontal());
        clone->setIsFlippedVertical(source->isFlippedVertical());
        clone->setGroupColorHex(source->groupColorHex());
        clone->setCommentTargetID(source->commentTargetID());
        clone->setCommentAutoAlignPending(source->commentAutoAlignPending());
        clone->setCommentFontSize(source->commentFontSize());
        clone->setCommentFontName(source->commentFontName());
        clone->setCommentIsBold(source->commentIsBold());
        clone->setCommentIsItalic(source->commentIsItalic());
        clone->setCommentIsUnderline(source->commentIsUnderline());
        clone->setCommentTextColorHex(source->commentTextColorHex());
        clone->setCommentBackgroundColorHex(source->commentBackgroundColorHex());
        clone->setCommentCornerStyle(source->commentCornerStyle());
        clone->setCommentAlignment(source->commentAlignment());
        clone->setFolderID(source->folderID());
        clone->setCropX(source->cropX());
        clone->setCropY(source->cropY());
        clone->setCropWidth(source->cropWidth());
        clone->setCropHeight(source->cropHeight());
        clone->setBackgroundColorHex(source->backgroundColorHex());
        clone->setIsAnimatedImage(source->isAnimatedImage());
        clone->setIsPinned(source->isPinned());
        clone->setSourceFileName(source->sourceFileName());
        clone->setOriginalLocalFilePath(source->originalLocalFilePath());
        // Comes from mediaFor and not from the source, unlike the fields around it; copying the
        // source's path would make two cards share one managed file.
        clone->setSourceFilePath(media.sourceFilePath);
        clone->copyStoredMetadata(*source);
        clone->setSourceURLString(source->sourceURLString());
        clone->setCapturedPageURLString(source->capturedPageURLString());
        clone->setName(source->resolvedName());
        clone->setNote(source->note());
        if (atCanvasPoint) {
            // Shifts the card by the distance from the selection's corner to the paste point. With
            // the corner at (100, 50) and the point at (500, 400), a card at (130, 90) lands at
            // (530, 440).
            clone->setPositionX(source->positionX() - left + atCanvasPoint->x());
            clone->setPositionY(source->positionY() - top + atCanvasPoint->y());
        }
        m_board.prepareCardForInsertion(*clone);
        clones.push_back(clone);
        // Keyed by the clone's id but holding the source's order, since the sort below sees only
        // clones.
        sourceOrder.insert(clone->id(), source->orderIndex());
    }
    // Clones come in front of every card, stacked among themselves as their
    // originals were.
    CardList stacked = clones;
    // A stable sort, so clones whose sources share an order index stay in the order they were
    // given.
    std::stable_sort(stacked.begin(), stacked.end(), [&sourceOrder](const CardPtr& a, const CardPtr& b) {
        return sourceOrder.value(a->id()) < sourceOrder.value(b->id());
    });
    // Order values are stamped on the sorted list before the clones enter the context; `clones`
    // itself keeps its original order for insertion and placement.
    SidebarInsertionOrder::stampAsOneBatch(stacked, m_board.allCardsCache());
    for (const auto& clone : clones)
        context->insert(clone);
    if (!clones.empty()) {
        for (const auto& clone : clones)
            m_board.localThumbnailCardIDs().insert(clone->id());
        // Without a paste point the board looks for free space. With one, several clones are
        // packed together, while a single clone stays exactly at the point.
        if (!atCanvasPoint) {
            m_board.placeSidebarInsertedCardsAvoidingCanvasOverlap(clones, clones.size() > 1);
        } else if (clones.size() > 1 && m_layoutTools) {
            // Packed before the board shows them: the canvas takes the
            // paste's undo entry when they show, and its redo must bring them
            // back packed.
            QSet<QUuid> ids;
            for (const auto& clone : clones)
                ids.insert(clone->id());
            m_layoutTools->arrange(clones, ids, CanvasArrange::Mode::pack, CanvasArrange::Direction::descending, &m_board);
        }
        // Saving follows the placement, so the stored positions are the final ones, and the
        // refresh then shows the cards.
        m_board.saveChanges();
        m_board.refreshAllCards(false);
        if (m_sounds)
            m_sounds->play(SoundEffect::clipboardPaste);
    }
    // Comes last, so the alert appears after the successful clones are saved and shown. The count
    // joins cards skipped before the worker started with those it found unusable.
    reportSkipped(skipped);
}

void CardCloning::reportSkipped(int skipped)
{
    // Both callers pass their count unconditionally, so zero is the normal case and shows nothing.
    if (skipped <= 0)
        return;
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = QStringLiteral("Some cards could not be pasted");
    alert.informativeText = skipped == 1
        ? QStringLiteral("1 copied card was skipped because its original file is no longer available.")
        : QStringLiteral("%1 copied cards were skipped because their original files are no longer available.")
              .arg(skipped);
    alert.buttons = {QStringLiteral("OK")};
    (void)m_alerts.presentModalAlert(alert);
}

} // namespace quorvane
