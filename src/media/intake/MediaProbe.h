#pragma once

#include "platform/Result.h"

#include <QSize>
#include <QString>

#include <optional>

// Sizes of media files read from their headers, never by decoding pixels or
// frames. Run on workers; every file is opened without following a link or
// blocking on a FIFO, and must be a regular file.
namespace quorvane::MediaProbe {

struct ImageInfo {
    QSize pixelSize;      // as displayed: EXIF orientations 5 to 8 swap the sides
    bool isAnimated = false; // more than one frame (GIF and WebP only)
};

// None when the file is not a readable image or exceeds the pixel budget's
// header checks.
std::optional<ImageInfo> imageInfo(const QString& filePath);

// The first video track's size, with quarter-turn rotations applied; none
// when the file has no readable video track.
std::optional<QSize> videoSize(const QString& filePath);

} // namespace quorvane::MediaProbe
