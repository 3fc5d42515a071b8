/*
 * Covers the sidebar as a floating window and its switches to and from the docked band, along with
 * the checks on stored frames and sizes at startup. Tests seed defaults before makeWithWindow when
 * they are about startup, and change the mode afterwards when they are about switching. The two
 * modes share one window, so each switch has to save or restore the frame, the minimum size, the
 * opacity and the click-through state. Floating frames are stored in the window's own geometry,
 * with y counted downwards, whereas frame() counts it upwards.
 */
#include "WindowTestFixture.h"

#include "viewmodels/QuorvaneViewModel.h"

#include <QTest>

#include <limits>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

TEST_F(WindowManagerTest, TheFirstFloatIsCentredAndTheFrameComesBackAfterTheDock)
{
    WindowManager& wm = makeWithWindow();
    wm.setSidebarMode(SidebarMode::Floating);
    // Centred in the visible frame, not the whole screen: (1280 - 400) / 2 = 440 and (770 - 600) /
    // 2 = 85.
    EXPECT_EQ(frame(), QRectF(440, 85, 400, 600));
    EXPECT_EQ(window->minimumSize(), QSize(120, 120)) << "a user's resize stops at 120 x 120";
    ASSERT_TRUE(wm.floatingResizeGrips());
    EXPECT_TRUE(wm.floatingResizeGrips()->grip(Qt::BottomEdge | Qt::RightEdge)->isVisible());
    EXPECT_FALSE(wm.dock().dockMonitorsRunning());
    EXPECT_FALSE(windowSystem.moveResizeLocked.contains(quint32(window->winId())));

    window->setGeometry(200, 150, 500, 400);
    wm.setSidebarMode(SidebarMode::Dock);
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::floatingFrame),
              QuorvaneViewModel::stringFromRect(QRectF(200, 150, 500, 400)));
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200));
    EXPECT_FALSE(wm.floatingResizeGrips()) << "the band has its own handle";
    // The minimum must go back to zero for the dock, because a band may be as thin as 70 and a
    // floor of 120 would stop it.
    EXPECT_EQ(window->minimumSize(), QSize(0, 0));
    wm.setSidebarMode(SidebarMode::Floating);
    EXPECT_EQ(window->geometry(), QRect(200, 150, 500, 400));
}

TEST_F(WindowManagerTest, ACollapsedDockComesBackCollapsedAfterFloating)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    wm.setSidebarMode(SidebarMode::Floating);
    // Floating shows the window although the dock is collapsed. The collapse choice is kept apart
    // from the visible state and takes effect again on return.
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_FALSE(clickThrough());
    wm.dock().setDockCollapsed(false);
    EXPECT_TRUE(wm.isDockCollapsed()) << "no collapse switch while floating";
    wm.setSidebarMode(SidebarMode::Dock);
    scheduler.runPending();
    EXPECT_TRUE(wm.isDockCollapsed());
    EXPECT_EQ(window->alpha(), 0.0);
    EXPECT_TRUE(clickThrough());
}

TEST_F(WindowManagerTest, SwitchingToTheActiveModeDoesNothingNotEvenASave)
{
    WindowManager& wm = makeWithWindow();
    // The key is removed first so that any write would show. If it is still missing after the
    // call, the switch to the active mode returned without saving.
    defaults->remove(WindowStateKeys::sidebarMode);
    wm.setSidebarMode(SidebarMode::Dock);
    EXPECT_FALSE(defaults->contains(WindowStateKeys::sidebarMode));
    wm.onMenuToggleSidebarMode();
    wm.onMenuToggleSidebarMode();
    EXPECT_EQ(wm.sidebarMode(), SidebarMode::Dock);
}

TEST_F(WindowManagerTest, AStartInFloatingModeKeepsTheStoredFrameAndCollapseChoice)
{
    defaults->set(WindowStateKeys::sidebarMode, QStringLiteral("floating"));
    defaults->set(WindowStateKeys::floatingFrame, QStringLiteral("{{300, 120}, {450, 500}}"));
    // Both choices are stored together: the collapse must not hide a floating window, yet it has
    // to survive until the first switch to the dock.
    defaults->set(WindowStateKeys::isDockCollapsed, true);
    WindowManager& wm = makeWithWindow();
    EXPECT_EQ(wm.sidebarMode(), SidebarMode::Floating);
    EXPECT_EQ(window->geometry(), QRect(300, 120, 450, 500));
    EXPECT_EQ(window->alpha(), 1.0);
    // Saving straight after the start must write back the same rectangle, or the window would
    // drift from one launch to the next.
    wm.saveWindowState();
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::floatingFrame), QStringLiteral("{{300, 120}, {450, 500}}"));
    wm.setSidebarMode(SidebarMode::Dock);
    scheduler.runPending();
    EXPECT_TRUE(wm.isDockCollapsed());
}

