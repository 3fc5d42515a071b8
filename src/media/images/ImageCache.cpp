/*
 * Serves decoded card images, full or cropped, from memory or from jobs on its own thread pool. A
 * request for a full image looks in the cache, then joins a decode in flight or starts one. A crop
 * that is not cached obtains the full image the same way and has it cut in a second job. Each card
 * has a generation number that invalidate() raises, and a job stores its image only if that number
 * is unchanged since the request.
 */
#include "media/images/ImageCache.h"

#include "media/images/ImageDecoding.h"
#include "models/QorCard.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QPromise>
#include <QThread>

namespace quorvane {

namespace {

// Both keys and the prefix that invalidate() matches are built from this text, so they have to go
// on sharing it.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

qint64 wholeSeconds(const QDateTime& time)
{
    if (!time.isValid())
        return 0;
    // Truncated toward zero, also before 1970.
    return time.toMSecsSinceEpoch() / 1000;
}

} // namespace

ImageCardSource imageCardSource(const QorCard& card)
{
    ImageCardSource source;
    source.id = card.id();
    source.createdAt = card.createdAt();
    source.crop = {card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight()};
    source.sourceFilePath = card.sourceFilePath().value_or(QString());
    source.content = CardContentSource::fromCard(card);
    return source;
}

ImageCache::ImageCache(qint64 fullImageBudgetBytes, qint64 cropBudgetBytes, MemoryBudget* sharedBudget,
                       QObject* parent)
    : QObject(parent),
      m_cache(fullImageBudgetBytes, ImageMemoryCache::noCountLimit, sharedBudget),
      m_cropCache(cropBudgetBytes, ImageMemoryCache::noCountLimit, sharedBudget)
{
    // Full decodes are large; a few at a time keep memory in check.
    m_pool.setMaxThreadCount(std::max(2, std::min(4, QThread::idealThreadCount())));
}

// Members are destroyed in reverse order, m_delivery before m_pool, so the jobs have to end here,
// while both still exist.
ImageCache::~ImageCache()
{
    m_pool.waitForDone();
}

namespace {
ImageCache* g_sharedImages = nullptr;
}

ImageCache& ImageCache::shared()
{
    // Assigned inside the initialiser so that endSharedWork() can tell whether the cache was made
    // without making it. The instance is never deleted.
    static ImageCache* instance = g_sharedImages =
        new ImageCache(defaultFullImageBudget, defaultCropBudget, &MemoryBudget::shared());
    return *instance;
}

void ImageCache::endWork()
{
    m_delivery.advanceGeneration();
    m_decodingTasks.clear();
    // Cleared before the wait, which would otherwise let the queued jobs run too.
    m_pool.clear();
    m_pool.waitForDone();
}

void ImageCache::endSharedWork()
{
    if (g_sharedImages)
        g_sharedImages->endWork();
}

// Nothing in the key reflects the picture itself: a new image in the same card has the same key,
// which is why invalidate() is needed.
QString ImageCache::rawKey(const ImageCardSource& card)
{
    return idText(card.id) + QStringLiteral("-raw-") + QString::number(wholeSeconds(card.createdAt));
}

// Crops equal to four decimals share an entry: 0.12341 and 0.12344 both become 0.1234.
QString ImageCache::cropKey(const ImageCardSource& card)
{
    return idText(card.id) + QStringLiteral("-crop-")
        + QString::asprintf("%.4f-%.4f-%.4f-%.4f-", card.crop.x, card.crop.y, card.crop.width, card.crop.height)
        + QString::number(wholeSeconds(card.createdAt));
}

QImage ImageCache::decodeImageFromFile(const QString& path)
{
    // AVIF and HEIC go through libheif, found by their content.
    return ImageDecoding::decodeFile(path);
}

QImage ImageCache::decodeCard(const QString& sourceFilePath, const CardContentSource& content)
{
    if (!sourceFilePath.isEmpty() && QFileInfo(sourceFilePath).isFile())
        return decodeImageFromFile(sourceFilePath);
    const Result<QByteArray> bytes = content.read();
    if (!bytes.ok()) {
        logFailure(QStringLiteral("read an image card's bytes"), bytes.errorString());
        return {};
    }
    return ImageDecoding::decode(*bytes);
}

QImage ImageCache::cropImage(const QImage& image, const ImageCropping::UnitCrop& crop, bool* cropped)
{
    QImage cut = ImageCropping::cut(image, crop);
    if (cropped)
        *cropped = !cut.isNull();
    return cut.isNull() ? image : cut;
}

QImage ImageCache::cachedImage(const ImageCardSource& card)
{
    return m_cache.object(rawKey(card));
}

QFuture<QImage> ImageCache::imageAsync(const ImageCardSource& card)
{
    const QString key = rawKey(card);
    QImage hit = m_cache.object(key);
    if (!hit.isNull())
        return QtFuture::makeReadyFuture(hit);
    const auto inFlight = m_decodingTasks.constFind(key);
    if (inFlight != m_decodingTasks.constEnd())
        return inFlight->result->addWaiter();

    // Tells this job from a later one under the same key. If cancelAllTasks() forgets job 1 and
    // job 2 starts, job 1 finds id 2 in the table and leaves that entry alone.
    const quint64 jobId = m_nextJobId++;
    const QUuid id = card.id;
    const quint64 generation = cardGeneration(id);
    const QString path = card.sourceFilePath;
    const CardContentSource content = card.content;
    auto shared = std::make_shared<SharedJobResult<QImage>>();
    QFuture<QImage> first = shared->addWaiter();
    m_decodingTasks.insert(key, DecodeJob{jobId, shared});
    m_delivery.run(
        m_pool, [path, content] { return decodeCard(path, content); },
        [this, key, jobId, id, generation, shared](const QImage& image) {
            // A new image saved meanwhile makes this one stale: hand it to
            // its waiters, but keep it out of the cache.
            if (!image.isNull() && cardGeneration(id) == generation)
                m_cache.insert(key, image);
            // The cache and the table are settled before the waiters are answered, so that nobody
            // joins a job already delivered.
            const auto entry = m_decodingTasks.constFind(key);
            if (entry != m_decodingTasks.constEnd() && entry->jobId == jobId)
                m_decodingTasks.remove(key);
            shared->deliver(image);
        },
        1);
    return first;
}

// Simultaneous requests for the same crop share the decode, but each has its own cut made.
QFuture<QImage> ImageCache::croppedImageAsync(const ImageCardSource& card)
{
    if (ImageCropping::isUncropped(card.crop))
        return imageAsync(card);
    const QString key = cropKey(card);
    QImage hit = m_cropCache.object(key);
    if (!hit.isNull())
        return QtFuture::makeReadyFuture(hit);
    const ImageCropping::UnitCrop crop = card.crop;
    const QUuid id = card.id;
    // Taken before the decode, so an invalidate() during either the decode or the cut keeps the
    // crop out of the cache.
    const quint64 generation = cardGeneration(id);
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> result = promise->future();
    // The full image's future is finished on this thread, so this
    // continuation cannot race with it.
    imageAsync(card).then(this, [this, key, crop, id, generation, promise](QImage full) {
        if (full.isNull()) {
            promise->addResult(QImage());
            promise->finish();
            return;
        }
        struct Cut {
            QImage image;
            bool cropped = false;
        };
        m_delivery.run(
            m_pool,
            [full, crop] {
                Cut cut;
                cut.image = cropImage(full, crop, &cut.cropped);
                return cut;
            },
            [this, key, id, generation, promise](const Cut& cut) {
                // When the cut fails, the requester gets the full image, but it is not stored
                // under the crop's key.
                if (cut.cropped && cardGeneration(id) == generation)
                    m_cropCache.insert(key, cut.image);
                promise->addResult(cut.image);
                promise->finish();
            },
            1);
    });
    return result;
}

// Generations stay as they are, so a forgotten decode can still fill the cache.
void ImageCache::cancelAllTasks()
{
    // The jobs have no cancellation point: they finish and deliver, but new
    // requests no longer join them.
    m_decodingTasks.clear();
}

void ImageCache::removeAllObjects()
{
    m_cache.clear();
    m_cropCache.clear();
}

void ImageCache::invalidate(const QUuid& cardId)
{
    m_cardGenerations[cardId] = cardGeneration(cardId) + 1;
    const QString prefix = idText(cardId) + u'-';
    const auto ofCard = [&prefix](const QString& key) { return key.startsWith(prefix); };
    m_cache.removeIf(ofCard);
    m_cropCache.removeIf(ofCard);
    // Erased so that the next request starts a new decode. The old job's callback holds its own
    // pointer to the result and still answers its waiters.
    for (auto it = m_decodingTasks.begin(); it != m_decodingTasks.end();) {
        if (ofCard(it.key()))
            it = m_decodingTasks.erase(it);
        else
            ++it;
    }
}

} // namespace quorvane
