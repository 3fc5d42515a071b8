/*
 * Checks screen capture from pointer input to stored card on a real X display. ImageMagick shows a
 * picture of known pixels in a window of another process, xdotool moves the pointer and presses
 * keys, and the resulting card is compared with the picture. The base fixture plays the window
 * side itself: it freezes the screen, shows one overlay and hands the result to the service. The
 * derived fixture lets a controller do that, with its delays on a manual scheduler that moves only
 * when a test advances it. Whatever the X server, another process or the thread pool does is
 * awaited by polling, so a step should start only once the state it needs has been seen.
 */
#include "views/capture/CaptureInterface.h"
#include "support/ManualScheduler.h"
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/CaptureScreens.h"
#include "views/capture/ColorPickerView.h"
#include "views/capture/FrozenScreenStore.h"
#include "views/capture/RegionSelectionView.h"
#include "views/capture/ScreenCaptureService.h"

#include "platform/capture/X11RawMotion.h"
#include "platform/capture/X11ScreenGrabber.h"
#include "platform/capture/X11WindowExclusion.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace quorvane::test {
namespace {

// Fills the top left quadrant of the probe. A grab showing exactly this colour there means the
// probe is painted and nothing tints it.
const QColor probeOrange(0xFF, 0x57, 0x33);

// Orange, blue, green and white quadrants.
QImage probePicture(int w, int h)
{
    const QColor colours[4] = {probeOrange, QColor(0x33, 0x66, 0xCC), QColor(0x00, 0xAA, 0x00), Qt::white};
    QImage image(w, h, QImage::Format_RGB32);
    // The index adds 2 for the lower half and 1 for the right half. At 240 by 160 the halves meet
    // at x 120 and y 80, so pixel (150, 100) gets 2 + 1 = 3, white.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    return image;
}

// Takes the place of the window side and counts only the dismissals, so that a test can tell how
// often the service closed the capture UI.
class NoInterface final : public CaptureInterface {
public:
    void showCaptureToolbar() override {}
    void showColorPickerOverlay() override {}
    void dismissCaptureUI(bool) override { ++dismissals; }
    void showPreviewForEditing(const std::shared_ptr<QorCard>&) override {}
    int dismissals = 0;
};

class CaptureEndToEndTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // The skip ends only this function. TearDown still runs, so it has to cope with a process
        // that was never started and a service that was never made.
        if (qgetenv("QT_QPA_PLATFORM") != "xcb" || QStandardPaths::findExecutable("display").isEmpty()
            || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs the private X display, ImageMagick and xdotool";
        ASSERT_TRUE(grabber.isValid());
        capturer.setScreens(captureScreensFromQt());

        ScreenCaptureService::Dependencies deps;
        deps.defaults = defaults.get();
        deps.board = vm.get();
        deps.alerts = &alerts;
        deps.sounds = &sounds;
        deps.usage = &usage;
        deps.windows = &windows;
        deps.picturesFolder = path(QStringLiteral("Pictures"));
        deps.pool = &pool;
        service = std::make_unique<ScreenCaptureService>(deps);
        // Nothing here can show an editor, and the tests wait for the finished card.
        service->setEditAfterCapture(false);

        // A foreign window of known pixels.
        source = probePicture(240, 160);
        ASSERT_TRUE(source.save(path(QStringLiteral("probe.png"))));
        display.start(QStringLiteral("display"),
                      {"-title", "capture-probe", "-geometry", "+200+150", path(QStringLiteral("probe.png"))});
        ASSERT_TRUE(display.waitForStarted(10000));
        // A window can be listed before it is painted or while it is still being placed. The
        // search therefore ends only when a grab of its frame shows orange at (5, 5), and the
        // probe member then holds the frame from that same try.
        ASSERT_TRUE(waitUntil([this] {
            for (const CapturableWindow& w : grabber.windows(0))
                if (w.title.contains("capture-probe")) {
                    probe = w;
                    const Result<QImage> shown = grabber.grab(w.frame);
                    return shown.ok() && shown->pixelColor(5, 5) == probeOrange;
                }
            return false;
        }));
    }
    void TearDown() override
    {
        // The process is killed and then waited for, so that it has ended before its QProcess is
        // destroyed.
        display.kill();
        display.waitForFinished(5000);
        // The service holds raw pointers to the defaults and the board of the base fixture, so it
        // goes before the base is torn down.
        service.reset();
        ViewModelTest::TearDown();
    }

