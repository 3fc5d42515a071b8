#pragma once

#include <QImage>
#include <QSize>
#include <QVideoFrame>

#include <optional>

namespace quorvane {

// Video frames to pictures on any thread. The planar YUV and 32-bit RGB
// layouts the media backend hands out are converted here with plain CPU code
// (QVideoFrame::toImage may set up a GPU context for its conversion, which
// belongs on the GUI thread), reduced on the way when the picture is shown
// smaller than the frame.
namespace VideoFrameConversion {

// Whether convert() handles this pixel format.
bool supports(QVideoFrameFormat::PixelFormat format);

// The frame as an RGB32 picture no larger than `maxSize` (kept proportions;
// an empty size keeps the frame's size), mirrored and turned as the frame
// says. None for an unsupported format or a frame that cannot be read.
std::optional<QImage> convert(QVideoFrame frame, QSize maxSize = QSize());

} // namespace VideoFrameConversion

} // namespace quorvane
