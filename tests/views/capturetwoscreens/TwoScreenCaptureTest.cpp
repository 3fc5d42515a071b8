/*
 * Runs the overlay flow with real pointer input from xdotool and compares the resulting cards
 * pixel by pixel with a probe window shown by ImageMagick. The order matters: the probe must be on
 * screen and recognised before the overlays cover it, the overlays must be exposed before xdotool
 * clicks, and the manual scheduler is advanced once they have gone. Positions sent to the server
 * are native pixels, while card sizes and Qt's screen sizes are in points, so each test converts
 * with the ratio of the screen concerned.
 */
#include "views/capture/CaptureInterface.h"
#include "support/ManualScheduler.h"
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CaptureScreens.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/FullScreenSelectionView.h"
#include "views/capture/RegionSelectionView.h"
#include "views/capture/ScreenCaptureService.h"
#include "views/capture/WindowSelectionView.h"

#include "platform/capture/CaptureGeometry.h"
#include "platform/capture/X11RawMotion.h"
#include "platform/capture/X11ScreenGrabber.h"
#include "platform/x11/XConnection.h"
#include "support/TwoScreenServer.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <unistd.h>

// Capture on a real X server with two monitors (tests/support/two_screen_xorg.sh):
// one overlay per screen, the pointer on the edge the screens share, and
// pictures of the second screen in its own native pixels. The same cases
// run again with other pixel ratios per screen (see tests/CMakeLists.txt);
// every expectation is worked out from the ratios Qt reports.
namespace quorvane::test {
namespace {

using namespace twoscreens;

// Four quadrants of known colours.
QImage probePicture(int w, int h)
{
    const QColor colours[4] = {QColor(0xFF, 0x57, 0x33), QColor(0x33, 0x66, 0xCC), QColor(0x00, 0xAA, 0x00),
                               Qt::white};
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    return image;
}

class TwoScreenCaptureTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // These checks come before the controller and service are built, and TearDown() runs even
        // after a skip, so it has to cope with both being null.
        if (const QString reason = unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        if (QStandardPaths::findExecutable("display").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs ImageMagick's display and xdotool";
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_TRUE(grabber.isValid());
        leftScreen = screenNamed(QStringLiteral("DUMMY0"));
        rightScreen = screenNamed(QStringLiteral("DUMMY1"));
        ASSERT_TRUE(leftScreen && rightScreen);
        // The capturer works from the same screen list that Qt reports, in the same order, which
        // is what lets indexOf() find a screen's panel.
        capturer.setScreens(captureScreensFromQt());

        CaptureWindowController::Dependencies deps;
        deps.capturer = &capturer;
        deps.grabber = &grabber;
        deps.scheduler = &flowScheduler;
        deps.pool = &pool;
        deps.rawMotion = &rawMotion;
        deps.ownPid = ::getpid();
        controller = std::make_unique<CaptureWindowController>(deps);

        ScreenCaptureService::Dependencies serviceDeps;
        serviceDeps.defaults = defaults.get();
        serviceDeps.board = vm.get();
        serviceDeps.windows = controller.get();
        serviceDeps.picturesFolder = path(QStringLiteral("Pictures"));
        serviceDeps.pool = &pool;
        serviceDeps.capturer = &capturer;
        service = std::make_unique<ScreenCaptureService>(serviceDeps);
        service->setEditAfterCapture(false);
        service->setHideAppDuringCapture(false);
        controller->setService(service.get());
    }
    void TearDown() override
    {
        // Takes down any overlay that a failed test left open, before the objects behind it are
        // destroyed.
        if (controller)
            controller->dismissCaptureUI(false);
        // The probe is a separate process and would stay on the server over the next test, so it
        // is killed and waited for.
        if (display.state() != QProcess::NotRunning) {
            display.kill();
            display.waitForFinished(5000);
        }
        service.reset();
        controller.reset();
        ViewModelTest::TearDown();
    }

    // The index of a Qt screen in the capture's screen list.
    int indexOf(const QScreen* screen) const { return int(QGuiApplication::screens().indexOf(screen)); }

    // A foreign window of known pixels at a native position on the screen.
    void showProbe(const QPoint& nativeTopLeft, const QImage& picture = probePicture(240, 160))
    {
        // Kept as a member because the tests later compare their captures with it.
        source = picture;
        ASSERT_TRUE(source.save(path(QStringLiteral("probe.png"))));
        display.start(QStringLiteral("display"),
                      {"-title", "capture-probe", "-geometry",
                       QStringLiteral("+%1+%2").arg(nativeTopLeft.x()).arg(nativeTopLeft.y()),
                       path(QStringLiteral("probe.png"))});
        ASSERT_TRUE(display.waitForStarted(10000));
        // A started process does not mean a painted window, so this polls until a grab of the
        // window's frame equals the whole picture. That also proves that nothing covers it and
        // that the frame is the picture's own rectangle, without a title bar.
        ASSERT_TRUE(waitUntil([&] {
            for (const CapturableWindow& w : grabber.windows(0))
                if (w.title.contains("capture-probe")) {
                    // The real position is stored here and may differ from the requested one, so
                    // tests work from probe.frame and not from the point they passed in.
                    probe = w;
                    const Result<QImage> shown = grabber.grab(w.frame);
                    return shown.ok() && shown->convertToFormat(QImage::Format_RGB32) == source;
                }
            return false;
        })) << "the probe window is not shown whole";
    }

    // Blocks until the tool has ended, so our windows see the input only afterwards. One round of
    // events may not deliver all of it, hence the callers wait for the effect they expect.
    void xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(10000));
        QCoreApplication::processEvents();
    }
    void moveTo(QPoint native) { xdotool({"mousemove", QString::number(native.x()), QString::number(native.y())}); }

