#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/QtScreenProvider.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/X11WindowSystem.h"
#include "platform/x11/XConnection.h"
#include "support/TempDir.h"
#include "support/TwoScreenServer.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <xcb/xtest.h>

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test::twoscreens;

// The window manager on a real X server with two monitors under openbox
// (tests/support/two_screen_xorg.sh): where the sidebar comes back at start-up
// and where it goes when monitors are unplugged, plugged in or change mode.
// Frames are read back from the X server, not from Qt.
namespace {

const QString left = QStringLiteral("DUMMY0");
const QString right = QStringLiteral("DUMMY1");

class TwoScreenWindowsTest : public quorvane::test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (const QString reason = unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_TRUE(screenNamed(left) && screenNamed(right));
        ASSERT_EQ(QGuiApplication::primaryScreen()->name(), left);
        ASSERT_TRUE(windowSystem.isAvailable());
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")));
    }
    void TearDown() override
    {
        window.reset();
        manager.reset();
    }

    // What an earlier session left: the sidebar preferred on `screen`.
    void storePreferredScreen(const QString& screen)
    {
        defaults->set(WindowStateKeys::preferredDisplayName, screen);
        defaults->set(WindowStateKeys::preferredDisplayIsBuiltIn, false);
    }
    void storeFloatingFrame(const QRect& frame)
    {
        defaults->set(WindowStateKeys::sidebarMode, QStringLiteral("floating"));
        defaults->set(WindowStateKeys::floatingFrame, QuorvaneViewModel::stringFromRect(QRectF(frame)));
    }

