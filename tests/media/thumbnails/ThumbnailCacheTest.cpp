/*
 * Exercises the thumbnail cache from request to answer. A request is served from memory, from a
 * file on disk, or by a pool job that loads the card's media, shrinks it and leaves a file, a
 * memory entry and, at 64 pixels, a micro picture. The tests tell these paths apart by the memory
 * cache, the files of a card and the number of loads the store has counted. Those about
 * concurrency close the store to hold a job in its load, change something meanwhile and open it
 * again. Answers from jobs come through the main thread's event loop, so events must be processed
 * before they are seen.
 */
#include "ThumbnailFixture.h"

#include "platform/notifications/NotificationNames.h"

#include <algorithm>
#include <cstdlib>
#include <map>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class ThumbnailCacheTest : public ThumbnailTest {
protected:
    // Follows the fixture's current quality text, so after a test changes it the same card and
    // size give another key.
    QString keyOf(const ThumbnailCardInfo& card, int size) const
    {
        return ThumbnailKeys::key(card, size, sidebarThumbnailQualityFromString(quality));
    }

    // Builds the lower-level request by hand so that a test can choose the epoch, even one the
    // cache has already left behind.
    ThumbnailRequest requestFor(const ThumbnailCardInfo& card, int size, quint64 epoch) const
    {
        ThumbnailRequest request;
        request.store = store;
        request.id = card.id;
        request.kind = card.kind;
        request.maxPixel = size;
        request.crop = card.crop;
        // Whole seconds only: two edits within the same second cannot be told apart by time, which
        // is why the tests for edited cards move the time by 5 seconds.
        request.timestamp = wholeSecondsSince1970(card.updatedAt);
        request.epoch = epoch;
        return request;
    }
};

TEST_F(ThumbnailCacheTest, OpaqueImageBecomesAJpegFileAndAMemoryEntry)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(400, 200, Qt::red), "JPEG"));
    const QImage thumb = get(card, 64);
    ASSERT_EQ(thumb.size(), QSize(64, 32));
    EXPECT_EQ(filesOf(card.id), QStringList{ThumbnailKeys::safeFilename(keyOf(card, 64)) + QStringLiteral(".jpg")});
    EXPECT_TRUE(cache->memoryCache().contains(keyOf(card, 64)));
    // Equal cacheKey values mean that both QImages share the same data, so this shows the entry
    // itself was returned and not a second decode that looks alike. Other tests use the comparison
    // in the same way.
    EXPECT_EQ(cache->cachedThumbnail(card, 64).cacheKey(), thumb.cacheKey());
    EXPECT_TRUE(cache->keysByCardID().value(card.id).contains(keyOf(card, 64)));
}

TEST_F(ThumbnailCacheTest, AThumbnailFolderRemovedWhileRunningIsMadeAgainByTheNextWrite)
{
    const ThumbnailCardInfo first = imageCard(encoded(solid(400, 200, Qt::red), "JPEG"));
    ASSERT_FALSE(get(first, 64).isNull());
    ASSERT_TRUE(QDir(folder).removeRecursively());

    // A second card is needed because the first is still in memory and would be answered without
    // writing anything.
    const ThumbnailCardInfo second = imageCard(encoded(solid(300, 300, Qt::blue), "JPEG"));
    ASSERT_FALSE(get(second, 64).isNull());
    EXPECT_EQ(filesOf(second.id), QStringList{ThumbnailKeys::safeFilename(keyOf(second, 64)) + QStringLiteral(".jpg")});
}

TEST_F(ThumbnailCacheTest, ImageWithAlphaBecomesAPngFile)
{
    // JPEG cannot hold transparency, so a thumbnail with alpha goes into a PNG file, while the
    // opaque ones elsewhere become JPEG.
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, QColor(0, 0, 255, 120), QImage::Format_ARGB32), "PNG"));
    const QImage thumb = get(card, 64);
    ASSERT_EQ(thumb.size(), QSize(64, 64));
    EXPECT_TRUE(thumb.hasAlphaChannel());
    EXPECT_EQ(filesOf(card.id), QStringList{ThumbnailKeys::safeFilename(keyOf(card, 64)) + QStringLiteral(".png")});
}

TEST_F(ThumbnailCacheTest, ExifRotatedPhotoThumbnailIsUpright)
{
    if (!hasTool(QStringLiteral("exiftool")))
        GTEST_SKIP() << "exiftool missing";
    const QString jpeg = path(QStringLiteral("rotated.jpg"));
    ASSERT_TRUE(quadrantImage(400, 200).save(jpeg, "JPEG", 95));
    // With -n exiftool takes 6 as the raw tag value, which means the stored picture has to be
    // turned 90° clockwise for display. The 400×200 file is then shown as 200×400, hence a
    // thumbnail of 32×64.
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"), {QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                                    QStringLiteral("-Orientation=6"), jpeg}));
    const ThumbnailCardInfo card = imageCard(readAll(jpeg));
    const QImage thumb = get(card, 64);
    ASSERT_EQ(thumb.size(), QSize(32, 64));
    // Rotated 90° clockwise: the stored top-left (red) is now top-right.
    EXPECT_TRUE(colorsClose(quadrantColors(thumb)[1], Qt::red));
}

TEST_F(ThumbnailCacheTest, CropIsAppliedAfterDownsampling)
{
    ThumbnailCardInfo card = imageCard(encoded(solid(512, 512, Qt::green), "PNG"));
    // The crop is taken from the 256-pixel thumbnail. Vertically 51.2 to 179.2 rounds outward to
    // 51 to 180, which is 129 pixels again. Cropping the 512-pixel original first would have left
    // about 256.
    card.crop = {0.1, 0.2, 0.5, 0.5};
    // 25.6 to 153.6 rounds outward to 25 to 154.
    EXPECT_EQ(get(card, 256).size(), QSize(129, 129));
    // The crop is written into the key with four decimals, so differently cropped thumbnails of
    // one card get separate entries and files.
    EXPECT_TRUE(keyOf(card, 256).endsWith(QStringLiteral("-0.1000-0.2000-0.5000-0.5000")));
    // Nearly uncropped counts as uncropped; a crop off the image gives the whole image.
    card.crop = {0.005, 0.005, 0.995, 0.995};
    EXPECT_EQ(get(card, 256).size(), QSize(256, 256));
    card.crop = {3, 3, 0.5, 0.5};
    EXPECT_EQ(get(card, 256).size(), QSize(256, 256));
}