    // An empty list counts as not up. A panel must also be exposed: before that a click from
    // xdotool could land on the window below it.
    bool overlaysUp()
    {
        const QList<CaptureOverlayPanel*> panels = controller->overlayPanels();
        if (panels.isEmpty())
            return false;
        for (CaptureOverlayPanel* panel : panels)
            if (!panel->isVisible() || !panel->windowHandle() || !panel->windowHandle()->isExposed())
                return false;
        return true;
    }
    // Does not advance the scheduler, so it suits modes whose overlays come up without the settle
    // delay; the window test starts its flow by hand for that reason.
    void startFlow(ScreenCaptureService::Mode mode)
    {
        service->setCurrentMode(mode);
        controller->executeCaptureFromToolbar();
        ASSERT_TRUE(waitUntil([this] { return overlaysUp(); }));
    }
    // The overlay flow has handed its capture to the board.
    std::shared_ptr<QorCard> deliveredCard()
    {
        // Passes when every panel is hidden or the list is empty. It is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([this] {
            for (CaptureOverlayPanel* panel : controller->overlayPanels())
                if (panel->isVisible())
                    return false;
            return true;
        }));
        // The capture is due only after this delay, which passes on the manual clock alone;
        // without the call no card would come.
        flowScheduler.advance(CaptureWindowController::captureDelay);
        // Any card on the board ends the wait, so this suits a test that starts with an empty
        // board. On a timeout the result is null and the caller has to check it.
        if (!waitUntil([this] { return service->workInFlight() == 0 && !vm->allCardsCache().empty(); }))
            return nullptr;
        return vm->allCardsCache().back();
    }
    static QImage pixelsOf(const QorCard& card)
    {
        return QImage::fromData(card.contentWithoutHolding()).convertToFormat(QImage::Format_RGB32);
    }

    XConnection x;
    QScreen* leftScreen = nullptr;
    QScreen* rightScreen = nullptr;
    X11ScreenGrabber grabber;
    // Takes the grabber in its initialiser, so it has to be declared after it.
    ScreenCapturer capturer{grabber};
    QThreadPool pool;
    ManualScheduler flowScheduler;
    X11RawMotion rawMotion;
    std::unique_ptr<CaptureWindowController> controller;
    std::unique_ptr<ScreenCaptureService> service;
    QProcess display;
    QImage source;
    CapturableWindow probe;
};

} // namespace

