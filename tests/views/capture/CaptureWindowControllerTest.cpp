/*
 * Runs the capture flows from the toolbar through the frozen screens and selection overlays to the
 * finished card, with a painted image in place of the real desktop. The controller asks the host
 * to move windows away and back, grabs through a thread pool and waits on a scheduler that the
 * tests advance by hand. A typical flow test therefore advances a delay, lets the workers finish,
 * sends events to an overlay and then repeats the first two steps for the capture. Host requests
 * are noted in one ordered list, which the tests compare along with the card's pixels. The overlay
 * panel and the toolbar's geometry have small tests of their own.
 */
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CaptureToolbar.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/ColorPickerView.h"
#include "views/capture/FullScreenSelectionView.h"
#include "views/capture/RegionSelectionView.h"
#include "views/capture/ScreenCaptureService.h"
#include "views/capture/WindowSelectionView.h"

#include "viewmodels/model/ViewModelFixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace quorvane::test {
namespace {

// Two screens side by side (400x300 and 300x200 points at ratio 1) over a
// desktop of known pixels: vertical colour bands, ten pixels wide.
class DesktopGrabber final : public ScreenGrabber {
public:
    DesktopGrabber() : desktop(700, 300, QImage::Format_RGB32)
    {
        // The colour changes every ten pixels both across and down. Since 7 and 11 share no factor
        // with 256, no two of the 70 by 30 tiles have the same colour, so a grab from the wrong
        // tile cannot pass for the right one.
        for (int x = 0; x < desktop.width(); ++x)
            for (int y = 0; y < desktop.height(); ++y)
                desktop.setPixelColor(x, y, QColor((x / 10) * 7 % 256, (y / 10) * 11 % 256, 0x33));
    }
    QRect rootRect() const override { return desktop.rect(); }
    Result<QImage> grab(const QRect& rect) const override
    {
        // A rectangle that reaches past the desktop gives a smaller picture and not an error; only
        // one wholly outside fails.
        const QRect clamped = rect.intersected(desktop.rect());
        if (clamped.isEmpty())
            return failure(QStringLiteral("outside the screen"));
        return desktop.copy(clamped);
    }
    Result<QImage> grabWindow(quint32 window) const override
    {
        // The window's picture is the piece of desktop under its frame, so a test can compare a
        // window capture with desktop.copy(frame). An id that is not in the list fails.
        for (const CapturableWindow& w : list)
            if (w.id == window)
                return desktop.copy(w.frame);
        return failure(QStringLiteral("BadWindow"));
    }
    void holdWindowContents(bool hold) override { holds << hold; }
    QList<CapturableWindow> windows(qint64 excludedPid) const override
    {
        // Noted so that a test can check which process the controller asked to leave out.
        askedPid = excludedPid;
        QList<CapturableWindow> shown;
        for (const CapturableWindow& w : list)
            if (w.pid != excludedPid)
                shown << w;
        return shown;
    }
    QImage desktop;
    QList<CapturableWindow> list;
    // Mutable because windows() is const; -1 means that nobody has asked for the windows yet.
    mutable qint64 askedPid = -1;
    // The calls in order: true at the start of a hold and false at its release, so a missing
    // release shows too.
    QList<bool> holds;
};

class CaptureWindowControllerTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        capturer.setScreens(screens);
        build();
    }
    // The controller and its service, with the test's own changes to the
    // controller's dependencies.
    void build(const std::function<void(CaptureWindowController::Dependencies&)>& adjust = {})
    {
        // Takes an earlier pair down in the order TearDown uses: the controller first, then the
        // work left in the pool, then the service that the controller was pointing to.
        if (controller)
            controller->dismissCaptureUI(false);
        controller.reset();
        pool.waitForDone();
        service.reset();
        CaptureWindowController::Dependencies deps;
        deps.capturer = &capturer;
        deps.grabber = &grabber;
        deps.scheduler = &scheduler;
        deps.pool = &pool;
        // The host callbacks only note their names, so one list shows both what was asked for and
        // in which order.
        deps.host.hideApplicationWindows = [this] { hostCalls << QStringLiteral("hide"); };
        deps.host.restoreMainWindow = [this] { hostCalls << QStringLiteral("restore"); };
        deps.host.showHiddenWindows = [this] { hostCalls << QStringLiteral("show"); };
        deps.host.showPreviewForEditing = [this](const std::shared_ptr<QorCard>&) { hostCalls << QStringLiteral("edit"); };
        deps.screens = [this] { return screens; };
        // Reads the member when called, as the screens and theme callbacks do, so a test can move
        // the pointer after build() and the controller sees it.
        deps.pointerPosition = [this] { return pointer; };
        deps.darkTheme = [this] { return dark; };
        deps.notifications = &notifications;
        // Any listed window with this process id counts as the application's own and must not be
        // offered for capture.
        deps.ownPid = 4242;
        // Runs after the defaults are filled in, so a test can replace any of them, and before the
        // controller receives them.
        if (adjust)
            adjust(deps);
        // The service needs the controller as its window interface and the controller needs the
        // service. The controller is therefore made first and is given the service at the end
        // through setService().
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
        // With editing off, a finished capture does not open the preview, so "edit" stays out of
        // the host lists that the tests compare.
        service->setEditAfterCapture(false);
        controller->setService(service.get());
    }
    void TearDown() override
    {
        // Both objects hold pointers into the base fixture, such as the board and the settings, so
        // they must be gone before the base tears those down.
        controller.reset();
        pool.waitForDone();
        service.reset();
        ViewModelTest::TearDown();
    }

    // Lets the frozen pictures (or PNG encodes) come back from the workers.
    void settleWorkers()
    {
        // A worker's result can come back as an event whose handler starts more work, so a single
        // wait is not enough. Six rounds cover such chains without risking an endless loop.
        for (int hop = 0; hop < 6; ++hop) {
            pool.waitForDone();
            QCoreApplication::processEvents();
        }
    }
    void waitForOverlays()
    {
        // A failed assertion in here ends this helper only; the test that called it goes on.
        settleWorkers();
        ASSERT_FALSE(controller->isPreparingOverlays());
        ASSERT_EQ(controller->overlayPanels().size(), screens.size());
    }
    // Panels come in the order of the screens, so 0 is the left one and 1 the right. Call it only
    // once the overlays are up, as at() requires a valid index.
    QWidget* view(int screen) const { return controller->overlayPanels().at(screen)->content(); }

    static void mouse(QWidget* target, QEvent::Type type, QPoint local, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF global = target->mapToGlobal(QPointF(local));
        // A move reports no button at all, even in the middle of a drag, so the event itself does
        // not tell a drag from a hover. A release names the left button but no longer lists it as
        // held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(local), global, button, buttons, modifiers);
        QCoreApplication::sendEvent(target, &event);
    }
    static void click(QWidget* target, QPoint local, Qt::KeyboardModifiers modifiers = {})
    {
        // Moves there first, as a real pointer would, so a view that follows the pointer knows the
        // place before the press.
        mouse(target, QEvent::MouseMove, local, modifiers);
        mouse(target, QEvent::MouseButtonPress, local, modifiers);
        mouse(target, QEvent::MouseButtonRelease, local, modifiers);
    }
    static bool key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(target, &event);
        // Qt passes a key that a widget ignores on to its parents, up to the window. True can
        // therefore mean that the panel around the target used the key.
        return event.isAccepted();
    }
    QImage cardImage(const std::shared_ptr<QorCard>& card) const
    {
        // Brought to the format of the painted desktop, so comparing it with a copy of the desktop
        // comes down to the pixels.
        return QImage::fromData(card->contentWithoutHolding()).convertToFormat(QImage::Format_RGB32);
    }
    QColor desktopAt(int x, int y) const { return grabber.desktop.pixelColor(x, y); }

    // At ratio 1 points and pixels agree, so the local point (x, y) on the right screen is the
    // desktop pixel (400 + x, y). The right screen is also less tall, 200 against 300.
    QList<CaptureScreen> screens{CaptureScreen{QRectF(0, 0, 400, 300), 1.0, QPoint(0, 0)},
                                 CaptureScreen{QRectF(400, 0, 300, 200), 1.0, QPoint(400, 0)}};
    DesktopGrabber grabber;
    // Built from the grabber, which therefore has to be declared above it.
    ScreenCapturer capturer{grabber};
    QThreadPool pool;
    // Lies on the right screen, which spans x 400 to 700, so a flow that favours the first screen
    // by mistake shows up.
    QPointF pointer{500, 50};
    bool dark = true;
    QStringList hostCalls;
    std::unique_ptr<CaptureWindowController> controller;
    std::unique_ptr<ScreenCaptureService> service;
};