TEST_F(ThumbnailCacheTest, OtherKindsGiveNothing)
{
    ThumbnailCardInfo card = imageCard(encoded(solid(10, 10, Qt::red), "PNG"));
    // The bytes are a valid picture, so it is the kind alone that stops the request, before
    // anything reaches memory or disk.
    card.kind = ThumbnailCardKind::other;
    EXPECT_TRUE(get(card, 64).isNull());
    EXPECT_TRUE(allFiles().isEmpty());
    EXPECT_EQ(cache->memoryCache().count(), 0);
}

TEST_F(ThumbnailCacheTest, CardsOutsideTheStoreAreReadDirectly)
{
    // No store is set on this card, so its own content is the only source and the fixture's store
    // must count no loads.
    ThumbnailCardInfo card;
    card.id = QUuid::createUuid();
    card.kind = ThumbnailCardKind::image;
    card.content = encoded(solid(128, 64, Qt::red), "PNG");
    EXPECT_EQ(get(card, 64).size(), QSize(64, 32));
    EXPECT_TRUE(cache->cachedThumbnail(card, 64).isNull()) << "no store: the memory probe gives none";
    card.content.clear();
    // The new id keeps the first card's thumbnail from answering this request.
    card.id = QUuid::createUuid();
    EXPECT_TRUE(get(card, 64).isNull()) << "nothing to read";
    EXPECT_EQ(store->loads.load(), 0);
}

TEST_F(ThumbnailCacheTest, MissingFileFallsBackToStoredBytes)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 50, Qt::red), "PNG"));
    // The record names a file that does not exist but also carries the bytes, and the job has to
    // go on to those when the file cannot be read.
    store->put(card.id, CardMediaRecord{path(QStringLiteral("gone.png")), encoded(solid(100, 50, Qt::red), "PNG"), {}});
    EXPECT_EQ(get(card, 64).size(), QSize(64, 32));
}

// A card added to the board but not saved yet has no row in its store: its
// own media file is read instead, a video's as much as an image's.
TEST_F(ThumbnailCacheTest, CardsNotSavedYetAreReadFromTheirOwnFiles)
{
    // Stands in for real decoding and accepts only the .mp4 path. Its picture is half as high as
    // wide, so 64×32 shows that the clip's path reached the decoder. The cache is made anew
    // afterwards to take up this decoder.
    videoDecoder = [](const QString& path, int maxPixel) {
        return path.endsWith(QLatin1String(".mp4")) ? solid(maxPixel, maxPixel / 2, Qt::blue) : QImage();
    };
    makeCache();
    const QString picture = path(QStringLiteral("media/picture.png"));
    QDir().mkpath(path(QStringLiteral("media")));
    ASSERT_TRUE(solid(100, 50, Qt::red).save(picture));
    const QString clip = path(QStringLiteral("media/clip.mp4"));
    ASSERT_TRUE(writeBytes(clip, "a video"));

    ThumbnailCardInfo image;
    image.id = QUuid::createUuid();
    image.kind = ThumbnailCardKind::image;
    // The store is set but was never given a record for these ids, which is what an unsaved card
    // looks like to a job.
    image.store = store;
    image.sourceFilePath = picture;
    ThumbnailCardInfo video = image;
    video.id = QUuid::createUuid();
    video.kind = ThumbnailCardKind::video;
    video.sourceFilePath = clip;
    video.videoPath = clip;

    EXPECT_EQ(get(image, 64).size(), QSize(64, 32));
    EXPECT_EQ(get(video, 64).size(), QSize(64, 32));
}

TEST_F(ThumbnailCacheTest, TheLargestThumbnailInMemoryIsFoundWhateverSizeWasAskedFor)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(400, 200, Qt::red), "JPEG"));
    EXPECT_TRUE(cache->largestCachedThumbnail(card).isNull());
    get(card, 64);
    // The largest size is asked for between two smaller ones, so returning the first or the latest
    // entry would fail the comparison below.
    const QImage larger = get(card, 300);
    get(card, 100);
    EXPECT_EQ(cache->largestCachedThumbnail(card).cacheKey(), larger.cacheKey());
    // A view that keeps its own picture leaves only the file.
    cache->memoryCache().clear();
    // Only the size can be compared now: the picture is decoded again from its file and no longer
    // shares data with the earlier one.
    EXPECT_EQ(cache->largestCachedThumbnail(card).size(), larger.size());
    // Another crop, another quality or an edit since are other pictures.
    ThumbnailCardInfo cropped = card;
    cropped.crop = {0.5, 0, 0.5, 1};
    EXPECT_TRUE(cache->largestCachedThumbnail(cropped).isNull());
    ThumbnailCardInfo edited = card;
    edited.updatedAt = card.updatedAt.addSecs(5);
    EXPECT_TRUE(cache->largestCachedThumbnail(edited).isNull());
    // The card is unchanged, but its key now names another quality, so the thumbnails made before
    // no longer match.
    quality = QStringLiteral("High");
    EXPECT_TRUE(cache->largestCachedThumbnail(card).isNull());
}

TEST_F(ThumbnailCacheTest, APictureAViewMadeItselfIsFoundAsTheLargestThumbnail)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(400, 200, Qt::red), "JPEG"));
    const QImage picture = solid(270, 135, Qt::red);
    // Hands the cache a finished picture without a job. The same image must come back, not a copy
    // scaled or encoded on the way.
    cache->rememberThumbnail(card, 270, picture);
    EXPECT_EQ(cache->largestCachedThumbnail(card).cacheKey(), picture.cacheKey());
    // Not yet in a store: found all the same.
    ThumbnailCardInfo unsaved = card;
    unsaved.id = QUuid::createUuid();
    // Without a store the probe for one exact size gives nothing, but the search for the largest
    // thumbnail must still find what was remembered.
    unsaved.store = {};
    cache->rememberThumbnail(unsaved, 270, picture);
    EXPECT_EQ(cache->largestCachedThumbnail(unsaved).cacheKey(), picture.cacheKey());
    // An edit since is another picture.
    ThumbnailCardInfo edited = card;
    edited.updatedAt = card.updatedAt.addSecs(5);
    EXPECT_TRUE(cache->largestCachedThumbnail(edited).isNull());
}

