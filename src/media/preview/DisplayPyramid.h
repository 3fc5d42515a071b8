#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <memory>
#include <vector>

class QPainter;

namespace quorvane {

// The preview's gray: each pixel's luma, its alpha kept (a Grayscale8 copy
// would drop transparency). For 32-bit (A)RGB images, in place.
QRgb previewGray(QRgb pixel);
void makePreviewGray(QImage& image);

// A large image ready for the screen: sRGB copies at full size and at every
// area-averaged halving down to a small size, so a frame at any zoom draws
// from the smallest level that still has enough pixels. Given the screen's
// size, a first halving still larger than the screen becomes a reduction to a
// third instead: that level alone held a quarter of the decode again, and a
// view fitted on the screen draws from the third just as well. Built on a worker
// (a 100-megapixel image takes about half a second); immutable afterwards,
// so one build can be shared and drawn from the main thread.
class DisplayPyramid {
public:
    struct Options {
        bool grayscale = false;
        int smallestSide = 256; // halving stops once the longer side is at most this
        int screenSide = 0;     // longer side of the screen; 0: every step is a halving
    };

    // Thread-safe. Null for a null image.
    static std::shared_ptr<const DisplayPyramid> build(const QImage& image, Options options);
    static std::shared_ptr<const DisplayPyramid> build(const QImage& image) { return build(image, Options()); }

    // One 2x2 box-filter halving of a premultiplied 32-bit image (odd last
    // rows and columns are averaged with what they have).
    static QImage halve(const QImage& image);
    // The same with 3x3 blocks.
    static QImage third(const QImage& image);

    // The same levels without the full-size one (drawn from the next level
    // instead): lets go of the pixels it shares with the decode.
    std::shared_ptr<const DisplayPyramid> withoutFullSize() const;

    // A full-size level that cannot share the decode's pixels (another
    // profile, another depth, gray) is left out when the first level is a
    // third: it would hold the picture twice for a view that draws from a
    // reduced level. The third is then made a band at a time, never from a
    // whole converted copy.
    bool hasFullSizeLevel() const { return !m_levels.empty() && !m_levels.front().isNull(); }
    // True when a draw at `displayScale` would want the full-size level that was left out.
    bool wantsFullSize(double displayScale) const;
    // The same levels with the full-size one made from `image` (the decode
    // the pyramid was built from). Thread-safe.
    std::shared_ptr<const DisplayPyramid> withFullSize(const QImage& image) const;
    // The same levels with the full-size one left out again.
    std::shared_ptr<const DisplayPyramid> withFullSizeLeftOut() const;

    QSize fullSize() const { return m_fullSize; }
    int levelCount() const { return int(m_levels.size()); }
    const QImage& level(int index) const { return m_levels.at(size_t(index)); }
    bool isGrayscale() const { return m_grayscale; }
    qint64 byteCount() const;

    // The smallest level with at least `displayScale` pixels per full-size
    // pixel (display pixels per image pixel).
    int levelFor(double displayScale) const;

    // Draws the image into `target` (full-size image mapped there, in the
    // painter's coordinates, which may rotate or mirror) and only the part
    // that can be seen on the painter's device. Smooth unless pixel-perfect.
    void draw(QPainter& painter, const QRectF& target, bool smooth = true) const;

private:
    QSize m_fullSize;
    bool m_grayscale = false;
    std::vector<QImage> m_levels;
};

} // namespace quorvane
