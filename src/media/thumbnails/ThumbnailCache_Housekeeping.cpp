/*
 * Drops thumbnails and stops the work behind them, for one card, for a set of deleted cards or for
 * the whole cache. The table of keys by card is how a card's pictures are found in memory, so it
 * changes together with the memory cache; files are matched by the card's id at the start of their
 * names. Wide operations raise the epoch and cancel all jobs, while those for single cards fence
 * just these cards.
 */
#include "media/thumbnails/ThumbnailCache.h"

#include "media/thumbnails/ThumbnailDisk.h"
#include "media/thumbnails/ThumbnailKeys.h"

namespace quorvane {

void ThumbnailCache::cancelAllTasks()
{
    m_fence->epoch.fetch_add(1); // unsigned: wraps at its maximum
    if (m_pass) {
        // The pass notices at its next check; its end step then leaves the
        // state alone, which belongs to whatever comes next.
        passWakeToStop();
        m_pass.reset();
        // Nothing runs any more: the progress must not stay on screen.
        setProgress(0, 0);
    }
    m_pendingOptimizationRestartRequested = false;
    // The table is the way to the jobs' controls, so the flags are set before it is emptied.
    for (const InFlight& job : std::as_const(m_decodingTasks))
        job.control->cancelled.store(true);
    m_decodingTasks.clear();
}

void ThumbnailCache::resetOptimizationSession()
{
    // With the signature gone, startPass() no longer takes an unchanged board for finished and
    // walks its cards again.
    m_lastOptimizedSignature.reset();
    m_sessionComplete = false;
    m_verifiedKeys.clear();
    setProgress(0, 0);
}

void ThumbnailCache::invalidate(const QUuid& cardId)
{
    resetOptimizationSession();
    // Jobs in flight for the card are fenced: they neither write nor store
    // the old picture, and new requests start afresh.
    fenceCard(cardId);
    const auto keys = m_keysByCardID.constFind(cardId);
    if (keys != m_keysByCardID.constEnd()) {
        for (const QString& key : keys.value())
            m_cache.remove(key);
    }
    m_keysByCardID.remove(cardId);
    deleteDiskFiles({ThumbnailKeys::uuidText(cardId)});
    m_micro.remove(cardId);
    scheduleMicroWrite();
}

void ThumbnailCache::clearAll()
{
    resetOptimizationSession();
    cancelAllTasks();
    m_cache.clear();
    m_keysByCardID.clear();
    m_decodingTasks.clear();
    if (m_diskFolder)
        ThumbnailDisk::removeAllFiles(*m_diskFolder);
    m_micro.clear();
    scheduleMicroWrite();
}

void ThumbnailCache::keepOnlyL4InMemory()
{
    cancelAllTasks();
    // The loop edits the member table, so it walks a copy, which shares its data until the first
    // edit.
    const auto table = m_keysByCardID;
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        QSet<QString> kept;
        for (const QString& key : it.value()) {
            // A card with keys of 64, 256 and 512 pixels keeps the first; the files on disk stay.
            if (ThumbnailKeys::sizeField(key) == pixelSize(LODSize::tiny))
                kept.insert(key);
            else
                m_cache.remove(key);
        }
        if (kept.isEmpty())
            m_keysByCardID.remove(it.key());
        else
            m_keysByCardID.insert(it.key(), kept);
    }
    m_decodingTasks.clear();
}

void ThumbnailCache::flushPendingDeletes(const QSet<QUuid>& existingIDs)
{
    // With A and B pending and B still existing, A alone is deleted, and B is no longer pending
    // either.
    const QSet<QUuid> toDelete = m_pendingDeleteIDs - existingIDs;
    m_pendingDeleteIDs.clear();
    if (toDelete.isEmpty())
        return;
    QSet<QString> prefixes;
    for (const QUuid& id : toDelete) {
        fenceCard(id);
        const auto keys = m_keysByCardID.constFind(id);
        if (keys != m_keysByCardID.constEnd()) {
            for (const QString& key : keys.value())
                m_cache.remove(key);
        }
        m_keysByCardID.remove(id);
        prefixes.insert(ThumbnailKeys::uuidText(id));
        m_micro.remove(id);
    }
    deleteDiskFiles(prefixes);
    scheduleMicroWrite();
    // The epoch is not raised here, so a running pass goes on and must be told which cards to
    // skip.
    passForget(toDelete);
}

void ThumbnailCache::deleteDiskFiles(const QSet<QString>& prefixes)
{
    if (m_diskFolder)
        ThumbnailDisk::deleteFilesWithPrefixes(*m_diskFolder, prefixes);
}

void ThumbnailCache::setProgress(std::optional<int> total, std::optional<int> completed, std::optional<QString> label)
{
    bool changedAny = false;
    // The total is set first because the completed count is clamped to it: 100 and 130 give 100 of
    // 100.
    if (total && *total != m_totalTasks) {
        m_totalTasks = *total;
        changedAny = true;
    }
    if (completed) {
        // Progress never runs past its total.
        const int value = std::clamp(*completed, 0, std::max(m_totalTasks, 0));
        if (value != m_completedTasks) {
            m_completedTasks = value;
            changedAny = true;
        }
    }
    if (label && *label != m_currentOptimizationLabel) {
        m_currentOptimizationLabel = *label;
        changedAny = true;
    }
    if (changedAny)
        emit changed();
}

} // namespace quorvane