TEST_F(ThumbnailCacheTest, QualityIsPartOfTheKey)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    get(card, 64);
    quality = QStringLiteral("High");
    get(card, 64);
    quality = QStringLiteral("Something else");
    get(card, 64);
    const QStringList files = filesOf(card.id);
    // Three requests leave two files, so unknown quality text falls back to one of the known
    // levels and does not form a key of its own.
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    EXPECT_TRUE(files[0].contains(QStringLiteral("-High-")));
    EXPECT_TRUE(files[1].contains(QStringLiteral("-Medium-")));
}

TEST_F(ThumbnailCacheTest, SkipMemoryCacheStillReadsMemory)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    get(card, 64, {false, true, false});
    // The second option keeps the result out of memory but does not stop the file from being
    // written.
    EXPECT_EQ(cache->memoryCache().count(), 0);
    EXPECT_EQ(allFiles().size(), 1);
    // From disk now; still not stored.
    get(card, 64, {false, true, false});
    EXPECT_EQ(cache->memoryCache().count(), 0);
    const QImage stored = get(card, 64);
    EXPECT_TRUE(cache->memoryCache().contains(keyOf(card, 64)));
    // The option suppresses storing, not looking: once a plain request has filled the entry, the
    // same image data is returned.
    EXPECT_EQ(get(card, 64, {false, true, false}).cacheKey(), stored.cacheKey());
}

TEST_F(ThumbnailCacheTest, ConcurrentRequestsShareOneJob)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(300, 300, Qt::red), "JPEG"));
    // The closed store holds the first job in its load, so the second request is certain to arrive
    // while the job is still running and has to join it.
    store->close();
    QFuture<QImage> first = cache->thumbnailAsync(card, 256);
    QFuture<QImage> second = cache->thumbnailAsync(card, 256);
    EXPECT_EQ(cache->inFlightCount(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 1; }));
    store->open();
    const QImage a = resultOf(first);
    const QImage b = resultOf(second);
    ASSERT_EQ(a.size(), QSize(256, 256));
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    EXPECT_EQ(store->loads.load(), 1);
    EXPECT_EQ(cache->inFlightCount(), 0);
}

TEST_F(ThumbnailCacheTest, JobsRunAtTheWorkersNiceValueAndTheirPicturesStillCome)
{
    const int base = WorkerNiceness::currentThread();
    for (const int niceness : {0, ThumbnailCache::defaultWorkerNiceness}) {
        makeCache(ThumbnailCache::defaultMemoryBudget, nullptr, niceness);
        const ThumbnailCardInfo card = imageCard(encoded(solid(400, 200, Qt::red), "JPEG"));
        EXPECT_EQ(get(card, 64).size(), QSize(64, 32)) << niceness;
        // The worker is expected at the higher of the two values, since it starts from the
        // surrounding thread's niceness and is not brought below it. With a base of 5 and a
        // requested 0, the loader should see 5.
        EXPECT_EQ(store->loaderNiceness.load(), std::max(base, niceness)) << niceness;
    }
    // The caller, the main thread, keeps its own.
    EXPECT_EQ(WorkerNiceness::currentThread(), base);
}

TEST_F(ThumbnailCacheTest, JobsThatFinishTogetherEachReachTheirOwnRequests)
{
    // Results piled up while the main thread was busy are handed on in
    // batches: every request still hears back, with its own card's picture.
    const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
    std::vector<ThumbnailCardInfo> cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back(imageCard(encoded(solid(80, 80, colors[i % 3]), "PNG")));
    store->close();
    std::vector<QFuture<QImage>> requests;
    for (const ThumbnailCardInfo& card : cards)
        requests.push_back(cache->thumbnailAsync(card, 64));
    // Two requests for one card share its job and both hear back.
    QFuture<QImage> again = cache->thumbnailAsync(cards.back(), 64);
    // The store must open before waitForDone, or the jobs would stay in their loads and the wait
    // would not return. Blocking the main thread here is what makes the results pile up.
    store->open();
    cache->threadPool().waitForDone(); // every job done before the main thread takes any
    for (size_t i = 0; i < requests.size(); ++i) {
        const QImage image = resultOf(requests[i]);
        ASSERT_FALSE(image.isNull()) << "request " << i;
        EXPECT_TRUE(colorsClose(image.pixelColor(5, 5), colors[i % 3])) << "request " << i;
    }
    EXPECT_EQ(resultOf(again).cacheKey(), resultOf(requests.back()).cacheKey());
    EXPECT_EQ(cache->inFlightCount(), 0);
    // There were 301 requests but only 300 loads, because the repeated one joined its card's job.
    EXPECT_EQ(store->loads.load(), 300);
}

