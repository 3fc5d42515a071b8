/*
 * Runs whole captures against a fake desktop portal in a process of its own and checks the cards
 * that reach the board. A test starts the portal with the answer it should give, starts a capture
 * through the service or the controller, and sends mouse events straight to the overlay widgets.
 * Delays pass only when the test advances the manual scheduler, while portal answers and pool work
 * are waited for through the fake's waitFor(). The host callbacks write to hostCalls, which shows
 * when the application's windows were hidden and brought back.
 */
#include "platform/capture/PortalCapture.h"
#include "support/ManualScheduler.h"
#include "platform/capture/PortalScreenGrabber.h"
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/RegionSelectionView.h"
#include "views/capture/ScreenCaptureService.h"

#include "support/FakePortalProcess.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace quorvane::test {
namespace {

// The picture the fake portal serves: orange, blue, green and white quadrants.
QImage quadrants(QSize size)
{
    // The index is 0 or 2 for the upper or lower half plus 0 or 1 for the left or right one, so a
    // cut from the wrong place or at the wrong scale shows up as wrong colours.
    const QColor colours[4] = {QColor(0xFF, 0x57, 0x33), QColor(0x33, 0x66, 0xCC), QColor(0x00, 0xAA, 0x00),
                               Qt::white};
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, colours[(y < size.height() / 2 ? 0 : 2) + (x < size.width() / 2 ? 0 : 1)]);
    return image;
}

// Capture and colour picking where only the desktop's portal reads the
// screen (XWayland): two screens side by side (400x300 and 300x200 points
// at ratio 1), a fake portal on the test's own session bus.
class CapturePortalFlowTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // GoogleTest still calls TearDown() after a skip here, with controller and service null;
        // resetting an empty unique_ptr does nothing.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus";
        CaptureWindowController::Dependencies deps;
        deps.capturer = &capturer;
        // The same object serves as grabber and as portalPictures below, so the picture the portal
        // delivers is the one the capturer cuts from.
        deps.grabber = &pictures;
        deps.scheduler = &scheduler;
        deps.pool = &pool;
        deps.host.hideApplicationWindows = [this] { hostCalls << QStringLiteral("hide"); };
        deps.host.restoreMainWindow = [this] { hostCalls << QStringLiteral("restore"); };
        deps.host.showHiddenWindows = [this] { hostCalls << QStringLiteral("show"); };
        deps.screens = [this] { return screens; };
        deps.pointerPosition = [] { return QPointF(100, 100); };
        deps.notifications = &notifications;
        deps.portal = &portal;
        deps.portalPictures = &pictures;
        controller = std::make_unique<CaptureWindowController>(deps);

        ScreenCaptureService::Dependencies serviceDeps;
        serviceDeps.defaults = defaults.get();
        serviceDeps.board = vm.get();
        serviceDeps.alerts = &alerts;
        serviceDeps.sounds = &sounds;
        serviceDeps.usage = &usage;
        serviceDeps.windows = controller.get();
        serviceDeps.picturesFolder = path(QStringLiteral("Pictures"));
        serviceDeps.pool = &pool;
        serviceDeps.capturer = &capturer;
        service = std::make_unique<ScreenCaptureService>(serviceDeps);
        service->setEditAfterCapture(false);
        // Controller and service need each other: the service takes the controller when it is
        // built, so the controller learns of the service only afterwards.
        controller->setService(service.get());
    }
    // The controller goes first so that it starts nothing new, then the pool is drained, and only
    // then is the service destroyed, when no worker is running any more.
    void TearDown() override
    {
        fake.stop();
        controller.reset();
        pool.waitForDone();
        service.reset();
        ViewModelTest::TearDown();
    }

    // Serves one answer per start; a test that needs another stops the fake and calls this again.
    // The check for the screenshot interface comes after the start, since before it nobody on the
    // bus would answer.
    void startPortal(QStringList arguments)
    {
        arguments << QStringLiteral("--folder") << path(QString());
        ASSERT_TRUE(fake.start(QStringLiteral(FAKE_DESKTOP_PORTAL), arguments));
        ASSERT_TRUE(PortalCapture::hasScreenshot());
    }
    // The toolbar's capture in the service's mode, past the settle delay.
    void runToolbarCapture()
    {
        service->startCapture();
        ASSERT_TRUE(service->isCaptureToolbarVisible());
        controller->executeCaptureFromToolbar();
        scheduler.advance(CaptureWindowController::settleDelay);
    }
    // Overlays need the portal's answer and perhaps pool work, so each try drains the pool before
    // it looks. Both conditions count: preparation has ended, and there is one panel per screen.
    bool overlaysUp()
    {
        return fake.waitFor([this] {
            pool.waitForDone();
            return !controller->isPreparingOverlays() && controller->overlayPanels().size() == screens.size();
        });
    }
    // The count is the total on the board, not the number of new cards, so a test that already has
    // some passes the old size plus one.
    bool cardsArrive(std::size_t count)
    {
        return fake.waitFor([this, count] {
            pool.waitForDone();
            return service->workInFlight() == 0 && vm->allCardsCache().size() >= count;
        });
    }
    // Sends the events directly to the widget, in its local points, without moving a real pointer.
    // As in Qt's own events, a move names no button but reports the left one as held, and a
    // release names the button but no longer holds it.
    void drag(QWidget* view, QPoint from, QPoint to)
    {
        const auto send = [view](QEvent::Type type, QPoint at) {
            const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
            QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &event);
        };
        send(QEvent::MouseButtonPress, from);
        send(QEvent::MouseMove, to);
        send(QEvent::MouseButtonRelease, to);
    }
    // Lets late deliveries (encodes, queued answers) show, should there be any.
    void settle()
    {
        // One round may not be enough: a finished worker can post an event whose handler starts
        // the next worker. Draining the pool and the event loop in turn follows such a chain.
        for (int hop = 0; hop < 6; ++hop) {
            pool.waitForDone();
            QCoreApplication::processEvents();
        }
    }
    // The card holds an encoded picture; it is decoded and brought to RGB32, the format
    // quadrants() uses, so that the two can be compared directly.
    QImage cardImage(std::size_t index) const
    {
        return QImage::fromData(vm->allCardsCache().at(index)->contentWithoutHolding()).convertToFormat(QImage::Format_RGB32);
    }

    // Together they span 700x300 points, the size the portal's picture is matched against. The
    // second screen is only 200 high, so the picture's lower right corner belongs to neither.
    QList<CaptureScreen> screens{CaptureScreen{QRectF(0, 0, 400, 300), 1.0, QPoint(0, 0)},
                                 CaptureScreen{QRectF(400, 0, 300, 200), 1.0, QPoint(400, 0)}};
    PortalScreenGrabber pictures;
    ScreenCapturer capturer{pictures};
    PortalCapture portal;
    QThreadPool pool;
    ManualScheduler scheduler;
    QStringList hostCalls;
    FakePortalProcess fake;
    std::unique_ptr<CaptureWindowController> controller;
    std::unique_ptr<ScreenCaptureService> service;
};

