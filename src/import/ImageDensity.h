#pragma once

#include <QByteArray>
#include <QSize>
#include <QSizeF>

#include <optional>

// The resolution stored in image bytes, read from the headers ourselves: Qt
// reports 96 dpi for a PNG that stores none, where the board's rule is 72.
namespace quorvane::ImageDensity {

struct Dpi {
    double x = 72;
    double y = 72;
};

// From a PNG "pHYs" chunk (per metre) or a JPEG JFIF header (per inch or
// centimetre); none when the bytes store no usable density.
std::optional<Dpi> storedDpi(const QByteArray& bytes);

// An image's size in points: pixels × 72 / stored dpi (72 when none), with
// EXIF orientations 5 to 8 swapping the sides. Invalid when the bytes are
// no image.
QSizeF sizeInPoints(const QByteArray& bytes);

} // namespace quorvane::ImageDensity
