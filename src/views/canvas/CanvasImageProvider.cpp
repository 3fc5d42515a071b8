/*
 * Answers the canvas's requests for card pictures, either by a load that calls back later or by a
 * lookup that returns at once. load() chooses between the cropped full image, the card's own bytes
 * or file, and the thumbnail cache. Results that come as futures go through deliver(), thumbnails
 * from the cache through the callback in loadThumbnail(). When a CacheCanvasImageProvider is
 * destroyed, the callbacks of its pending loads are dropped, not run with a null image.
 */
#include "views/canvas/CanvasImageProvider.h"

#include "media/images/ImageCache.h"
#include "media/images/ImageCropping.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>

namespace quorvane {

// Both caches are kept by reference, so they must outlive the provider.
CacheCanvasImageProvider::CacheCanvasImageProvider(ThumbnailCache& thumbnails, ImageCache& images, QObject* parent)
    : QObject(parent), m_thumbnails(thumbnails), m_images(images)
{
}

void CacheCanvasImageProvider::load(const QorCard& card, int level, bool highPriority,
                                    std::function<void(QImage)> done)
{
    QFuture<QImage> future;
    if (level == 0) {
        future = m_images.croppedImageAsync(imageCardSource(card));
    } else if (m_isUnsaved && m_isUnsaved(card.id())) {
        // The card's own bytes win over its file; with neither, a ready null image still goes
        // through deliver(), so `done` is called all the same.
        const QByteArray bytes = card.content();
        const QString path = card.sourceFilePath().value_or(QString());
        if (!bytes.isEmpty())
            future = ThumbnailCache::uncachedThumbnail(bytes, level);
        else if (!path.isEmpty())
            future = ThumbnailCache::uncachedThumbnailFromFile(path, level);
        else
            future = QtFuture::makeReadyFuture(QImage());
        // The crop is copied out because the continuation may run on another thread after this
        // call has returned, when `card` may be gone.
        const ImageCropping::UnitCrop crop{card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight()};
        future = future.then([crop](const QImage& image) { return ImageCropping::applyThumbnailCrop(image, crop); });
    } else {
        ThumbnailRequestOptions options;
        // The priority counts only on this path; the other two branches ignore it.
        options.isHighPriority = highPriority;
        loadThumbnail(card, level, options, std::move(done));
        return;
    }
    deliver(std::move(future), std::move(done));
}

void CacheCanvasImageProvider::loadThumbnail(const QorCard& card, int level, ThumbnailRequestOptions options,
                                             std::function<void(QImage)> done)
{
    // The thumbnail cache answers in its own delivery on this thread, and
    // the image is handed on right there: a future, its continuations or a
    // watcher each made objects and events for every one of the thousands
    // of loads of a first show. Only an answer known at once is posted, so
    // that the caller never hears back before this returns.
    auto returned = std::make_shared<bool>(false);
    // The cache may answer after the provider is gone, so the callback holds a guarded pointer,
    // not a bare `this`.
    QPointer<CacheCanvasImageProvider> self(this);
    m_thumbnails.thumbnail(
        thumbnailCardInfo(card), level, options,
        [self, returned, thread = QThread::currentThread(), done = std::move(done)](const QImage& image) mutable {
            // Called elsewhere only as the cache goes away: nobody is left to hear.
            if (QThread::currentThread() != thread || !self)
                return;
            // Still false when the cache answers inside the thumbnail() call; the image is then
            // queued. A later answer finds it true and goes straight to `done`.
            if (*returned)
                done(image);
            else
                QMetaObject::invokeMethod(self.data(), [done = std::move(done), image] { done(image); },
                                          Qt::QueuedConnection);
        });
    *returned = true;
}

void CacheCanvasImageProvider::loadFullImage(const QorCard& card, std::function<void(QImage)> done)
{
    // An image already in memory needs no future or watcher, but is still queued to keep the
    // delivery rule.
    const ImageCardSource source = imageCardSource(card);
    const QImage cached = m_images.cachedImage(source);
    if (!cached.isNull()) {
        QMetaObject::invokeMethod(this, [done = std::move(done), cached] { done(cached); }, Qt::QueuedConnection);
        return;
    }
    deliver(m_images.imageAsync(source), std::move(done));
}

void CanvasImageProvider::loadFullImage(const QorCard&, std::function<void(QImage)> done)
{
    // This base class is no QObject, so the application object serves as the context of the queued
    // call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [done = std::move(done)] { done(QImage()); },
                              Qt::QueuedConnection);
}

void CacheCanvasImageProvider::deliver(QFuture<QImage> future, std::function<void(QImage)> done)
{
    // A watcher set on a finished future still reports it, later, in the
    // event loop: the caller never hears back before load() returns.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [watcher, done = std::move(done)] {
        // A cancelled or failed load has no result to read; `done` then gets a null image, so the
        // caller can end its load.
        const QFuture<QImage> f = watcher->future();
        QImage image;
        if (f.isValid() && !f.isCanceled() && f.resultCount() > 0)
            image = f.result();
        // The watcher is still emitting its signal here, so it must not be deleted on the spot.
        watcher->deleteLater();
        done(image);
    });
    // Set after connecting, so that the finished signal cannot be missed.
    watcher->setFuture(future);
}

QImage CanvasImageProvider::cachedMicro(const QorCard&, int)
{
    return {};
}

MicroThumbnailStore::Pixels CanvasImageProvider::cachedMicroPixels(const QorCard& card, int side)
{
    QImage micro = cachedMicro(card, side);
    if (micro.isNull())
        return {};
    // Read before the conversion, as it decides the format. Both formats take 4 bytes a pixel: a
    // 16 by 16 picture holds 1024 bytes.
    const bool alpha = micro.hasAlphaChannel();
    micro.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // The returned pointer looks into this image's own memory; handing `kept` along keeps those
    // pixels alive as long as the caller holds the result.
    auto kept = std::make_shared<const QImage>(std::move(micro));
    return {kept->constBits(), kept->width(), kept->height(), alpha, kept};
}

QImage CacheCanvasImageProvider::cachedMicro(const QorCard& card, int side)
{
    if (m_isUnsaved && m_isUnsaved(card.id()))
        return {};
    return m_thumbnails.microThumbnail(card.id(), card.updatedAt(),
                                       {card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight()}, side);
}

MicroThumbnailStore::Pixels CacheCanvasImageProvider::cachedMicroPixels(const QorCard& card, int side)
{
    if (m_isUnsaved && m_isUnsaved(card.id()))
        return {};
    return m_thumbnails.microPixels(card.id(), card.updatedAt(),
                                    {card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight()}, side);
}

QImage CacheCanvasImageProvider::cachedTiny(const QorCard& card)
{
    // Describes the card as loadThumbnail() does, so the lookup and the load ask for the same
    // thing.
    return m_thumbnails.cachedThumbnail(thumbnailCardInfo(card), 64);
}

} // namespace quorvane
