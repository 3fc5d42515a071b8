/*
 * Checks how captures given in a screen's own points turn into native pixels and back into point
 * sizes. A fake grabber stands in for the display: it records each rectangle read and paints
 * pixels that tell their own coordinates. The fixture puts a ratio 1 screen beside a ratio 2
 * screen and collects log lines, so the tests can follow a request from points to the native
 * rectangle, and a failure to its log message.
 */
#include "platform/capture/ScreenCapturer.h"

#include "platform/Log.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// A screen whose pixel at (x, y) of the virtual screen encodes x and y, so a
// grab shows which native rectangle was read.
class CoordinateGrabber final : public ScreenGrabber {
public:
    QRect root{0, 0, 4480, 1440};
    QList<QRect> grabbed;
    QSize windowSize{51, 51};
    bool windowGone = false;

    QRect rootRect() const override { return root; }
    Result<QImage> grab(const QRect& rect) const override
    {
        const QRect clamped = rect.intersected(root);
        if (clamped.isEmpty())
            return failure(QStringLiteral("outside"));
        // The overridden method is const, so the record is written through a cast; this is allowed
        // because the fixture's grabber is not itself a const object.
        const_cast<CoordinateGrabber*>(this)->grabbed << clamped;
        QImage image(clamped.size(), QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((clamped.x() + x) % 256, (clamped.y() + y) % 256, 0));
        return image;
    }
    Result<QImage> grabWindow(quint32) const override
    {
        if (windowGone)
            return failure(QStringLiteral("the window is gone"));
        // Has the size set by the test whatever window is asked for, so point sizes can be checked
        // against a known pixel count.
        QImage image(windowSize, QImage::Format_RGB32);
        image.fill(Qt::green);
        return image;
    }
    QList<CapturableWindow> windows(qint64) const override { return {}; }
};

class ScreenCapturerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures the fixture, so TearDown must replace it before the fixture is
        // destroyed.
        setLogSink([this](const QString& line) { log << line; });
        // 1920x1080 at ratio 1, then 1280x720 points at ratio 2 (2560x1440 native).
        capturer.setScreens({CaptureScreen{QRectF(0, 0, 1920, 1080), 1.0, QPoint(0, 0)},
                             CaptureScreen{QRectF(1920, 0, 1280, 720), 2.0, QPoint(1920, 0)}});
    }
    void TearDown() override { setLogSink({}); }

    CoordinateGrabber grabber;
    ScreenCapturer capturer{grabber};
    QStringList log;
};

TEST_F(ScreenCapturerTest, ARegionOnTheSecondScreenIsItsExactNativePixels)
{
    const auto capture = capturer.captureRegion(1, QRectF(10, 20, 300, 200));
    ASSERT_TRUE(capture);
    // Offsets and sizes are doubled, then the native origin is added: 1920 + 10 * 2 = 1940 and 0 +
    // 20 * 2 = 40, with 300x200 points becoming 600x400 pixels.
    EXPECT_EQ(grabber.grabbed.back(), QRect(1940, 40, 600, 400));
    EXPECT_EQ(capture->pixels.size(), QSize(600, 400));
    EXPECT_EQ(capture->pointSize, QSizeF(300, 200));
    EXPECT_EQ(capture->pixels.pixel(0, 0), qRgb(1940 % 256, 40, 0));
}

TEST_F(ScreenCapturerTest, ARegionIsClampedToItsOwnScreen)
{
    // Dragged past the right-hand edge of the first screen.
    const auto capture = capturer.captureRegion(0, QRectF(1800, 1000, 400, 200));
    ASSERT_TRUE(capture);
    // Only 1920 - 1800 = 120 columns and 1080 - 1000 = 80 rows are left on the screen. The second
    // screen adjoins on the right, yet nothing is read from it.
    EXPECT_EQ(grabber.grabbed.back(), QRect(1800, 1000, 120, 80));
    EXPECT_EQ(capture->pointSize, QSizeF(120, 80));

    EXPECT_FALSE(capturer.captureRegion(0, QRectF(5000, 5000, 10, 10)));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.back().contains(QStringLiteral("Region capture failed: "))) << log.back().toStdString();
    // There are two screens, so index 7 names none and must give a failure.
    EXPECT_FALSE(capturer.captureRegion(7, QRectF(0, 0, 10, 10)));
}

TEST_F(ScreenCapturerTest, WholeScreensAndWindowsAreSizedByTheirScreen)
{
    const auto second = capturer.captureScreen(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pixels.size(), QSize(2560, 1440));
    EXPECT_EQ(second->pointSize, QSizeF(1280, 720));

    CapturableWindow onSecond{7, QRect(2000, 100, 51, 51), QStringLiteral("w"), 0};
    const auto window = capturer.captureWindow(onSecond);
    ASSERT_TRUE(window);
    // The frame starts at x = 2000, on the ratio 2 screen, so 51 pixels are 51 / 2 = 25.5 points;
    // the half must not be rounded away.
    EXPECT_EQ(window->pointSize, QSizeF(25.5, 25.5));

    grabber.windowGone = true;
    EXPECT_FALSE(capturer.captureWindow(onSecond));
    EXPECT_TRUE(log.back().contains(QStringLiteral("Window capture failed: the window is gone")));
}

} // namespace
