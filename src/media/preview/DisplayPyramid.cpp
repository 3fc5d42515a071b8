/*
 * Builds a chain of ever smaller display copies of an image and draws from the one that suits the
 * current zoom. build converts the source, may jump straight to a third of its size, then halves
 * until the long side is small enough. The first slot normally stands for the full size and may
 * hold a null image, which levelFor passes over and withFullSize can fill. Methods that change the
 * set of levels return a new pyramid, and draw paints just the part of the chosen level that the
 * device can show.
 */
#include "media/preview/DisplayPyramid.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quorvane {

// The weights add up to 256, so white stays 255 after the shift and pure red becomes 76. On
// premultiplied pixels the result cannot exceed alpha, because it is a weighted mean of channels
// that do not.
QRgb previewGray(QRgb pixel)
{
    const int luma = (qRed(pixel) * 77 + qGreen(pixel) * 150 + qBlue(pixel) * 29) >> 8;
    return qRgba(luma, luma, luma, qAlpha(pixel));
}

// Reads each pixel as a 32-bit QRgb, so the image must already be in such a format. scanLine
// detaches shared pixels, which keeps other QImage copies in colour.
void makePreviewGray(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = previewGray(line[x]);
    }
}

namespace {

QImage toDisplayImage(const QImage& image, bool grayscale)
{
    QImage display = image;
    // Display copies are sRGB; the original keeps its own profile.
    if (display.colorSpace().isValid() && display.colorSpace() != QColorSpace(QColorSpace::SRgb))
        display = display.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
    // An opaque 32-bit image already is premultiplied (its alpha byte is
    // 0xff): kept as it is, the full-size level shares the decode's pixels.
    if (display.format() != QImage::Format_ARGB32_Premultiplied && display.format() != QImage::Format_RGB32)
        display = display.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Gray comes last because it needs the 32-bit pixels made above.
    if (grayscale && !display.isNull()) {
        makePreviewGray(display);
    }
    return display;
}

// Whether the display copy of `image` is the image itself (no pixels copied).
bool sharesPixels(const QImage& image, bool grayscale)
{
    // These tests mirror the steps of toDisplayImage and must change with them: build relies on
    // the answer to decide whether keeping the full-size level costs memory.
    if (grayscale)
        return false;
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb))
        return false;
    return image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
}

// The third of the display copy of `image`, converted a band of rows at a
// time: the whole converted copy is never held.
QImage thirdInBands(const QImage& image, bool grayscale)
{
    const int bandRows = 3 * 64; // whole blocks: the bands give what one pass gives
    QImage out(std::max(1, (image.width() + 2) / 3), std::max(1, (image.height() + 2) / 3),
               QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // Each band starts on a multiple of 192 rows, so the second one lands on output row 64, and no
    // 3 x 3 block is split between bands.
    for (int y = 0; y < image.height(); y += bandRows) {
        const QImage band = toDisplayImage(image.copy(0, y, image.width(), std::min(bandRows, image.height() - y)),
                                           grayscale);
        const QImage reduced = DisplayPyramid::third(band);
        // The rows not yet written hold undefined pixels, so a partly filled result is dropped.
        if (reduced.isNull())
            return {};
        for (int row = 0; row < reduced.height() && y / 3 + row < out.height(); ++row)
            std::memcpy(out.scanLine(y / 3 + row), reduced.constScanLine(row), size_t(reduced.width()) * 4);
    }
    return out;
}

} // namespace

