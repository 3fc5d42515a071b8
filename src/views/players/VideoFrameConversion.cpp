/*
 * Turns one video frame into an RGB32 picture on the CPU, taking each output pixel from a single
 * source position in the mapped frame. convert() looks up how the pixel format is laid out, maps
 * the frame, settles the output size and then runs one of two loops: a byte shuffle for 32-bit
 * pixels or a fixed-point matrix for 4:2:0 YUV. Flips and turns come last, on the finished
 * picture, so the steps before them work in the frame's unturned coordinates. No state is kept
 * between calls, and supports() asks the same lookup, so both agree on the formats.
 */
#include "views/players/VideoFrameConversion.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quorvane::VideoFrameConversion {

namespace {

// YUV to RGB in 16.16 fixed point.
struct YuvMatrix {
    int yScale;
    // Subtracted from Y before scaling: 16 for video range, 0 for full range.
    int yOffset;
    // Stored as magnitudes; yuvToRgb() adds rv and bu and subtracts gu and gv.
    int rv, gu, gv, bu;
};

YuvMatrix matrixFor(const QVideoFrameFormat& format)
{
    QVideoFrameFormat::ColorSpace space = format.colorSpace();
    // Any other or unspecified colour space is settled by height: 480 lines take BT.601, 720 and
    // up BT.709.
    if (space != QVideoFrameFormat::ColorSpace_BT601 && space != QVideoFrameFormat::ColorSpace_BT709)
        space = format.frameHeight() >= 720 ? QVideoFrameFormat::ColorSpace_BT709 : QVideoFrameFormat::ColorSpace_BT601;
    // A range that is not marked full, unknown included, is treated as video range.
    const bool full = format.colorRange() == QVideoFrameFormat::ColorRange_Full;
    auto fixed = [](double v) { return int(std::lround(v * 65536.0)); };
    if (space == QVideoFrameFormat::ColorSpace_BT709) {
        if (full)
            return {fixed(1.0), 0, fixed(1.5748), fixed(0.1873), fixed(0.4681), fixed(1.8556)};
        return {fixed(1.164384), 16, fixed(1.792741), fixed(0.213249), fixed(0.532909), fixed(2.112402)};
    }
    if (full)
        return {fixed(1.0), 0, fixed(1.402), fixed(0.344136), fixed(0.714136), fixed(1.772)};
    return {fixed(1.164384), 16, fixed(1.596027), fixed(0.391762), fixed(0.812968), fixed(2.017232)};
}

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

inline QRgb yuvToRgb(const YuvMatrix& m, int y, int u, int v)
{
    // In video range Y = 235 gives 219 * 76309 = 16711671; adding 32768 (one half, for rounding)
    // and shifting right by 16 gives 255.
    const int luma = (y - m.yOffset) * m.yScale;
    u -= 128;
    v -= 128;
    // YUV triples can land outside 0..255 in RGB. qRgb keeps just the low byte of each channel, so
    // an unclamped 256 would turn into 0.
    return qRgb(clampByte((luma + m.rv * v + 32768) >> 16), clampByte((luma - m.gu * u - m.gv * v + 32768) >> 16),
                clampByte((luma + m.bu * u + 32768) >> 16));
}

enum class Layout { planar420, semiPlanar, rgb };

// swapChroma matters to the two YUV layouts, r, g and b to the rgb layout.
struct Source {
    Layout layout = Layout::rgb;
    bool swapChroma = false;         // YV12, NV21: V before U
    // 32-bit pixels: byte positions of red, green and blue.
    int r = 0, g = 0, b = 0;
};

std::optional<Source> sourceFor(QVideoFrameFormat::PixelFormat format)
{
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        return Source{Layout::planar420, false};
    case QVideoFrameFormat::Format_YV12:
        return Source{Layout::planar420, true};
    case QVideoFrameFormat::Format_NV12:
        return Source{Layout::semiPlanar, false};
    case QVideoFrameFormat::Format_NV21:
        return Source{Layout::semiPlanar, true};
    // 32-bit layouts, named by their bytes in memory.
    case QVideoFrameFormat::Format_ARGB8888:
    // The pixel loop does not read alpha, so formats that differ just in that byte share an entry.
    case QVideoFrameFormat::Format_ARGB8888_Premultiplied:
    case QVideoFrameFormat::Format_XRGB8888:
        return Source{Layout::rgb, false, 1, 2, 3};
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        return Source{Layout::rgb, false, 2, 1, 0};
    case QVideoFrameFormat::Format_ABGR8888:
    case QVideoFrameFormat::Format_XBGR8888:
        return Source{Layout::rgb, false, 3, 2, 1};
    case QVideoFrameFormat::Format_RGBA8888:
    case QVideoFrameFormat::Format_RGBX8888:
        return Source{Layout::rgb, false, 0, 1, 2};
    // No entry makes convert() return none; VideoSurface asks supports() first and falls back to
    // QVideoFrame::toImage().
    default:
        return std::nullopt;
    }
}

// Unmaps on every path out.
class MappedFrame {
public:
    // Holds a reference, so the frame must outlive this object. Plane pointers are good only while
    // it is mapped, which is why convert() keeps this object until it returns.
    explicit MappedFrame(QVideoFrame& frame) : m_frame(frame), m_ok(frame.map(QVideoFrame::ReadOnly)) {}
    ~MappedFrame()
    {
        if (m_ok)
            m_frame.unmap();
    }
    bool ok() const { return m_ok; }

private:
    QVideoFrame& m_frame;
    bool m_ok;
};

} // namespace