    // Tests the condition first and runs the event loop between tries, which lets queued signals
    // and window events arrive. The bound is checked only between tries, so a slow condition can
    // overrun it. Returns false on timeout and leaves the failure to the caller.
    template <typename Predicate>
    bool waitUntil(Predicate done, int boundMs = 20000)
    {
        QDeadlineTimer deadline(boundMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10); // another process is drawing; nothing of ours is timed
        }
        return true;
    }

    // Blocks until the tool has exited, then handles the events that have already come in. The
    // effect of the input may still be on its way, so callers poll for it. A failed ASSERT leaves
    // this helper only, not the test.
    void xdotool(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(tool.waitForFinished(10000));
        QCoreApplication::processEvents();
    }

    // The screen frozen before the overlay appears, as the flows do.
    CapturedImage freeze()
    {
        FrozenScreenStore store;
        store.beginSession(service->beginSession());
        // Connected before the freeze starts, so the signal cannot be missed.
        QSignalSpy frozen(&store, &FrozenScreenStore::allFrozen);
        store.freezeAll(capturer, pool);
        EXPECT_TRUE(waitUntil([&frozen] { return frozen.size() > 0; }));
        // Without a picture for screen 0 the result is an empty image, which callers check for
        // before using it.
        return store.picture(0).value_or(CapturedImage{});
    }

    // A full-screen overlay window above everything (no window manager rules).
    template <typename View>
    void showOverlay(View& view, const CapturedImage& frozen)
    {
        view.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
        // The view covers the whole primary screen, which lets the tests compare the view's points
        // with the screen points given to xdotool.
        view.setGeometry(QGuiApplication::primaryScreen()->geometry());
        view.setFrozenPicture(frozen.pixels, frozen.pointSize);
        view.setPaintsFrozenPicture(true); // no compositor here
        view.show();
        // Input sent before the window is exposed could reach whatever lies beneath it.
        ASSERT_TRUE(waitUntil([&view] { return view.isVisible() && view.windowHandle()->isExposed(); }));
    }

    X11ScreenGrabber grabber;
    // Built from the grabber, so it must stay declared after it.
    ScreenCapturer capturer{grabber};
    QThreadPool pool;
    NoInterface windows;
    std::unique_ptr<ScreenCaptureService> service;
    QProcess display;
    QImage source;
    CapturableWindow probe;
};

// The drag runs from (20, 10) to (220, 150) inside the probe and crosses both colour borders, so a
// shifted, mirrored or scaled picture would not match.
TEST_F(CaptureEndToEndTest, ADraggedRegionOverAForeignWindowBecomesACardOfItsExactPixels)
{
    const CapturedImage frozen = freeze();
    ASSERT_FALSE(frozen.pixels.isNull());
    RegionSelectionView overlay;
    QSignalSpy selected(&overlay, &RegionSelectionView::regionSelected);
    showOverlay(overlay, frozen);

    const QPoint from = probe.frame.topLeft() + QPoint(20, 10);
    const QPoint to = probe.frame.topLeft() + QPoint(220, 150);
    // The button stays down between the two calls; the second one moves the pointer and lets go.
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    ASSERT_TRUE(waitUntil([&selected] { return selected.size() > 0; }));
    const QRect region = selected[0][0].toRect();
    // The end point is not part of the region: 220 - 20 = 200 wide and 150 - 10 = 140 high.
    EXPECT_EQ(region, QRect(from, QSize(200, 140)));

    // The overlay goes, then the capture is taken and delivered.
    overlay.hide();
    // Hiding is only a request to the X server. The capture has to wait until the screen shows the
    // bare probe again, or it would contain the overlay.
    ASSERT_TRUE(waitUntil([&] {
        const Result<QImage> now = grabber.grab(QRect(from, QSize(1, 1)));
        return now.ok() && now->pixelColor(0, 0) == probeOrange;
    }));
    const std::optional<CapturedImage> capture = capturer.captureRegion(0, QRectF(region));
    ASSERT_TRUE(capture);
    // The session is the one that freeze() began on the service.
    service->finishCapture(service->currentSession(), capture);
    // Delivery goes on in the background, and back() below needs a card to be there.
    ASSERT_TRUE(waitUntil([this] { return service->workInFlight() == 0 && !vm->allCardsCache().empty(); }));

    const auto card = vm->allCardsCache().back();
    // Image equality also compares the pixel format, so both sides are brought to RGB32, which
    // leaves alpha out of the comparison.
    const QImage stored = QImage::fromData(card->contentWithoutHolding()).convertToFormat(QImage::Format_RGB32);
    // Subtracting the probe's corner turns screen points into picture points: the region then
    // starts at (20, 10).
    const QImage expected = source.copy(region.translated(-probe.frame.topLeft())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(stored.size(), expected.size());
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(card->width(), region.width());
    EXPECT_EQ(windows.dismissals, 1);
}

// The chosen point lies in the orange quadrant. A colour read from the dimmed overlay would give
// another hex value, and with it another palette and file name.
TEST_F(CaptureEndToEndTest, ThePickerPicksTheScreensPixelNotItsVeil)
{
    // The picker reads the frozen screen: frozen once the probe shows at the
    // point (a loaded window manager may still be placing it).
    const QPoint at = probe.frame.topLeft() + QPoint(30, 30);
    CapturedImage frozen;
    // Each try freezes the screen anew and so begins a new session. The null and bounds checks
    // come before the pixel is read. The screen point serves directly as a pixel index, which
    // holds at one pixel per point.
    ASSERT_TRUE(waitUntil([&] {
        frozen = freeze();
        return !frozen.pixels.isNull() && frozen.pixels.rect().contains(at)
            && frozen.pixels.pixelColor(at) == probeOrange;
    }));
    ColorPickerView overlay;
    // There is no controller in this fixture, so the test makes the connection from the view to
    // the service itself.
    QObject::connect(&overlay, &ColorPickerView::colorPicked, service.get(), &ScreenCaptureService::handlePickedColor);
    showOverlay(overlay, frozen);

    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
    ASSERT_TRUE(waitUntil([this] { return !vm->allCardsCache().empty(); }));
    const auto card = vm->allCardsCache().back();
    EXPECT_EQ(card->paletteColors(), QStringList{"#FF5733"});
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("Palette_FF5733.palette"));
}

