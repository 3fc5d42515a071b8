/*
 * Readies a card's picture for drawing at any size on screen and picks the fitting copy at draw
 * time. An object is filled in one of two ways: prepare converts a source and derives smaller
 * copies and a mean colour from it, while lend stores pointers to rows that another owner keeps
 * alive. The reading methods look at lent[0] first and turn to image and mips only when it is
 * null, so borrowed pixels take precedence. Nothing here changes an object once it has been built.
 */
#include "canvas/CanvasNodeImage.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// Largest first, in step with the slots of mips: prepare makes each copy from the one before, and
// bestFor walks backwards to meet the smallest first.
constexpr std::array<int, 3> mipSides = {32, 16, 8};

// Works in place on 32-bit rows, so prepare converts the format before calling it. scanLine
// detaches shared pixels, which leaves the caller's source image as it was.
void makeGrey(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Premultiplied channels stay premultiplied under a linear mix.
            const int luma = int(std::lround(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)));
            // A premultiplied channel may not exceed its alpha, and this holds even if the
            // incoming pixel broke that rule. Pure red of 128 at alpha 128 becomes a grey of 27.
            const int v = std::min(luma, qAlpha(p));
            line[x] = qRgba(v, v, v, qAlpha(p));
        }
    }
}

// Expects 32-bit premultiplied or opaque pixels. Averaging premultiplied channels lets transparent
// pixels add no colour; a null image gives 0, fully transparent.
QRgb averageColor(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Averaged from an 8-pixel copy at most: cheap, and close enough for a dot.
    const QImage small = image.width() > 8 || image.height() > 8
        ? image.scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : image;
    qint64 r = 0, g = 0, b = 0, a = 0;
    for (int y = 0; y < small.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < small.width(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            a += qAlpha(line[x]);
        }
    }
    const qint64 n = std::max<qint64>(1, qint64(small.width()) * small.height());
    // All four sums are divided by the same count and rounded down, so no colour channel ends up
    // above the alpha.
    return qRgba(int(r / n), int(g / n), int(b / n), int(a / n));
}

// Exactly half the size, each pixel the mean of four: what the 64-pixel
// thumbnails' mips mostly are, far cheaper than a general smooth scale.
QImage halved(const QImage& image)
{
    // Meant for even sides: an odd last row or column would be left out of the means. prepare
    // calls this only when the sides are exactly double.
    QImage out(image.width() / 2, image.height() / 2, image.format());
    for (int y = 0; y < out.height(); ++y) {
        const auto* a = reinterpret_cast<const quint32*>(image.constScanLine(2 * y));
        const auto* b = reinterpret_cast<const quint32*>(image.constScanLine(2 * y + 1));
        auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const quint32 p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
            // Two channels are added in one integer, each with eight free bits above it. Four
            // values of 255 plus the 2 for rounding make 1022, which cannot spill into the
            // neighbour. Channels of 1, 2, 2 and 2 give (7 + 2) >> 2 = 2, and the last mask drops
            // the bits shifted down from the upper channel.
            const quint32 rb = (((p0 & 0xff00ff) + (p1 & 0xff00ff) + (p2 & 0xff00ff) + (p3 & 0xff00ff) + 0x20002) >> 2)
                & 0xff00ff;
            // Alpha and green are moved down before adding, since four alphas summed in the top
            // byte would overflow 32 bits.
            const quint32 ag = ((((p0 >> 8) & 0xff00ff) + ((p1 >> 8) & 0xff00ff) + ((p2 >> 8) & 0xff00ff)
                                 + ((p3 >> 8) & 0xff00ff) + 0x20002)
                                >> 2)
                & 0xff00ff;
            line[x] = rb | (ag << 8);
        }
    }
    return out;
}

