#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>

namespace quorvane::EditedImageEncoding {

// PNG bytes of an edited image, with its colour profile (iCCP) and its bit
// depth (16 bits per channel for deep sources). Thread-safe; meant for a
// worker: a 24-megapixel encode takes seconds.
Result<QByteArray> encodePng(const QImage& image);

} // namespace quorvane::EditedImageEncoding
