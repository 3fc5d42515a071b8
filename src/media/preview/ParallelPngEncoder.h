#pragma once

#include "platform/Result.h"

#include <QImage>
#include <QIODevice>

namespace quorvane::ParallelPngEncoder {

// Whether `image` is in a format encode() takes: the four a flattened edit
// comes in (RGB32, ARGB32 either way, RGBX64, RGBA64 either way). Others go
// through QImageWriter.
bool supports(const QImage& image);

// Writes `image` as a PNG into `out`: bands of rows are filtered and deflated
// on several threads (zlib level 1, each band flushed to a byte boundary so
// the bands join into one stream) and written in order as they are ready.
// The chunks match QImageWriter's: 8 or 16 bits per channel, an alpha channel
// only when the image has one, the colour profile (iCCP), the resolution
// (pHYs), the offset (oFFs) and the text keys. Unsupported formats fail.
Result<void> encode(const QImage& image, QIODevice& out);

} // namespace quorvane::ParallelPngEncoder