TEST_F(ThumbnailCacheTest, ResultsThatFinishWhileATakeWaitsForItsFrameEachArriveOnce)
{
    // A take that just ran makes the next wait for the end of its frame;
    // everything that finishes meanwhile goes with that one take, and no
    // request is lost or answered twice on the way.
    ASSERT_FALSE(get(imageCard(encoded(solid(80, 80, Qt::black), "PNG")), 64).isNull());
    const QColor colors[] = {Qt::red, Qt::blue, Qt::green};
    std::vector<ThumbnailCardInfo> cards;
    for (int i = 0; i < 120; ++i)
        cards.push_back(imageCard(encoded(solid(80, 80, colors[i % 3]), "PNG")));
    // One slot more than there are cards, for the repeated request. The continuations hold
    // references to both vectors, so neither may be resized after the first request.
    std::vector<int> heard(cards.size() + 1, 0);
    std::vector<QImage> pictures(cards.size() + 1);
    // Passing the cache as context makes the continuation run in the cache's thread, here the main
    // one, so the counters need no lock. The slot is copied because the call to ask is long over
    // when the answer comes.
    const auto ask = [&](size_t slot, const ThumbnailCardInfo& card) {
        cache->thumbnailAsync(card, 64).then(cache.get(), [&heard, &pictures, slot](const QImage& image) {
            ++heard[slot];
            pictures[slot] = image;
        });
    };
    for (size_t i = 0; i < cards.size(); ++i)
        ask(i, cards[i]);
    // The first card asked for again: answered once as well, with the same picture.
    ask(cards.size(), cards.front());
    ASSERT_TRUE(processEventsUntil([&] { return std::count(heard.begin(), heard.end(), 0) == 0; }));
    // One more round of events gives a wrongly repeated answer the chance to arrive. Without it
    // the counts of 1 below could be read too early.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(heard[i], 1) << "request " << i;
        ASSERT_FALSE(pictures[i].isNull()) << "request " << i;
        EXPECT_TRUE(colorsClose(pictures[i].pixelColor(5, 5), colors[i % 3])) << "request " << i;
    }
    EXPECT_EQ(heard.back(), 1);
    EXPECT_EQ(pictures.back().cacheKey(), pictures.front().cacheKey());
    EXPECT_EQ(cache->inFlightCount(), 0);
}

TEST_F(ThumbnailCacheTest, CallbackRequestsHearEachAnswerOnceSharedJobsAndDeletedCardsIncluded)
{
    // Callbacks are called in the delivery of finished jobs, with no future
    // between: each once, whoever else waits for the same job.
    const ThumbnailCardInfo kept = imageCard(encoded(solid(100, 100, Qt::red), "PNG"));
    const ThumbnailCardInfo deleted = imageCard(encoded(solid(100, 100, Qt::blue), "PNG"));
    store->close();
    std::map<QString, std::vector<QImage>> heard;
    const auto ask = [&](const QString& name, const ThumbnailCardInfo& card) {
        // The name is copied into the callback, which may run long after ask has returned; the map
        // is shared by reference and outlives the requests.
        cache->thumbnail(card, 64, {}, [&heard, name](const QImage& image) { heard[name].push_back(image); });
    };
    ask(QStringLiteral("kept"), kept);
    ask(QStringLiteral("kept again"), kept);
    QFuture<QImage> future = cache->thumbnailAsync(kept, 64);
    ask(QStringLiteral("deleted"), deleted);
    EXPECT_EQ(cache->inFlightCount(), 2) << "a repeated request joins the job";
    EXPECT_TRUE(heard.empty()) << "nothing is known before the jobs end";
    // Both jobs must be inside their loads before the card is invalidated, so that the
    // invalidation meets a running job and not one still queued.
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 2; }));
    cache->invalidate(deleted.id); // the card goes while its picture is made
    store->open();
    // A name enters the map with its first answer, so three entries mean that every callback
    // request has been heard. The wait after it leaves time for an unwanted second answer.
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 3; }));
    cache->waitForIdleForTesting();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    ASSERT_EQ(heard[QStringLiteral("kept")].size(), 1u);
    ASSERT_EQ(heard[QStringLiteral("kept again")].size(), 1u);
    const QImage picture = heard[QStringLiteral("kept")].front();
    ASSERT_EQ(picture.size(), QSize(64, 64));
    EXPECT_TRUE(colorsClose(picture.pixelColor(5, 5), Qt::red));
    EXPECT_EQ(heard[QStringLiteral("kept again")].front().cacheKey(), picture.cacheKey());
    EXPECT_EQ(resultOf(future).cacheKey(), picture.cacheKey()) << "a future on the same job as well";
    EXPECT_EQ(store->loads.load(), 2);
    // Both micro pictures came with the job.
    EXPECT_EQ(cache->microThumbnail(kept.id, kept.updatedAt, kept.crop).size(), QSize(16, 16));
    EXPECT_EQ(cache->microThumbnail(kept.id, kept.updatedAt, kept.crop, MicroThumbnailStore::smallSide).size(),
              QSize(8, 8));

    ASSERT_EQ(heard[QStringLiteral("deleted")].size(), 1u);
    // A request for a card that has gone is still answered, with a null image, so that its caller
    // is not left waiting.
    EXPECT_TRUE(heard[QStringLiteral("deleted")].front().isNull());
    EXPECT_TRUE(cache->cachedThumbnail(deleted, 64).isNull());
    EXPECT_TRUE(cache->microThumbnail(deleted.id, deleted.updatedAt, deleted.crop).isNull());
    EXPECT_TRUE(filesOf(deleted.id).isEmpty());

    // From memory the answer is known at once.
    ask(QStringLiteral("from memory"), kept);
    // Checked without processing events in between: a hit in memory calls back before the request
    // returns.
    ASSERT_EQ(heard[QStringLiteral("from memory")].size(), 1u);
    EXPECT_EQ(heard[QStringLiteral("from memory")].front().cacheKey(), picture.cacheKey());
    EXPECT_EQ(cache->inFlightCount(), 0);
}

