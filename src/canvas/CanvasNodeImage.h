#pragma once

#include <QImage>
#include <QRgb>

#include <array>

namespace quorvane {

// A card's image ready to draw: the level image, premultiplied, and for
// small levels the smaller copies a zoomed-out canvas draws without
// smoothing, down to one mean colour. Built on a worker, never changed after.
struct CanvasNodeImage {
    int level = 0;
    QImage image;
    // 32, 16 and 8 pixels on the longer side; null when the image is larger
    // than 64 pixels (its card is drawn big enough to use the image itself).
    std::array<QImage, 3> mips;
    QRgb meanColor = 0;

    qint64 byteCount() const;
    // The smallest copy whose longer side is at least `pixels`, else the image.
    const QImage& bestFor(double pixels) const;

    // Mirrors, greys (Rec. 709 luma, alpha kept) and premultiplies `source`,
    // then derives the mips and the mean colour. Worker-safe; a null source
    // gives a null image.
    static CanvasNodeImage prepare(const QImage& source, int level, bool flipX, bool flipY, bool grayscale);
};

} // namespace quorvane
