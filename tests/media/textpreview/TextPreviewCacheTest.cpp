/*
 * Exercises the preview cache end to end: key, memory, disk file, background job and the future
 * handed back to the caller. A request is answered from memory at once; otherwise a job on the
 * pool loads the file or renders the text, and its result reaches the cache through the main
 * thread's event loop. Tests therefore have to process events while they wait. The render count,
 * the number of running jobs and the folder's file list show which path a request took.
 */
#include "media/textpreview/TextPreviewCache.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QThreadPool>

#include <gtest/gtest.h>

using quorvane::TextPreviewCache;
using quorvane::TextPreviewRequest;

namespace {

// Lets the main thread deliver job results until the future is done.
QImage await(QFuture<QImage> future)
{
    // The time limit turns a job that is never answered into a failed check instead of a test run
    // that hangs.
    QDeadlineTimer deadline(30000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(future.isFinished());
    // A canceled future can be finished without holding a result, and result() must not be called
    // then. A null image from here therefore means either a null result or none at all.
    return future.isFinished() && future.resultCount() > 0 ? future.result() : QImage();
}

// Serves calls that return no future, such as regeneratePreview(), and checks that no job is left
// over. A job counts as running until the main thread has handled its result, hence the event
// processing.
void settle(const TextPreviewCache& cache)
{
    QDeadlineTimer deadline(30000);
    while (cache.runningJobCount() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(cache.runningJobCount(), 0);
}

// The id is fixed, so requests made here are versions of one card unless the test replaces cardId.
TextPreviewRequest textCard(const QByteArray& text, qint64 updatedSeconds = 1700000000,
                            std::optional<QString> fileName = std::nullopt)
{
    TextPreviewRequest card;
    card.cardId = QUuid::fromString(QStringLiteral("{6f1c2f0e-8a4b-4c57-9a0d-1b2c3d4e5f60}"));
    card.isTextCard = true;
    card.belongsToStore = true;
    card.content = text;
    card.updatedAt = QDateTime::fromSecsSinceEpoch(updatedSeconds, Qt::UTC);
    card.sourceFileName = std::move(fileName);
    return card;
}

// Where the cache keeps this card's preview on disk.
QString previewFileOf(const TextPreviewCache& cache, const TextPreviewRequest& card)
{
    return QDir(cache.directoryPath()).filePath(TextPreviewCache::fileNameForKey(TextPreviewCache::cacheKey(card)));
}

QStringList previewFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The pool belongs to the fixture while each cache is a local of its test, so a cache can be
// destroyed with its job still running. TearDown waits for such jobs before the pool goes away.
class TextPreviewCacheTest : public quorvane::test::TempDirTest {
protected:
    void TearDown() override { m_pool.waitForDone(); }

    std::unique_ptr<TextPreviewCache> makeCache(TextPreviewCache::Limits limits = {})
    {
        return std::make_unique<TextPreviewCache>(folder(), &m_pool, limits);
    }
    // Two levels deep and not created here, so the cache has to make both folders itself.
    QString folder() const { return path("Quorvane/TextPreviews"); }

    QThreadPool m_pool;
};

} // namespace

TEST_F(TextPreviewCacheTest, KeyNamesCardSizeSecondAndTextDigest)
{
    TextPreviewRequest card = textCard("hello", 1700000000);
    const QString key = TextPreviewCache::cacheKey(card);
    // The 5 is the byte length of "hello", and 1700000000 is the update time in seconds.
    EXPECT_TRUE(key.startsWith("6F1C2F0E-8A4B-4C57-9A0D-1B2C3D4E5F60-textpreview-5-1700000000-")) << key.toStdString();
    EXPECT_EQ(TextPreviewCache::fileNameForKey(key), key + ".png");

    // Fractions of a second are cut toward zero, also before 1970.
    card.updatedAt = QDateTime::fromMSecsSinceEpoch(12900, Qt::UTC);
    EXPECT_TRUE(TextPreviewCache::cacheKey(card).contains("-textpreview-5-12-"));
    card.updatedAt = QDateTime::fromMSecsSinceEpoch(-12900, Qt::UTC);
    // The doubled dash is the separator followed by the minus sign. -12.9 seconds become -12;
    // rounding down would give -13.
    EXPECT_TRUE(TextPreviewCache::cacheKey(card).contains("-textpreview-5--12-"));

    // The space, slash and colon each become an underscore, while dot, underscore and dash stay as
    // they are.
    EXPECT_EQ(TextPreviewCache::fileNameForKey("a b/c:d.e_f-g"), "a_b_c_d.e_f-g.png");
}

TEST_F(TextPreviewCacheTest, EditWithinTheSameSecondAndByteCountGetsANewPreview)
{
    auto cache = makeCache();
    // Both texts are 9 bytes long and share card id, second and file name, so the digest is the
    // one part of the key that can tell them apart.
    const TextPreviewRequest before = textCard("let a = 1", 1700000000, QString("a.swift"));
    const TextPreviewRequest after = textCard("let b = 2", 1700000000, QString("a.swift"));
    ASSERT_EQ(before.content.size(), after.content.size());
    EXPECT_NE(TextPreviewCache::cacheKey(before), TextPreviewCache::cacheKey(after));
    // A different file name styles the text differently, so it is a new key too.
    EXPECT_NE(TextPreviewCache::cacheKey(before),
              TextPreviewCache::cacheKey(textCard("let a = 1", 1700000000, QString("a.py"))));

    const QImage first = await(cache->previewAsync(before));
    const QImage second = await(cache->previewAsync(after));
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_NE(first, second);
    EXPECT_EQ(cache->renderCount(), 2);
}

TEST_F(TextPreviewCacheTest, CardsThatDoNotQualifyGetNothing)
{
    auto cache = makeCache();
    TextPreviewRequest comment = textCard("note");
    comment.isTextCard = false;
    TextPreviewRequest deleted = textCard("note");
    deleted.belongsToStore = false;
    for (const TextPreviewRequest& card : {comment, deleted}) {
        EXPECT_TRUE(cache->cachedPreview(card).isNull());
        EXPECT_TRUE(await(cache->previewAsync(card)).isNull());
    }
    EXPECT_EQ(cache->renderCount(), 0);
    EXPECT_TRUE(previewFiles(folder()).isEmpty());
}

TEST_F(TextPreviewCacheTest, PreviewIsRenderedOnceStoredInMemoryAndOnDisk)
{
    auto cache = makeCache();
    const TextPreviewRequest card = textCard("# Title\nSome **bold** words");
    // cachedPreview() looks in memory and starts no job, so it answers null before the first
    // render.
    EXPECT_TRUE(cache->cachedPreview(card).isNull());

    const QImage image = await(cache->previewAsync(card));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(960, 720));
    EXPECT_EQ(cache->cachedPreview(card), image);
    EXPECT_EQ(previewFiles(folder()), QStringList{TextPreviewCache::fileNameForKey(TextPreviewCache::cacheKey(card))});

    QImageReader reader(previewFileOf(*cache, card));
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(960, 720));