TEST(CaptureOverlayPanelTest, KeysReachTheirCallbacksAndAreUsedUpEvenWithoutOne)
{
    using Action = CaptureOverlayPanel::KeyAction;
    // Return and the keypad's Enter are different key codes in Qt, and both must mean enter. The
    // digits stop at 3, so 4 has no action, just like a letter.
    const std::pair<int, Action> table[] = {
        {Qt::Key_Escape, Action::escape}, {Qt::Key_Return, Action::enter}, {Qt::Key_Enter, Action::enter},
        {Qt::Key_1, Action::number1},     {Qt::Key_2, Action::number2},   {Qt::Key_3, Action::number3},
        {Qt::Key_4, Action::none},        {Qt::Key_A, Action::none},
    };
    for (const auto& [code, action] : table)
        EXPECT_EQ(CaptureOverlayPanel::actionForKey(code), action) << code;

    CaptureOverlayPanel panel(CaptureOverlayPanel::Kind::overlay);
    QList<int> numbers;
    int escapes = 0;
    panel.onEscape = [&escapes] { ++escapes; };
    const auto press = [&panel](int code, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(&panel, &event);
        return event.isAccepted();
    };
    // An overlay has no digit callback: the digit is still used up.
    EXPECT_TRUE(press(Qt::Key_1));
    EXPECT_TRUE(press(Qt::Key_Return));
    // A key without an action is left unaccepted, so it remains free for others.
    EXPECT_FALSE(press(Qt::Key_4));
    panel.onNumberKey = [&numbers](int n) { numbers << n; };
    // Digits typed on the keypad carry this modifier and have to count like those of the top row.
    EXPECT_TRUE(press(Qt::Key_3, Qt::KeypadModifier));
    EXPECT_TRUE(press(Qt::Key_1));
    EXPECT_TRUE(press(Qt::Key_Escape));
    // The first press of 1 came before the callback was set, so only 3 and the later 1 are here.
    EXPECT_EQ(numbers, (QList<int>{3, 1}));
    EXPECT_EQ(escapes, 1);
}