bool supports(QVideoFrameFormat::PixelFormat format)
{
    return sourceFor(format).has_value();
}

std::optional<QImage> convert(QVideoFrame frame, QSize maxSize)
{
    const auto source = sourceFor(frame.pixelFormat());
    const QSize size = frame.size();
    if (!source || size.isEmpty())
        return std::nullopt;
    MappedFrame mapped(frame);
    if (!mapped.ok())
        return std::nullopt;
    // The number of planes the loops below read. Checking count and pointers here lets those loops
    // run without tests.
    const int planes = source->layout == Layout::planar420 ? 3 : (source->layout == Layout::semiPlanar ? 2 : 1);
    if (frame.planeCount() < planes)
        return std::nullopt;
    for (int plane = 0; plane < planes; ++plane) {
        if (!frame.bits(plane))
            return std::nullopt;
    }

    // Read straight at the size it is shown at: each output pixel samples
    // its source pixel, so a reduced picture costs only its own pixels and
    // needs no second scaling pass.
    QSize outSize = size;
    if (maxSize.isValid() && !maxSize.isEmpty()) {
        // The bound applies to the picture after its turn, but scaling happens before it. A 1920 x
        // 1080 frame turned by 90 degrees with a bound of 270 x 480 is therefore reduced to 480 x
        // 270 here and ends up 270 x 480.
        const QSize bound = int(frame.rotationAngle()) % 180 != 0 ? maxSize.transposed() : maxSize;
        // Only ever reduces. Very flat frames would round to nothing: 4000 x 10 within 100 x 100
        // scales to 100 x 0, which becomes 100 x 1.
        if (size.width() > bound.width() || size.height() > bound.height())
            outSize = size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    const int outWidth = outSize.width();
    const int outHeight = outSize.height();
    QImage image(outWidth, outHeight, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    // Source columns are computed once for all rows. Adding half the width samples near the middle
    // of each block: from 1920 to 480, columns 0 and 1 read 2 and 6, and 479 reads 1918, still
    // inside the line. At equal sizes each column maps to itself. The product is 64-bit so that
    // wide frames cannot overflow it.
    std::vector<int> sourceX(static_cast<size_t>(outWidth));
    for (int col = 0; col < outWidth; ++col)
        sourceX[size_t(col)] = int((qint64(col) * size.width() + size.width() / 2) / outWidth);
    auto sourceY = [&](int row) { return int((qint64(row) * size.height() + size.height() / 2) / outHeight); };

    const uchar* const y0 = frame.bits(0);
    const int yStride = frame.bytesPerLine(0);
    if (source->layout == Layout::rgb) {
        const Source s = *source;
        for (int row = 0; row < outHeight; ++row) {
            // Rows are found by stride, not by width, because lines may be padded.
            const uchar* line = y0 + qsizetype(sourceY(row)) * yStride;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < outWidth; ++col) {
                const uchar* p = line + qsizetype(sourceX[size_t(col)]) * 4;
                out[col] = qRgb(p[s.r], p[s.g], p[s.b]);
            }
        }
    } else {
        const YuvMatrix m = matrixFor(frame.surfaceFormat());
        // Chroma at half resolution both ways: separate U and V planes, or
        // one plane of interleaved pairs.
        const bool planar = source->layout == Layout::planar420;
        // With swapped planes U is plane 2 and V plane 1. In the interleaved layouts both are in
        // plane 1, and the pointers below start one byte apart.
        const int uPlane = planar ? (source->swapChroma ? 2 : 1) : 1;
        const int vPlane = planar ? (source->swapChroma ? 1 : 2) : 1;
        const uchar* const u0 = frame.bits(uPlane) + (planar ? 0 : (source->swapChroma ? 1 : 0));
        const uchar* const v0 = frame.bits(vPlane) + (planar ? 0 : (source->swapChroma ? 0 : 1));
        const int uStrideUsed = frame.bytesPerLine(uPlane);
        const int vStrideUsed = frame.bytesPerLine(vPlane);
        const int chromaPixel = planar ? 1 : 2; // bytes per chroma sample
        for (int row = 0; row < outHeight; ++row) {
            const int sy = sourceY(row);
            const uchar* yLine = y0 + qsizetype(sy) * yStride;
            const uchar* uLine = u0 + qsizetype(sy / 2) * uStrideUsed;
            const uchar* vLine = v0 + qsizetype(sy / 2) * vStrideUsed;
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (int col = 0; col < outWidth; ++col) {
                const int sx = sourceX[size_t(col)];
                // Columns 4 and 5 share chroma sample 2: offset 2 in a separate plane, offset 4
                // among interleaved pairs.
                const int c = (sx / 2) * chromaPixel;
                out[col] = yuvToRgb(m, yLine[sx], uLine[c], vLine[c]);
            }
        }
    }

    // The frame's own orientation: bottom-up lines, mirroring, quarter turns.
    const QVideoFrameFormat format = frame.surfaceFormat();
    const bool flipV = format.scanLineDirection() == QVideoFrameFormat::BottomToTop;
    // Format and frame can each ask for mirroring; when both do, the two cancel out.
    const bool flipH = format.isMirrored() != frame.mirrored();
    if (flipV || flipH)
        image = image.mirrored(flipH, flipV);
    // Turning comes after the flips, as the flips refer to the unturned lines. A quarter turn
    // swaps width and height, which the bound above allowed for.
    if (const int angle = int(frame.rotationAngle()); angle != 0)
        image = image.transformed(QTransform().rotate(angle));

    return image;
}

} // namespace quorvane::VideoFrameConversion