    // A memory hit answers at once.
    QFuture<QImage> again = cache->previewAsync(card);
    // Checked without processing events in between, so the answer cannot have come from a job.
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(cache->renderCount(), 1);
}

TEST_F(TextPreviewCacheTest, ConcurrentRequestsShareOneJob)
{
    auto cache = makeCache();
    const TextPreviewRequest card = textCard("func shared() {}", 1700000000, QString("x.swift"));
    QFuture<QImage> first = cache->previewAsync(card);
    // No events are processed between the two calls, so the first job is still registered even if
    // its worker has already finished.
    QFuture<QImage> second = cache->previewAsync(card);
    EXPECT_EQ(cache->runningJobCount(), 1);
    const QImage a = await(first);
    const QImage b = await(second);
    ASSERT_FALSE(a.isNull());
    // Equal QImage cache keys mean that both callers hold the same image data, not merely equal
    // pixels.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(cache->renderCount(), 1);
    EXPECT_EQ(cache->runningJobCount(), 0);
}

TEST_F(TextPreviewCacheTest, DiskCopyServesANewCacheWithoutRendering)
{
    const TextPreviewRequest card = textCard("persisted text");
    QImage rendered;
    {
        auto cache = makeCache();
        rendered = await(cache->previewAsync(card));
    }
    auto fresh = makeCache();
    // The file exists by now, but a new cache has nothing in memory, and this lookup does not read
    // the disk.
    EXPECT_TRUE(fresh->cachedPreview(card).isNull());
    const QImage loaded = await(fresh->previewAsync(card));
    ASSERT_FALSE(loaded.isNull());
    EXPECT_EQ(fresh->renderCount(), 0);
    // Both sides are brought to one format because an image read from PNG may use another pixel
    // format than the rendered one, and QImage compares formats too.
    EXPECT_EQ(loaded.convertToFormat(QImage::Format_ARGB32), rendered.convertToFormat(QImage::Format_ARGB32));
    // Comparing images does not cover the pixel ratio, and without it the loaded preview would be
    // laid out at twice its size.
    EXPECT_DOUBLE_EQ(loaded.devicePixelRatio(), 2.0);
}

