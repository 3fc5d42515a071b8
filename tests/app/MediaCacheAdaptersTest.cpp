#include "app/MediaCacheAdapters.h"
#include "media/thumbnails/ThumbnailFixture.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using BoardThumbnailDeletions = ThumbnailTest;

// The board queues the thumbnails of removed cards and deletes them when it
// saves; a card that came back (an undo) keeps its thumbnails.
TEST_F(BoardThumbnailDeletions, EveryRemovalBeforeASaveIsDeletedAtTheSave)
{
    const ThumbnailCardInfo first = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    const ThumbnailCardInfo second = imageCard(encoded(solid(100, 100, Qt::green), "JPEG"));
    const ThumbnailCardInfo restored = imageCard(encoded(solid(100, 100, Qt::blue), "JPEG"));
    for (const auto& card : {first, second, restored})
        get(card, 64);
    ThumbnailCacheDeletions deletions(*cache);

    deletions.queuePendingDeletes({first.id});
    deletions.queuePendingDeletes({second.id, restored.id});
    EXPECT_EQ(filesOf(first.id).size(), 1) << "nothing goes before the save";
    deletions.flushPendingDeletes({restored.id});

    EXPECT_TRUE(filesOf(first.id).isEmpty());
    EXPECT_TRUE(filesOf(second.id).isEmpty());
    EXPECT_EQ(filesOf(restored.id).size(), 1);
}

} // namespace
} // namespace quorvane::test