// Averages 2 x 2 blocks of 32-bit pixels and rounds sizes up. A width of 5 gives 3 columns, the
// last of which pairs source column 4 with itself through the clamp; rows work the same way.
QImage DisplayPyramid::halve(const QImage& source)
{
    const int w = std::max(1, (source.width() + 1) / 2);
    const int h = std::max(1, (source.height() + 1) / 2);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int sw = source.width(), sh = source.height();
    for (int y = 0; y < h; ++y) {
        const auto* row0 = reinterpret_cast<const quint32*>(source.constScanLine(std::min(2 * y, sh - 1)));
        const auto* row1 = reinterpret_cast<const quint32*>(source.constScanLine(std::min(2 * y + 1, sh - 1)));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        int x = 0;
#ifdef __SSE2__
        // Two output pixels a step, channels widened to 16 bits: the same
        // sums and rounding as below, four times as fast, which is most of
        // what a large picture's levels cost.
        const __m128i zero = _mm_setzero_si128();
        const __m128i two = _mm_set1_epi16(2);
        // A step loads source pixels 2x to 2x + 3, so all four must exist. At width 7 one step
        // makes outputs 0 and 1, and the scalar loop makes 2 and 3.
        for (; 2 * x + 3 < sw; x += 2) {
            const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row0 + 2 * x));
            const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row1 + 2 * x));
            const __m128i left = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
            const __m128i right = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
            // Each register holds two column sums; shifting by 8 bytes lays the second over the
            // first, leaving the 2 x 2 total in the low half.
            const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(left, _mm_srli_si128(left, 8)),
                                                    _mm_add_epi16(right, _mm_srli_si128(right, 8)));
            const __m128i averaged = _mm_srli_epi16(_mm_add_epi16(sums, two), 2);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(averaged, averaged));
        }
#endif
        for (; x < w; ++x) {
            const int x0 = 2 * x, x1 = std::min(2 * x + 1, sw - 1);
            const quint32 a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            // Two channels at once in each half of a 64-bit lane-free sum.
            const quint32 rb = (((a & 0x00ff00ff) + (b & 0x00ff00ff) + (c & 0x00ff00ff) + (d & 0x00ff00ff) +
                                 0x00020002) >> 2) & 0x00ff00ff;
            // Alpha and green move down first, since four alphas in the top byte would overflow 32
            // bits. A sum with rounding is at most 1022 and stays in its 16-bit half; the mask
            // removes the bits that the shift pushes in from the upper half.
            const quint32 ag = ((((a >> 8) & 0x00ff00ff) + ((b >> 8) & 0x00ff00ff) + ((c >> 8) & 0x00ff00ff) +
                                 ((d >> 8) & 0x00ff00ff) + 0x00020002) >> 2) & 0x00ff00ff;
            dst[x] = rb | (ag << 8);
        }
    }
    return out;
}

// Averages 3 x 3 blocks, with sizes rounded up: a width of 7 gives 3 columns, the last covering a
// single source column. Unlike halve, it divides by the pixels present instead of repeating the
// edge.
QImage DisplayPyramid::third(const QImage& source)
{
    const int w = std::max(1, (source.width() + 2) / 3);
    const int h = std::max(1, (source.height() + 2) / 3);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const int sw = source.width(), sh = source.height();
    for (int y = 0; y < h; ++y) {
        const int rowCount = std::min(3, sh - 3 * y);
        // Rows past the bottom are clamped to keep the pointers valid; rowCount keeps them out of
        // the sums.
        const quint32* rows[3];
        for (int r = 0; r < 3; ++r)
            rows[r] = reinterpret_cast<const quint32*>(source.constScanLine(std::min(3 * y + r, sh - 1)));
        auto* dst = reinterpret_cast<quint32*>(out.scanLine(y));
        int x = 0;
#ifdef __SSE2__
        // The divisor here is fixed at 9, so a block with fewer rows must take the scalar path.
        if (rowCount == 3) {
            // One output pixel a step, channels widened to 16 bits; the
            // division by 9 is a multiply that is exact for these sums.
            const __m128i zero = _mm_setzero_si128();
            const __m128i four = _mm_set1_epi16(4);
            // 7282 / 65536 is just above 1/9: nine white pixels sum to 2295, plus 4 for rounding,
            // and the high half of the product is 255.
            const __m128i ninth = _mm_set1_epi16(7282);
            // The load takes four pixels although a block uses three, so at width 6 the second
            // block is left to the scalar loop.
            for (; 3 * x + 4 <= sw; ++x) {
                __m128i sum = zero;
                for (const quint32* row : rows) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 3 * x));
                    const __m128i first = _mm_unpacklo_epi8(v, zero);  // pixels 0 and 1
                    const __m128i second = _mm_unpackhi_epi8(v, zero); // pixels 2 and 3
                    // The low half ends up with pixels 0 + 1 + 2. Pixel 3 reaches just the upper
                    // half, which is never stored.
                    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_add_epi16(first, _mm_srli_si128(first, 8)), second));
                }
                const __m128i averaged = _mm_mulhi_epu16(_mm_add_epi16(sum, four), ninth);
                dst[x] = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(averaged, averaged)));
            }
        }
