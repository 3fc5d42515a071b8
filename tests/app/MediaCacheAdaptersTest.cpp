/*
 * Checks that a removed card's thumbnails and text previews stay on disk until the next save, and
 * that saving a new text card gets its preview made in the background. The first test drives
 * ThumbnailCacheDeletions directly, queueing card IDs and then flushing them with a list of IDs to
 * spare. The second puts the same adapter and a TextPreviewWarmer behind a launched application
 * and goes through the board's own save calls. Both judge the outcome by the files left in the
 * cache folders, whose names start with the card's ID.
 */
#include "AppTestSupport.h"

#include "app/MediaCacheAdapters.h"
#include "media/thumbnails/ThumbnailFixture.h"
#include "media/textpreview/TextPreviewCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/store/StoreHost.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using BoardThumbnailDeletions = ThumbnailTest;

// The board queues the thumbnails and text previews of removed cards and
// deletes them when it saves; a card that came back (an undo) keeps them.
TEST_F(BoardThumbnailDeletions, EveryRemovalBeforeASaveIsDeletedAtTheSave)
{
    const ThumbnailCardInfo first = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    const ThumbnailCardInfo second = imageCard(encoded(solid(100, 100, Qt::green), "JPEG"));
    const ThumbnailCardInfo restored = imageCard(encoded(solid(100, 100, Qt::blue), "JPEG"));
    const QString previewFolder = path(QStringLiteral("Quorvane/TextPreviews"));
    TextPreviewCache previews(previewFolder);
    // Finds a card's previews by name: the ID in upper case without braces, then anything. The
    // files written below follow the same pattern, so the two must change together.
    const auto previewsOf = [&](const QUuid& id) {
        return QDir(previewFolder).entryList({id.toString(QUuid::WithoutBraces).toUpper() + u'*'}, QDir::Files);
    };
    // Each card starts with one thumbnail, from get at size 64, and one preview file; the counts
    // of 1 further down rest on this.
    for (const auto& card : {first, second, restored}) {
        get(card, 64);
        ASSERT_TRUE(writeBytes(QDir(previewFolder).filePath(card.id.toString(QUuid::WithoutBraces).toUpper()
                                                            + QStringLiteral("-textpreview-9-1-ab.png")),
                               "png"));
    }
    ThumbnailCacheDeletions deletions(*cache, &previews);

    // Two calls show that the queue adds up. If the second call replaced the first, the files of
    // first would survive the flush.
    deletions.queuePendingDeletes({first.id});
    deletions.queuePendingDeletes({second.id, restored.id});
    EXPECT_EQ(filesOf(first.id).size(), 1) << "nothing goes before the save";
    EXPECT_EQ(previewsOf(first.id).size(), 1) << "nothing goes before the save";
    // The argument names the cards to spare, not the ones to delete: three IDs are queued, one is
    // spared, two lose their files.
    deletions.flushPendingDeletes({restored.id});

    for (const QUuid& id : {first.id, second.id}) {
        EXPECT_TRUE(filesOf(id).isEmpty());
        EXPECT_TRUE(previewsOf(id).isEmpty());
    }
    EXPECT_EQ(filesOf(restored.id).size(), 1);
    EXPECT_EQ(previewsOf(restored.id).size(), 1);

    // The queue was emptied: a later save deletes nothing more.
    deletions.flushPendingDeletes({});
    EXPECT_EQ(previewsOf(restored.id).size(), 1);
}

// The board over the running application's thumbnail and text-preview
// caches (their own folders here): what it deletes and warms up on disk.
class MediaCacheAdaptersTest : public AppTest {
protected:

    // A folder that does not exist yet gives an empty list, so this can be polled before the first
    // preview is written.
    QStringList filesIn(const QString& folder, const QUuid& id) const
    {
        return QDir(folder).entryList({id.toString(QUuid::WithoutBraces).toUpper() + u'*'}, QDir::Files);
    }
};

TEST_F(MediaCacheAdaptersTest, RemovedCardsLoseTheirThumbnailsAtTheNextSaveAndNewTextCardsAreWarmedUp)
{
    const QString thumbnailFolder = path(QStringLiteral("cache/Thumbnails"));
    ThumbnailCache::Config config;
    config.folder = thumbnailFolder;
    config.scheduler = &scheduler;
    config.notifications = &center;
    ThumbnailCache thumbnails(config);
    const QString previewFolder = path(QStringLiteral("data/TextPreviews"));
    TextPreviewCache previews(previewFolder);
    ThumbnailCacheDeletions deletions(thumbnails, &previews);
    TextPreviewWarmer warmer(previews);
    // Both adapters are in place before the application is made and launched.
    boardServices.thumbnails = &deletions;
    boardServices.textPreviews = &warmer;
    seedStore(storePath(), 0);
    makeApp(true).launch();
    scheduler.runPending();
    defaults->set(SettingsKeys::textCardPreview, true);

    // A new text card gets its preview made in the background.
    auto note = QorCard::create(CardType::text, QByteArray("# Notes\nsome text"));
    note->setSourceFileName(QStringLiteral("notes.md"));
    board->saveSidebarCards({note}, {note}, std::nullopt, QStringLiteral("test"));
    ASSERT_TRUE(board->saveNow());
    QDeadlineTimer deadline(20000);
    // Each round waits up to 20 ms for the thread pool, then runs the events queued for this
    // thread, so work that needs both can finish. The 20 second deadline keeps a missing preview
    // from hanging the run.
    while (filesIn(previewFolder, note->id()).isEmpty() && !deadline.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone(20);
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(filesIn(previewFolder, note->id()).isEmpty()) << "no preview was warmed up";

    // A removed card's thumbnails and text previews stay until the removal
    // is saved, then go.
    QDir().mkpath(thumbnailFolder);
    const QString thumbnail = QDir(thumbnailFolder).filePath(note->id().toString(QUuid::WithoutBraces).toUpper()
                                                            + QStringLiteral("-thumb-270-Medium-1.jpg"));
    ASSERT_TRUE(writeBytes(thumbnail, "jpeg"));
    board->permanentlyRemoveCards({note}, std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(thumbnail));
    EXPECT_FALSE(filesIn(previewFolder, note->id()).isEmpty());
    // The same two lookups give opposite answers on either side of this call, which ties the
    // deletion to the save and not to the removal.
    ASSERT_TRUE(board->saveNow());
    EXPECT_FALSE(QFileInfo::exists(thumbnail));
    EXPECT_TRUE(filesIn(previewFolder, note->id()).isEmpty()) << "the removed card's text preview stayed";
}

} // namespace
} // namespace quorvane::test