// Qt rounds the last native pixels of a ratio-2 screen (x.5 points) to just
// past the view: such events land on the panel and go on to its view.
TEST(CaptureOverlayPanelTest, PointerEventsRoundedPastTheViewReachItOnItsLastPixel)
{
    struct Recorder : QWidget {
        QList<std::pair<QEvent::Type, QPointF>> seen;
        bool takes = true;
        void record(QMouseEvent* e)
        {
            seen << std::pair{e->type(), e->position()};
            // Lets the test choose whether the view uses an event; an ignored one goes on to the
            // view's parent, the panel.
            e->setAccepted(takes);
        }
        void mousePressEvent(QMouseEvent* e) override { record(e); }
        void mouseMoveEvent(QMouseEvent* e) override { record(e); }
        void mouseReleaseEvent(QMouseEvent* e) override { record(e); }
    };
    CaptureOverlayPanel panel(CaptureOverlayPanel::Kind::overlay);
    // The size makes (640, 400) the first point past the right and bottom edges, which is where
    // the press below lands.
    panel.setGeometry(100, 50, 640, 400);
    auto* view = new Recorder;
    panel.setContent(view);
    const auto send = [&panel](QEvent::Type type, QPointF at) {
        QMouseEvent event(type, at, panel.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QCoreApplication::sendEvent(&panel, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(send(QEvent::MouseButtonPress, {640, 400}));
    EXPECT_TRUE(send(QEvent::MouseMove, {640, 120}));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, {-1, 120}));
    // One device pixel in points: at ratio 2 the edge 640 becomes 639.5, at ratio 1 it becomes
    // 639. Each coordinate is pulled back separately, so (640, 120) keeps its 120 and -1 becomes
    // 0.
    const double last = 1.0 / panel.devicePixelRatioF();
    using Seen = std::pair<QEvent::Type, QPointF>;
    EXPECT_EQ(view->seen, (QList<Seen>{{QEvent::MouseButtonPress, {640 - last, 400 - last}},
                                       {QEvent::MouseMove, {640 - last, 120}},
                                       {QEvent::MouseButtonRelease, {0, 120}}}));
    // An event the view leaves unused comes back to the panel once, not in a loop.
    view->takes = false;
    EXPECT_FALSE(send(QEvent::MouseMove, {640, 10}));
    // Three events from before and one now. Had the panel passed the returned event to the view
    // again, the count would be higher.
    EXPECT_EQ(view->seen.size(), 4);
}

TEST(CaptureWindowControllerGeometryTest, TheToolbarSitsCentredFortyPointsAboveTheScreensBottom)
{
    // For the first row x is (1920 - 600) / 2 = 660 and y is 1080 - 40 - 80 = 960. The other rows
    // add the screen's own origin, as in 1920 + (1280 - 600) / 2 = 2260 and 100 + 1024 - 120 =
    // 1004. A content width of 700 moves x to (1920 - 700) / 2 = 610 and leaves y alone.
    const std::pair<QRectF, QRect> table[] = {
        {QRectF(0, 0, 1920, 1080), QRect(660, 960, 600, 80)},
        // A screen above the primary one (negative y in Qt's space).
        {QRectF(0, -1440, 2560, 1440), QRect(980, -120, 600, 80)},
        {QRectF(1920, 100, 1280, 1024), QRect(2260, 1004, 600, 80)},
    };
    for (const auto& [screen, frame] : table)
        EXPECT_EQ(CaptureWindowController::toolbarFrame(screen), frame) << screen.x() << "," << screen.y();
    // Wider content widens it about the same centre.
    EXPECT_EQ(CaptureWindowController::toolbarFrame(QRectF(0, 0, 1920, 1080), 700), QRect(610, 960, 700, 80));
}

TEST_F(CaptureWindowControllerTest, TheToolbarShowsOnceOnThePointersScreenAndTheEntryToggles)
{
    service->startCapture();
    CaptureOverlayPanel* toolbar = controller->toolbarPanel();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isVisible());
    // Only the centres are compared, because the width follows the toolbar's content and may
    // exceed the 600 that toolbarFrame() assumes by default.
    EXPECT_EQ(toolbar->geometry().center(), CaptureWindowController::toolbarFrame(screens[1].frame).center());
    EXPECT_TRUE(service->isCaptureToolbarVisible());

    // The pointer is now on the left screen, but a toolbar that is already up is neither replaced
    // nor moved.
    pointer = QPointF(10, 10);
    controller->showCaptureToolbar();
    EXPECT_EQ(controller->toolbarPanel(), toolbar);
    EXPECT_EQ(toolbar->geometry().center(), CaptureWindowController::toolbarFrame(screens[1].frame).center());

    // The entry point again dismisses it, and hiding being on, the main window returns.
    service->startCapture();
    EXPECT_EQ(controller->toolbarPanel(), nullptr);
    EXPECT_FALSE(service->isCaptureToolbarVisible());
    EXPECT_EQ(hostCalls, QStringList{"restore"});
}

