#pragma once

#include "viewmodels/services/MediaCacheServices.h"

namespace quorvane {

class TextPreviewCache;
class ThumbnailCache;

// The board's deferred deletions of a removed card's cached pictures: its
// thumbnails and, when `previews` is given, its text previews.
class ThumbnailCacheDeletions final : public ThumbnailCacheService {
public:
    explicit ThumbnailCacheDeletions(ThumbnailCache& cache, TextPreviewCache* previews = nullptr)
        : m_cache(cache), m_previews(previews)
    {
    }
    void flushPendingDeletes(const QSet<QUuid>& existingIDs) override;
    void queuePendingDeletes(const QSet<QUuid>& ids) override;

private:
    ThumbnailCache& m_cache;
    TextPreviewCache* m_previews;
    // The thumbnail cache keeps its own queue; this one is the previews'.
    QSet<QUuid> m_pendingPreviewIDs;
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