#endif
        // The rest, and the last blocks that hang over the edge (averaged
        // over the pixels they have).
        for (; x < w; ++x) {
            const int x0 = 3 * x;
            const int columnCount = std::min(3, sw - x0);
            quint32 sums[4] = {0, 0, 0, 0};
            for (int r = 0; r < rowCount; ++r)
                for (int c = 0; c < columnCount; ++c) {
                    const quint32 p = rows[r][x0 + c];
                    sums[0] += p & 0xff;
                    sums[1] += (p >> 8) & 0xff;
                    sums[2] += (p >> 16) & 0xff;
                    sums[3] += p >> 24;
                }
            // Adding n / 2 rounds to nearest: a two-pixel block of 10 and 11 gives (21 + 1) / 2 =
            // 11.
            const quint32 n = quint32(rowCount * columnCount);
            dst[x] = ((sums[0] + n / 2) / n) | (((sums[1] + n / 2) / n) << 8) | (((sums[2] + n / 2) / n) << 16)
                   | (((sums[3] + n / 2) / n) << 24);
        }
    }
    return out;
}

std::shared_ptr<const DisplayPyramid> DisplayPyramid::build(const QImage& image, Options options)
{
    if (image.isNull())
        return nullptr;
    auto pyramid = std::make_shared<DisplayPyramid>();
    pyramid->m_fullSize = image.size();
    pyramid->m_grayscale = options.grayscale;
    // A limit of 0 would keep the halving loop below running forever, since a 1 x 1 level halves
    // to 1 x 1.
    const int smallest = std::max(1, options.smallestSide);
    const int longSide = std::max(image.width(), image.height());
    // The third replaces the half when even the half is larger than the screen: with a long side
    // of 6000 and a screen side of 2560, the levels run 6000, 2000, 1000. A screen side of 0 turns
    // this off.
    const bool thirdFirst = options.screenSide > 0 && (longSide + 1) / 2 > options.screenSide && longSide > smallest;
    QImage level;
    if (thirdFirst && !sharesPixels(image, options.grayscale)) {
        level = thirdInBands(image, options.grayscale);
        // With the full-size slot left empty there would be nothing to draw, so this failure ends
        // the build, unlike the one in the other branch.
        if (level.isNull())
            return nullptr;
        pyramid->m_levels.push_back(QImage()); // left out: made on demand
        pyramid->m_levels.push_back(level);
    } else {
        level = toDisplayImage(image, options.grayscale);
        if (level.isNull())
            return nullptr;
        pyramid->m_levels.push_back(level);
        if (thirdFirst) {
            level = third(level);
            if (level.isNull())
                return pyramid; // the full size still draws
            pyramid->m_levels.push_back(level);
        }
    }
    while (std::max(level.width(), level.height()) > smallest) {
        level = halve(level);
        if (level.isNull())
            break; // the levels made so far still draw
        pyramid->m_levels.push_back(level);
    }
    return pyramid;
}

// Removes the first slot itself, so the later levels move down one index. m_fullSize stays, which
// keeps the scales in levelFor correct. A lone level is kept so that something can still be drawn.
std::shared_ptr<const DisplayPyramid> DisplayPyramid::withoutFullSize() const
{
    auto reduced = std::make_shared<DisplayPyramid>(*this);
    if (reduced->m_levels.size() > 1)
        reduced->m_levels.erase(reduced->m_levels.begin());
    return reduced;
}

bool DisplayPyramid::wantsFullSize(double displayScale) const
{
    if (hasFullSizeLevel() || m_levels.size() < 2 || m_fullSize.width() <= 0)
        return false;
    // With a full width of 6000 and a next level of 2000, a display scale of 0.5 asks for the full
    // size and 0.25 does not. The small tolerance keeps equal scales from failing on rounding.
    const double nextScale = double(m_levels[1].width()) / m_fullSize.width();
    return nextScale + 1e-9 < displayScale;
}

