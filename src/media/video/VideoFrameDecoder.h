#pragma once

#include "platform/Result.h"

#include <QImage>
#include <QString>

namespace quorvane::VideoFrameDecoder {

// How close to the asked time the decoded frame must be.
enum class Tolerance {
    // The first frame the decoder reaches at or after the nearest earlier key
    // frame: cheap, right for posters at time zero.
    Default,
    // The frame that is on screen at exactly the asked time.
    Exact,
};

// Decodes one frame of a video file, upright (the stream's display matrix
// applied) and scaled down to fit in maxPixel x maxPixel (never scaled up).
// Blocking: call it on a worker thread. Fails with a readable message when
// the file cannot be opened, has no video stream or no frame can be decoded.
Result<QImage> decodeFrame(const QString& filePath, double seconds, int maxPixel,
                           Tolerance tolerance = Tolerance::Default);

} // namespace quorvane::VideoFrameDecoder
