#pragma once

#include "media/thumbnails/MicroThumbnailStore.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <functional>

namespace quorvane {

class ImageCache;
class QorCard;
class ThumbnailCache;
struct ThumbnailRequestOptions;

// Where the canvas gets card images: thumbnails of 64, 256, 512 and 1024
// pixels, or (level 0) the full image with the card's crop applied.
class CanvasImageProvider {
public:
    virtual ~CanvasImageProvider() = default;
    // Starts a load; `done` runs later on the main thread with the image, or a
    // null image when there is none. Never calls `done` before returning.
    virtual void load(const QorCard& card, int level, bool highPriority, std::function<void(QImage)> done) = 0;
    // The 64-pixel thumbnail when it is in memory already; null otherwise.
    virtual QImage cachedTiny(const QorCard& card) = 0;
    // The card's micro picture of `side` (16 or 8) pixels when the store of
    // them has it; null otherwise (and by default). Never starts a load.
    virtual QImage cachedMicro(const QorCard& card, int side);
    // The same picture's pixels lent without an image around them (a canvas
    // over a very large board holds one for every card); by default those of
    // cachedMicro().
    virtual MicroThumbnailStore::Pixels cachedMicroPixels(const QorCard& card, int side);
    // The whole image, without the card's crop (the crop editor shows what
    // lies outside it). Same delivery rules as load(); none by default.
    virtual void loadFullImage(const QorCard& card, std::function<void(QImage)> done);
};

// The media caches behind the provider interface.
class CacheCanvasImageProvider final : public QObject, public CanvasImageProvider {
    Q_OBJECT

public:
    CacheCanvasImageProvider(ThumbnailCache& thumbnails, ImageCache& images, QObject* parent = nullptr);
    // Cards inserted since the board last saved: the thumbnail cache reads
    // the store and cannot see them yet, so their thumbnails are made from
    // their own bytes or file. None: every card is read through the cache.
    void setUnsavedCards(std::function<bool(const QUuid&)> isUnsaved) { m_isUnsaved = std::move(isUnsaved); }
    void load(const QorCard& card, int level, bool highPriority, std::function<void(QImage)> done) override;
    QImage cachedTiny(const QorCard& card) override;
    QImage cachedMicro(const QorCard& card, int side) override;
    MicroThumbnailStore::Pixels cachedMicroPixels(const QorCard& card, int side) override;
    void loadFullImage(const QorCard& card, std::function<void(QImage)> done) override;

private:
    void deliver(QFuture<QImage> future, std::function<void(QImage)> done);
    void loadThumbnail(const QorCard& card, int level, ThumbnailRequestOptions options,
                       std::function<void(QImage)> done);

    ThumbnailCache& m_thumbnails;
    ImageCache& m_images;
    std::function<bool(const QUuid&)> m_isUnsaved;
};

} // namespace quorvane