// The application's own window side over the real screen: the toolbar,
// the overlays and the pointer, driven like a user would.
class CaptureFlowX11Test : public CaptureEndToEndTest {
protected:
    void SetUp() override
    {
        CaptureEndToEndTest::SetUp();
        // A skip or failed ASSERT in the base ends only the base's SetUp, so without this check
        // the setup would go on with half-built parts.
        if (IsSkipped() || HasFatalFailure())
            return;
        CaptureWindowController::Dependencies deps;
        deps.capturer = &capturer;
        deps.grabber = &grabber;
        deps.scheduler = &flowScheduler;
        deps.pool = &pool;
        deps.rawMotion = &rawMotion;
        deps.ownPid = ::getpid();
        // Our shown windows leave the grabs as in the application.
        deps.host.leaveOwnWindowsOut = [this](bool out) {
            // Counts both directions: cutting the windows out and putting them back make two
            // calls.
            ++exclusions;
            if (!out) {
                exclusion.putBack();
                return;
            }
            QList<quint32> ids;
            // Unlike winId(), internalWinId() does not create a native window as a side effect;
            // widgets without one are passed over.
            for (const QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->internalWinId())
                    ids << quint32(widget->internalWinId());
            exclusion.leaveOut(ids);
        };
        deps.ownWindowsLeaveAtOnce = [this] { return grabber.hasComposite(); }; // no compositing manager here
        // The controller comes first because the service takes a pointer to it; setService() then
        // closes the circle.
        controller = std::make_unique<CaptureWindowController>(deps);

        ScreenCaptureService::Dependencies serviceDeps;
        serviceDeps.defaults = defaults.get();
        serviceDeps.board = vm.get();
        serviceDeps.windows = controller.get();
        serviceDeps.picturesFolder = path(QStringLiteral("Pictures"));
        serviceDeps.pool = &pool;
        serviceDeps.capturer = &capturer;
        serviceDeps.warpPointer = [](QPointF p) { QCursor::setPos(p.toPoint()); };
        service = std::make_unique<ScreenCaptureService>(serviceDeps);
        service->setEditAfterCapture(false);
        controller->setService(service.get());
    }
    void TearDown() override
    {
        // The controller is null when SetUp stopped early. Otherwise the UI is closed while the
        // service still exists, and the service goes before the controller it points to.
        if (controller)
            controller->dismissCaptureUI(false);
        service.reset();
        controller.reset();
        CaptureEndToEndTest::TearDown();
    }

