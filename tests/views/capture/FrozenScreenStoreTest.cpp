/*
 * Freezes two made-up screens through a worker pool and checks which pictures the store keeps,
 * then compares the app's screen list with Qt's own. Grabs run on the pool and their results reach
 * the store through the event loop, so the first test waits for the pool and then processes events
 * before it looks. A session number ties a picture to the flow that asked for it.
 */
#include "views/capture/CaptureScreens.h"
#include "views/capture/FrozenScreenStore.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// Each screen's grab is a picture of one colour, one colour per screen.
class SolidGrabber final : public ScreenGrabber {
public:
    QRect rootRect() const override { return {0, 0, 3000, 1000}; }
    Result<QImage> grab(const QRect& rect) const override
    {
        QImage image(rect.size(), QImage::Format_RGB32);
        // The colour depends on where the grab starts, so a picture stored under the wrong screen
        // index shows up as the wrong colour.
        image.fill(rect.x() < 1000 ? Qt::red : Qt::blue);
        return image;
    }
    Result<QImage> grabWindow(quint32) const override { return failure(QStringLiteral("none")); }
    QList<CapturableWindow> windows(qint64) const override { return {}; }
};

TEST(FrozenScreenStore, EveryScreenIsFrozenOnAWorkerAndLateGrabsAreDropped)
{
    SolidGrabber grabber;
    ScreenCapturer capturer(grabber);
    // The second screen has two pixels per point: its 1000x800 points must come back as a
    // 2000x1600 picture whose point size is still 1000x800.
    capturer.setScreens({CaptureScreen{QRectF(0, 0, 1000, 800), 1.0, QPoint(0, 0)},
                         CaptureScreen{QRectF(1000, 0, 1000, 800), 2.0, QPoint(1000, 0)}});
    QThreadPool pool;
    FrozenScreenStore store;
    QSignalSpy changed(&store, &FrozenScreenStore::pictureChanged);
    QSignalSpy frozen(&store, &FrozenScreenStore::allFrozen);

    store.beginSession(1);
    store.freezeAll(capturer, pool);
    EXPECT_EQ(store.pendingGrabs(), 2);
    pool.waitForDone();
    // Waiting for the pool only ends the grabs; their results are handed over as events on this
    // thread.
    QCoreApplication::processEvents();
    ASSERT_TRUE(store.picture(0));
    ASSERT_TRUE(store.picture(1));
    EXPECT_EQ(store.picture(0)->pixels.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(store.picture(1)->pixels.size(), QSize(2000, 1600));
    EXPECT_EQ(store.picture(1)->pointSize, QSizeF(1000, 800));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(frozen.size(), 1);

    // A grab still running when the next flow starts never reaches it.
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    // The gate takes the pool's only thread, so the grabs queued next cannot start until the new
    // session has begun.
    pool.start([&gate] { gate.acquire(); });
    store.freezeAll(capturer, pool);
    store.beginSession(2);
    EXPECT_FALSE(store.picture(0));
    gate.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.picture(0));
    EXPECT_EQ(frozen.size(), 1);
    // The store refuses a picture carrying the old session number 1 and takes the same picture
    // under 2.
    EXPECT_FALSE(store.setPicture(1, 0, CapturedImage{QImage(1, 1, QImage::Format_RGB32), QSizeF(1, 1)}));
    EXPECT_TRUE(store.setPicture(2, 0, CapturedImage{QImage(1, 1, QImage::Format_RGB32), QSizeF(1, 1)}));
}

TEST(CaptureScreens, QtScreensKeepTheirGeometryAndRatio)
{
    const QList<CaptureScreen> screens = captureScreensFromQt();
    ASSERT_EQ(screens.size(), QGuiApplication::screens().size());
    ASSERT_FALSE(screens.isEmpty());
    const QScreen* primary = QGuiApplication::screens().front();
    EXPECT_EQ(screens.front().frame, QRectF(primary->geometry()));
    EXPECT_EQ(screens.front().devicePixelRatio, primary->devicePixelRatio());
    EXPECT_EQ(screens.front().nativeOrigin, primary->geometry().topLeft());
}

} // namespace
