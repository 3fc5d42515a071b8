#pragma once

#include <QSet>
#include <QUuid>

#include <memory>

namespace quorvane {

class QorCard;

// The thumbnail cache's deferred deletions, as the board's save uses them.
class ThumbnailCacheService {
public:
    virtual ~ThumbnailCacheService() = default;
    // Deletes the queued thumbnails of removed cards, except those of the
    // cards in `existingIDs`, and empties the queue.
    virtual void flushPendingDeletes(const QSet<QUuid>& existingIDs) = 0;
    // Queues the thumbnails of removed cards for the next flush.
    virtual void queuePendingDeletes(const QSet<QUuid>& ids) = 0;
};

// Starts rendering a text card's preview in the background so the card view
// finds it ready. Fire and forget: failures leave no trace.
class TextPreviewService {
public:
    virtual ~TextPreviewService() = default;
    virtual void warmUpPreview(const std::shared_ptr<QorCard>& card) = 0;
};

} // namespace quorvane
