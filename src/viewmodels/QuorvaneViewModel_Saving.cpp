#include "viewmodels/QuorvaneViewModel.h"

#include "models/CanvasMetadata.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "viewmodels/RemovedMediaFiles.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/services/MediaCacheServices.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {
const QString kNoStoreError = QStringLiteral("no board store is open");
} // namespace

void QuorvaneViewModel::setModelContext(ModelContext* context)
{
    if (context != m_modelContext)
        m_canvasHistory.clear();
    m_modelContext = context;
    if (!m_modelContext)
        return;
    if (insertCardsWithoutStore() || m_hasUnsavedChanges)
        saveChanges();
}

bool QuorvaneViewModel::insertCardsWithoutStore()
{
    if (!m_modelContext)
        return false;
    // A card shown on the board but in no store would be lost while the
    // board reported itself saved.
    bool inserted = false;
    for (const auto& card : m_allCardsCache) {
        if (card->modelContext())
            continue;
        m_modelContext->insert(card);
        inserted = true;
    }
    return inserted;
}

namespace {
// Fields the application writes by itself: a name a load gave a card stored
// without one (a person's rename also stamps `updatedAt`) and the moment a
// card was last looked at. Neither is anything a board file must keep.
constexpr quint64 kHousekeepingCardFields =
    (quint64(1) << int(QorCard::Field::name)) | (quint64(1) << int(QorCard::Field::lastAccessedAt));
} // namespace

bool QuorvaneViewModel::cardChangesPending() const
{
    return m_modelContext
        && m_modelContext->hasChangesTo({&QorCard::entityInfo(), &ExplorerFolder::entityInfo()}, QorCard::entityInfo(),
                                        kHousekeepingCardFields);
}

bool QuorvaneViewModel::needsSaveBeforeReplacing() const
{
    return !m_allCardsCache.empty() && (m_changedSinceBoardFile || cardChangesPending());
}

void QuorvaneViewModel::markChangedSinceBoardFile()
{
    ++m_boardChangeCount;
    if (m_changedSinceBoardFile)
        return;
    m_changedSinceBoardFile = true;
    m_defaults.set(changedSinceBoardFileKey, true);
}

void QuorvaneViewModel::saveChanges()
{
    setHasUnsavedChanges(true);
    // Each change moves the save to ten seconds after the last one. Timers
    // fire from the event loop, never inside another operation.
    m_saveTimer.startOnce(m_autosaveDelay, [this] { autosave(); });
}

void QuorvaneViewModel::setSaveDelays(double seconds)
{
    m_autosaveDelay = seconds;
    m_metadataSaveDelay = seconds;
}

void QuorvaneViewModel::saveMetadataChange()
{
    m_metadataSaveTimer.startOnce(m_metadataSaveDelay, [this] { saveMetadataInParts(); });
}

void QuorvaneViewModel::autosave()
{
    saveInParts(m_saveTimer, m_autosaveDelay, &QuorvaneViewModel::autosave, &QuorvaneViewModel::saveNow,
                QStringLiteral("saveNow()"), QStringLiteral("auto-save"));
}

void QuorvaneViewModel::saveMetadataInParts()
{
    saveInParts(m_metadataSaveTimer, m_metadataSaveDelay, &QuorvaneViewModel::saveMetadataInParts,
                &QuorvaneViewModel::saveMetadataNow, QStringLiteral("saveMetadataNow()"),
                QStringLiteral("save metadata change"));
}

void QuorvaneViewModel::saveInParts(ScheduledTimer& timer, double retryDelay, void (QuorvaneViewModel::*again)(),
                                    bool (QuorvaneViewModel::*whole)(), const QString& function, const QString& what)
{
    switch (saveNamePart(function, what)) {
    case NamePart::written:
        timer.startOnce(housekeepingPartInterval, [this, again] { (this->*again)(); });
        return;
    case NamePart::failed:
        timer.startOnce(retryDelay, [this, again] { (this->*again)(); });
        return;
    case NamePart::noneWaiting:
        (void)(this->*whole)();
        return;
    }
}

namespace {
// What one part of the names may take of an event-loop turn.
constexpr double kNamePartSeconds = 0.008;
constexpr size_t kSmallestNamePart = 64;
constexpr size_t kLargestNamePart = 4000;
} // namespace

