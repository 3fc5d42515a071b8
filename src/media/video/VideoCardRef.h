#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class QorCard;

// What the video services need of a card, as plain values: they never hold a
// card record. The file path is resolved only when a frame must be decoded,
// because resolving may write the card's bytes to a temporary file.
struct VideoCardRef {
    QUuid id;
    bool isVideo = false;
    QString sourceFilePath;     // empty when the card has no backing file
    QDateTime updatedAt;
    qint64 contentByteCount = 0;
    std::function<std::optional<QString>()> resolveVideoPath;

    // Reads the fields of a card (main thread). A card of another kind gives
    // a ref with isVideo false.
    static VideoCardRef fromCard(const std::shared_ptr<QorCard>& card);

    // "<UUID>-video-thumb-<path>-<seconds>" for a file-backed card, else
    // "<UUID>-video-thumb-<byte count>".
    QString posterKey() const;
    // "<UUID>-current".
    QString currentFrameKey() const;
};

} // namespace quorvane
