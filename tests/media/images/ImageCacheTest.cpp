/*
 * Checks an image cache that keeps full images and cut crops in two stores, keyed by card id,
 * creation time and, for crops, the crop rectangle. Async requests decode on workers, share one
 * decode per full image and deliver through futures, while cached lookups only read memory. The
 * tests also cover what becomes of work in flight when it is cancelled, invalidated or ended, and
 * how byte budgets, private or shared, push entries out.
 */
#include "ImageFixtures.h"
#include "media/images/ImageCache.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QTimeZone>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class ImageCacheTest : public TempDirTest {
protected:
    // Saves the picture in the test's temporary directory and returns a card that points at it.
    // Two cards in one test need different names, or the second would overwrite the first one's
    // file.
    ImageCardSource cardWithFile(const QImage& image, const QString& name = QStringLiteral("card.png"))
    {
        ImageCardSource card;
        card.id = QUuid::createUuid();
        // The extra 750 ms put the creation time off the whole second, the part that cache keys
        // leave out.
        card.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC).addMSecs(750);
        card.sourceFilePath = path(name);
        EXPECT_TRUE(image.save(card.sourceFilePath));
        return card;
    }

    static QImage picture(int w, int h, QColor color = Qt::red)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // GoogleTest builds a new fixture for each test, so entries and jobs of one test do not reach
    // the next.
    ImageCache cache;
};

