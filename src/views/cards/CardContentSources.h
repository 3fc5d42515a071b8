#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QString>

namespace quorvane {

class QorCard;

// Where card views get their pictures: the media caches in the application,
// scripted futures in tests. Main thread; every future finishes with a null
// image for "nothing".
class CardContentSources {
public:
    virtual ~CardContentSources() = default;

    virtual bool isStoreTransitioning() const = 0;
    // A stored card's thumbnail (crop applied), high priority, not kept in
    // the memory cache: the view keeps its own copy while it is shown.
    virtual QFuture<QImage> gridThumbnail(const QorCard& card, int maxPixel) = 0;
    // Decoded from bytes or a file without any cache (cards not yet saved).
    virtual QFuture<QImage> uncachedThumbnail(const QByteArray& bytes, int maxPixel) = 0;
    virtual QFuture<QImage> uncachedThumbnailFromFile(const QString& path, int maxPixel) = 0;
    // A picture made by one of the two above for `card`, kept where a preview
    // opening on the card finds it to show while its own decode runs.
    virtual void rememberThumbnail(const QorCard& card, int maxPixel, const QImage& picture) = 0;
    // The full picture of an image card (vector images).
    virtual QFuture<QImage> fullImage(const QorCard& card) = 0;
    // The rendered preview of a text card from memory (null when absent), or
    // from anywhere.
    virtual QImage cachedTextPreview(const QorCard& card) = 0;
    virtual QFuture<QImage> textPreview(const QorCard& card) = 0;
};

// The application's caches: ThumbnailCache, ImageCache and TextPreviewCache.
class SharedCardContentSources final : public CardContentSources {
public:
    bool isStoreTransitioning() const override;
    QFuture<QImage> gridThumbnail(const QorCard& card, int maxPixel) override;
    QFuture<QImage> uncachedThumbnail(const QByteArray& bytes, int maxPixel) override;
    QFuture<QImage> uncachedThumbnailFromFile(const QString& path, int maxPixel) override;
    void rememberThumbnail(const QorCard& card, int maxPixel, const QImage& picture) override;
    QFuture<QImage> fullImage(const QorCard& card) override;
    QImage cachedTextPreview(const QorCard& card) override;
    QFuture<QImage> textPreview(const QorCard& card) override;
};

} // namespace quorvane