TEST_F(TwoScreenCaptureTest, EachScreenGetsOneOverlayOverItsWholeFrame)
{
    startFlow(ScreenCaptureService::Mode::region);
    const QList<CaptureOverlayPanel*> panels = controller->overlayPanels();
    ASSERT_EQ(panels.size(), 2);
    for (QScreen* screen : {leftScreen, rightScreen}) {
        SCOPED_TRACE(screen->name().toStdString());
        // Panels come in the order of the screen list, so the screen's index finds its panel.
        CaptureOverlayPanel* panel = panels[indexOf(screen)];
        EXPECT_EQ(panel->geometry(), screen->geometry());
        EXPECT_EQ(panel->windowHandle()->screen(), screen);
        // On the server: the whole monitor in its native pixels, whatever its ratio.
        const QRect native(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
        EXPECT_EQ(serverFrame(x.get(), x.root(), quint32(panel->winId())), native);
    }
}

TEST_F(TwoScreenCaptureTest, ThePointerOnTheSharedEdgeBelongsToTheRightHandScreen)
{
    // The edge in native pixels: DUMMY1 starts where DUMMY0 ends.
    const int edge = rightScreen->geometry().x();
    // Holds at every ratio, because the origin is not scaled.
    ASSERT_EQ(edge, 1280);
    const auto indexAt = [](QPointF p) { return CaptureGeometry::screenIndexAt(captureScreensFromQt(), p); };
    EXPECT_EQ(indexAt(QPointF(edge, 300)), indexOf(rightScreen));

    // A foreign window on the right-hand screen, near the edge.
    showProbe(QPoint(edge + 100, 200));
    startFlow(ScreenCaptureService::Mode::fullScreen);
    const QList<CaptureOverlayPanel*> panels = controller->overlayPanels();
    ASSERT_EQ(panels.size(), 2);
    // The static_cast relies on full screen mode, where each panel's content is a
    // FullScreenSelectionView.
    const auto lit = [&](QScreen* screen) {
        return static_cast<FullScreenSelectionView*>(panels[indexOf(screen)]->content())->isPointerInside();
    };
    struct Case {
        int x;
        QScreen* expected;
    };
    // Goes from 1279 to 1280 and back, so the highlight is checked in both directions. Both views
    // are asked, since the old screen must go dark as well as the new one light up.
    for (const Case& c : {Case{edge - 1, leftScreen}, Case{edge, rightScreen}, Case{edge - 1, leftScreen}}) {
        SCOPED_TRACE(c.x);
        moveTo(QPoint(c.x, 300));
        QScreen* other = c.expected == leftScreen ? rightScreen : leftScreen;
        EXPECT_TRUE(waitUntil([&] { return lit(c.expected) && !lit(other); }))
            << "lit: left " << lit(leftScreen) << ", right " << lit(rightScreen) << ", the pointer at "
            << service->globalMouseLocation().x();
    }

    // A click right on the edge captures the right-hand screen, whole.
    moveTo(QPoint(edge, 300));
    ASSERT_TRUE(waitUntil([&] { return lit(rightScreen); }));
    xdotool({"click", "1"});
    const auto card = deliveredCard();
    ASSERT_TRUE(card);
    const QImage stored = pixelsOf(*card);
    const QSize native = rightScreen->geometry().size() * rightScreen->devicePixelRatio();
    ASSERT_EQ(stored.size(), native);
    const double ratio = rightScreen->devicePixelRatio();
    // The probe's frame is in desktop coordinates and the stored picture starts at the edge: a
    // frame at (1390, 210) is found at (110, 210) in it.
    EXPECT_EQ(stored.copy(QRect(probe.frame.topLeft() - QPoint(edge, 0), source.size())), source);
    EXPECT_DOUBLE_EQ(card->width(), native.width() / ratio);
}

TEST_F(TwoScreenCaptureTest, ARegionDraggedOnTheSecondScreenComesOutInItsExactNativePixels)
{
    showProbe(QPoint(rightScreen->geometry().x() + 120, 150));
    // The window manager's frame moves the picture in a little.
    const QPoint probeAt = probe.frame.topLeft();
    ASSERT_TRUE(rightScreen->geometry().contains(probeAt));
    startFlow(ScreenCaptureService::Mode::region);

    // Native pixels on even numbers: whole points at a ratio of 2 as well.
    const QPoint from((probeAt.x() + 21) / 2 * 2, (probeAt.y() + 11) / 2 * 2);
    const QPoint to = from + QPoint(200, 140);
    // Press and release go out in two calls, so the view can handle the press before the pointer
    // moves on.
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    const auto card = deliveredCard();
    ASSERT_TRUE(card);

    const QImage stored = pixelsOf(*card);
    // A QRect built from two points includes the second one, so one pixel is taken off to get
    // 200x140 and not 201x141.
    const QImage expected = source.copy(QRect(from - probeAt, to - probeAt - QPoint(1, 1)));
    ASSERT_EQ(stored.size(), QSize(200, 140));
    EXPECT_EQ(stored, expected);
    // Its size in points follows the screen it was taken on.
    const double ratio = rightScreen->devicePixelRatio();
    // The pixels are the same at every ratio, only the points change: at a ratio of 2 the card is
    // 100 by 70.
    EXPECT_DOUBLE_EQ(card->width(), 200 / ratio);
    EXPECT_DOUBLE_EQ(card->height(), 140 / ratio);
}

} // namespace quorvane::test