TEST_F(ThumbnailCacheTest, AViewJoiningAPassJobStillWaitingRunsItAtTheViewsPriority)
{
    // One worker, held by a first job; behind it wait the pass's job for a
    // card and two views' jobs for others. A view then asks for the pass's
    // card at the same size: it must not wait for the views' jobs as well.
    cache->threadPool().setMaxThreadCount(1);
    const QByteArray picture = encoded(solid(100, 100, Qt::red), "PNG");
    const ThumbnailCardInfo holder = imageCard(picture);
    const ThumbnailCardInfo passCard = imageCard(picture);
    const ThumbnailCardInfo other1 = imageCard(picture);
    const ThumbnailCardInfo other2 = imageCard(picture);
    store->close();
    QFuture<QImage> held = cache->thumbnailAsync(holder, 64);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 1; }));
    ThumbnailRequest background = requestFor(passCard, 64, cache->cacheEpoch());
    // Marks the request as the pass's, which waits behind those of views. Had the job kept that
    // rank after the view joined it, the passCard would be loaded last, after both others.
    background.isBackground = true;
    background.skipMemoryCache = true;
    QFuture<ThumbnailOutcome> passJob = cache->lookup(background);
    QFuture<QImage> first = cache->thumbnailAsync(other1, 64);
    QFuture<QImage> second = cache->thumbnailAsync(other2, 64);
    ThumbnailRequestOptions now;
    now.isHighPriority = true;
    QFuture<QImage> view = cache->thumbnailAsync(passCard, 64, now);
    // The holder, the pass's card and the two others make four; a fifth would mean that the view
    // had started a job of its own.
    EXPECT_EQ(cache->inFlightCount(), 4) << "the view shares the pass's job";
    store->open();
    EXPECT_EQ(resultOf(view).size(), QSize(64, 64));
    EXPECT_EQ(resultOf(passJob).image.cacheKey(), resultOf(view).cacheKey());
    for (QFuture<QImage>* other : {&held, &first, &second})
        EXPECT_FALSE(resultOf(*other).isNull());
    cache->waitForIdleForTesting();
    const std::vector<QUuid> expected{holder.id, passCard.id, other1.id, other2.id};
    EXPECT_EQ(store->order, expected) << "the pass's card comes right after the job that held the worker";
    EXPECT_EQ(store->loads.load(), 4) << "the job queued twice runs once";
}

TEST_F(ThumbnailCacheTest, InvalidationDuringAJobFencesIt)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(300, 300, Qt::red), "JPEG"));
    store->close();
    QFuture<QImage> old = cache->thumbnailAsync(card, 256);
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 1; }));
    // Takes the running job out of the table of jobs in flight. Otherwise the next request for the
    // same key would join it and receive the old picture.
    cache->invalidate(card.id);
    EXPECT_FALSE(cache->isInFlight(keyOf(card, 256)));
    // The card gets a new picture under the same key (same second).
    store->put(card.id, CardMediaRecord{QString(), encoded(solid(300, 300, Qt::blue), "JPEG"), {}});
    QFuture<QImage> fresh = cache->thumbnailAsync(card, 256);
    EXPECT_TRUE(cache->isInFlight(keyOf(card, 256)));
    store->open();
    EXPECT_TRUE(resultOf(old).isNull()) << "the old picture is not handed out after the invalidation";
    const QImage now = resultOf(fresh);
    ASSERT_FALSE(now.isNull());
    EXPECT_TRUE(colorsClose(now.pixelColor(10, 10), Qt::blue));
    EXPECT_TRUE(colorsClose(cache->cachedThumbnail(card, 256).pixelColor(10, 10), Qt::blue));
    // The old job has to be over too before the files are counted, or a late write of the red
    // picture could go unnoticed.
    cache->waitForIdleForTesting();
    ASSERT_EQ(filesOf(card.id).size(), 1);
    EXPECT_TRUE(colorsClose(QImage(QDir(folder).filePath(filesOf(card.id).first())).pixelColor(10, 10), Qt::blue));
}

// Both jobs have the same key, so an entry must be tied to the job that made it. If a finishing
// job removed it by key alone, the first would take away the second's entry, and a further request
// would start the same work again.
TEST_F(ThumbnailCacheTest, InFlightEntriesAreRemovedOnlyByTheirOwner)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    QFuture<QImage> first = cache->thumbnailAsync(card, 64);
    cache->cancelAllTasks(); // forgets the first job, which still runs
    store->close();
    ThumbnailCardInfo again = card;
    QFuture<QImage> second = cache->thumbnailAsync(again, 64);
    ASSERT_TRUE(cache->isInFlight(keyOf(card, 64)));
    ASSERT_TRUE(waitFor(first));
    EXPECT_TRUE(cache->isInFlight(keyOf(card, 64))) << "the first job's end leaves the second job's entry";
    store->open();
    EXPECT_EQ(resultOf(second).size(), QSize(64, 64));
    EXPECT_FALSE(cache->isInFlight(keyOf(card, 64)));
}

TEST_F(ThumbnailCacheTest, EpochRaisedDuringAJobStopsItWithoutAFile)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    store->close();
    // lookup returns the full outcome, whose stopped flag tells a cancelled job from one that
    // could not make a picture; thumbnailAsync gives only the image, null in both cases.
    QFuture<ThumbnailOutcome> outcome = cache->lookup(requestFor(card, 64, cache->cacheEpoch()));
    ASSERT_TRUE(processEventsUntil([&] { return store->waiting.load() == 1; }));
    // Raises the epoch while the job is held in its load, so the job finds its own epoch outdated
    // when it continues and leaves neither a file nor a memory entry.
    cache->cancelAllTasks();
    store->open();
    const ThumbnailOutcome result = resultOf(outcome);
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(result.image.isNull());
    EXPECT_TRUE(filesOf(card.id).isEmpty());
    EXPECT_EQ(cache->memoryCache().count(), 0);
    // A request made with an old epoch yields nothing at once.
    EXPECT_TRUE(resultOf(cache->thumbnailAsyncInternal(requestFor(card, 64, cache->cacheEpoch() - 1))).isNull());
}

TEST_F(ThumbnailCacheTest, StoreTransitionYieldsNothing)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    get(card, 64, {false, true, false}); // file on disk
    const quint64 epoch = cache->cacheEpoch();
    cache->beginStoreTransition();
    // Beginning a transition raises the epoch by two, so requests made with the earlier value are
    // outdated from here on.
    EXPECT_EQ(cache->cacheEpoch(), epoch + 2);
    // The file already exists on disk, yet nothing may be given out until the transition has
    // ended.
    EXPECT_TRUE(get(card, 64).isNull());
    cache->endStoreTransition();
    EXPECT_EQ(get(card, 64).size(), QSize(64, 64));
}

TEST_F(ThumbnailCacheTest, StoreRebuildNotificationCancelsWork)
{
    const quint64 epoch = cache->cacheEpoch();
    notifications.post(NotificationNames::reinitializeModelContainer);
    // The epoch is waited for while events run, because the notification need not have been
    // handled by the time post returns.
    ASSERT_TRUE(processEventsUntil([&] { return cache->cacheEpoch() != epoch; }));
    EXPECT_EQ(cache->cacheEpoch(), epoch + 1);
}