    // An empty list counts as not up, so a wait on this cannot succeed before the panels have been
    // made.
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
    // The region flow up on the real screen, frozen and exposed.
    void startRegionFlow()
    {
        controller->showCaptureToolbar();
        ASSERT_NE(controller->toolbarPanel(), nullptr);
        // Return goes to the active window, so being exposed is not enough.
        ASSERT_TRUE(waitUntil([this] { return controller->toolbarPanel()->windowHandle()->isExposed()
                                            && controller->toolbarPanel()->isActiveWindow(); }));
        // Return on the toolbar starts the mode's flow.
        xdotool({"key", "Return"});
        // The scheduler may be advanced only after the flow has begun preparing; time passed
        // earlier would not count towards the settle delay.
        ASSERT_TRUE(waitUntil([this] { return controller->isPreparingOverlays(); }));
        flowScheduler.advance(CaptureWindowController::settleDelay);
        ASSERT_TRUE(waitUntil([this] { return overlaysUp(); }));
    }

    ManualScheduler flowScheduler;
    X11RawMotion rawMotion;
    X11WindowExclusion exclusion;
    int exclusions = 0;
    std::unique_ptr<CaptureWindowController> controller;
};

// Goes through the controller from the toolbar on, so the region, the capture and the delivery all
// follow from keys and mouse alone.
TEST_F(CaptureFlowX11Test, TheToolbarsReturnAndADragEndInACardOfTheScreensExactPixels)
{
    startRegionFlow();
    const QPoint from = probe.frame.topLeft() + QPoint(30, 20);
    const QPoint to = probe.frame.topLeft() + QPoint(190, 130);
    xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
    // Hidden panels and an already emptied list both count as gone.
    ASSERT_TRUE(waitUntil([this] {
        for (CaptureOverlayPanel* panel : controller->overlayPanels())
            if (panel->isVisible())
                return false;
        return true;
    }));
    // The veil has left the screen before the capture is taken.
    ASSERT_TRUE(waitUntil([&] {
        const Result<QImage> now = grabber.grab(QRect(from, QSize(1, 1)));
        return now.ok() && now->pixelColor(0, 0) == probeOrange;
    }));
    // The capture waits on the manual scheduler, which is what allowed the checks above to run
    // before it.
    flowScheduler.advance(CaptureWindowController::captureDelay);
    ASSERT_TRUE(waitUntil([this] { return service->workInFlight() == 0 && !vm->allCardsCache().empty(); }));

    // A QRect made from two points includes both, while the drag leaves out its end point, hence
    // the minus one: x 30 to 189 gives 160 and y 20 to 129 gives 110.
    const QRect region(from, to - QPoint(1, 1));
    const QImage stored = QImage::fromData(vm->allCardsCache().back()->contentWithoutHolding())
                              .convertToFormat(QImage::Format_RGB32);
    const QImage expected = source.copy(region.translated(-probe.frame.topLeft())).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(stored.size(), QSize(160, 110));
    EXPECT_EQ(stored, expected);
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
}

// Moves of 100 and 50 count as 100 / 50 = 2 and 50 / 50 = 1, so the pointer ends at (402, 301).
TEST_F(CaptureFlowX11Test, ShiftSlowsTheMouseFiftyFoldAndReleasingItLeavesThePointerThere)
{
    xdotool({"mousemove", "400", "300"});
    startRegionFlow();
    xdotool({"mousemove", "400", "300"});
    ASSERT_TRUE(waitUntil([this] { return service->globalMouseLocation() == QPointF(400, 300); }));
    xdotool({"keydown", "shift"});
    // Motion sent before precision mode is on would count in full.
    ASSERT_TRUE(waitUntil([this] { return service->isPrecisionModeActive(); }));
    xdotool({"mousemove_relative", "100", "0"});
    // Each axis is awaited on its own, so both moves have arrived when the exact position is
    // compared.
    ASSERT_TRUE(waitUntil([this] { return service->globalMouseLocation().x() > 400; }));
    xdotool({"mousemove_relative", "--", "0", "50"});
    ASSERT_TRUE(waitUntil([this] { return service->globalMouseLocation().y() > 300; }));
    EXPECT_EQ(service->globalMouseLocation(), QPointF(402, 301));
    xdotool({"keyup", "shift"});
    ASSERT_TRUE(waitUntil([this] { return !service->isPrecisionModeActive(); }));
    // The real pointer must now agree with the slowed position, or it would jump on the next move.
    EXPECT_EQ(QCursor::pos(), QPoint(402, 301));

    // Escape reaches the overlays through their keyboard grab.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitUntil([this] { return controller->overlayPanels().isEmpty(); }));
    // Cancelling leaves no card behind.
    EXPECT_TRUE(vm->allCardsCache().empty());
}