TEST_F(CapturePortalFlowTest, ARegionIsCutFromThePortalsPictureInItsExactPixels)
{
    // The desktop's picture may have more pixels than the X screen (a
    // scaled output): the region keeps every one of them, and its points.
    struct Case {
        QSize picture;
        int scale;
    };
    for (const Case& c : {Case{QSize(700, 300), 1}, Case{QSize(1400, 600), 2}}) {
        SCOPED_TRACE(c.scale);
        startPortal({QStringLiteral("--picture"), QStringLiteral("%1x%2").arg(c.picture.width()).arg(c.picture.height())});
        const std::size_t before = vm->allCardsCache().size();
        runToolbarCapture();
        ASSERT_TRUE(overlaysUp());
        // The whole list is compared, so this also shows that one screenshot serves both screens.
        EXPECT_EQ(fake.calls(), QStringList{"Screenshot interactive=0"});
        // hostCalls grows over both passes, so only the last entry is looked at: the windows are
        // still hidden while the choice is open.
        EXPECT_EQ(hostCalls.value(hostCalls.size() - 1), QStringLiteral("hide"));

        // A drag on the right-hand screen, over the middle of the desktop.
        drag(controller->overlayPanels().at(1)->content(), QPoint(10, 100), QPoint(110, 180));
        scheduler.advance(CaptureWindowController::captureDelay);
        ASSERT_TRUE(cardsArrive(before + 1));
        // The second screen starts at x 400, so the drag from local (10, 100) to (110, 180)
        // becomes (410, 100) with size 100x80. At scale 2 the cut is (820, 200) with 200x160
        // pixels, while the card stays 100x80 points. It crosses the line between the blue and the
        // white quadrant, so a vertical shift would show.
        const QRect native(410, 100, 100, 80);
        const QImage expected =
            quadrants(c.picture).copy(QRect(native.topLeft() * c.scale, native.size() * c.scale));
        EXPECT_EQ(cardImage(before), expected);
        EXPECT_EQ(vm->allCardsCache().at(before)->width(), 100);
        EXPECT_EQ(vm->allCardsCache().at(before)->height(), 80);
        EXPECT_TRUE(controller->overlayPanels().isEmpty());
        EXPECT_FALSE(pictures.hasPicture());
        fake.stop();
    }
}