TEST_F(ImageCacheTest, KeysUseTheCreationTimeInWholeSeconds)
{
    ImageCardSource card;
    card.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // The time is cut, not rounded: 999 ms past the second must still give 1700000000 in the key,
    // not 1700000001.
    card.createdAt = QDateTime::fromMSecsSinceEpoch(1700000000999, Qt::UTC);
    card.crop = {0.1, 0.0, 0.5, 1.0};
    EXPECT_EQ(ImageCache::rawKey(card), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E-raw-1700000000"));
    // The crop is written as x, y, width and height with four decimals each, so crops that differ
    // only by less than that can share a key.
    EXPECT_EQ(ImageCache::cropKey(card),
              QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E-crop-0.1000-0.0000-0.5000-1.0000-1700000000"));
}

TEST_F(ImageCacheTest, NearlyFullCropIsServedTheFullImage)
{
    ImageCardSource card = cardWithFile(picture(80, 60));
    // Width 0.995 and height 1.0 count as uncropped, so the offset of 0.005 is ignored and no crop
    // entry is made.
    card.crop = {0.005, 0.0, 0.995, 1.0};
    const QImage image = resultOf(cache.croppedImageAsync(card));
    EXPECT_EQ(image.size(), QSize(80, 60));
    EXPECT_TRUE(cache.cache().contains(ImageCache::rawKey(card)));
    EXPECT_EQ(cache.cropCache().count(), 0);
}

TEST_F(ImageCacheTest, CropIsCutFromTheTopLeftAndKept)
{
    QImage source = picture(800, 600, Qt::black);
    // 800 × 0.25 = 200 and 600 × 0.25 = 150, so this pixel must land at (0, 0) of the crop;
    // counting from any other corner would miss it.
    source.setPixelColor(200, 150, Qt::white);
    ImageCardSource card = cardWithFile(source);
    card.crop = {0.25, 0.25, 0.5, 0.5};
    const QImage cropped = resultOf(cache.croppedImageAsync(card));
    ASSERT_EQ(cropped.size(), QSize(400, 300));
    EXPECT_EQ(cropped.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_TRUE(cache.cropCache().contains(ImageCache::cropKey(card)));

    // A width of 0.98 is too small to count as uncropped: 800 × 0.98 = 784, so 16 columns are cut
    // off and the result gets an entry of its own.
    card.crop = {0.0, 0.0, 0.98, 1.0};
    const QImage async = resultOf(cache.croppedImageAsync(card));
    EXPECT_EQ(async.size(), QSize(784, 600));
    EXPECT_TRUE(cache.cropCache().contains(ImageCache::cropKey(card)));
}

TEST_F(ImageCacheTest, FileWinsOverBytesAndAMissingFileFallsBackToBytes)
{
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture(30, 20, Qt::blue).save(&buffer, "PNG");
    }
    ImageCardSource card;
    card.id = QUuid::createUuid();
    card.content.heldBytes = png;
    // The two ways to have no file, an empty path and a path with nothing behind it, must both
    // lead to the held bytes.
    for (const QString& sourcePath : {QString(), path(QStringLiteral("gone.png"))}) {
        card.sourceFilePath = sourcePath;
        EXPECT_EQ(ImageCache::decodeCard(card.sourceFilePath, card.content).size(), QSize(30, 20));
    }
    // A file that exists but is no image is final: the bytes are not tried.
    card.sourceFilePath = path(QStringLiteral("notes.png"));
    ASSERT_TRUE(writeAll(card.sourceFilePath, "not a picture"));
    EXPECT_TRUE(resultOf(cache.imageAsync(card)).isNull());
    EXPECT_EQ(cache.cache().count(), 0) << "nothing is stored for none";
}

TEST_F(ImageCacheTest, ConcurrentRequestsShareOneDecode)
{
    const ImageCardSource card = cardWithFile(picture(640, 480));
    QFuture<QImage> first = cache.imageAsync(card);
    QFuture<QImage> second = cache.imageAsync(card);
    // Both requests have the same raw key, so the second joins the first one's job. The count is
    // read before the main thread has taken in any result, so a fast worker cannot change it.
    EXPECT_EQ(cache.inFlightCount(), 1);
    const QImage a = resultOf(first);
    const QImage b = resultOf(second);
    ASSERT_EQ(a.size(), QSize(640, 480));
    // Two QImages have equal cache keys only when they share the same pixel data, so a second
    // decode of the file would show here even with identical pixels.
    EXPECT_EQ(a.cacheKey(), b.cacheKey()) << "one decode, one image";
    EXPECT_EQ(cache.inFlightCount(), 0);
    EXPECT_EQ(cache.cache().object(ImageCache::rawKey(card)).cacheKey(), a.cacheKey());
}

TEST_F(ImageCacheTest, CancelledJobsStillDeliver)
{
    const ImageCardSource card = cardWithFile(picture(64, 64));
    QFuture<QImage> pending = cache.imageAsync(card);
    cache.cancelAllTasks();
    // Cancelling empties the list of jobs at once, but a future handed out earlier must still
    // finish with its picture.
    EXPECT_EQ(cache.inFlightCount(), 0);
    EXPECT_EQ(resultOf(pending).size(), QSize(64, 64));
}

TEST_F(ImageCacheTest, EndingTheWorkLeavesNoDecodeRunningOrQueued)
{
    // More large decodes than workers: some run, the rest wait in the queue.
    std::vector<ImageCardSource> cards;
    std::vector<QFuture<QImage>> pending;
    for (int i = 0; i < 12; ++i) {
        cards.push_back(cardWithFile(picture(1200, 800), QStringLiteral("big%1.png").arg(i)));
        pending.push_back(cache.imageAsync(cards.back()));
    }
    cache.endWork();
    // Checked straight after the call, with no event loop in between: endWork() itself must return
    // only once the workers have stopped.
    EXPECT_EQ(cache.runningWorkers(), 0);
    EXPECT_EQ(cache.inFlightCount(), 0);
    // Delivers whatever was posted to the main thread before the end, so a result that would still
    // be stored shows up in the checks below.
    QCoreApplication::processEvents();
    for (size_t i = 0; i < pending.size(); ++i) {
        EXPECT_TRUE(pending[i].isFinished()) << "nobody is left waiting on decode " << i;
        EXPECT_TRUE(cache.cache().object(ImageCache::rawKey(cards[i])).isNull()) << "nothing taken in after the end";
    }
}

TEST_F(ImageCacheTest, SavingANewImageDropsEveryCropOfTheCard)
{
    ImageCardSource card = cardWithFile(picture(100, 100, Qt::red));
    ImageCardSource other = cardWithFile(picture(100, 100, Qt::green), QStringLiteral("other.png"));
    // This card is the control: its crop must survive when the first card's entries are dropped.
    other.crop = {0, 0, 0.5, 0.5};
    resultOf(cache.croppedImageAsync(other));
    for (const ImageCropping::UnitCrop crop : {ImageCropping::UnitCrop{0, 0, 0.5, 0.5}, ImageCropping::UnitCrop{0.5, 0.5, 0.5, 0.5}}) {
        card.crop = crop;
        resultOf(cache.croppedImageAsync(card));
    }
    EXPECT_EQ(cache.cropCache().count(), 3);

    // The file is replaced under the same path: memory still serves the old one...
    ASSERT_TRUE(picture(100, 100, Qt::blue).save(card.sourceFilePath));
    card.crop = {0, 0, 1, 1};
    // The key is built from the id and the creation time, so a new picture under the same path
    // still hits the old entry and gives red.
    EXPECT_EQ(resultOf(cache.imageAsync(card)).pixelColor(1, 1), QColor(Qt::red));
    // ...until the save drops the card's entries, all crops included.
    cache.invalidate(card.id);
    EXPECT_EQ(cache.cropCache().count(), 1) << "only the other card's crop is left";
    EXPECT_EQ(resultOf(cache.imageAsync(card)).pixelColor(1, 1), QColor(Qt::blue));
    card.crop = {0.5, 0.5, 0.5, 0.5};
    EXPECT_EQ(resultOf(cache.croppedImageAsync(card)).pixelColor(1, 1), QColor(Qt::blue));
}

TEST_F(ImageCacheTest, DecodeInFlightWhenTheImageChangesIsNotKept)
{
    ImageCardSource card = cardWithFile(picture(200, 200, Qt::red));
    QFuture<QImage> old = cache.imageAsync(card);
    // The results come back on the main thread, so this runs before any of them.
    cache.invalidate(card.id);
    EXPECT_EQ(cache.inFlightCount(), 0);
    // The old request has to finish first; checking the store any earlier would prove nothing
    // about a late result.
    ASSERT_TRUE(waitFor(old));
    EXPECT_FALSE(cache.cache().contains(ImageCache::rawKey(card))) << "a stale decode is not stored";
    ASSERT_TRUE(picture(200, 200, Qt::blue).save(card.sourceFilePath));
    EXPECT_EQ(resultOf(cache.imageAsync(card)).pixelColor(5, 5), QColor(Qt::blue));
}

TEST_F(ImageCacheTest, MemoryIsBoundedByBytes)
{
    // The arguments are the byte budgets for full images and for crops. A 100 × 100 picture takes
    // 100 × 100 × 4 = 40000 bytes, so 120000 bytes hold three of the five.
    ImageCache small(3 * 100 * 100 * 4, 100 * 100 * 4);
    std::vector<ImageCardSource> cards;
    for (int i = 0; i < 5; ++i)
        cards.push_back(cardWithFile(picture(100, 100), QStringLiteral("c%1.png").arg(i)));
    for (const ImageCardSource& card : cards)
        resultOf(small.imageAsync(card));
    EXPECT_EQ(small.cache().count(), 3);
    EXPECT_FALSE(small.cache().contains(ImageCache::rawKey(cards[0])));
    EXPECT_TRUE(small.cache().contains(ImageCache::rawKey(cards[4])));
}

// The main thread only looks in memory: decoding a full image can take
// seconds, so it happens on a worker, requested through the async calls.
TEST_F(ImageCacheTest, CachedLookupsNeverDecode)
{
    ImageCardSource card = cardWithFile(picture(120, 80));
    card.crop = {0, 0, 0.5, 0.5};
    EXPECT_TRUE(cache.cachedImage(card).isNull());
    EXPECT_EQ(cache.inFlightCount(), 0);
    EXPECT_EQ(cache.cache().count() + cache.cropCache().count(), 0);

    ASSERT_EQ(resultOf(cache.croppedImageAsync(card)).size(), QSize(60, 40));
    // The crop request also stored the full image it was cut from, so this lookup now hits. It
    // answers with the full 120 × 80 image although the card has a crop.
    EXPECT_EQ(cache.cachedImage(card).size(), QSize(120, 80));
    EXPECT_EQ(cache.cropCache().count(), 1);
}

TEST_F(ImageCacheTest, BothCachesGiveWayWithinASharedBudget)
{
    // A round stores a full image of 40000 bytes and a crop of 50 × 100 × 4 = 20000. Two rounds
    // fill the 120000 bytes, so the third must push something out.
    MemoryBudget budget(3 * 100 * 100 * 4);
    {
        // The full images and the crops join the budget as separate members. The inner scope
        // destroys the cache before the budget it points to, and lets the last check see both
        // members leave.
        ImageCache shared(ImageCache::defaultFullImageBudget, ImageCache::defaultCropBudget, &budget);
        EXPECT_EQ(budget.memberCount(), 2);
        for (int i = 0; i < 3; ++i) {
            ImageCardSource card = cardWithFile(picture(100, 100), QStringLiteral("s%1.png").arg(i));
            card.crop = {0, 0, 0.5, 1};
            resultOf(shared.croppedImageAsync(card));
            EXPECT_LE(budget.usedBytes(), budget.maxBytes());
        }
        // The last full image and its crop are the newest: they stay.
        EXPECT_GE(shared.cache().count(), 1);
        EXPECT_GE(shared.cropCache().count(), 1);
        EXPECT_EQ(budget.usedBytes(), shared.cache().totalCost() + shared.cropCache().totalCost());
    }
    EXPECT_EQ(budget.memberCount(), 0);
}

TEST(ImageCacheShared, UsesTheApplicationsMemoryBudget)
{
    EXPECT_EQ(ImageCache::shared().cache().budget(), &MemoryBudget::shared());
    EXPECT_EQ(ImageCache::shared().cropCache().budget(), &MemoryBudget::shared());
}

} // namespace

namespace {

TEST_F(ImageCacheTest, EveryWaiterOfASharedDecodeGetsItsOwnCrop)
{
    ImageCardSource left = cardWithFile(picture(200, 100));
    // The copy keeps id, creation time and path, so both requests wait on one decode, yet each
    // must get its own cut: 200 × 0.5 = 100 and 200 × 0.25 = 50 pixels wide.
    ImageCardSource right = left;
    left.crop = {0, 0, 0.5, 1};
    right.crop = {0.5, 0, 0.25, 1};
    QFuture<QImage> a = cache.croppedImageAsync(left);
    QFuture<QImage> b = cache.croppedImageAsync(right);
    EXPECT_EQ(resultOf(a).size(), QSize(100, 100));
    EXPECT_EQ(resultOf(b).size(), QSize(50, 100));
}

} // namespace
