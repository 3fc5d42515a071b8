#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QImage>
#include <QIODevice>

namespace quorvane::EditedImageEncoding {

// PNG bytes of an edited image, with its colour profile (iCCP) and its bit
// depth (16 bits per channel for deep sources). Thread-safe; meant for a
// worker: a 24-megapixel encode takes a second or so even on several threads.
Result<QByteArray> encodePng(const QImage& image);

// The same PNG streamed into `out` as it is made, returning its bytes too.
// When `out` is a file, its writing to the disk starts every few megabytes,
// so a durable save's final sync waits only for the last of them.
Result<QByteArray> writePng(const QImage& image, QIODevice& out);

// The QImageWriter quality the PNG is written with: zlib level 1 through
// Qt's scale, several times faster than the default on photos (the threaded
// encoder deflates at that level too).
constexpr int pngQuality = 80;

} // namespace quorvane::EditedImageEncoding