    // The manager takes the main window over, as at start-up.
    void takeOver()
    {
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &notifications;
        deps.scheduler = &Scheduler::shared();
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        manager = std::make_unique<WindowManager>(deps);
        window = std::make_unique<FloatingWindow>();
        window->setGeometry(200, 200, 400, 600);
        manager->setMainWindow(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Where the server has the main window, in root coordinates.
    QRect serverFrame() const
    {
        return quorvane::test::twoscreens::serverFrame(x.get(), x.root(), quint32(window->winId()));
    }
    // The server has the window at `expected`, and Qt agrees (in points,
    // where a screen's pixel ratio is not 1).
    ::testing::AssertionResult placedAt(const QRect& expected, std::optional<QRect> points = std::nullopt) const
    {
        const QRect inPoints = points.value_or(expected);
        if (waitUntil([&] { return serverFrame() == expected && window->geometry() == inPoints; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected " << describe(expected) << ", the server has "
                                             << describe(serverFrame()) << " and Qt "
                                             << describe(window->geometry()) << " (its QWindow "
                                             << describe(window->windowHandle()->geometry()) << ")";
    }
    // The window lies wholly in the work area of `screen`, at `size`.
    ::testing::AssertionResult wholeOn(const QString& screen, const QSize& size) const
    {
        const auto inside = [&] {
            const QScreen* s = screenNamed(screen);
            return s && s->availableGeometry().contains(serverFrame()) && serverFrame().size() == size;
        };
        if (waitUntil(inside))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the server has " << describe(serverFrame()) << ", not on " << screen.toStdString();
    }
    static std::string describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
    // The band along the top of a screen's work area, 200 points thick.
    static QRect topBandOn(const QString& screen)
    {
        const QRect v = screenNamed(screen)->availableGeometry();
        return QRect(v.x(), v.y(), v.width(), 200);
    }

    // XTest motion to a point given in Qt's points: the server moves in
    // native pixels, which Qt scales around each screen's own origin.
    void fakeMotionTo(const QScreen* screen, QPointF points)
    {
        const QPoint origin = screen->geometry().topLeft();
        const double ratio = screen->devicePixelRatio();
        const QPoint native = origin + QPoint(int(std::lround((points.x() - origin.x()) * ratio)),
                                              int(std::lround((points.y() - origin.y()) * ratio)));
        xcb_test_fake_input(x.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), int16_t(native.x()),
                            int16_t(native.y()), 0);
        xcb_flush(x.get());
    }
    // Handlers see one position per turn: a move away is delivered before
    // the next one, or the two would end in one.
    void fakeMotionDelivered(const QScreen* screen, QPointF points)
    {
        QPointF delivered;
        const auto subscription = pointer.subscribe([&](const PointerState& state) { delivered = state.position; });
        fakeMotionTo(screen, points);
        // Within a point: the watcher rounds native pixels down to points.
        EXPECT_TRUE(waitUntil([&] { return (delivered - points).manhattanLength() <= 2; }))
            << "the motion reached the watcher";
        pointer.unsubscribe(subscription);
    }

    // Qt moves a window to its new screen when it handles the server's
    // configure event, which may come a turn after the frame is in place.
    QString settledScreenName(const QString& expected)
    {
        (void)QTest::qWaitFor([&] { return window->screen() && window->screen()->name() == expected; }, 3000);
        return window->screen() ? window->screen()->name() : QString();
    }

    X11WindowSystem windowSystem;
    X11PointerWatcher pointer;
    QtWindowAnimator animator;
    QtScreenProvider screens;
    NotificationCenter notifications;
    XConnection x;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<FloatingWindow> window;
};

} // namespace

TEST_F(TwoScreenWindowsTest, TheSidebarComesBackOnTheScreenItWasLeftOn)
{
    struct Case {
        const char* name;
        const char* mode;
        const char* anchor;
        QRect storedFrame; // floating only
        QRect expected;
    };
    // DUMMY1 is 1024x768 at 1280,0; the primary DUMMY0 is 800 high, so a
    // bottom band there is where the y-up conversion goes wrong first.
    const Case cases[] = {
        {"band along the top", "dock", "top", {}, QRect(1280, 0, 1024, 200)},
        {"band along the bottom of the lower screen", "dock", "bottom", {}, QRect(1280, 568, 1024, 200)},
        {"band along the right edge", "dock", "right", {}, QRect(2304 - 200, 0, 200, 768)},
        {"floating window on that screen", "floating", "top", QRect(1500, 100, 400, 600), QRect(1500, 100, 400, 600)},
        // Stored on the other screen: it moves over, keeping its distance
        // from the left and bottom edges of the work area (100 from the bottom).
        {"floating window stored on the other screen", "floating", "top", QRect(300, 100, 400, 600),
         QRect(1580, 68, 400, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        manager.reset();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings-%1.json").arg(c.name)));
        storePreferredScreen(right);
        defaults->set(WindowStateKeys::currentAnchor, QString::fromLatin1(c.anchor));
        if (QString::fromLatin1(c.mode) == QStringLiteral("floating"))
            storeFloatingFrame(c.storedFrame);
        takeOver();
        EXPECT_TRUE(placedAt(c.expected));
        EXPECT_EQ(settledScreenName(right), right);
    }
}

TEST_F(TwoScreenWindowsTest, UnpluggingTheScreenUnderTheBandMovesItToTheOtherAndBackWhenItReturns)
{
    storePreferredScreen(right);
    takeOver();
    ASSERT_TRUE(placedAt(topBandOn(right)));

    ASSERT_TRUE(unplugRightScreen());
    EXPECT_TRUE(placedAt(topBandOn(left)));
    EXPECT_EQ(settledScreenName(left), left);
    // The preference still names the screen that went away.
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::preferredDisplayName), right);

    ASSERT_TRUE(plugRightScreen());
    EXPECT_TRUE(placedAt(topBandOn(right)));
    EXPECT_EQ(settledScreenName(right), right);
}

TEST_F(TwoScreenWindowsTest, UnpluggingTheScreenUnderTheFloatingWindowBringsItWholeOntoTheOther)
{
    storePreferredScreen(right);
    storeFloatingFrame(QRect(1800, 100, 400, 600));
    takeOver();
    ASSERT_TRUE(placedAt(QRect(1800, 100, 400, 600)));

    ASSERT_TRUE(unplugRightScreen());
    EXPECT_TRUE(wholeOn(left, QSize(400, 600)));
    EXPECT_EQ(settledScreenName(left), left);

    ASSERT_TRUE(plugRightScreen());
    EXPECT_TRUE(wholeOn(right, QSize(400, 600)));
}

TEST_F(TwoScreenWindowsTest, TheBandFollowsItsScreenWhenTheScreensChange)
{
    struct Case {
        const char* name;
        std::function<bool()> change;
        QRect expected;
    };
    const Case cases[] = {
        {"its screen gets a smaller mode",
         [] {
             return xrandr({"--output", "DUMMY0", "--mode", "1024x768"})
                 && waitUntil([] { return screenNamed("DUMMY0")->geometry().width() == 1024; });
         },
         QRect(0, 0, 1024, 200)},
        {"a screen is plugged in to its left", [] { return unplugRightScreen() && plugRightScreen("--left-of"); },
         QRect(1024, 0, 1280, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.reset();
        manager.reset();
        // Back to the starting layout: DUMMY0 at 1280x800 on the left.
        ASSERT_TRUE(xrandr({"--output", "DUMMY0", "--mode", "1280x800", "--pos", "0x0", "--output", "DUMMY1",
                            "--mode", "1024x768", "--pos", "1280x0"}));
        ASSERT_TRUE(waitUntil([] {
            return QGuiApplication::screens().size() == 2 && screenNamed("DUMMY0")->geometry() == QRect(0, 0, 1280, 800)
                && screenNamed("DUMMY1")->geometry() == QRect(1280, 0, 1024, 768);
        }));
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings-%1.json").arg(c.name)));
        takeOver();
        ASSERT_TRUE(placedAt(QRect(0, 0, 1280, 200)));

        ASSERT_TRUE(c.change());
        EXPECT_TRUE(placedAt(c.expected));
        EXPECT_EQ(settledScreenName(left), left);
    }
}

TEST_F(TwoScreenWindowsTest, TheCanvasCoversItsScreenAndGoesWithTheWindowsWhenThatScreenIsUnplugged)
{
    storePreferredScreen(right);
    takeOver();
    manager->toggleCanvasMode();
    FloatingWindow* canvas = manager->canvasWindow();
    ASSERT_TRUE(canvas);
    const auto canvasAt = [&](const QRect& expected) {
        return waitUntil([&] {
            return quorvane::test::twoscreens::serverFrame(x.get(), x.root(), quint32(canvas->winId())) == expected;
        });
    };
    // The whole screen: no panel reserves an edge of it.
    EXPECT_TRUE(canvasAt(screenNamed(right)->geometry()));

    ASSERT_TRUE(unplugRightScreen());
    EXPECT_TRUE(canvasAt(screenNamed(left)->geometry()));
    ASSERT_TRUE(plugRightScreen());
    EXPECT_TRUE(canvasAt(screenNamed(right)->geometry()));
    manager->toggleCanvasMode();
    EXPECT_TRUE(waitUntil([&] { return !manager->canvasWindow(); }));
}

// Also run with DUMMY1 at a pixel ratio of 2 (see tests/CMakeLists.txt): the
// pointer comes in native pixels and must meet the band in points.
TEST_F(TwoScreenWindowsTest, HoverAtTheTopOfTheOtherScreenRevealsTheCollapsedBandThere)
{
    storePreferredScreen(right);
    takeOver();
    const QScreen* screen = screenNamed(right);
    const QRect band = topBandOn(right);
    ASSERT_TRUE(placedAt(QRect(band.topLeft(), band.size() * screen->devicePixelRatio()), band));
    manager->dock().setDockCollapsed(true);
    ASSERT_TRUE(waitUntil([&] { return window->ignoresMouseEvents(); }));

    // Away first (a manual collapse waits for the pointer to leave), then
    // into the strip along the top, three quarters of the way across.
    const double across = band.x() + band.width() * 0.75;
    fakeMotionDelivered(screen, QPointF(across, screen->geometry().bottom() - 20));
    fakeMotionTo(screen, QPointF(across, band.y() + 2));
    EXPECT_TRUE(waitUntil([&] { return manager->dock().lastDockHoverState() && !window->ignoresMouseEvents(); }))
        << "the pointer reached the strip, the band stayed collapsed";
}