TEST_F(CapturePortalFlowTest, TheWindowModeLetsTheDesktopChooseAndDeliversWhatItGives)
{
    startPortal({QStringLiteral("--picture"), QStringLiteral("240x160")});
    service->setCurrentMode(ScreenCaptureService::Mode::window);
    service->startCapture();
    // The scheduler is not advanced in this test: the request to the portal does not wait for the
    // settle delay.
    controller->executeCaptureFromToolbar();
    // No overlay of ours: the desktop's own chooser runs.
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    EXPECT_FALSE(service->isCaptureToolbarVisible());
    ASSERT_TRUE(cardsArrive(1));
    EXPECT_EQ(fake.calls(), QStringList{"Screenshot interactive=1"});
    EXPECT_EQ(cardImage(0), quadrants(QSize(240, 160)));
    EXPECT_EQ(vm->allCardsCache().at(0)->width(), 240);
    EXPECT_EQ(hostCalls, (QStringList{"hide", "restore"}));
}

TEST_F(CapturePortalFlowTest, ACancelledOrRefusedScreenshotEndsTheFlowWithoutACard)
{
    struct Case {
        const char* response;
        bool logged;
    };
    // Response 1 is the user's cancel and ends quietly; 2 is a failure and must leave exactly one
    // line in the log. In both cases the windows come back.
    for (const Case& c : {Case{"1", false}, Case{"2", true}}) {
        SCOPED_TRACE(c.response);
        logLines.clear();
        hostCalls.clear();
        startPortal({QStringLiteral("--response"), QString::fromLatin1(c.response)});
        runToolbarCapture();
        ASSERT_TRUE(fake.waitFor([this] { return !controller->isPreparingOverlays(); }));
        EXPECT_TRUE(controller->overlayPanels().isEmpty());
        EXPECT_EQ(hostCalls, (QStringList{"hide", "restore"}));
        // The board is empty at this point anyway, so late work gets its chance to arrive before
        // the check below can mean anything.
        scheduler.advance(1);
        settle();
        EXPECT_TRUE(vm->allCardsCache().empty());
        const bool logged = logLines.filter(QStringLiteral("Full screen capture failed: the portal answered 2")).size() == 1;
        EXPECT_EQ(logged, c.logged) << logLines.join(u'\n').toStdString();
        fake.stop();
    }
}

TEST_F(CapturePortalFlowTest, WithHidingOffOurWindowsLeaveOnlyWhileThePortalTakesItsPicture)
{
    startPortal({QStringLiteral("--picture"), QStringLiteral("700x300")});
    service->setHideAppDuringCapture(false);
    service->setCurrentMode(ScreenCaptureService::Mode::fullScreen);
    runToolbarCapture();
    ASSERT_TRUE(overlaysUp());
    // Back for the choice: the picture is taken.
    EXPECT_EQ(hostCalls, (QStringList{"hide", "show"}));
    QWidget* second = controller->overlayPanels().at(1)->content();
    // A move without a button and then a press and release on one spot make a click on the second
    // screen; drag() would move with the button held.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), second->mapToGlobal(QPointF(50, 50)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second, &move);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), second->mapToGlobal(QPointF(50, 50)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), second->mapToGlobal(QPointF(50, 50)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(second, &release);
    scheduler.advance(CaptureWindowController::captureDelay);
    ASSERT_TRUE(cardsArrive(1));
    // The screen itself was never read again: our windows stayed.
    EXPECT_EQ(hostCalls, (QStringList{"hide", "show"}));
    // The second screen's part of the 700x300 picture: 300x200 pixels from x 400, without the 100
    // rows below that screen.
    EXPECT_EQ(cardImage(0), quadrants(QSize(700, 300)).copy(400, 0, 300, 200));
}

TEST_F(CapturePortalFlowTest, PickColorMakesAPaletteCardOfTheDesktopsPick)
{
    startPortal({QStringLiteral("--color"), QStringLiteral("#3366CC")});
    service->startPickColor();
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    ASSERT_TRUE(cardsArrive(1));
    EXPECT_EQ(fake.calls(), QStringList{"PickColor interactive=0"});
    EXPECT_EQ(vm->allCardsCache().at(0)->paletteColors(), QStringList{"#3366CC"});
    // The desktop does the picking itself, so the application's windows are not touched.
    EXPECT_TRUE(hostCalls.isEmpty());

    // A cancelled pick adds nothing.
    fake.stop();
    startPortal({QStringLiteral("--response"), QStringLiteral("1")});
    service->startPickColor();
    // Shows that the request is really under way; otherwise the wait for zero below could pass
    // before anything was asked.
    ASSERT_EQ(portal.pendingRequests(), 1);
    ASSERT_TRUE(fake.waitFor([this] { return portal.pendingRequests() == 0; }));
    settle();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
}

} // namespace
} // namespace quorvane::test