TEST_F(ThumbnailCacheTest, InvalidateRemovesMemoryAndFiles)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(600, 600, Qt::red), "JPEG"));
    const ThumbnailCardInfo other = imageCard(encoded(solid(600, 600, Qt::red), "JPEG"));
    for (int size : {64, 256, 512})
        get(card, size);
    get(other, 64);
    EXPECT_EQ(filesOf(card.id).size(), 3);
    cache->invalidate(card.id);
    EXPECT_TRUE(cache->cachedThumbnail(card, 64).isNull());
    EXPECT_TRUE(filesOf(card.id).isEmpty());
    // The other card has the same picture and size but its own id, so this shows that removal goes
    // by card.
    EXPECT_EQ(filesOf(other.id).size(), 1);
    EXPECT_FALSE(cache->cachedThumbnail(other, 64).isNull());
}

TEST_F(ThumbnailCacheTest, KeepOnlyL4InMemory)
{
    const ThumbnailCardInfo small = imageCard(encoded(solid(600, 600, Qt::red), "JPEG"));
    const ThumbnailCardInfo large = imageCard(encoded(solid(600, 600, Qt::red), "JPEG"));
    // Only the 64-pixel entry should stay in memory; 540 stands for a size outside the usual
    // levels, and it has to go like 256 and 512.
    for (int size : {64, 256, 512, 540})
        get(small, size);
    get(large, 540);
    cache->keepOnlyL4InMemory();
    EXPECT_EQ(cache->memoryCache().keys(), QStringList{keyOf(small, 64)});
    EXPECT_EQ(cache->keysByCardID().value(small.id), QSet<QString>{keyOf(small, 64)});
    // A card whose last key is dropped leaves the index altogether and does not stay behind with
    // an empty set.
    EXPECT_FALSE(cache->keysByCardID().contains(large.id));
    EXPECT_EQ(allFiles().size(), 5) << "disk is untouched";
}

TEST_F(ThumbnailCacheTest, FlushPendingDeletes)
{
    const ThumbnailCardInfo gone = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    const ThumbnailCardInfo restored = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    get(gone, 64);
    get(restored, 64);
    // The argument lists cards to spare, not cards to delete; deletion is driven by the pending
    // set, which is still empty here.
    cache->flushPendingDeletes({gone.id});
    EXPECT_EQ(allFiles().size(), 2) << "nothing pending: nothing deleted";
    cache->pendingDeleteIDs() = {gone.id, restored.id};
    cache->flushPendingDeletes({restored.id});
    // The restored card leaves the pending set as well, so a later flush will not delete it.
    EXPECT_TRUE(cache->pendingDeleteIDs().isEmpty());
    EXPECT_TRUE(filesOf(gone.id).isEmpty());
    EXPECT_TRUE(cache->cachedThumbnail(gone, 64).isNull());
    EXPECT_EQ(filesOf(restored.id).size(), 1);
    EXPECT_FALSE(cache->cachedThumbnail(restored, 64).isNull());
}

TEST_F(ThumbnailCacheTest, ClearAllEmptiesEverything)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    get(card, 64);
    cache->clearAll();
    EXPECT_EQ(cache->memoryCache().count(), 0);
    EXPECT_TRUE(cache->keysByCardID().isEmpty());
    EXPECT_TRUE(allFiles().isEmpty());
    // Only the contents are deleted; the folder itself stays for the next write.
    EXPECT_TRUE(QDir(folder).exists());
    // A folder that cannot be listed still clears memory.
    get(card, 64);
    QDir(folder).removeRecursively();
    cache->clearAll();
    EXPECT_EQ(cache->memoryCache().count(), 0);
}

TEST_F(ThumbnailCacheTest, MemoryIsBoundedByBytes)
{
    // Room for exactly three thumbnails: 64 * 64 pixels at 4 bytes are 16,384 bytes each, 49,152
    // together. The fourth and fifth insertions push out the first and second.
    makeCache(3 * 64 * 64 * 4);
    std::vector<ThumbnailCardInfo> cards;
    for (int i = 0; i < 5; ++i) {
        cards.push_back(imageCard(encoded(solid(64, 64, Qt::red), "JPEG")));
        get(cards.back(), 64);
    }
    EXPECT_EQ(cache->memoryCache().count(), 3);
    EXPECT_TRUE(cache->cachedThumbnail(cards[0], 64).isNull());
    EXPECT_FALSE(cache->cachedThumbnail(cards[4], 64).isNull());
}

TEST_F(ThumbnailCacheTest, ThumbnailsGiveWayWithinTheSharedBudget)
{
    constexpr qint64 thumbnailCost = 64 * 64 * 4;
    MemoryBudget budget(4 * thumbnailCost);
    // The cache's own limit is left at its default, so that only the shared budget of four
    // thumbnails can force anything out.
    makeCache(ThumbnailCache::defaultMemoryBudget, &budget);
    ImageMemoryCache previews(ThumbnailCache::defaultMemoryBudget, ImageMemoryCache::noCountLimit, &budget);
    std::vector<ThumbnailCardInfo> cards;
    for (int i = 0; i < 3; ++i) {
        cards.push_back(imageCard(encoded(solid(64, 64, Qt::red), "JPEG")));
        get(cards.back(), 64);
    }
    EXPECT_EQ(budget.usedBytes(), 3 * thumbnailCost);
    previews.insert(QStringLiteral("a"), solid(64, 64, Qt::blue));
    previews.insert(QStringLiteral("b"), solid(64, 64, Qt::blue));
    // Three thumbnails and the first preview fill the budget exactly. The second preview would
    // make five, so the oldest entry leaves, although it belongs to the other cache.
    EXPECT_EQ(budget.usedBytes(), 4 * thumbnailCost);
    EXPECT_TRUE(cache->cachedThumbnail(cards[0], 64).isNull()) << "the oldest of both caches left";
    EXPECT_FALSE(cache->cachedThumbnail(cards[2], 64).isNull());
    cache->waitForIdleForTesting();
    // The cache holds a pointer to the local budget, so it has to be gone before the budget is
    // destroyed at the end of the test. The wait before it lets the running jobs finish first.
    cache.reset();
}

