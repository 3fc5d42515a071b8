#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

// Small images of PNG, WebP and TIFF files too large to decode whole: the
// rows are shrunk as they are read (PNG, TIFF) or the decoder scales while it
// decodes (WebP), so what is held is the result and one band of rows, never
// the full image. Thread-safe; meant for workers.
namespace quorvane::ShrinkingDecode {

// The most pixels one band of source rows may hold. A TIFF kept in strips or
// tiles taller than this (one compressed strip for the whole image) cannot
// be read in bands.
constexpr qint64 maxBandPixels = qint64(8) << 20;

// True for the formats read here, as QImageReader names them.
bool handles(const QByteArray& format);

// The stored image (no orientation applied) of `stored` size, read from the
// start of `device`, shrunk to `target` by averaging. Null when the data is
// not readable this way: damaged, an interlaced PNG, an animated WebP, a TIFF
// in bands over maxBandPixels.
QImage decode(QIODevice& device, const QByteArray& format, const QSize& stored, const QSize& target);

} // namespace quorvane::ShrinkingDecode