TEST_F(CaptureWindowControllerTest, ADraggedRegionOnTheSecondScreenBecomesACardOfItsExactPixels)
{
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    EXPECT_EQ(hostCalls, QStringList{"hide"});
    // Nothing maps before our windows had time to leave the screen.
    EXPECT_FALSE(controller->toolbarPanel() && controller->toolbarPanel()->isVisible());
    // The overlays wait for the settle delay, because a grab taken earlier could still show the
    // windows that were just told to hide.
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    for (int i = 0; i < screens.size(); ++i)
        EXPECT_EQ(controller->overlayPanels()[i]->geometry(), screens[i].frame.toRect());
    EXPECT_EQ(controller->toolbarPanel(), nullptr);

    QWidget* right = view(1);
    ASSERT_NE(qobject_cast<RegionSelectionView*>(right), nullptr);
    // The drag runs from (10, 20) to (110, 80) in the right view's own coordinates.
    mouse(right, QEvent::MouseMove, QPoint(10, 20));
    mouse(right, QEvent::MouseButtonPress, QPoint(10, 20));
    mouse(right, QEvent::MouseMove, QPoint(60, 50));
    mouse(right, QEvent::MouseMove, QPoint(110, 80));
    mouse(right, QEvent::MouseButtonRelease, QPoint(110, 80));
    // The overlays leave the screen at once; the capture follows 0.3 s later.
    for (CaptureOverlayPanel* panel : controller->overlayPanels())
        EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(vm->allCardsCache().empty());
    // Only now does the grab run. The pause gives the overlays time to leave the screen so that
    // they are not in the picture.
    scheduler.advance(CaptureWindowController::captureDelay);
    settleWorkers();

    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    const auto card = vm->allCardsCache().back();
    // The right screen starts at x 400, so the left edge is 400 + 10 = 410, and the size is 110 -
    // 10 = 100 by 80 - 20 = 60.
    EXPECT_EQ(cardImage(card), grabber.desktop.copy(QRect(410, 20, 100, 60)));
    EXPECT_EQ(card->width(), 100);
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    EXPECT_EQ(hostCalls, (QStringList{"hide", "restore"}));
    EXPECT_FALSE(service->isCaptureToolbarVisible());
}

