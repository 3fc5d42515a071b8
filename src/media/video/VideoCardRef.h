#pragma once

#include "media/video/VideoFrameDecoder.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class QorCard;

// What the video services need of a card, as plain values: they never hold a
// card record, and nothing of it reads or writes files on the main thread.
struct VideoCardRef {
    QUuid id;
    bool isVideo = false;
    QString sourceFilePath;     // empty when the card has no backing file
    QDateTime updatedAt;
    qint64 contentByteCount = 0;
    // The playable file: the card's own file, else a private copy of its
    // bytes (read from the store when the card does not hold them). Safe on
    // any thread; the caches call it on a worker, because it may read and
    // write the whole video.
    std::function<std::optional<QString>()> resolveVideoPath;

    // Reads the fields of a card (main thread), without reading its bytes. A
    // card of another kind gives a ref with isVideo false.
    static VideoCardRef fromCard(const std::shared_ptr<QorCard>& card);

    // Resolves the file and decodes the frame at `seconds` (worker thread).
    std::optional<QImage> decodeFrame(double seconds, int maxPixel, VideoFrameDecoder::Tolerance tolerance) const;

    // "<UUID>-video-thumb-<path>-<seconds>" for a file-backed card, else
    // "<UUID>-video-thumb-<byte count>".
    QString posterKey() const;
    // "<UUID>-current".
    QString currentFrameKey() const;
};

} // namespace quorvane