TEST_F(ThumbnailCacheTest, AThumbnailSettledOutOfMemoryComesBackWhenAskedForAgain)
{
    constexpr qint64 thumbnailCost = 64 * 64 * 4;
    // The budget allows ten thumbnails at once but settles down to two after a quiet period, timed
    // by the test's scheduler. Four thumbnails are thus well within the upper limit, and only the
    // passing of time can remove them.
    MemoryBudget budget(10 * thumbnailCost, 2 * thumbnailCost, &scheduler);
    makeCache(ThumbnailCache::defaultMemoryBudget, &budget);
    std::vector<ThumbnailCardInfo> cards;
    std::vector<QImage> first;
    for (int i = 0; i < 4; ++i) {
        cards.push_back(imageCard(encoded(solid(64, 64, QColor::fromHsv(i * 60, 200, 200)), "PNG")));
        first.push_back(get(cards.back(), 64));
        ASSERT_FALSE(first.back().isNull());
    }
    EXPECT_EQ(budget.usedBytes(), 4 * thumbnailCost);
    // Only the last two are shown again during the settle period.
    get(cards[2], 64);
    get(cards[3], 64);
    // Entries not used again during the period are given up first: four shrink to two, and the two
    // just asked for remain.
    scheduler.advance(MemoryBudget::settleSeconds);
    EXPECT_TRUE(cache->cachedThumbnail(cards[0], 64).isNull());
    EXPECT_TRUE(cache->cachedThumbnail(cards[1], 64).isNull());
    EXPECT_FALSE(cache->cachedThumbnail(cards[3], 64).isNull());
    EXPECT_EQ(budget.usedBytes(), 2 * thumbnailCost);

    // Shown again: the same picture (its file is a JPEG), without the store.
    const int loads = store->loads.load();
    const QImage again = get(cards[0], 64);
    ASSERT_EQ(again.size(), first[0].size());
    const QColor was = first[0].pixelColor(32, 32);
    const QColor is = again.pixelColor(32, 32);
    // The differences of the three channels are added up and may reach 12, since the first picture
    // came straight from the PNG and this one went through a lossy JPEG file.
    EXPECT_LE(std::abs(was.red() - is.red()) + std::abs(was.green() - is.green()) + std::abs(was.blue() - is.blue()), 12);
    // An unchanged load count shows that the picture was read from the thumbnail file and not made
    // again from the card.
    EXPECT_EQ(store->loads.load(), loads);
    EXPECT_FALSE(cache->cachedThumbnail(cards[0], 64).isNull());
    cache->waitForIdleForTesting();
    cache.reset();
}

TEST(ThumbnailCacheShared, UsesTheApplicationsMemoryBudget)
{
    // Compares addresses: the shared cache must be attached to the very budget that other caches
    // draw on, not to an equal one of its own.
    EXPECT_EQ(ThumbnailCache::shared().memoryCache().budget(), &MemoryBudget::shared());
}

// A 35-byte GIF whose logical screen is 16000×16000: eight of them through the
// pool would hold 8 GB if decoded.
TEST_F(ThumbnailCacheTest, HostileHeadersMakeNoThumbnailAndNoFile)
{
    // The length is given explicitly because the data contains zero bytes, at which a QByteArray
    // built from the pointer alone would end.
    const QByteArray gif = QByteArray("GIF89a\x80\x3e\x80\x3e\x80\x00\x00\xff\x00\x00\x00\x00\xff\x2c"
                                      "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      35);
    std::vector<QFuture<QImage>> pending;
    std::vector<ThumbnailCardInfo> cards;
    for (int i = 0; i < 8; ++i) {
        cards.push_back(imageCard(gif));
        // All eight requests are started before any is waited for, so the pool can work on several
        // at once. Each decode would need 16000 * 16000 * 4 bytes, about 1 GB.
        pending.push_back(cache->thumbnailAsync(cards.back(), 64));
    }
    for (const QFuture<QImage>& future : pending)
        EXPECT_TRUE(resultOf(future).isNull());
    EXPECT_TRUE(allFiles().isEmpty());
}

TEST_F(ThumbnailCacheTest, VideoCardsUseTheirFirstFrame)
{
    if (!hasTool(QStringLiteral("ffmpeg")))
        GTEST_SKIP() << "ffmpeg missing";
    const QString video = path(QStringLiteral("clip.mp4"));
    // ffmpeg generates one second of plain red at 320×160, so the thumbnail's expected size is
    // 64×32.
    ASSERT_TRUE(runTool(QStringLiteral("ffmpeg"),
                        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                         QStringLiteral("-i"), QStringLiteral("color=c=red:s=320x160:d=1"), QStringLiteral("-pix_fmt"),
                         QStringLiteral("yuv420p"), video}));
    ThumbnailCardInfo card = imageCard({});
    card.kind = ThumbnailCardKind::video;
    store->put(card.id, CardMediaRecord{video, {}, video});
    const QImage thumb = get(card, 64);
    ASSERT_EQ(thumb.size(), QSize(64, 32));
    // The wide tolerance allows for the colour shift of the conversion to yuv420p and the lossy
    // video coding.
    EXPECT_TRUE(colorsClose(thumb.pixelColor(32, 16), Qt::red, 60));
}

TEST(ThumbnailCacheStatics, AnimatedData)
{
    // Near misses: a GIF signature cut one byte short, a RIFF container whose type is not WEBP,
    // and a format that is neither of the two.
    EXPECT_FALSE(ThumbnailCache::isAnimatedImageData(QByteArray("GIF89")));
    EXPECT_FALSE(ThumbnailCache::isAnimatedImageData(QByteArray("RIFF1234WEBX")));
    EXPECT_FALSE(ThumbnailCache::isAnimatedImageData(encoded(solid(4, 4, Qt::red), "PNG")));
}

