#include "app/MediaCacheAdapters.h"

#include "media/textpreview/TextPreviewCache.h"
#include "media/textpreview/TextPreviewRequest.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"

namespace quorvane {

void ThumbnailCacheDeletions::flushPendingDeletes(const QSet<QUuid>& existingIDs)
{
    m_cache.flushPendingDeletes(existingIDs);
}

void ThumbnailCacheDeletions::queuePendingDeletes(const QSet<QUuid>& ids)
{
    m_cache.pendingDeleteIDs().unite(ids);
}

void TextPreviewWarmer::warmUpPreview(const std::shared_ptr<QorCard>& card)
{
    // The future is dropped: the cache keeps the finished preview.
    if (card)
        (void)m_cache.previewAsync(TextPreviewRequest::fromCard(*card));
}

} // namespace quorvane