namespace quorvane::test {

TEST_F(TwoScreenCaptureTest, ThePickerOnTheSecondScreenPicksThePixelUnderThePointer)
{
    // Columns of two colours in turn: a pick one native pixel off shows.
    QImage stripes(240, 160, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixelColor(x, y, x % 2 ? QColor(0x33, 0x66, 0xCC) : QColor(0xFF, 0x57, 0x33));
    showProbe(QPoint(rightScreen->geometry().x() + 120, 150), stripes);

    // An odd and an even column, so both colours are expected once; a picker that is one column
    // off, or that always gives the same colour, fails.
    for (int column : {101, 102}) {
        SCOPED_TRACE(column);
        // The second pass starts with the first pick's card on the board, so the wait below looks
        // for growth and not just for a card.
        const std::size_t cards = vm->allCardsCache().size();
        controller->showColorPickerOverlay();
        ASSERT_TRUE(waitUntil([this] { return overlaysUp(); }));
        xdotool({"mousemove", QString::number(probe.frame.x() + column), QString::number(probe.frame.y() + 50),
                 "click", "1"});
        ASSERT_TRUE(waitUntil([this] { return controller->overlayPanels().isEmpty(); }));
        // Runs what is due at once; the pick needs no capture delay, but its work still goes
        // through the manual scheduler.
        flowScheduler.advance(0);
        ASSERT_TRUE(waitUntil([&] { return vm->allCardsCache().size() > cards; }));
        EXPECT_EQ(vm->allCardsCache().back()->paletteColors(),
                  QStringList{stripes.pixelColor(column, 50).name(QColor::HexRgb).toUpper()});
    }
}

} // namespace quorvane::test

namespace quorvane::test {

TEST_F(TwoScreenCaptureTest, AWindowAcrossTheSharedEdgeIsOfferedOnBothScreensAndCapturedWhole)
{
    const int edge = rightScreen->geometry().x();
    showProbe(QPoint(edge - 120, 200));
    // The window manager may shift the probe, so this makes sure that it still crosses the edge.
    // right() is the last column inside the frame, so being equal to the edge already means one
    // column on the right-hand screen.
    ASSERT_TRUE(probe.frame.left() < edge && probe.frame.right() >= edge);
    service->setCurrentMode(ScreenCaptureService::Mode::window);
    controller->executeCaptureFromToolbar();
    // The window list is read once the settle delay has passed.
    flowScheduler.advance(CaptureWindowController::settleDelay);
    ASSERT_TRUE(waitUntil([this] { return overlaysUp(); }));

    const QList<CaptureOverlayPanel*> panels = controller->overlayPanels();
    ASSERT_EQ(panels.size(), 2);
    for (CaptureOverlayPanel* panel : panels) {
        const auto* view = qobject_cast<WindowSelectionView*>(panel->content());
        ASSERT_TRUE(view);
        // Compared by id, as the view holds its own list of windows.
        const bool offered = std::any_of(view->windows().begin(), view->windows().end(),
                                         [this](const CapturableWindow& w) { return w.id == probe.id; });
        EXPECT_TRUE(offered) << "not offered on " << panel->windowHandle()->screen()->name().toStdString();
    }

    // A click on its part on the right-hand screen takes the whole window.
    xdotool({"mousemove", QString::number(edge + 60), QString::number(probe.frame.y() + 50), "click", "1"});
    const auto card = deliveredCard();
    ASSERT_TRUE(card);
    // The card holds the part on the left-hand screen too, although the click came from the
    // right-hand overlay.
    EXPECT_EQ(pixelsOf(*card), source);
    // Sized in points by the screen holding more of it.
    const auto nativeWidthOn = [this](const QScreen* screen) {
        const QRect native(screen->geometry().topLeft(), screen->geometry().size() * screen->devicePixelRatio());
        return native.intersected(probe.frame).width();
    };
    const QScreen* holder = nativeWidthOn(rightScreen) > nativeWidthOn(leftScreen) ? rightScreen : leftScreen;
    EXPECT_DOUBLE_EQ(card->width(), source.width() / holder->devicePixelRatio());
}

} // namespace quorvane::test