QuorvaneViewModel::NamePart QuorvaneViewModel::saveNamePart(const QString& function, const QString& what)
{
    if (!m_modelContext)
        return NamePart::noneWaiting;
    const quint64 nameField = quint64(1) << int(QorCard::Field::name);
    QElapsedTimer took;
    took.start();
    const int saveLine = __LINE__ + 1;
    const auto saved = m_modelContext->saveSome(QorCard::entityInfo(), nameField, m_housekeepingPartSize);
    if (!saved.ok()) {
        reportStoreSaveFailure(function, what, saved.errorString(), saveLine);
        return NamePart::failed;
    }
    // The part holds names a load gave, never a rename: nothing a person changed.
    if (!saved->more)
        return NamePart::noneWaiting;
    // A whole part was written: size the next one to the time it took, at
    // most twice as large (one quick part may have been luck).
    if (!m_housekeepingPartSizeFixed) {
        const double seconds = std::max(double(took.nsecsElapsed()) * 1e-9, 1e-6);
        const double fitting = std::min(double(m_housekeepingPartSize) * kNamePartSeconds / seconds,
                                        2.0 * double(m_housekeepingPartSize));
        m_housekeepingPartSize = std::clamp(size_t(fitting), kSmallestNamePart, kLargestNamePart);
    }
    return NamePart::written;
}

bool QuorvaneViewModel::saveNow()
{
    // A viewport still held back by a zoom or pan is taken up by this save.
    m_canvasState->flushDeferredSave();
    const bool metadataPending = m_metadataSaveTimer.isActive();
    m_saveTimer.cancel();
    m_metadataSaveTimer.cancel();

    if (!m_hasUnsavedChanges) {
        // Housekeeping writes (repaired names, access stamps) waiting for
        // their timer, or kept by one that failed, are written now rather
        // than dropped or reported as saved.
        const bool contextPending = m_modelContext && m_modelContext->hasChanges();
        return metadataPending || contextPending ? saveMetadataNow() : true;
    }

    m_canvasState->save();
    windowManager().saveWindowState();
    updateCanvasMetadata();

    if (!m_modelContext) {
        // Nothing was written anywhere: the board stays marked changed.
        logFailure(QStringLiteral("auto-save"), kNoStoreError);
        return false;
    }
    const bool cardsChanged = cardChangesPending();
    const int saveLine = __LINE__ + 1;
    const auto saved = m_modelContext->save();
    if (!saved.ok()) {
        reportStoreSaveFailure(QStringLiteral("saveNow()"), QStringLiteral("auto-save"), saved.errorString(),
                               saveLine);
        // The changes stay pending in the context: try again later rather
        // than wait for the next edit.
        m_saveTimer.startOnce(m_autosaveDelay, [this] { autosave(); });
        return false;
    }
    if (cardsChanged)
        markChangedSinceBoardFile();
    saveWritten();
    return true;
}

void QuorvaneViewModel::saveWritten()
{
    setHasUnsavedChanges(false);
    m_localThumbnailCardIDs.clear();
    QSet<QUuid> existing;
    existing.reserve(static_cast<qsizetype>(m_allCardsCache.size()));
    for (const auto& card : m_allCardsCache)
        existing.insert(card->id());
    thumbnails().flushPendingDeletes(existing);
    if (m_modelContext)
        RemovedMediaFiles::removeUnused(media(), *m_modelContext, m_storeUndo);
}

void QuorvaneViewModel::saveNowInBackground()
{
    if (m_modelContext && m_modelContext->isSavingInBackground()) {
        m_saveAgainAfterBackground = true;
        return;
    }
    if (!m_hasUnsavedChanges || !m_modelContext) {
        saveNow();
        return;
    }
    m_canvasState->save();
    windowManager().saveWindowState();
    // A board's first viewport record is an insert, which only a save on
    // this thread writes: the rows waiting go first, off this thread, and
    // the record with the small save after them.
    const auto metadata = CanvasMetadata::fetchCurrent(*m_modelContext);
    const bool metadataLater = metadata.ok() && !metadata.value() && m_modelContext->hasChanges();
    if (!metadataLater)
        updateCanvasMetadata();
    const bool cardsChanged = cardChangesPending();
    const QPointer<QuorvaneViewModel> self(this);
    ModelContext* context = m_modelContext;
    const bool started = m_modelContext->saveInBackground([self, context, cardsChanged](const Result<void>& saved) {
        // A board switched meanwhile has saved or dropped its own changes.
        if (self && self->m_modelContext == context)
            self->backgroundSaveFinished(saved.ok() ? QString() : saved.errorString(), cardsChanged);
    });
    if (!started) {
        saveNow();
        return;
    }
    if (metadataLater)
        m_saveAgainAfterBackground = true;
    // Until the rows are in, the autosave stays due: a quit or a board
    // switch meanwhile still writes everything.
    m_saveTimer.startOnce(m_autosaveDelay, [this] { autosave(); });
}

void QuorvaneViewModel::backgroundSaveFinished(const QString& error, bool cardsChanged)
{
    if (!error.isEmpty()) {
        // A save that waited for this one has written everything since.
        if (!m_hasUnsavedChanges && !m_modelContext->hasChanges())
            return;
        reportStoreSaveFailure(QStringLiteral("saveNow()"), QStringLiteral("auto-save"), error, __LINE__);
        m_saveAgainAfterBackground = false;
        m_saveTimer.startOnce(m_autosaveDelay, [this] { autosave(); });
        return;
    }
    if (cardsChanged)
        markChangedSinceBoardFile();
    if (std::exchange(m_saveAgainAfterBackground, false)) {
        saveNowInBackground();
        return;
    }
    // Changes made while the rows were written wait for their own save.
    if (m_modelContext->hasChanges())
        return;
    m_saveTimer.cancel();
    m_metadataSaveTimer.cancel();
    saveWritten();
}