TEST_F(WindowManagerTest, UnusableOrOffScreenFloatingFramesAreTreatedAsAbsent)
{
    // One case each for text that does not parse, a frame smaller than the 120 x 120 minimum, one
    // far off the screens, and one whose top edge at 740 leaves 60 points above the bottom of the
    // 800-point primary. All four give the centred default.
    for (const QString& stored : {QStringLiteral("garbage"), QStringLiteral("{{10, 10}, {20, 20}}"),
                                  QStringLiteral("{{9000, 9000}, {400, 600}}"),
                                  QStringLiteral("{{1250, 740}, {400, 600}}")}) {
        defaults->set(WindowStateKeys::sidebarMode, QStringLiteral("floating"));
        defaults->set(WindowStateKeys::floatingFrame, stored);
        makeWithWindow();
        EXPECT_EQ(frame(), QRectF(440, 85, 400, 600)) << stored.toStdString();
        window.reset();
        manager.reset();
    }
}

TEST_F(WindowManagerTest, StoredDockSizesAreFiniteAndClamped)
{
    const struct {
        QVariant stored;
        double size;
    } cases[] = {{1e9, 600}, {std::numeric_limits<double>::infinity(), 200}, {10, 70}, {-5, 200},
                 {QStringLiteral("300"), 200}, {350, 350}};
    for (const auto& c : cases) {
        defaults->set(WindowStateKeys::dockSize, c.stored);
        WindowManager& wm = makeWithWindow();
        EXPECT_EQ(wm.dock().dockSize(), c.size) << c.stored.toString().toStdString();
        EXPECT_LE(frame().height(), 770);
        window.reset();
        manager.reset();
    }
}

TEST_F(WindowManagerTest, SavingDuringAModeSwitchKeepsTheFloatingFrame)
{
    WindowManager& wm = makeWithWindow();
    wm.setSidebarMode(SidebarMode::Floating);
    window->setGeometry(10, 20, 300, 400);
    wm.setSidebarMode(SidebarMode::Dock);
    // The rectangle has to be captured before the band is laid out. Saved any later, the stored
    // floating frame would be that of the band.
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::floatingFrame),
              QuorvaneViewModel::stringFromRect(QRectF(10, 20, 300, 400)));
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::sidebarMode), QStringLiteral("dock"));
}

TEST_F(WindowManagerTest, ResetPositionGivesTheDefaultFrameWithoutChangingTheDockSize)
{
    WindowManager& wm = makeWithWindow();
    wm.setCurrentAnchor(WindowAnchor::Left);
    wm.resetWindowPosition();
    // The default frame for the left edge is 300 wide, while the dock size stays 200. The next
    // anchor change lays the band out from the dock size again: 1280 - 200 = 1080.
    EXPECT_EQ(frame(), QRectF(0, 0, 300, 770));
    EXPECT_EQ(wm.dock().dockSize(), 200);
    wm.setCurrentAnchor(WindowAnchor::Right);
    EXPECT_EQ(frame(), QRectF(1080, 0, 200, 770));
}

TEST_F(WindowManagerTest, AFloatingSidebarKeepsItsLevelWhicheverWindowHasTheKeys)
{
    WindowManager& wm = makeWithWindow();
    wm.setSidebarMode(SidebarMode::Floating);
    window->show();
    QWidget other;
    other.setGeometry(0, 0, 100, 100);
    other.show();
    const auto keys = [](QWidget& w) {
        w.activateWindow();
        // Activation comes back from the window system as an event, so the helper runs the event
        // loop until it arrives and returns false on timeout. Checking isActiveWindow right after
        // the request could fail at random.
        return QTest::qWaitFor([&w] { return w.isActiveWindow(); });
    };

    ASSERT_TRUE(keys(*window));
    EXPECT_TRUE(window->staysOnTop()) << "with the keys it stays above other programs";
    EXPECT_TRUE(windowSystem.keptAbove.contains(ManagedWindow::liveId(window.get())));
    ASSERT_TRUE(keys(other));
    EXPECT_TRUE(window->staysOnTop());
    // Hiding and showing again must not lose the level either, which is checked while the other
    // window has the keys.
    window->hide();
    EXPECT_TRUE(window->staysOnTop());
    window->show();
    ASSERT_TRUE(keys(*window));
    wm.setAlwaysOnTop(false);
    EXPECT_FALSE(window->staysOnTop());
    // Both records have to agree: the window's own flag and the state held by the window system.
    EXPECT_FALSE(windowSystem.keptAbove.contains(ManagedWindow::liveId(window.get())));
}
