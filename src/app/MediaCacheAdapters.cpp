/*
 * Holds back the deletion of cards' cached pictures until a flush, and starts text previews before
 * a view asks for them.
 */
#include "app/MediaCacheAdapters.h"

#include "media/textpreview/TextPreviewCache.h"
#include "media/textpreview/TextPreviewRequest.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"

namespace quorvane {

void ThumbnailCacheDeletions::flushPendingDeletes(const QSet<QUuid>& existingIDs)
{
    m_cache.flushPendingDeletes(existingIDs);
    // A card that exists again by the flush keeps its files: pending {A, B} with B existing
    // deletes A alone, and the clear forgets both.
    const QSet<QUuid> toDelete = m_pendingPreviewIDs - existingIDs;
    m_pendingPreviewIDs.clear();
    if (m_previews)
        m_previews->deleteDiskFiles(toDelete);
}

void ThumbnailCacheDeletions::queuePendingDeletes(const QSet<QUuid>& ids)
{
    m_cache.pendingDeleteIDs().unite(ids);
    if (m_previews)
        m_pendingPreviewIDs.unite(ids);
}

void TextPreviewWarmer::warmUpPreview(const std::shared_ptr<QorCard>& card)
{
    // The future is dropped: the cache keeps the finished preview.
    if (card)
        (void)m_cache.previewAsync(TextPreviewRequest::fromCard(*card));
}

} // namespace quorvane
