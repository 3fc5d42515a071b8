/*
 * Checks that video frames become pictures of the right colours and size, first through
 * VideoFrameConversion alone and then through VideoSurface, which runs the conversions on a thread
 * pool. The frames are synthetic: twoColourFrame writes two flat colours straight into plane
 * memory, using studioYuv for the YUV layouts, and expectNear compares sampled pixels with the
 * colours that went in. The surface tests push frames into the sink and watch framesConverted,
 * isConverting and currentImage while the event loop runs. BlockedPool lets two of them hold a
 * conversion back at a chosen moment.
 */
#include "views/players/VideoFrameConversion.h"
#include "views/players/VideoSurface.h"

#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVideoSink>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvane;

namespace {

using PF = QVideoFrameFormat::PixelFormat;

struct Yuv {
    int y, u, v;
};

// Studio-range YUV of an RGB colour, from the standards' own tables.
Yuv studioYuv(QColor c, QVideoFrameFormat::ColorSpace space)
{
    // Channels enter as 0..1, and the weights keep luma within 16..235 and chroma within 16..240,
    // so each result fits a byte. For kLeft (200, 60, 40) BT.601 gives y 102, u 98, v 191.
    const double r = c.redF(), g = c.greenF(), b = c.blueF();
    // Any space other than BT.709 falls through to the BT.601 weights. The choice is visible in
    // the result: kLeft has luma 92 here against 102 below.
    if (space == QVideoFrameFormat::ColorSpace_BT709)
        return {int(std::lround(16 + 46.559 * r + 156.629 * g + 15.812 * b)),
                int(std::lround(128 - 25.664 * r - 86.336 * g + 112.0 * b)),
                int(std::lround(128 + 112.0 * r - 101.730 * g - 10.270 * b))};
    return {int(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b)),
            int(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b)),
            int(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b))};
}

// A frame whose left half is `left` and right half `right`, written in the
// format's own memory layout.
QVideoFrame twoColourFrame(PF pixelFormat, QSize size, QColor left, QColor right,
                           QVideoFrameFormat::ColorSpace space = QVideoFrameFormat::ColorSpace_BT601,
                           bool mirrored = false)
{
    // The pixel format must be one of the eight handled below, and the size even in both
    // directions, because the chroma planes are filled at half width and half height.
    QVideoFrameFormat format(size, pixelFormat);
    format.setColorSpace(space);
    format.setColorRange(QVideoFrameFormat::ColorRange_Video);
    format.setMirrored(mirrored);
    QVideoFrame frame(format);
    // A default-constructed frame is invalid, so callers can detect a failed mapping with
    // isValid().
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    auto colourAt = [&](int x) { return x < size.width() / 2 ? left : right; };
    const bool planar = pixelFormat == PF::Format_YUV420P || pixelFormat == PF::Format_YV12;
    const bool semi = pixelFormat == PF::Format_NV12 || pixelFormat == PF::Format_NV21;
    if (planar || semi) {
        for (int y = 0; y < size.height(); ++y) {
            // Rows are addressed through bytesPerLine, not the width, since a plane may pad its
            // rows.
            for (int x = 0; x < size.width(); ++x)
                frame.bits(0)[y * frame.bytesPerLine(0) + x] = uchar(studioYuv(colourAt(x), space).y);
        }
        for (int y = 0; y < size.height() / 2; ++y) {
            for (int x = 0; x < size.width() / 2; ++x) {
                // One chroma sample covers a 2x2 block and takes the colour of its left column. At
                // width 64, sample 15 reads x = 30 (left) and sample 16 reads x = 32 (right), so
                // the chroma edge coincides with the luma edge.
                const Yuv c = studioYuv(colourAt(x * 2), space);
                if (planar) {
                    // YV12 stores V before U, the reverse of YUV420P; with the planes mixed up,
                    // red and blue tones would trade places.
                    const int uPlane = pixelFormat == PF::Format_YV12 ? 2 : 1;
                    const int vPlane = pixelFormat == PF::Format_YV12 ? 1 : 2;
                    frame.bits(uPlane)[y * frame.bytesPerLine(uPlane) + x] = uchar(c.u);
                    frame.bits(vPlane)[y * frame.bytesPerLine(vPlane) + x] = uchar(c.v);
                } else {
                    // The semi-planar layouts keep both chroma values side by side in plane 1, two
                    // bytes per sample: U first in NV12, V first in NV21.
                    uchar* pair = frame.bits(1) + y * frame.bytesPerLine(1) + x * 2;
                    pair[pixelFormat == PF::Format_NV21 ? 1 : 0] = uchar(c.u);
                    pair[pixelFormat == PF::Format_NV21 ? 0 : 1] = uchar(c.v);
                }
            }
        }
    } else {
        // Byte order in memory, as the format's name spells it.
        const QString order = [&] {
            switch (pixelFormat) {
            case PF::Format_BGRA8888: return QStringLiteral("BGRA");
            case PF::Format_RGBA8888: return QStringLiteral("RGBA");
            case PF::Format_ARGB8888: return QStringLiteral("ARGB");
            case PF::Format_ABGR8888: return QStringLiteral("ABGR");
            default: return QString();
            }
        }();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                uchar* p = frame.bits(0) + y * frame.bytesPerLine(0) + x * 4;
                const QColor c = colourAt(x);
                for (int i = 0; i < 4; ++i) {
                    const QChar k = order.at(i);
                    // The alpha letter matches none of the three colours and gets 255, so the
                    // packed frames are fully opaque.
                    p[i] = uchar(k == 'R' ? c.red() : k == 'G' ? c.green() : k == 'B' ? c.blue() : 255);
                }
            }
        }
    }
    // The mapping has to end before the frame is handed on, because the converter needs to map the
    // same frame for reading.
    frame.unmap();
    return frame;
}