// Copies no pixels: the rows must stay readable for as long as the returned image is used. QImage
// wants the stride in bytes, hence the 4.
QImage wrapped(const CanvasPixels& pixels, bool opaque)
{
    if (pixels.isNull())
        return {};
    return QImage(reinterpret_cast<const uchar*>(pixels.bits), pixels.width, pixels.height, pixels.stride * 4,
                  opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

// Falls back to the larger picture even when that is too small as well. With 16- and 8-pixel
// pictures, a request for 6 gets the 8 and a request for 9 gets the 16.
const CanvasPixels& smallestLentFor(const std::array<CanvasPixels, 2>& lent, double pixels)
{
    const CanvasPixels& smaller = lent[1];
    return !smaller.isNull() && std::max(smaller.width, smaller.height) >= pixels ? smaller : lent[0];
}

} // namespace

QSize CanvasNodeImage::size() const
{
    return lent[0].isNull() ? image.size() : QSize(lent[0].width, lent[0].height);
}

QImage CanvasNodeImage::picture() const
{
    return lent[0].isNull() ? image : wrapped(lent[0], opaque);
}

// Borrowed rows count in full, padding included, although another owner holds them. Null images
// and unset lent entries add nothing.
qint64 CanvasNodeImage::byteCount() const
{
    qint64 bytes = image.sizeInBytes();
    for (const QImage& mip : mips)
        bytes += mip.sizeInBytes();
    for (const CanvasPixels& pixels : lent)
        bytes += qint64(pixels.stride) * pixels.height * 4;
    return bytes;
}

QImage CanvasNodeImage::bestFor(double pixels) const
{
    if (!lent[0].isNull())
        return wrapped(smallestLentFor(lent, pixels), opaque);
    // From the 8-pixel copy upwards, skipping empty slots. A 256 x 128 image has copies of 32 x
    // 16, 16 x 8 and 8 x 4: a request for 10 returns the 16 x 8 one, a request for 33 the image
    // itself.
    for (auto it = mips.rbegin(); it != mips.rend(); ++it) {
        if (!it->isNull() && std::max(it->width(), it->height()) >= pixels)
            return *it;
    }
    return image;
}

CanvasPixels CanvasNodeImage::pixelsFor(double pixels) const
{
    if (!lent[0].isNull())
        return smallestLentFor(lent, pixels);
    const QImage& chosen = bestFor(pixels);
    if (chosen.isNull()
        || (chosen.format() != QImage::Format_ARGB32_Premultiplied && chosen.format() != QImage::Format_RGB32))
        return {};
    // The pointer outlives the local image because this object's own image or mip shares the same
    // pixels; it is good only while this object lives.
    return {reinterpret_cast<const quint32*>(chosen.constBits()), chosen.bytesPerLine() / 4, chosen.width(),
            chosen.height()};
}

// Conversion comes first because the grey, halving and averaging steps read 32-bit pixels.
// Mirroring and greying come before the copies are made, so the copies and the mean colour inherit
// both.
CanvasNodeImage CanvasNodeImage::prepare(const QImage& source, int level, bool flipX, bool flipY, bool grayscale)
{
    CanvasNodeImage out;
    out.level = level;
    if (source.isNull())
        return out;
    out.opaque = !source.hasAlphaChannel();
    // An opaque image stays RGB32 (every pixel 0xffRRGGBB is its own
    // premultiplied value): a cached thumbnail is shared, not copied, and
    // draws as a plain copy.
    const QImage::Format format = out.opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    QImage image = source.convertToFormat(format);
    if (flipX || flipY)
        image = image.mirrored(flipX, flipY);
    if (grayscale)
        makeGrey(image);
    const int longer = std::max(image.width(), image.height());
    // Each copy is made from the one before it, by halving where it can.
    const QImage* previous = &image;
    for (size_t i = 0; i < mipSides.size(); ++i) {
        const int side = mipSides[i];
        if (longer <= side)
            continue;
        // Taken from the full image each time, so rounding does not build up. A 100 x 30 image
        // gives 32 x 10, 16 x 5 and 8 x 2: the second is halved from the first, but the third
        // needs the general scale because 5 is not twice 2. The lower bound of 1 keeps very thin
        // images from losing a side.
        const double f = double(side) / longer;
        const int w = std::max(1, int(std::lround(image.width() * f)));
        const int h = std::max(1, int(std::lround(image.height() * f)));
        if (previous->width() == 2 * w && previous->height() == 2 * h)
            out.mips[i] = halved(*previous);
        else
            out.mips[i] = previous->scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(format);
        previous = &out.mips[i];
    }
    // Must run before the move below: for an image of at most 8 pixels no copy was made and
    // previous still points at the local image.
    out.meanColor = averageColor(*previous);
    out.image = std::move(image);
    return out;
}

CanvasNodeImage CanvasNodeImage::lend(const CanvasPixels& pixels, const CanvasPixels& smaller, bool opaque,
                                      std::shared_ptr<const void> lender, int level)
{
    CanvasNodeImage out;
    out.level = level;
    if (pixels.isNull())
        return out;
    out.opaque = opaque;
    out.lent = {pixels, smaller};
    out.lender = std::move(lender);
    // Reads the borrowed rows at once, so they must already be readable during this call.
    out.meanColor = averageColor(wrapped(smaller.isNull() ? pixels : smaller, opaque));
    return out;
}

} // namespace quorvane
