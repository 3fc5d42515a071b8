#pragma once

#include "viewmodels/services/MediaCacheServices.h"

namespace quorvane {

class TextPreviewCache;
class ThumbnailCache;

// The board's deferred thumbnail deletions, on the thumbnail cache.
class ThumbnailCacheDeletions final : public ThumbnailCacheService {
public:
    explicit ThumbnailCacheDeletions(ThumbnailCache& cache) : m_cache(cache) {}
    void flushPendingDeletes(const QSet<QUuid>& existingIDs) override;
    void queuePendingDeletes(const QSet<QUuid>& ids) override;

private:
    ThumbnailCache& m_cache;
};

// Starts a text card's preview on the text preview cache; the card views
// pick it up from there.
class TextPreviewWarmer final : public TextPreviewService {
public:
    explicit TextPreviewWarmer(TextPreviewCache& cache) : m_cache(cache) {}
    void warmUpPreview(const std::shared_ptr<QorCard>& card) override;

private:
    TextPreviewCache& m_cache;
};

} // namespace quorvane
