#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/images/ImageCropping.h"
#include "media/images/ImageMemoryCache.h"
#include "media/images/SharedJobResult.h"
#include "media/store/CardContentSource.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <QUuid>

namespace quorvane {

class QorCard;

// What the image cache reads of an image card, as plain values (workers never
// see a card object).
struct ImageCardSource {
    QUuid id;
    QDateTime createdAt;
    ImageCropping::UnitCrop crop;
    QString sourceFilePath;
    // The stored bytes, read on a worker only when the card has no readable file.
    CardContentSource content;
};

// The card's values for the image cache (main thread). Reads no bytes and
// touches no file: the worker decides between the file and the bytes.
ImageCardSource imageCardSource(const QorCard& card);

// Decoded full-size images of image cards and cropped versions of them, in
// two memory caches bounded by bytes (and by the shared memory budget, when
// given). Bookkeeping on the main thread; decoding and cropping on worker
// threads only: a full decode can take seconds.
class ImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 defaultFullImageBudget = MemoryBudget::defaultBytes;
    static constexpr qint64 defaultCropBudget = MemoryBudget::defaultBytes;

    // sharedBudget: nullptr means only the two caps bound the caches.
    explicit ImageCache(qint64 fullImageBudgetBytes = defaultFullImageBudget,
                        qint64 cropBudgetBytes = defaultCropBudget, MemoryBudget* sharedBudget = nullptr,
                        QObject* parent = nullptr);
    ~ImageCache() override;

    // The application's instance, in the shared memory budget.
    static ImageCache& shared();

    // Before the application object goes: drops what is queued and waits for
    // the decodes running, which scale on Qt's shared pool (it goes with the
    // application object). `endSharedWork()`: the shared cache's, if made.
    void endWork();
    static void endSharedWork();

    // Memory only (main thread): null when not decoded yet.
    QImage cachedImage(const ImageCardSource& card);

    // Asynchronous: concurrent full-image requests for one card share one
    // decode; crops are cut on a worker. Results arrive on the main thread.
    QFuture<QImage> imageAsync(const ImageCardSource& card);
    QFuture<QImage> croppedImageAsync(const ImageCardSource& card);

    // Forgets the jobs in flight; they still deliver to whoever waits for them.
    void cancelAllTasks();
    // Empties both memory caches (leaving canvas mode, loading a board file).
    void removeAllObjects();
    // A new image was saved into the card: drops its full image and every
    // cached crop of it, and fences decodes of the old image still in flight.
    void invalidate(const QUuid& cardId);

    static QString rawKey(const ImageCardSource& card);
    static QString cropKey(const ImageCardSource& card);

    // Decodes the image of a file (AVIF through libheif, everything else as
    // ImageDecoding does); null when it cannot.
    static QImage decodeImageFromFile(const QString& path);
    // The card's image: its file when one exists (final, even when it does not
    // decode), else its stored bytes. Worker thread: it may read the store.
    static QImage decodeCard(const QString& sourceFilePath, const CardContentSource& content);
    // Crop rule of full images: the cut, or the full image when the cut fails.
    static QImage cropImage(const QImage& image, const ImageCropping::UnitCrop& crop, bool* cropped = nullptr);

    ImageMemoryCache& cache() { return m_cache; }
    ImageMemoryCache& cropCache() { return m_cropCache; }
    int inFlightCount() const { return int(m_decodingTasks.size()); }
    int runningWorkers() const { return m_pool.activeThreadCount(); }

private:
    struct DecodeJob {
        quint64 jobId = 0;
        std::shared_ptr<SharedJobResult<QImage>> result;
    };
    quint64 cardGeneration(const QUuid& id) const { return m_cardGenerations.value(id, 0); }

    ImageMemoryCache m_cache;
    ImageMemoryCache m_cropCache;
    QHash<QString, DecodeJob> m_decodingTasks;
    QHash<QUuid, quint64> m_cardGenerations;
    quint64 m_nextJobId = 1;
    QThreadPool m_pool;
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