TEST_F(CaptureWindowControllerTest, WithHidingOffAndNoWayToCutThemOutOurWindowsLeaveOnlyForTheFreezeAndTheCapture)
{
    // The fixture sets no leaveOwnWindowsOut callback, so hiding and showing the windows is the
    // only means the controller has here.
    service->setHideAppDuringCapture(false);
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    EXPECT_EQ(hostCalls, QStringList{"hide"});
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    // Back on the screen for the selection, after the screens were frozen.
    EXPECT_EQ(hostCalls, (QStringList{"hide", "show"}));
    // A press and a release with no move between them still make a region; the release point alone
    // gives the far corner.
    mouse(view(0), QEvent::MouseButtonPress, QPoint(10, 10));
    mouse(view(0), QEvent::MouseButtonRelease, QPoint(60, 40));
    // The second hide comes with the release and not with the grab, so the windows have the whole
    // capture delay to disappear.
    EXPECT_EQ(hostCalls, (QStringList{"hide", "show", "hide"}));
    scheduler.advance(CaptureWindowController::captureDelay);
    settleWorkers();
    // It ends with "show" and not with "restore": with hiding off, the windows return without the
    // main window being called up.
    EXPECT_EQ(hostCalls, (QStringList{"hide", "show", "hide", "show"}));
    ASSERT_EQ(vm->allCardsCache().size(), 1u);

    // The picker and the window flow leave our windows alone.
    hostCalls.clear();
    service->startPickColor();
    waitForOverlays();
    key(view(0), Qt::Key_Escape);
    service->setCurrentMode(ScreenCaptureService::Mode::window);
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    key(view(0), Qt::Key_Escape);
    // Covers both flows above, each started and then left with Escape.
    EXPECT_TRUE(hostCalls.isEmpty()) << hostCalls.join(u',').toStdString();
}