bool QuorvaneViewModel::saveMetadataNow()
{
    m_metadataSaveTimer.cancel();

    m_canvasState->save();
    windowManager().saveWindowState();
    updateCanvasMetadata();

    if (!m_modelContext)
        return false;
    const bool cardsChanged = cardChangesPending();
    const int saveLine = __LINE__ + 1;
    const auto saved = m_modelContext->save();
    if (!saved.ok()) {
        reportStoreSaveFailure(QStringLiteral("saveMetadataNow()"), QStringLiteral("save metadata change"),
                               saved.errorString(), saveLine);
        saveMetadataChange();
        return false;
    }
    if (cardsChanged)
        markChangedSinceBoardFile();
    return true;
}

void QuorvaneViewModel::reportStoreSaveFailure(const QString& function, const QString& what, const QString& error,
                                               int line)
{
    m_usageSignals.send(UsageSignalNames::errorOccurred,
                        {{QStringLiteral("code"), QStringLiteral("1")},
                         {QStringLiteral("domain"), QStringLiteral("QuorvaneStore")},
                         {QStringLiteral("function"), function},
                         {QStringLiteral("file"), QStringLiteral("QuorvaneViewModel_Saving.cpp")},
                         {QStringLiteral("line"), QString::number(line)}});
    logFailure(what, error);
}

void QuorvaneViewModel::updateCanvasMetadata()
{
    if (!m_modelContext)
        return;
    // The viewport record is the save's bookkeeping, not an edit: were the
    // store's undo to hear it, every autosave would leave an invisible step
    // in front of the user's last change.
    StoreChangeObserver* observer = m_modelContext->changeObserver();
    m_modelContext->setChangeObserver(nullptr);
    const auto restoreObserver = qScopeGuard([this, observer] { m_modelContext->setChangeObserver(observer); });
    // A failed read creates nothing: a second viewport record would be
    // written beside the one the store already holds.
    auto record = CanvasMetadata::fetchOrInsert(*m_modelContext);
    if (!record.ok()) {
        logFailure(QStringLiteral("update the canvas viewport record"), record.errorString());
        return;
    }
    const auto& metadata = record.value();
    if (!metadata)
        return;
    metadata->setOffsetX(m_canvasState->canvasOffset().width());
    metadata->setOffsetY(m_canvasState->canvasOffset().height());
    metadata->setScale(m_canvasState->canvasScale());
    metadata->setIsCanvasLocked(m_canvasState->isCanvasLocked());
    metadata->setUpdatedAt(m_clock.now());
}

void QuorvaneViewModel::restoreViewportFromMetadata()
{
    if (!m_modelContext)
        return;
    auto record = CanvasMetadata::fetchCurrent(*m_modelContext);
    if (!record.ok())
        logFailure(QStringLiteral("read the canvas viewport record"), record.errorString());
    if (!record.ok() || !record.value()) {
        if (m_canvasState->isCanvasLocked()) {
            m_canvasState->setIsCanvasLocked(false);
            m_canvasState->save();
        }
        return;
    }
    const auto& metadata = record.value();
    // Values that are not finite or out of range are refused or clamped by
    // the canvas state.
    m_canvasState->restoreViewport(QSizeF(metadata->offsetX(), metadata->offsetY()), metadata->scale());
    setCanvasLocked(metadata->isCanvasLocked(), false);
    postViewportUpdateNotice();
}

void QuorvaneViewModel::postViewportUpdateNotice()
{
    m_viewportNoticeTimer.startOnce(viewportUpdateNoticeDelay, [this] {
        m_notifications.post(NotificationNames::forceCanvasViewportUpdate);
    });
}

void QuorvaneViewModel::cancelSaveTimer()
{
    m_saveTimer.cancel();
    m_metadataSaveTimer.cancel();
}

void QuorvaneViewModel::setCanvasLocked(bool locked, bool recordChange)
{
    if (m_canvasState->isCanvasLocked() == locked)
        return;
    m_canvasState->setIsCanvasLocked(locked);
    if (locked) {
        setSelectedCardIDs({});
        setSelectedCardID(std::nullopt);
        m_pendingSelectionIDs.clear();
        m_canvasState->setEditingCommentID(std::nullopt);
        m_canvasState->setCommentEditRequest(std::nullopt);
    }
    if (recordChange) {
        updateCanvasMetadata();
        saveChanges();
    }
}

} // namespace quorvane
