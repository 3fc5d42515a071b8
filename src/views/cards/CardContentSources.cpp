/*
 * Answers each picture request of the card views by passing it to one of the shared media caches.
 * The methods hold no state; they only translate a card into the description that the cache
 * expects. Thumbnail calls describe the card with thumbnailCardInfo, and text preview calls use
 * TextPreviewRequest::fromCard.
 */
#include "views/cards/CardContentSources.h"

#include "media/images/ImageCache.h"
#include "media/textpreview/TextPreviewCache.h"
#include "media/textpreview/TextPreviewRequest.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"

namespace quorvane {

bool SharedCardContentSources::isStoreTransitioning() const
{
    return ThumbnailCache::shared().isStoreTransitioning();
}

QFuture<QImage> SharedCardContentSources::gridThumbnail(const QorCard& card, int maxPixel)
{
    ThumbnailRequestOptions options;
    options.isHighPriority = true;
    options.skipMemoryCache = true;
    options.allowLocalContentAccess = false;
    return ThumbnailCache::shared().thumbnailAsync(thumbnailCardInfo(card), maxPixel, options);
}

// Works from the bytes alone: no card is passed, so nothing ties the result to one until
// rememberThumbnail is called.
QFuture<QImage> SharedCardContentSources::uncachedThumbnail(const QByteArray& bytes, int maxPixel)
{
    return ThumbnailCache::uncachedThumbnail(bytes, maxPixel);
}

QFuture<QImage> SharedCardContentSources::uncachedThumbnailFromFile(const QString& path, int maxPixel)
{
    return ThumbnailCache::uncachedThumbnailFromFile(path, maxPixel);
}

// Describes the card just as gridThumbnail does, and `maxPixel` goes along as part of the entry.
void SharedCardContentSources::rememberThumbnail(const QorCard& card, int maxPixel, const QImage& picture)
{
    ThumbnailCache::shared().rememberThumbnail(thumbnailCardInfo(card), maxPixel, picture);
}

QFuture<QImage> SharedCardContentSources::fullImage(const QorCard& card)
{
    return ImageCache::shared().imageAsync(imageCardSource(card));
}

// Builds the same request as textPreview, so a view can try this immediate answer first and wait
// for the future only when the image is null.
QImage SharedCardContentSources::cachedTextPreview(const QorCard& card)
{
    return TextPreviewCache::shared().cachedPreview(TextPreviewRequest::fromCard(card));
}

QFuture<QImage> SharedCardContentSources::textPreview(const QorCard& card)
{
    return TextPreviewCache::shared().previewAsync(TextPreviewRequest::fromCard(card));
}

} // namespace quorvane
