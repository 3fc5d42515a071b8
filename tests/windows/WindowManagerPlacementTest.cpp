/*
 * Checks where the window manager puts its window when screens vanish, when the window is dragged
 * or resized, and when the anchor changes. Each test builds a manager on the fixture's fakes,
 * edits the screen list, window or pointer directly, then advances the manual scheduler so that
 * delayed work runs at a known moment. Expected frames are in y-up coordinates, so a band along
 * the top has its y at the upper edge of the usable area minus its thickness.
 */
#include "WindowTestFixture.h"

using namespace quorvane;
using quorvane::test::WindowManagerTest;

TEST_F(WindowManagerTest, AMissingPreferredScreenFallsBackAtOnceThenRetriesEightTimes)
{
    defaults->set(WindowStateKeys::preferredDisplayName, QStringLiteral("DP-2"));
    defaults->set(WindowStateKeys::preferredDisplayIsBuiltIn, false);
    WindowManager& wm = makeWithWindow();
    // The second screen spans y 100 to 800, so a band 200 thick along its top starts at 600.
    ASSERT_EQ(frame(), QRectF(1280, 600, 1000, 200)) << "on the preferred screen " << frame().x() << "," << frame().y() << " " << frame().width() << "x" << frame().height();

    const ScreenInfo second = screens.list.takeLast();
    wm.screenParametersDidChange();
    scheduler.advance(0.6);
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200)) << "a removed screen is never used";
    int attempts = 0;
    // The limit of 20 turns a restore that never gives up into a wrong count instead of a hang.
    while (wm.hasPendingDisplayRestore() && attempts < 20) {
        scheduler.advance(1.2);
        ++attempts;
    }
    EXPECT_EQ(attempts, 8);

    wm.screenParametersDidChange();
    // The 2.4 seconds use up two attempts while the screen is still absent. It is then put back
    // without another change notice, so the third attempt has to find it.
    scheduler.advance(0.6 + 1.2 * 2);
    screens.list << second;
    scheduler.advance(1.2);
    EXPECT_EQ(frame(), QRectF(1280, 600, 1000, 200)) << "back at the next attempt";
    EXPECT_FALSE(wm.hasPendingDisplayRestore());
}

TEST_F(WindowManagerTest, ANewScreenChangeRestartsTheCount)
{
    defaults->set(WindowStateKeys::preferredDisplayName, QStringLiteral("Gone"));
    defaults->set(WindowStateKeys::preferredDisplayIsBuiltIn, false);
    WindowManager& wm = makeWithWindow();
    wm.screenParametersDidChange();
    // Five of the eight attempts are spent here. A count carried over the next change would leave
    // three, not eight.
    scheduler.advance(0.6 + 1.2 * 5);
    wm.screenParametersDidChange();
    int attempts = 0;
    scheduler.advance(0.6);
    while (wm.hasPendingDisplayRestore() && attempts < 20) {
        scheduler.advance(1.2);
        ++attempts;
    }
    EXPECT_EQ(attempts, 8);
}

TEST_F(WindowManagerTest, AnOffScreenWindowIsCentredAfterLoading)
{
    make();
    window = std::make_unique<FloatingWindow>();
    defaults->set(WindowStateKeys::sidebarMode, QStringLiteral("floating"));
    defaults->set(WindowStateKeys::floatingFrame, QStringLiteral("{{100, 100}, {400, 600}}"));
    manager->setMainWindow(window.get());
    // Moved away after the takeover but before the pending work runs. Centring in the 1280x770
    // usable area gives x = (1280 - 400) / 2 = 440 and y = (770 - 600) / 2 = 85.
    window->setGeometry(5000, 5000, 400, 600);
    scheduler.runPending();
    EXPECT_EQ(frame(), QRectF(440, 85, 400, 600));
}

TEST_F(WindowManagerTest, TheDockScreenIsNoneOnceItIsRemoved)
{
    WindowManager& wm = makeWithWindow();
    wm.moveWindowToScreen(2, false, false, false);
    ASSERT_EQ(wm.dock().resolvedDockScreen()->number, 2u);
    screens.list.removeLast();
    window->setGeometry(0, 0, 10, 10);
    EXPECT_EQ(wm.dock().resolvedDockScreen()->number, 1u);
    wm.setDockSize(300);
    EXPECT_EQ(frame(), QRectF(0, 470, 1280, 300));
}

TEST_F(WindowManagerTest, ADragIsFollowedUntilTheServerReportsNoButton)
{
    WindowManager& wm = makeWithWindow();
    wm.setSidebarMode(SidebarMode::Floating);
    // Lets the move caused by the mode change stop counting as a drag before the real one starts.
    scheduler.advance(0.1);
    pointer.state.buttons = Qt::LeftButton;
    window->move(QPoint(1400, 200));
    EXPECT_TRUE(wm.isDraggingWindow());
    EXPECT_EQ(defaults->integerValue(WindowStateKeys::currentDisplayID), 2);
    scheduler.advance(0.5);
    EXPECT_TRUE(wm.isDraggingWindow()) << "a button held outside our windows keeps the poll going";
    // The button stays set in the fake state, so the drag can end here only because the query is
    // invalid.
    pointer.state.valid = false; // a failed query counts as released
    scheduler.advance(0.1);
    EXPECT_FALSE(wm.isDraggingWindow());
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::preferredDisplayName), QStringLiteral("DP-2"));
    EXPECT_TRUE(defaults->stringValue(WindowStateKeys::floatingFrame)->contains(QStringLiteral("1400")));
}

TEST_F(WindowManagerTest, MovesWithinOneScreenDoNotRewriteTheSettings)
{
    WindowManager& wm = makeWithWindow();
    wm.setSidebarMode(SidebarMode::Floating);
    scheduler.runPending();
    // This first move comes before the counter is connected, so a write it may cause is not
    // counted.
    window->move(QPoint(110, 100));
    int writes = 0;
    QObject::connect(defaults.get(), &Defaults::valueChanged, [&](const QString& key) {
        if (key == WindowStateKeys::currentDisplayID)
            ++writes;
    });
    for (int i = 0; i < 50; ++i)
        window->move(QPoint(120 + i, 100));
    EXPECT_EQ(writes, 0);
}

TEST_F(WindowManagerTest, TheFloatingWindowIsNeverResizedBelow120)
{
    WindowManager& wm = makeWithWindow();
    EXPECT_EQ(wm.windowWillResize(window.get(), {50, 500}), QSizeF(50, 500)) << "no floor while docked";
    wm.setSidebarMode(SidebarMode::Floating);
    EXPECT_EQ(wm.windowWillResize(window.get(), {50, 500}), QSizeF(120, 500));
    // A height of exactly 120 is allowed and passes unchanged.
    EXPECT_EQ(wm.windowWillResize(window.get(), {300, 120}), QSizeF(300, 120));
}

TEST_F(WindowManagerTest, AScreenRemovedDuringAnEdgeMoveIsNotUsedByTheLaterStages)
{
    windowSystem.compositor = true;
    WindowManager& wm = makeWithWindow();
    wm.moveWindowToScreen(2, false, false, false);
    scheduler.advance(0.1);
    wm.setAnchor(WindowAnchor::Left);
    // Stops partway through the edge move, so the screen disappears between its stages.
    scheduler.advance(0.2);
    screens.list.removeLast();
    window->setGeometry(0, 0, 10, 10);
    scheduler.advance(1);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Left);
    EXPECT_EQ(frame(), QRectF(0, 0, 200, 770)) << "laid out on the screen that is left";
    // An interrupted move must not leave the window partly transparent.
    EXPECT_EQ(window->alpha(), 1.0);
}