TEST_F(TextPreviewCacheTest, DamagedDiskCopyIsRenderedAgainAndReplaced)
{
    auto cache = makeCache();
    const TextPreviewRequest card = textCard("repair me");
    QFile damaged(previewFileOf(*cache, card));
    // Opening for writing does not create folders, so this also relies on the cache having made
    // its folder on construction.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a png");
    damaged.close();

    EXPECT_FALSE(await(cache->previewAsync(card)).isNull());
    EXPECT_EQ(cache->renderCount(), 1);
    // The file decodes as an image again, so the new render has replaced the damaged bytes.
    EXPECT_FALSE(QImage(previewFileOf(*cache, card)).isNull());
}

TEST_F(TextPreviewCacheTest, MemoryHitWritesNoFileAfterTheFileWasDeletedByHand)
{
    auto cache = makeCache();
    const TextPreviewRequest card = textCard("kept in memory");
    ASSERT_FALSE(await(cache->previewAsync(card)).isNull());
    ASSERT_TRUE(QFile::remove(previewFileOf(*cache, card)));

    EXPECT_FALSE(await(cache->previewAsync(card)).isNull());
    // Gives a job that should not exist the time to write its file before the check.
    settle(*cache);
    EXPECT_FALSE(QFile::exists(previewFileOf(*cache, card)));
    EXPECT_EQ(cache->renderCount(), 1);
}

TEST_F(TextPreviewCacheTest, RegenerateRemovesEveryOldFileOfTheCardOnly)
{
    auto cache = makeCache();
    const TextPreviewRequest old1 = textCard("first", 1700000000);
    const TextPreviewRequest old2 = textCard("second", 1700000005);
    TextPreviewRequest other = textCard("other card");
    // A different id is what protects this card's file: old files are found by card, whatever
    // their second or digest.
    other.cardId = QUuid::createUuid();
    for (const auto& card : {old1, old2, other})
        ASSERT_FALSE(await(cache->previewAsync(card)).isNull());
    ASSERT_EQ(previewFiles(folder()).size(), 3);

    const TextPreviewRequest edited = textCard("third", 1700000009);
    // Deletion happens inside this call, while the new render runs as a job. That is why the old
    // files can be checked at once and the new one just after settle().
    cache->regeneratePreview(edited);
    // The old files go at once, before the new one is made.
    EXPECT_FALSE(QFile::exists(previewFileOf(*cache, old1)));
    EXPECT_FALSE(QFile::exists(previewFileOf(*cache, old2)));
    EXPECT_TRUE(QFile::exists(previewFileOf(*cache, other)));

    settle(*cache);
    EXPECT_TRUE(QFile::exists(previewFileOf(*cache, edited)));
    EXPECT_FALSE(cache->cachedPreview(edited).isNull());
}

TEST_F(TextPreviewCacheTest, RegenerateOfAnUnchangedTextReusesTheMemoryImage)
{
    auto cache = makeCache();
    const TextPreviewRequest card = textCard("same text");
    const QImage image = await(cache->previewAsync(card));
    cache->regeneratePreview(card);
    settle(*cache);
    EXPECT_EQ(cache->cachedPreview(card).cacheKey(), image.cacheKey());
    // Regenerating deletes the card's file first, and the unchanged key then hits memory, which
    // writes nothing. The preview stays without a disk copy in that case.
    EXPECT_FALSE(QFile::exists(previewFileOf(*cache, card)));
    EXPECT_EQ(cache->renderCount(), 1);
}

TEST_F(TextPreviewCacheTest, NonUtf8TextGivesNoPreviewAndStoresNothing)
{
    auto cache = makeCache();
    const TextPreviewRequest card = textCard(QByteArray("caf\xe9 au lait", 12));
    EXPECT_TRUE(await(cache->previewAsync(card)).isNull());
    EXPECT_TRUE(cache->cachedPreview(card).isNull());
    EXPECT_TRUE(previewFiles(folder()).isEmpty());
    // A refusal is not remembered as a null entry, so asking again starts another job.
    EXPECT_EQ(cache->memoryCache().count(), 0);
}

TEST_F(TextPreviewCacheTest, HugeSourceFileIsPreviewedFromItsBeginning)
{
    auto cache = makeCache();
    QByteArray source;
    while (source.size() < 4 * 1024 * 1024)
        source += "int main(int argc, char** argv) { return helper(argc, \"text\", 42); } // tail\n";
    const QImage huge = await(cache->previewAsync(textCard(source, 1700000000, QString("big.cpp"))));
    ASSERT_FALSE(huge.isNull());
    // The same beginning alone draws the same page.
    const QImage head =
        TextPreviewCache::renderPreview(*TextPreviewCache::previewText(source.left(8192)), false, QString("big.cpp"));
    // Holds as long as the page shows no more than the first 8192 bytes of this source, so the two
    // inputs differ just in text that is not drawn.
    EXPECT_EQ(huge, head);
}