TEST_F(ThumbnailCacheTest, AnimatedGifAndWebp)
{
    if (!hasTool(QStringLiteral("convert")) || !hasTool(QStringLiteral("img2webp")))
        GTEST_SKIP() << "ImageMagick or img2webp missing";
    const QString one = path(QStringLiteral("one.gif"));
    const QString two = path(QStringLiteral("two.gif"));
    const QString webp = path(QStringLiteral("anim.webp"));
    // A GIF with one frame beside one with two: the first must count as still, so the signature
    // alone cannot decide.
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("8x8"), QStringLiteral("xc:red"), one}));
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {QStringLiteral("-delay"), QStringLiteral("10"), QStringLiteral("-size"),
                                                   QStringLiteral("8x8"), QStringLiteral("xc:red"), QStringLiteral("xc:blue"), two}));
    const QString a = path(QStringLiteral("a.png"));
    const QString b = path(QStringLiteral("b.png"));
    ASSERT_TRUE(solid(8, 8, Qt::red).save(a));
    ASSERT_TRUE(solid(8, 8, Qt::blue).save(b));
    ASSERT_TRUE(runTool(QStringLiteral("img2webp"), {QStringLiteral("-d"), QStringLiteral("100"), a, b, QStringLiteral("-o"), webp}));
    EXPECT_FALSE(ThumbnailCache::isAnimatedImageData(readAll(one)));
    EXPECT_TRUE(ThumbnailCache::isAnimatedImageData(readAll(two)));
    EXPECT_TRUE(ThumbnailCache::isAnimatedImageData(readAll(webp)));
}

} // namespace

TEST_F(ThumbnailCacheTest, TheSixtyFourPixelLevelLeavesAMicroPictureThatOutlivesTheCache)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(600, 450, Qt::red), "JPEG"));
    const ThumbnailCardInfo gone = imageCard(encoded(solid(600, 450, Qt::blue), "JPEG"));
    const auto micro = [&](const ThumbnailCardInfo& c) { return cache->microThumbnail(c.id, c.updatedAt, c.crop); };
    get(card, 256);
    EXPECT_TRUE(micro(card).isNull()) << "only the 64-pixel level makes one";
    get(card, 64);
    get(gone, 64);
    // The micro picture is made from the 64-pixel thumbnail: 600×450 becomes 64×48 and then 16×12.
    ASSERT_EQ(micro(card).size(), QSize(16, 12));
    EXPECT_NEAR(micro(card).pixelColor(8, 6).red(), 254, 2);
    // Found in memory, the 64-pixel image still gives the card its micro picture.
    cache->microStore().remove(card.id);
    get(card, 64);
    EXPECT_FALSE(micro(card).isNull());

    // Nothing in this test writes the micro store before this point, so the pictures have to reach
    // its file while the old cache is being replaced.
    makeCache(); // a restart
    EXPECT_FALSE(micro(card).isNull());
    EXPECT_FALSE(micro(gone).isNull());
    ThumbnailCardInfo changed = card;
    changed.updatedAt = card.updatedAt.addSecs(5);
    EXPECT_TRUE(micro(changed).isNull()) << "a changed card never shows its old picture";
    changed.updatedAt = card.updatedAt;
    changed.crop = {0.5, 0.0, 0.5, 1.0};
    EXPECT_TRUE(micro(changed).isNull());

    // The two cards go by the two ways of deletion, directly and through the pending set. Both
    // must take the micro picture along, in memory now and in the file for the next restart.
    cache->invalidate(card.id);
    cache->pendingDeleteIDs() = {gone.id};
    cache->flushPendingDeletes({});
    EXPECT_TRUE(micro(card).isNull());
    EXPECT_TRUE(micro(gone).isNull());
    makeCache();
    EXPECT_TRUE(micro(card).isNull());
    EXPECT_TRUE(micro(gone).isNull());
    EXPECT_EQ(cache->microStore().count(), 0);
}

TEST_F(ThumbnailCacheTest, ClearAllForgetsTheMicroPicturesForGood)
{
    const ThumbnailCardInfo card = imageCard(encoded(solid(100, 100, Qt::red), "JPEG"));
    get(card, 64);
    // Puts the picture into the file first, so that the restart below would bring it back if
    // clearAll emptied only the memory.
    cache->writeMicroStoreNow();
    cache->clearAll();
    EXPECT_TRUE(cache->microThumbnail(card.id, card.updatedAt, card.crop).isNull());
    makeCache();
    EXPECT_EQ(cache->microStore().count(), 0);
}

TEST_F(ThumbnailCacheTest, MicroPicturesReachTheFileWhenTheyPauseAndAtLeastOnceAMinuteWhileTheyFlow)
{
    const QString file = QDir(folder).filePath(MicroThumbnailStore::fileName());
    const QByteArray jpeg = encoded(solid(100, 100, Qt::red), "JPEG");
    // Reads the file directly, without a store in between, after jobs have finished and pending
    // events have run, so the count reflects what has really been written.
    const auto written = [&] {
        cache->waitForIdleForTesting();
        QCoreApplication::processEvents();
        return MicroThumbnailStore::read(file).entries.size();
    };
    get(imageCard(jpeg), 64);
    // Stops just short of the delay, when nothing may be written yet; the next 0.2 seconds go just
    // past it.
    scheduler.advance(ThumbnailCache::microWriteDelay - 0.1);
    EXPECT_EQ(written(), 0);
    scheduler.advance(0.2);
    EXPECT_EQ(written(), 1) << "written once they pause";
    // One every two seconds never pauses long enough: written by the minute all the same.
    int made = 1;
    // Each new picture comes before the pause is long enough and so puts the write off. The loop
    // ends 2 seconds short of the upper limit: with a limit of 60 it makes 29 rounds, covering 58
    // seconds.
    for (double t = 0; t < ThumbnailCache::microWriteLatest - 2; t += 2) {
        get(imageCard(jpeg), 64);
        ++made;
        scheduler.advance(2);
        EXPECT_EQ(written(), 1) << "at " << t;
    }
    get(imageCard(jpeg), 64);
    ++made;
    // Crosses the upper limit, at 60.1 seconds in that example, so everything made so far must now
    // be in the file: 1 + 29 + 1 = 31 pictures.
    scheduler.advance(2.1);
    EXPECT_EQ(written(), made);
}
