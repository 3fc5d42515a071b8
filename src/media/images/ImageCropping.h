#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// The crop rectangle of an image card: four fractions of the image (x, y,
// width, height; 0, 0, 1, 1 when uncropped) measured from the top-left pixel.
namespace quorvane::ImageCropping {

struct UnitCrop {
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;
};

// Width and height of at least 0.99 count as uncropped, whatever x and y say.
bool isUncropped(const UnitCrop& crop);

// The crop in pixels of an image of `size`: scaled, rounded outward to whole
// pixels. Not clipped; may lie partly or wholly outside the image. Non-finite
// fractions give an empty rectangle.
QRect integralPixelRect(const UnitCrop& crop, const QSize& size);

// The part of the image inside the crop, clipped to the image. A null image
// when nothing of the image is inside (callers then fall back to the uncut
// image) or the image is null.
QImage cut(const QImage& image, const UnitCrop& crop);

// Thumbnail rule: uncropped cards and crops that miss the image give the image
// itself; otherwise its cut.
QImage applyThumbnailCrop(const QImage& image, const UnitCrop& crop);

} // namespace quorvane::ImageCropping