// Compares channel by channel and ignores alpha. The tolerance absorbs the rounding to 8-bit YUV
// and back; the actual colour is printed when a channel fails.
void expectNear(QColor actual, QColor expected, int tolerance = 4)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << actual.name().toStdString();
}

// The two colours differ by at least 30 in each channel, far beyond the tolerance, so swapped
// halves or swapped channels cannot pass unnoticed.
const QColor kLeft(200, 60, 40);
const QColor kRight(30, 90, 210);

class FrameLayoutCase : public ::testing::TestWithParam<PF> {};

TEST_P(FrameLayoutCase, ConvertsEveryHandedOutLayoutToTheSameColours)
{
    const QVideoFrame frame = twoColourFrame(GetParam(), QSize(64, 48), kLeft, kRight);
    ASSERT_TRUE(frame.isValid());
    ASSERT_TRUE(VideoFrameConversion::supports(GetParam()));
    const auto image = VideoFrameConversion::convert(frame);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(64, 48));
    // Both samples lie well away from the colour edge at x = 32, where chroma interpolation could
    // blend the halves.
    expectNear(image->pixelColor(5, 5), kLeft);
    expectNear(image->pixelColor(60, 40), kRight);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FrameLayoutCase,
                         ::testing::Values(PF::Format_YUV420P, PF::Format_YV12, PF::Format_NV12, PF::Format_NV21,
                                           PF::Format_BGRA8888, PF::Format_RGBA8888, PF::Format_ARGB8888,
                                           PF::Format_ABGR8888));

TEST(VideoFrameConversionTest, AFullHdFrameIsReducedToTheShownSizeInItsOwnColourSpace)
{
    const QVideoFrame frame = twoColourFrame(PF::Format_YUV420P, QSize(1920, 1080), kLeft, kRight,
                                             QVideoFrameFormat::ColorSpace_BT709);
    // The bound is exactly a sixth of the frame in both directions, so the aspect ratio leaves no
    // remainder and the size can be compared exactly. The colour edge moves from x = 960 to x =
    // 160.
    const auto image = VideoFrameConversion::convert(frame, QSize(320, 180));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(320, 180));
    expectNear(image->pixelColor(20, 90), kLeft);
    expectNear(image->pixelColor(300, 90), kRight);

    // Never enlarged: a bound beyond the frame keeps its size.
    const auto whole = VideoFrameConversion::convert(frame, QSize(4000, 3000));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), QSize(1920, 1080));
}

TEST(VideoFrameConversionTest, MirroredFramesAreTurnedAroundAndUnknownLayoutsRefused)
{
    const QVideoFrame mirrored = twoColourFrame(PF::Format_NV12, QSize(64, 48), kLeft, kRight,
                                                QVideoFrameFormat::ColorSpace_BT601, true);
    const auto image = VideoFrameConversion::convert(mirrored);
    ASSERT_TRUE(image.has_value());
    // The memory still holds kLeft on the left; only the format's mirrored flag makes the
    // converter swap the sides.
    expectNear(image->pixelColor(5, 5), kRight);
    expectNear(image->pixelColor(60, 5), kLeft);

    EXPECT_FALSE(VideoFrameConversion::supports(PF::Format_UYVY));
    QVideoFrame uyvy(QVideoFrameFormat(QSize(16, 16), PF::Format_UYVY));
    // An unsupported layout and an invalid frame both yield an empty optional, not a blank image.
    EXPECT_FALSE(VideoFrameConversion::convert(uyvy).has_value());
    EXPECT_FALSE(VideoFrameConversion::convert(QVideoFrame()).has_value());
}

