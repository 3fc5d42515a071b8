#pragma once

#include "media/images/ImageCropping.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

// Thumbnail quality setting "SidebarThumbnailQuality": part of every key, and
// the JPEG quality of the files written.
enum class SidebarThumbnailQuality { low, medium, high };
QString toString(SidebarThumbnailQuality quality);          // "Low", "Medium", "High"
SidebarThumbnailQuality sidebarThumbnailQualityFromString(const QString& text); // other → medium
int jpegQuality(SidebarThumbnailQuality quality);            // 50, 75, 90

// The level-of-detail sizes the canvas asks for and the pass pre-builds.
enum class LODSize { tiny = 64, small = 256, medium = 512 };
inline int pixelSize(LODSize size) { return static_cast<int>(size); }

// Which card kinds have thumbnails; the others give none.
enum class ThumbnailCardKind { image, video, other };

// What a thumbnail job reads of a card in the store, fetched on a worker.
struct CardMediaRecord {
    QString sourceFilePath; // may be empty
    QByteArray content;     // may be empty
    QString videoPath;      // a video card's playable file, when any
};

// Reads a card's media by identifier. Called on worker threads, possibly
// several at once; implementations open their own read-only store connection.
class CardMediaLoader {
public:
    virtual ~CardMediaLoader() = default;
    // None when the card is gone or cannot be read.
    virtual std::optional<CardMediaRecord> load(const QUuid& cardId) = 0;
};

// Decodes the first frame of a video file, its longest side at most maxPixel,
// rotated upright. Called on worker threads.
using VideoPosterDecoder = std::function<QImage(const QString& videoPath, int maxPixel)>;

// The values of a card that the thumbnail cache needs, copied on the main
// thread. A card in the store carries its store's loader; a card not in the
// store carries its bytes or files directly.
struct ThumbnailCardInfo {
    QUuid id;
    ThumbnailCardKind kind = ThumbnailCardKind::other;
    QDateTime updatedAt;
    ImageCropping::UnitCrop crop;
    std::shared_ptr<CardMediaLoader> store; // null: the card is in no store

    // Local reads (cards in no store, or allowLocalContentAccess).
    QByteArray content;
    // The card's own media file, read first when it is there (saved or not).
    QString sourceFilePath;
    QString videoPath;
};

// Whole seconds since 1970 of a time, truncated toward zero.
qint64 wholeSecondsSince1970(const QDateTime& time);

} // namespace quorvane
