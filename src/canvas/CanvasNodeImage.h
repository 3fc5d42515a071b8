#pragma once

#include <QImage>
#include <QRgb>

#include <array>
#include <memory>

namespace quorvane {

// Rows of 32-bit premultiplied pixels (ARGB32 premultiplied or RGB32).
struct CanvasPixels {
    const quint32* bits = nullptr;
    qsizetype stride = 0; // in pixels
    int width = 0;
    int height = 0;
    bool isNull() const { return !bits; }
    const quint32* row(int y) const { return bits + y * stride; }
};

// A card's image ready to draw: the level image, premultiplied, and the
// smaller copies a zoomed-out canvas draws without smoothing, down to one
// mean colour (whatever the level: after zooming out a card may still hold
// a large level for a while). Built on a worker, never changed after.
struct CanvasNodeImage {
    int level = 0;
    QImage image;
    // 32, 16 and 8 pixels on the longer side; null where the image itself is
    // no larger.
    std::array<QImage, 3> mips;
    QRgb meanColor = 0;
    bool opaque = false; // every pixel of every copy has full alpha
    // Pixels another owner lends in place of `image` and of one smaller copy:
    // a canvas over a very large board holds a micro picture for every card,
    // and an image's header each would weigh more than its pixels. `lender`
    // keeps them readable.
    std::array<CanvasPixels, 2> lent;
    std::shared_ptr<const void> lender;

    bool isNull() const { return image.isNull() && lent[0].isNull(); }
    QSize size() const;
    // The image to draw: `image`, or the lent pixels wrapped without a copy
    // (valid while this lives).
    QImage picture() const;
    qint64 byteCount() const;
    // The smallest copy whose longer side is at least `pixels`, else the image.
    QImage bestFor(double pixels) const;
    // The same choice as rows of pixels; null when that image is not 32-bit.
    CanvasPixels pixelsFor(double pixels) const;

    // Mirrors, greys (Rec. 709 luma, alpha kept) and premultiplies `source`,
    // then derives the mips and the mean colour. Worker-safe; a null source
    // gives a null image.
    static CanvasNodeImage prepare(const QImage& source, int level, bool flipX, bool flipY, bool grayscale);
    // Borrows 32-bit premultiplied rows (`smaller` may be null) as they are:
    // no mirror, no grey. A null `pixels` gives a null image.
    static CanvasNodeImage lend(const CanvasPixels& pixels, const CanvasPixels& smaller, bool opaque,
                                std::shared_ptr<const void> lender, int level);
};

} // namespace quorvane