TEST_F(TextPreviewCacheTest, MemoryIsBoundedByBytes)
{
    TextPreviewCache::Limits limits;
    // One page takes 960 x 720 x 4 = 2,764,800 bytes, so the limit is 8,294,400. Of five cards the
    // last three stay, and cards[0] is among the two evicted.
    limits.maxMemoryBytes = 3 * 960 * 720 * 4; // three previews
    auto cache = makeCache(limits);
    std::vector<TextPreviewRequest> cards;
    for (int i = 0; i < 5; ++i) {
        TextPreviewRequest card = textCard(QByteArray("card ") + QByteArray::number(i));
        card.cardId = QUuid::createUuid();
        cards.push_back(card);
        ASSERT_FALSE(await(cache->previewAsync(card)).isNull());
    }
    EXPECT_EQ(cache->memoryCache().count(), 3);
    EXPECT_LE(cache->memoryCache().totalCost(), limits.maxMemoryBytes);
    EXPECT_TRUE(cache->cachedPreview(cards[0]).isNull());
    EXPECT_FALSE(cache->cachedPreview(cards[4]).isNull());
}

TEST_F(TextPreviewCacheTest, FolderThatCannotBeMadeStillGivesPreviewsFromMemory)
{
    // A plain file named like the parent folder makes creating "Quorvane/TextPreviews" fail, so
    // each attempt to store on disk has nowhere to go.
    QFile blocker(path("Quorvane"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    auto cache = makeCache();
    const TextPreviewRequest card = textCard("no disk");
    EXPECT_FALSE(await(cache->previewAsync(card)).isNull());
    EXPECT_FALSE(cache->cachedPreview(card).isNull());
}

TEST_F(TextPreviewCacheTest, JobsPruneTheFolderToTheFileLimit)
{
    TextPreviewCache::Limits limits;
    limits.maxDiskFiles = 2;
    auto cache = makeCache(limits);
    for (int i = 0; i < 4; ++i) {
        TextPreviewRequest card = textCard(QByteArray("card ") + QByteArray::number(i));
        card.cardId = QUuid::createUuid();
        ASSERT_FALSE(await(cache->previewAsync(card)).isNull());
    }
    // An upper bound: four previews were stored in turn, and pruning may leave fewer than two.
    EXPECT_LE(previewFiles(folder()).size(), 2);
}

TEST_F(TextPreviewCacheTest, CacheGoneBeforeItsJobEndsDropsTheResult)
{
    QFuture<QImage> pending;
    {
        auto cache = makeCache();
        // The inner block destroys the cache before any event is processed, so the job's result
        // can no longer be delivered to it.
        pending = cache->previewAsync(textCard("late result"));
    }
    m_pool.waitForDone();
    QCoreApplication::processEvents();
    // The caller's future must still end, as canceled, or code waiting for it would wait forever.
    EXPECT_TRUE(pending.isFinished());
    EXPECT_TRUE(pending.isCanceled());
}

TEST_F(TextPreviewCacheTest, TwentyThousandJobsFinishingTogetherAreAllAnsweredAndNoneStaysInFlight)
{
    // Bytes that are not UTF-8 make each job end at once, so they finish
    // while requests are still being made.
    m_pool.setMaxThreadCount(8);
    auto cache = makeCache();
    constexpr int jobs = 20000;
    std::vector<TextPreviewRequest> cards;
    std::vector<QFuture<QImage>> futures;
    // Reserved up front so that growing the vectors does not slow the loop that races against the
    // workers.
    cards.reserve(jobs);
    futures.reserve(jobs);
    for (int i = 0; i < jobs; ++i) {
        // The first byte \xff is invalid in UTF-8, and the number after it gives each request its
        // own digest and key. Without it the requests would share one job, since id and second are
        // the same.
        cards.push_back(textCard(QByteArray("\xff") + QByteArray::number(i)));
        futures.push_back(cache->previewAsync(cards.back()));
    }
    QDeadlineTimer deadline(60000);
    const auto unanswered = [&] {
        return std::count_if(futures.begin(), futures.end(), [](const QFuture<QImage>& f) { return !f.isFinished(); });
    };
    // No events were processed while the requests were made, so results can pile up and arrive
    // here in bulk.
    while (unanswered() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(unanswered(), 0);
    EXPECT_EQ(cache->runningJobCount(), 0);

    // A key asked for again gets a new job and an answer.
    EXPECT_TRUE(await(cache->previewAsync(cards.front())).isNull());
    EXPECT_EQ(cache->runningJobCount(), 0);
}

TEST(TextPreviewCacheShared, UsesTheApplicationsMemoryBudget)
{
    // Compares addresses: the shared cache has to count against the same budget object as the rest
    // of the application, not against an equal one.
    EXPECT_EQ(TextPreviewCache::shared().memoryCache().budget(), &MemoryBudget::shared());
}