// Holds the pool's only thread until released, so a test decides when
// conversions run.
class BlockedPool {
public:
    BlockedPool()
    {
        // With a single thread, the waiting task below keeps every later job in the queue until
        // the gate opens.
        pool.setMaxThreadCount(1);
        pool.start([this] { gate.acquire(); });
    }
    ~BlockedPool()
    {
        // The gate must open first, or waitForDone() would wait forever for the blocked task.
        // Waiting here also ensures that no task still uses the gate when the members are
        // destroyed.
        release();
        pool.waitForDone();
    }
    void release()
    {
        // Tests may release early and the destructor calls this again; the flag makes the second
        // call do nothing.
        if (!released) {
            released = true;
            gate.release();
        }
    }
    QThreadPool pool;
    QSemaphore gate;
    bool released = false;
};

TEST(VideoSurfaceTest, FramesAreConvertedOffTheMainThreadAndOnlyTheNewestWaits)
{
    // Declared before the surface, so the pool outlives the surface that was given its address.
    BlockedPool blocked;
    VideoSurface surface;
    surface.setConversionPool(&blocked.pool);
    surface.resize(64, 48);
    QImage still(8, 8, QImage::Format_RGB32);
    still.fill(Qt::green);
    surface.setStill(still);

    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_YUV420P, QSize(64, 48), Qt::red, Qt::red));
    QCoreApplication::processEvents();
    // The job is only queued here, as the pool's thread is held, yet the surface already counts as
    // converting.
    EXPECT_TRUE(surface.isConverting());
    EXPECT_EQ(surface.currentImage().pixelColor(1, 1), QColor(Qt::green)); // still shown meanwhile

    // Two more arrive while the worker is busy: the older one is skipped.
    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_YUV420P, QSize(64, 48), kRight, kRight));
    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_YUV420P, QSize(64, 48), kLeft, kLeft));
    blocked.release();
    // Three frames went in, but the count stops at 2: the red one already handed to the pool and
    // the newest. Converting the skipped frame as well would give 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.framesConverted() == 2 && !surface.isConverting(); }, 10000));
    expectNear(surface.currentImage().pixelColor(30, 20), kLeft);
}

TEST(VideoSurfaceTest, AClearedSurfaceDropsTheConversionStillRunning)
{
    BlockedPool blocked;
    VideoSurface surface;
    surface.setConversionPool(&blocked.pool);
    surface.resize(64, 48);
    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_YUV420P, QSize(64, 48), kLeft, kLeft));
    QCoreApplication::processEvents();
    ASSERT_TRUE(surface.isConverting());
    // Clearing happens while the job is still queued, so its result arrives for a frame the
    // surface has given up.
    surface.clearFrame();
    blocked.release();
    // The worker has to finish before events are processed; otherwise the checks below could pass
    // merely because the result had not come in yet.
    blocked.pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(surface.currentImage().isNull());
    EXPECT_EQ(surface.framesConverted(), 0);

    // The next video's frames convert as usual.
    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_YUV420P, QSize(64, 48), kRight, kRight));
    // The count reaches 1, not 2, as the dropped conversion was never counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.framesConverted() == 1; }, 10000));
    expectNear(surface.currentImage().pixelColor(30, 20), kRight);
}

TEST(VideoSurfaceTest, ASmallSurfaceGetsAReducedPicture)
{
    VideoSurface surface;
    QThreadPool pool;
    surface.setConversionPool(&pool);
    surface.resize(192, 108);
    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_NV12, QSize(1920, 1080), kLeft, kRight,
                                                 QVideoFrameFormat::ColorSpace_BT709));
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.framesConverted() == 1; }, 10000));
    // The picture is sized in device pixels: at a ratio of 2 the 192x108 surface gets 384x216.
    EXPECT_EQ(surface.currentImage().size(), QSize(192, 108) * surface.devicePixelRatioF());
}

TEST(VideoSurfaceTest, APausedFrameShownLargerIsConvertedAgain)
{
    VideoSurface surface;
    QThreadPool pool;
    surface.setConversionPool(&pool);
    surface.resize(192, 108);
    // Gives the widget shown state, and with it resize events, without putting a window on the
    // screen.
    surface.setAttribute(Qt::WA_DontShowOnScreen);
    surface.show(); // resizes reach shown widgets only
    surface.sink()->setVideoFrame(twoColourFrame(PF::Format_YUV420P, QSize(1920, 1080), kLeft, kRight,
                                                 QVideoFrameFormat::ColorSpace_BT709));
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.framesConverted() == 1; }, 10000));
    const double dpr = surface.devicePixelRatioF();
    ASSERT_EQ(surface.currentImage().size(), QSize(192, 108) * dpr);

    // No new frame arrives (paused); the larger view gets a sharper picture.
    surface.resize(960, 540);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return surface.framesConverted() == 2; }, 10000));
    EXPECT_EQ(surface.currentImage().size(), QSize(960, 540) * dpr);

    // Shown smaller again, the picture it has is enough.
    surface.resize(96, 54);
    // The first pass lets the resize start a conversion if it wants one, the wait lets that
    // finish, and the second pass delivers its result. Only then does an unchanged count prove
    // that nothing was converted.
    QCoreApplication::processEvents();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(surface.framesConverted(), 2);
}

} // namespace