std::shared_ptr<const DisplayPyramid> DisplayPyramid::withFullSize(const QImage& image) const
{
    auto full = std::make_shared<DisplayPyramid>(*this);
    // An image of another size is ignored, because the level scales are measured against
    // m_fullSize.
    if (hasFullSizeLevel() || image.size() != m_fullSize)
        return full;
    QImage level = toDisplayImage(image, m_grayscale);
    if (!level.isNull())
        full->m_levels.front() = std::move(level);
    return full;
}

// Empties the first slot but keeps its place, unlike withoutFullSize, so withFullSize can put the
// level back.
std::shared_ptr<const DisplayPyramid> DisplayPyramid::withFullSizeLeftOut() const
{
    auto reduced = std::make_shared<DisplayPyramid>(*this);
    if (reduced->m_levels.size() > 1)
        reduced->m_levels.front() = QImage();
    return reduced;
}

// Pixels shared with the decoded image count in full, while a left-out level adds 0.
qint64 DisplayPyramid::byteCount() const
{
    qint64 total = 0;
    for (const QImage& level : m_levels)
        total += level.sizeInBytes();
    return total;
}

int DisplayPyramid::levelFor(double displayScale) const
{
    // A left-out full-size level is drawn from the next one.
    int chosen = hasFullSizeLevel() || levelCount() < 2 ? 0 : 1;
    // Picks the smallest level that need not be enlarged. With widths 4000, 2000 and 1000 and a
    // display scale of 0.3, 0.5 is enough and 0.25 is not, so index 1 is chosen. Stopping at the
    // first miss relies on widths never growing along the list.
    for (int i = chosen + 1; i < levelCount(); ++i) {
        const double levelScale = double(m_levels[size_t(i)].width()) / m_fullSize.width();
        if (levelScale + 1e-9 < displayScale)
            break;
        chosen = i;
    }
    return chosen;
}

void DisplayPyramid::draw(QPainter& painter, const QRectF& target, bool smooth) const
{
    if (m_levels.empty() || target.isEmpty() || !painter.device())
        return;
    const QTransform& world = painter.worldTransform();
    // The root of the determinant is the mean scale of both axes, so a pure rotation gives 1. A
    // 4000-wide image on a 500-wide target under a doubling transform is shown at 0.25.
    const double worldScale = std::sqrt(std::abs(world.determinant()));
    const double displayScale = target.width() / m_fullSize.width() * worldScale;
    const QImage& image = m_levels[size_t(levelFor(displayScale))];

    // Only the part of the target the device can show.
    QRectF deviceRect(0, 0, painter.device()->width(), painter.device()->height());
    // clipRegion is in the painter's local coordinates, so it is mapped to the device before the
    // two are intersected.
    if (painter.hasClipping())
        deviceRect = deviceRect.intersected(world.map(painter.clipRegion()).boundingRect());
    bool invertible = false;
    const QTransform toLocal = world.inverted(&invertible);
    // Without an inverse the visible part cannot be worked out, so the whole target is used.
    QRectF visible = invertible ? toLocal.mapRect(deviceRect).intersected(target) : target;
    if (visible.isEmpty())
        return;
    const double sx = image.width() / target.width();
    const double sy = image.height() / target.height();
    QRectF source((visible.x() - target.x()) * sx, (visible.y() - target.y()) * sy, visible.width() * sx,
                  visible.height() * sy);
    // Whole source pixels, so that the edge pixels are not resampled differently per frame.
    const QRectF aligned = QRectF(source.toAlignedRect()).intersected(QRectF(image.rect()));
    // The target is worked back from the rounded source so that the picture does not shift. At 2
    // level pixels per unit, source columns 10.4 to 20.2 widen to 10 to 21 and are drawn from 5 to
    // 10.5 past the target's left edge.
    const QRectF alignedTarget(target.x() + aligned.x() / sx, target.y() + aligned.y() / sy, aligned.width() / sx,
                               aligned.height() / sy);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.drawImage(alignedTarget, image, aligned);
    painter.restore();
}

} // namespace quorvane