TEST_F(CaptureFlowX11Test, OurWindowStaysOnScreenButNeverInTheCapture)
{
    ASSERT_TRUE(exclusion.isValid());
    ASSERT_TRUE(grabber.hasComposite());
    // One of our windows over the middle of the probe, cut to a round shape
    // of its own: its corners show the probe. Hiding on or off, it is not
    // one of those hiding orders out (like the settings window).
    const QColor magenta(0xEE, 0x00, 0xEE);
    QWidget ours;
    ours.setWindowFlag(Qt::FramelessWindowHint);
    ours.setAutoFillBackground(true);
    QPalette palette = ours.palette();
    palette.setColor(QPalette::Window, magenta);
    ours.setPalette(palette);
    // Covers x 60 to 159 and y 40 to 119 of the probe, wholly inside the region dragged below.
    const QRect oursFrame(probe.frame.topLeft() + QPoint(60, 40), QSize(100, 80));
    ours.setGeometry(oursFrame);
    ours.setMask(QRegion(QRect(0, 0, 100, 80), QRegion::Ellipse));
    ours.show();
    const auto screenAt = [this](QPoint at) {
        const Result<QImage> now = grabber.grab(QRect(at, QSize(1, 1)));
        return now.ok() ? now->pixelColor(0, 0) : QColor();
    };
    const QPoint middle = oursFrame.center();
    // Two points in from the corner is outside the ellipse, since (48/50)² + (38/40)² is about 1.8
    // and above 1. The probe's pixel at (62, 42) shows there.
    const QPoint corner = oursFrame.topLeft() + QPoint(2, 2);
    // The geometry is checked too, because a window manager may move a new window.
    ASSERT_TRUE(waitUntil([&] { return screenAt(middle) == magenta && ours.geometry() == oursFrame; }));
    ASSERT_EQ(screenAt(corner), source.pixelColor(corner - probe.frame.topLeft()));

    for (bool hideApp : {false, true}) {
        SCOPED_TRACE(hideApp);
        exclusions = 0;
        // The first pass leaves its card in the store, so the second has to wait for a higher
        // count, not just for any card.
        const std::size_t cards = vm->allCardsCache().size();
        service->setHideAppDuringCapture(hideApp);
        startRegionFlow();
        EXPECT_TRUE(ours.isVisible());
        // No compositor here: the overlays paint the frozen picture, which
        // keeps our window, so it is not cut for the freeze; it is cut once
        // for the loupe's picture.
        EXPECT_EQ(exclusions, 2);
        EXPECT_FALSE(exclusion.isLeavingOut());

        // A drag around our window: the capture shows the probe beneath it.
        const QPoint from = probe.frame.topLeft() + QPoint(20, 10);
        const QPoint to = probe.frame.topLeft() + QPoint(200, 140);
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
        xdotool({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
        ASSERT_TRUE(waitUntil([this] {
            for (CaptureOverlayPanel* panel : controller->overlayPanels())
                if (panel->isVisible())
                    return false;
            return true;
        }));
        ASSERT_TRUE(waitUntil([&] { return screenAt(middle) == magenta; }));
        // Unchanged, because the capture delay has not been advanced yet.
        EXPECT_EQ(exclusions, 2);
        // Cut again for the capture's own grab.
        flowScheduler.advance(CaptureWindowController::captureDelay);
        // Two calls from the freeze and two from the capture. No events run in between, so cutting
        // and putting back both happen within advance().
        EXPECT_EQ(exclusions, 4);
        ASSERT_TRUE(waitUntil([&] { return service->workInFlight() == 0 && vm->allCardsCache().size() > cards; }));

        const QRect region(from, to - QPoint(1, 1));
        const QImage stored = QImage::fromData(vm->allCardsCache().back()->contentWithoutHolding())
                                  .convertToFormat(QImage::Format_RGB32);
        // Taken from the probe picture alone, so a single magenta pixel in the capture would fail
        // the comparison.
        const QImage expected =
            source.copy(region.translated(-probe.frame.topLeft())).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(stored.size(), expected.size());
        EXPECT_EQ(stored, expected);

        // Our window never left the user's sight, and keeps its own shape.
        EXPECT_TRUE(ours.isVisible());
        EXPECT_EQ(screenAt(middle), magenta);
        EXPECT_EQ(screenAt(corner), source.pixelColor(corner - probe.frame.topLeft()));
    }
}

} // namespace
} // namespace quorvane::test