TEST_F(CaptureWindowControllerTest, OurShownWindowsStayAndAreCutOutOfEveryGrab)
{
    // Held contents show what lies beneath at once: our windows are cut out
    // for the grabs alone. Otherwise the screen needs the waits before each
    // grab to show it. Without a compositor the overlays paint the frozen
    // screens, so the freeze keeps our windows in them (they stay where the
    // person sees them); a second grab without them feeds the region's
    // loupe, and the capture's own grab leaves them out. With hiding on, the
    // windows hiding leaves up (settings, canvas) are cut out the same way.
    struct Case {
        // The three switches of a case: the first two answer the controller's questions about the
        // desktop, the third is the user's setting.
        bool atOnce;
        bool compositor;
        bool hideApp;
        // Each list holds everything noted since the start of the round, so each begins with the
        // one before it. In the third case the choice adds one "out" and the capture then adds
        // "out" and "in".
        QStringList afterStart, afterFreeze, afterChoice, afterCapture;
    };
    const Case cases[] = {
        {true, true, false, {}, {"out", "in"}, {"out", "in"}, {"out", "in", "out", "in"}},
        {true, false, false, {}, {"out", "in"}, {"out", "in"}, {"out", "in", "out", "in"}},
        // Cut again right before each grab: a window shown meanwhile leaves too.
        {false, false, false, {"out"}, {"out", "out", "in"}, {"out", "out", "in", "out"},
         {"out", "out", "in", "out", "out", "in"}},
        {true, true, true, {"hide"}, {"hide", "out", "in"}, {"hide", "out", "in"},
         {"hide", "out", "in", "out", "in", "restore"}},
        {true, false, true, {"hide"}, {"hide", "out", "in"}, {"hide", "out", "in"},
         {"hide", "out", "in", "out", "in", "restore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("at once %1, compositor %2, hiding %3")
                         .arg(c.atOnce)
                         .arg(c.compositor)
                         .arg(c.hideApp)
                         .toStdString());
        // Every case gets a new controller, since the callbacks are handed over when it is made.
        // Setting leaveOwnWindowsOut is what makes cutting the windows out possible.
        build([this, &c](CaptureWindowController::Dependencies& deps) {
            deps.host.leaveOwnWindowsOut = [this](bool out) { hostCalls << (out ? QStringLiteral("out") : QStringLiteral("in")); };
            // The controller lives on until TearDown, after the cases are gone, so this lambda and
            // the next keep copies of the values and not a reference to the case.
            deps.ownWindowsLeaveAtOnce = [atOnce = c.atOnce] { return atOnce; };
            deps.hasCompositor = [compositor = c.compositor] { return compositor; };
        });
        // Comes after build(), because dismissing the previous round's capture could itself call
        // the host.
        hostCalls.clear();
        // The board is not rebuilt between rounds and its cards add up, so the round is judged by
        // its growth of one.
        const std::size_t cards = vm->allCardsCache().size();
        service->setHideAppDuringCapture(c.hideApp);
        controller->showCaptureToolbar();
        controller->executeCaptureFromToolbar();
        EXPECT_EQ(hostCalls, c.afterStart);
        scheduler.advance(CaptureWindowController::settleDelay);
        waitForOverlays();
        EXPECT_EQ(hostCalls, c.afterFreeze);
        // Every "out" must be matched by an "in" before the user chooses, so the windows are not
        // left out during the selection.
        EXPECT_FALSE(controller->ownWindowsAreOut());
        mouse(view(0), QEvent::MouseButtonPress, QPoint(10, 10));
        mouse(view(0), QEvent::MouseButtonRelease, QPoint(60, 40));
        EXPECT_EQ(hostCalls, c.afterChoice);
        scheduler.advance(CaptureWindowController::captureDelay);
        settleWorkers();
        EXPECT_EQ(hostCalls, c.afterCapture);
        EXPECT_EQ(vm->allCardsCache().size(), cards + 1);

        // The picker keeps our windows in its pictures, and a window capture
        // reads the chosen window alone.
        service->setHideAppDuringCapture(false);
        hostCalls.clear();
        service->startPickColor();
        waitForOverlays();
        key(view(0), Qt::Key_Escape);
        service->setCurrentMode(ScreenCaptureService::Mode::window);
        controller->showCaptureToolbar();
        controller->executeCaptureFromToolbar();
        scheduler.advance(CaptureWindowController::settleDelay);
        waitForOverlays();
        key(view(0), Qt::Key_Escape);
        EXPECT_TRUE(hostCalls.isEmpty()) << hostCalls.join(u',').toStdString();
        // The mode is written to the settings, which outlive the service of this round, so without
        // this the next case would start in window mode.
        service->setCurrentMode(ScreenCaptureService::Mode::region);
    }
}

TEST_F(CaptureWindowControllerTest, EscapeOnAnOverlayEndsTheFlowWithoutACard)
{
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    // Escape passes through the view to its panel.
    EXPECT_TRUE(key(view(0), Qt::Key_Escape));
    // One Escape on the left screen takes down the panels of every screen.
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    // Time and workers run on after the Escape, so a capture that was still queued would show up
    // as a card.
    scheduler.advance(1);
    settleWorkers();
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_EQ(hostCalls, (QStringList{"hide", "restore"}));
}

TEST_F(CaptureWindowControllerTest, AToolbarDigitChoosesTheModeAndRunsItsFlow)
{
    controller->showCaptureToolbar();
    // The digit both picks the mode and starts the flow; the capture button is not pressed.
    EXPECT_TRUE(key(controller->toolbarPanel(), Qt::Key_3, Qt::KeypadModifier));
    EXPECT_EQ(service->currentMode(), ScreenCaptureService::Mode::fullScreen);
    EXPECT_EQ(defaults->stringValue(SettingsKeys::captureMode), QStringLiteral("fullScreen"));
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    // The pointer rests on the right screen: only that one lights up.
    auto* left = qobject_cast<FullScreenSelectionView*>(view(0));
    auto* right = qobject_cast<FullScreenSelectionView*>(view(1));
    ASSERT_TRUE(left && right);
    // No mouse event has reached the views yet, so they must take this from the pointer position
    // the controller was given, (500, 50).
    EXPECT_FALSE(left->isPointerInside());
    EXPECT_TRUE(right->isPointerInside());

    click(right, QPoint(5, 5));
    scheduler.advance(CaptureWindowController::captureDelay);
    settleWorkers();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // The whole right screen is captured, wherever on it the click fell.
    EXPECT_EQ(cardImage(vm->allCardsCache().back()), grabber.desktop.copy(QRect(400, 0, 300, 200)));
}

TEST_F(CaptureWindowControllerTest, TheWindowFlowOffersLargeEnoughForeignWindowsOnEveryScreenTheyTouch)
{
    // The narrow window drops out by its width of 40 although it is 250 tall, while 51 by 51 is
    // just large enough. The spanning one runs from x 300 to 500 across the border at 400, so both
    // screens offer it. The last is large but has the application's own process id.
    grabber.list = {
        {1, QRect(20, 20, 40, 250), QStringLiteral("narrow"), 7},
        {2, QRect(100, 100, 51, 51), QStringLiteral("small"), 7},
        {3, QRect(300, 50, 200, 100), QStringLiteral("spanning"), 7},
        {4, QRect(90, 90, 200, 200), QStringLiteral("ours"), 4242},
    };
    service->setCurrentMode(ScreenCaptureService::Mode::window);
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    EXPECT_EQ(grabber.askedPid, 4242);
    const auto ids = [](QWidget* w) {
        QList<quint32> list;
        for (const CapturableWindow& window : qobject_cast<WindowSelectionView*>(w)->windows())
            list << window.id;
        return list;
    };
    EXPECT_EQ(ids(view(0)), (QList<quint32>{2, 3}));
    EXPECT_EQ(ids(view(1)), (QList<quint32>{3}));

    // Covered windows keep their pixels from the flow's start to its end.
    EXPECT_EQ(grabber.holds, QList<bool>{true});
    click(view(1), QPoint(20, 60)); // x 420: the spanning window
    scheduler.advance(CaptureWindowController::captureDelay);
    settleWorkers();
    EXPECT_EQ(grabber.holds, (QList<bool>{true, false}));
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // The click was on the right screen, yet the card holds the whole window, including the 100
    // pixels on the left screen.
    EXPECT_EQ(cardImage(vm->allCardsCache().back()), grabber.desktop.copy(QRect(300, 50, 200, 100)));
}

TEST_F(CaptureWindowControllerTest, ACaptureFinishingAfterANewerFlowStartedIsDeliveredButLeavesThatFlowUp)
{
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    QWidget* left = view(0);
    mouse(left, QEvent::MouseButtonPress, QPoint(10, 10));
    // The release schedules the capture of the region but does not run it, as no time has passed
    // yet.
    mouse(left, QEvent::MouseButtonRelease, QPoint(50, 50));

    // The colour picker starts before the chosen region is captured.
    service->startPickColor();
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    ASSERT_NE(qobject_cast<ColorPickerView*>(view(0)), nullptr);
    scheduler.advance(CaptureWindowController::captureDelay);
    settleWorkers();

    // The older capture still delivers its card, 40 by 40 pixels from (10, 10), taken while the
    // picker was starting or already up.
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(cardImage(vm->allCardsCache().back()), grabber.desktop.copy(QRect(10, 10, 40, 40)));
    // The end of the older flow must not dismiss the panels or clear the picker state that now
    // belong to the newer one.
    EXPECT_EQ(controller->overlayPanels().size(), 2);
    EXPECT_TRUE(service->isColorPickerActive());
}

TEST_F(CaptureWindowControllerTest, APickerStartedWithNothingUpNotesThePersonsWindowBeforeItsOverlaysTakeTheKeys)
{
    // The lambda looks at the controller when it is called. While this runs, build() has not made
    // the new controller yet.
    build([this](CaptureWindowController::Dependencies& deps) {
        deps.host.rememberPersonsWindow = [this] {
            // Notes a different word when overlays are already up, so a call made too late fails
            // the comparison below.
            hostCalls << (controller->overlayPanels().isEmpty() ? QStringLiteral("remember")
                                                                : QStringLiteral("remember late"));
        };
    });
    service->startPickColor();
    waitForOverlays();
    EXPECT_TRUE(key(view(0), Qt::Key_Escape));
    EXPECT_EQ(hostCalls, (QStringList{"remember", "restore"}));
    // From the capture toolbar too, before the toolbar goes.
    hostCalls.clear();
    controller->showCaptureToolbar();
    controller->showColorPickerOverlay();
    // Exactly one note, although the toolbar was shown before the picker took over.
    EXPECT_EQ(hostCalls, (QStringList{"remember"}));
}

TEST_F(CaptureWindowControllerTest, CtrlClicksGatherOneBatchOnEveryScreenAndAPlainClickEndsItLast)
{
    service->startPickColor();
    waitForOverlays(); // nothing was showing: no settle delay
    EXPECT_TRUE(service->isColorPickerActive());
    EXPECT_TRUE(hostCalls.isEmpty()); // the picker hides nothing

    // Return with an empty batch leaves the picker up.
    key(view(1), Qt::Key_Return);
    ASSERT_EQ(controller->overlayPanels().size(), 2);

    // Three picks on two screens must end up in a single list held by the service, in the order of
    // the clicks.
    click(view(0), QPoint(15, 15), Qt::ControlModifier);
    click(view(0), QPoint(35, 15), Qt::ControlModifier);
    click(view(1), QPoint(15, 15), Qt::ControlModifier);
    const QStringList batch = service->pendingPickedColorHexes();
    ASSERT_EQ(batch.size(), 3);
    // Each view shows the full batch, including the colours picked on the other screen.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(qobject_cast<ColorPickerView*>(view(i))->pendingHexes(), batch);

    click(view(1), QPoint(55, 25));
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    EXPECT_FALSE(service->isColorPickerActive());
    // The card is made by a task on the scheduler after the overlays have gone, so that task has
    // to run before the board is checked.
    scheduler.runPending();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // The third pick, (15, 15) on the right screen, is desktop pixel (415, 15): red is 41 * 7 %
    // 256 = 31, green is 1 * 11 = 11 and blue is 0x33, which gives #1F0B33. Qt writes hex names in
    // lower case, hence toUpper().
    const auto hex = [this](int x, int y) { return desktopAt(x, y).name(QColor::HexRgb).toUpper(); };
    EXPECT_EQ(vm->allCardsCache().back()->paletteColors(),
              (QStringList{hex(15, 15), hex(35, 15), hex(415, 15), hex(455, 25)}));
    EXPECT_TRUE(service->pendingPickedColorHexes().isEmpty());
}

TEST_F(CaptureWindowControllerTest, ReturnCommitsTheBatchAndEscapeDropsIt)
{
    service->startPickColor();
    waitForOverlays();
    click(view(0), QPoint(5, 5), Qt::ControlModifier);
    // The same pixel again on purpose: a batch keeps duplicates, so the card below has the colour
    // twice.
    click(view(0), QPoint(5, 5), Qt::ControlModifier);
    // Pressed on the right screen although the picks were made on the left, so any panel can
    // commit the common batch.
    EXPECT_TRUE(key(view(1), Qt::Key_Enter, Qt::KeypadModifier));
    scheduler.runPending();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    const QString hex = desktopAt(5, 5).name(QColor::HexRgb).toUpper();
    EXPECT_EQ(vm->allCardsCache().back()->paletteColors(), (QStringList{hex, hex}));

    service->startPickColor();
    waitForOverlays();
    click(view(0), QPoint(5, 5), Qt::ControlModifier);
    key(view(1), Qt::Key_Escape);
    scheduler.runPending();
    EXPECT_TRUE(controller->overlayPanels().isEmpty());
    // Still the one card from the first half, so the pick dropped by Escape left nothing behind.
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
}

TEST_F(CaptureWindowControllerTest, ShiftSlowsTheRegionPointerFiftyFold)
{
    controller->showCaptureToolbar();
    controller->executeCaptureFromToolbar();
    scheduler.advance(CaptureWindowController::settleDelay);
    waitForOverlays();
    QWidget* left = view(0);
    mouse(left, QEvent::MouseMove, QPoint(100, 100));
    EXPECT_EQ(service->globalMouseLocation(), QPointF(100, 100));
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(left, &shift);
    EXPECT_TRUE(service->isPrecisionModeActive());
    // The pointer's own position says nothing while slowed.
    mouse(left, QEvent::MouseMove, QPoint(200, 100), Qt::ShiftModifier);
    // Neither the event's (200, 100) nor a fiftieth of the way, (102, 100): while slowed, the
    // position carried by a move is not used at all.
    EXPECT_EQ(service->globalMouseLocation(), QPointF(100, 100));
}

TEST_F(CaptureWindowControllerTest, TheToolbarAndThePickersFollowANewAppearanceWhileShown)
{
    // Renders the widget into a picture and reads one pixel of its fill, so the test sees what is
    // painted and not just the theme flag.
    const auto background = [](QWidget* widget) {
        // Inside the rounded frame, clear of items and dividers.
        return widget->grab().toImage().pixelColor(widget->width() - 6, widget->height() / 2);
    };
    controller->showCaptureToolbar();
    auto* toolbar = qobject_cast<CaptureToolbar*>(controller->toolbarPanel()->content());
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isDarkTheme());
    const QColor darkFill = background(toolbar);

    dark = false;
    // Changing the member alone tells nobody. The notification makes the controller ask
    // darkTheme() again and pass the answer to what is on the screen.
    notifications.post(NotificationNames::appearanceDidChange);
    EXPECT_FALSE(toolbar->isDarkTheme());
    const QColor lightFill = background(toolbar);
    // Lightness runs from 0 to 255. The two limits lie far apart, so small changes to the colours
    // do not break the test.
    EXPECT_GT(lightFill.lightness(), 200);
    EXPECT_LT(darkFill.lightness(), 60);

    // The picker's badge and strip follow the same way.
    key(controller->toolbarPanel(), Qt::Key_Escape);
    service->startPickColor();
    waitForOverlays();
    // These pickers were opened after the change to light, so they must also start out with the
    // current theme and not with the one from build().
    for (CaptureOverlayPanel* panel : controller->overlayPanels())
        EXPECT_FALSE(qobject_cast<ColorPickerView*>(panel->content())->isDarkTheme());
    dark = true;
    notifications.post(NotificationNames::appearanceDidChange);
    for (CaptureOverlayPanel* panel : controller->overlayPanels())
        EXPECT_TRUE(qobject_cast<ColorPickerView*>(panel->content())->isDarkTheme());
}

} // namespace
} // namespace quorvane::test
