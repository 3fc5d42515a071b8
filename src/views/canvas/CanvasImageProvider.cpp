#include "views/canvas/CanvasImageProvider.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"

#include <QFutureWatcher>

namespace quorvane {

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
    } else {
        ThumbnailRequestOptions options;
        options.isHighPriority = highPriority;
        future = m_thumbnails.thumbnailAsync(thumbnailCardInfo(card), level, options);
    }
    // A watcher set on a finished future still reports it, later, in the
    // event loop: the caller never hears back before load() returns.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [watcher, done = std::move(done)] {
        const QFuture<QImage> f = watcher->future();
        QImage image;
        if (f.isValid() && !f.isCanceled() && f.resultCount() > 0)
            image = f.result();
        watcher->deleteLater();
        done(image);
    });
    watcher->setFuture(future);
}

QImage CacheCanvasImageProvider::cachedTiny(const QorCard& card)
{
    return m_thumbnails.cachedThumbnail(thumbnailCardInfo(card), 64);
}

} // namespace quorvane
