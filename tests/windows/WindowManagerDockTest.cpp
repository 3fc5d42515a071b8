/*
 * Drives the docked sidebar band through the WindowManagerTest fixture: layout on a screen edge,
 * thickness, edge moves, collapse and hover reveal, and then the full-screen canvas window and its
 * taskbar rules. A test typically builds the manager with makeWithWindow, calls it or moves the
 * pointer with pointAt, steps the fixture's scheduler, and compares the window, the stored
 * defaults and the recorded windowSystem state. Time passes through scheduler.advance and queued
 * work through runPending, so expectations between two steps pin down intermediate states. frame()
 * counts y upwards from the bottom of the primary screen, while window geometry counts it
 * downwards from the top. The primary is 1280 x 800 with 770 points visible, which is where most
 * of the expected numbers come from.
 */
#include "WindowTestFixture.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

namespace {

// Counts geometry changes of a window.
class DockFrameCounter : public QObject {
public:
    // Counts events, not frame changes: one new geometry can deliver both a move and a resize and
    // so add 2.
    int changes = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            ++changes;
        // Returning false lets the event travel on to the window, so counting does not disturb the
        // layout under test.
        return false;
    }
};

} // namespace

TEST_F(WindowManagerTest, TakingOverLaysTheBandAlongTheTopOfTheVisibleFrame)
{
    WindowManager& wm = makeWithWindow();
    // The visible frame ends at 770, so a band 200 thick starts at 770 - 200 = 570 and leaves the
    // 30 points of the panel above it free.
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200));
    EXPECT_EQ(wm.sidebarSize(), QSizeF(1280, 200));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_FALSE(clickThrough());
    EXPECT_TRUE(window->staysOnTop());
    EXPECT_TRUE(wm.dock().dockMonitorsRunning());
    EXPECT_TRUE(windowSystem.moveResizeLocked.contains(quint32(window->winId())))
        << "Alt+drag must not move the band";
    EXPECT_EQ(window->minimumSize(), QSize(0, 0)) << "a 70-point band must not meet the floating minimum";
}

TEST_F(WindowManagerTest, DockSizeIsClampedAndIgnoredWhileFloating)
{
    WindowManager& wm = makeWithWindow();
    wm.setDockSize(20);
    // 20 is raised to the lower limit of 70, and the band hangs from the top: 770 - 70 = 700. The
    // request for 1000 further down stops at the upper limit of 600.
    EXPECT_EQ(wm.dock().dockSize(), 70);
    EXPECT_EQ(frame(), QRectF(0, 700, 1280, 70));
    wm.setDockSize(1000);
    EXPECT_EQ(wm.dock().dockSize(), 600);
    wm.setCurrentAnchor(WindowAnchor::Left);
    // Pushes the window off its edge, so that the next size change has to restore the position as
    // well as the width. Keeping the current x would leave the band at 300 instead of 0.
    window->move(300, 0);
    wm.setDockSize(250);
    EXPECT_EQ(frame(), QRectF(0, 0, 250, 770)) << "the left band starts at the visible frame";
    wm.setSidebarMode(SidebarMode::Floating);
    // 100 lies within 70 to 600, so the unchanged 250 below comes from the floating mode and not
    // from clamping.
    wm.setDockSize(100);
    EXPECT_EQ(wm.dock().dockSize(), 250);
}

TEST_F(WindowManagerTest, ABurstOfResizeRequestsChangesTheFrameOnceWithTheLatestSize)
{
    WindowManager& wm = makeWithWindow();
    DockFrameCounter counter;
    window->installEventFilter(&counter);
    // The requests run from 100 to 299, and each replaces the pending size. Nothing may reach the
    // window before the scheduler runs, and then just the last value, 299, is applied.
    for (int i = 0; i < 200; ++i)
        wm.scheduleDockSizeUpdate(100 + i);
    EXPECT_EQ(counter.changes, 0);
    scheduler.runPending();
    EXPECT_EQ(wm.dock().dockSize(), 299);
    EXPECT_LE(counter.changes, 2) << "one frame change (a move and a resize event)";
    // The pending size must be cleared once applied, otherwise a later run could bring back an old
    // thickness.
    EXPECT_FALSE(wm.dock().pendingDockSize());
}

TEST_F(WindowManagerTest, AnEdgeMoveFadesOutRelaysWhileHiddenAndFadesIn)
{
    windowSystem.compositor = true;
    WindowManager& wm = makeWithWindow();
    // The move runs in stages, checked here at 0.2, 0.5, 0.7 and 1.0 s after the request: faded
    // out, laid out on the new edge, new anchor committed, faded in. currentAnchor names the old
    // edge until the third stage, so code that reads it during a move still sees Top.
    wm.setAnchor(WindowAnchor::Left);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Top);
    // The toolbar is held back from the start of the move and released after the band is visible
    // again and the pending work has run.
    EXPECT_TRUE(wm.panels().deferToolbarUntilSidebarVisible());
    scheduler.advance(0.2);
    EXPECT_EQ(window->alpha(), 0.0) << "faded out after 0.2 s";
    scheduler.advance(0.3);
    EXPECT_EQ(frame(), QRectF(0, 0, 200, 770)) << "re-laid while hidden";
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Top);
    scheduler.advance(0.2);
    // The anchor switches while alpha is still 0, so whatever depends on the edge changes before
    // the band can be seen.
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Left);
    EXPECT_EQ(window->alpha(), 0.0);
    scheduler.advance(0.3);
    EXPECT_EQ(window->alpha(), 1.0);
    scheduler.runPending();
    EXPECT_FALSE(wm.panels().deferToolbarUntilSidebarVisible());
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::currentAnchor), QStringLiteral("left"));
}

TEST_F(WindowManagerTest, ADockSizeResetDuringAnEdgeMoveLetsTheMoveFinishAtTheDefaultSize)
{
    // Reset All: back to the top, then the default thickness, at once.
    WindowManager& wm = makeWithWindow();
    wm.setAnchor(WindowAnchor::Left);
    scheduler.advance(3);
    ASSERT_EQ(wm.currentAnchor(), WindowAnchor::Left);
    // A thickness other than the default is needed here, since otherwise the reset below would
    // have nothing to change.
    wm.setDockSize(320);
    wm.setAnchor(WindowAnchor::Top);
    // Called with no scheduler step after setAnchor, so it lands in the middle of the move. The
    // reset must neither cancel the move nor leave the band hidden, and the result has to combine
    // both requests: top edge, 770 - 200 = 570.
    wm.resetDockSizeToDefault();
    scheduler.advance(3);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Top);
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200));
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::currentAnchor), QStringLiteral("top"));
}

TEST_F(WindowManagerTest, ANewerEdgeMoveWinsOverAnOlderOne)
{
    windowSystem.compositor = true;
    WindowManager& wm = makeWithWindow();
    wm.setAnchor(WindowAnchor::Left);
    // 0.4 s is after the fade-out and before the anchor commit seen at 0.7 s in the test above, so
    // the first move is interrupted while the band is hidden. Its remaining steps must not run, or
    // they would put the band on the left or leave it at alpha 0.
    scheduler.advance(0.4);
    wm.setAnchor(WindowAnchor::Bottom);
    scheduler.advance(3);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Bottom);
    EXPECT_EQ(frame(), QRectF(0, 0, 1280, 200));
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_FALSE(clickThrough());
}

TEST_F(WindowManagerTest, EdgeMovesDoNothingWhileFloatingOrToTheSameEdge)
{
    WindowManager& wm = makeWithWindow();
    wm.setAnchor(WindowAnchor::Top);
    // A real edge move has the band at alpha 0 from 0.2 to 0.7 s, so a look at 0.25 s would catch
    // a fade started by mistake.
    scheduler.advance(0.25);
    EXPECT_EQ(window->alpha(), 1.0) << "no fade for the same edge";
    wm.setSidebarMode(SidebarMode::Floating);
    wm.setAnchor(WindowAnchor::Left);
    scheduler.advance(2);
    EXPECT_EQ(wm.currentAnchor(), WindowAnchor::Top);
}

TEST_F(WindowManagerTest, MovingToAnotherScreenKeepsTheBandOnItsEdge)
{
    WindowManager& wm = makeWithWindow();
    wm.moveWindowToScreen(2, true, false, false);
    // The second screen begins at x 1280, is 1000 wide and has its visible top at 800, so the band
    // takes that full width and starts at 800 - 200 = 600. The thickness carries over from the
    // first screen.
    EXPECT_EQ(frame(), QRectF(1280, 600, 1000, 200));
    EXPECT_EQ(defaults->integerValue(WindowStateKeys::currentDisplayID), 2);
    EXPECT_EQ(defaults->stringValue(WindowStateKeys::preferredDisplayName), QStringLiteral("DP-2"));
    // To its own screen: nothing unless forced.
    window->setGeometry(QRect(1400, 100, 300, 300));
    wm.moveWindowToScreen(2, false, false, false);
    EXPECT_EQ(window->geometry(), QRect(1400, 100, 300, 300));
    wm.moveWindowToScreen(2, false, false, true);
    EXPECT_EQ(frame(), QRectF(1280, 600, 1000, 200));
}

TEST_F(WindowManagerTest, CollapseFadesThenLetsClicksThroughAndExpandWinsOverALateCompletion)
{
    windowSystem.compositor = true;
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    EXPECT_TRUE(wm.isDockCollapsed());
    EXPECT_TRUE(wm.dock().waitingForExit());
    EXPECT_FALSE(clickThrough()) << "still clickable while fading";
    // Halfway through the 0.2 s fade. The expand must invalidate the completion of the collapse,
    // which would otherwise make a visible band let clicks through. The full second that follows
    // leaves time for a late completion to show up.
    scheduler.advance(0.1);
    wm.dock().setDockCollapsed(false);
    scheduler.advance(1);
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_FALSE(clickThrough()) << "the older collapse completion was dropped";

    wm.dock().setDockCollapsed(true);
    scheduler.advance(0.2);
    EXPECT_EQ(window->alpha(), 0.0);
    // Click-through arrives with the end of the fade, not with the request, so a band that can
    // still be seen still takes clicks.
    EXPECT_TRUE(clickThrough());
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200)) << "the band stays in place";
    EXPECT_EQ(defaults->object(WindowStateKeys::isDockCollapsed), QVariant(true));
}

TEST_F(WindowManagerTest, WithoutACompositorTheEndStateComesAtOnce)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    // Checked before any scheduler step: with no fade to wait for, alpha drops within the call
    // itself. Click-through is still queued work and needs the runPending below.
    EXPECT_EQ(window->alpha(), 0.0);
    EXPECT_TRUE(windowSystem.invisible.contains(quint32(window->winId()))) << "an empty bounding shape";
    scheduler.runPending();
    EXPECT_TRUE(clickThrough());
    EXPECT_TRUE(windowSystem.clickThrough.contains(quint32(window->winId())));
}

TEST_F(WindowManagerTest, HoverRevealWaitsForTheFirstExitAfterAManualCollapse)
{
    WindowManager& wm = makeWithWindow();
    // y 780 lies above the visible frame, in the strip along the screen edge that reveals a
    // collapsed band. Collapsing with the pointer already there must not reveal the band again at
    // once.
    pointAt({600, 780});
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    pointAt({600, 790});
    EXPECT_FALSE(wm.dock().lastDockHoverState()) << "the pointer has not left the strip yet";
    // Leaving the strip ends the wait, and the same point that was ignored a moment ago now
    // reveals the band.
    pointAt({600, 300});
    EXPECT_FALSE(wm.dock().waitingForExit());
    pointAt({600, 790});
    EXPECT_TRUE(wm.dock().lastDockHoverState());
    scheduler.runPending();
    EXPECT_EQ(window->alpha(), 1.0);
    EXPECT_FALSE(clickThrough());
    EXPECT_TRUE(wm.dockIsHovered());

    // Leaving: hidden 0.3 s later, one pending hide however many events.
    pointAt({600, 300});
    // Further moves outside must not postpone the hide or stack up more of them. The steps bracket
    // the delay: at 0.29 s the band is still held, at 0.31 s it goes.
    pointAt({610, 300});
    pointAt({620, 300});
    EXPECT_TRUE(wm.dock().hasPendingDockHide());
    scheduler.advance(0.29);
    EXPECT_TRUE(wm.dock().lastDockHoverState());
    scheduler.advance(0.02);
    scheduler.runPending();
    EXPECT_FALSE(wm.dock().lastDockHoverState());
    EXPECT_EQ(window->alpha(), 0.0);
    EXPECT_TRUE(clickThrough());
}

TEST_F(WindowManagerTest, PanelFlagsHoldARevealedBandAndTheDelayedHideRereadsThem)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    // Leaves the strip once to end the wait that follows a manual collapse. Without this the next
    // move into the strip would be ignored and the ASSERT would fail.
    pointAt({600, 300});
    pointAt({600, 790});
    ASSERT_TRUE(wm.dock().lastDockHoverState());
    pointAt({600, 100});
    ASSERT_TRUE(wm.dock().hasPendingDockHide());
    // The panel opens after the hide was queued, so a check made at queueing time would miss it.
    // When the 0.3 s run out, the state is read again and the band stays.
    wm.setSidebarPanelPresented(SidebarPanelKind::Filter);
    scheduler.advance(0.5);
    EXPECT_TRUE(wm.dock().lastDockHoverState()) << "an open side panel holds the band";
    pointAt({600, 50});
    EXPECT_TRUE(wm.dock().lastDockHoverState());
    // With the panel open, a further move outside does not even queue a hide.
    EXPECT_FALSE(wm.dock().hasPendingDockHide());
}

TEST_F(WindowManagerTest, ClickModeIgnoresTheStripButABadgeClickReveals)
{
    defaults->set(SettingsKeys::dockRevealMode, QStringLiteral("click"));
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    pointAt({600, 300});
    // In hover mode this path, out of the strip and back in, would reveal the band. In click mode
    // it leaves it collapsed.
    pointAt({600, 790});
    EXPECT_FALSE(wm.dock().lastDockHoverState());
    wm.dock().revealDockFromBadgeClick();
    scheduler.runPending();
    EXPECT_TRUE(wm.dock().lastDockHoverState());
    EXPECT_FALSE(clickThrough());
    // 650 is inside the band (570 to 770) but outside the strip, so a revealed band counts its
    // whole area as hovered.
    pointAt({600, 650});
    EXPECT_FALSE(wm.dock().hasPendingDockHide()) << "stays while the pointer is inside";
    pointAt({600, 100});
    scheduler.advance(0.3);
    scheduler.runPending();
    EXPECT_FALSE(wm.dock().lastDockHoverState());
}

TEST_F(WindowManagerTest, AnExternalFileDragIntoTheStripRevealsEvenInClickMode)
{
    defaults->set(SettingsKeys::dockRevealMode, QStringLiteral("click"));
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockCollapsed(true);
    scheduler.runPending();
    windowSystem.dragOffer = WindowSystem::DragOffer{0x7777, {QStringLiteral("text/uri-list")}};
    // A held button with a file offer is not enough on its own, the pointer also has to reach the
    // strip. The first point proves that, the second reveals the band despite click mode.
    pointAt({600, 300}, Qt::LeftButton);
    EXPECT_FALSE(wm.dock().lastDockHoverState());
    pointAt({600, 790}, Qt::LeftButton);
    EXPECT_TRUE(wm.dock().lastDockHoverState());

    // The same drag source now offers a type that is not recognised, so the answer depends on the
    // offered types and not on a drag merely being there.
    windowSystem.dragOffer = WindowSystem::DragOffer{0x7777, {QStringLiteral("application/x-private")}};
    EXPECT_FALSE(wm.hasExternalDragPayload()) << "no known type";
    windowSystem.dragOffer.reset();
    EXPECT_FALSE(wm.hasExternalDragPayload());
}

TEST_F(WindowManagerTest, TheSidebarIsInTheTaskbarUnlessHiddenFromTheDock)
{
    WindowManager& wm = makeWithWindow();
    const quint32 id = quint32(window->winId());
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(id));
    wm.applyDockVisibility(true, false);
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(id));
    wm.applyDockVisibility(false, false);
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(id));
}

// The application may keep both windows in the taskbar although the setting
// is on (no tray icon to reach them): a canvas window made later follows it.
TEST_F(WindowManagerTest, TheCanvasCoversItsScreenButTheEdgeAPanelReserves)
{
    WindowManager& wm = makeWithWindow();
    wm.toggleCanvasMode();
    ASSERT_TRUE(wm.canvasWindow());
    // The primary's panel reserves 30 points along its top (y-up 770 of 800).
    EXPECT_EQ(wm.canvasWindow()->geometry(), QRect(0, 30, 1280, 770));

    // The panel goes away while the canvas shows: the canvas takes the whole frame.
    screens.list[0].visibleFrame = screens.list[0].frame;
    wm.screenParametersDidChange();
    // The canvas follows a changed screen after scheduled work, so the geometry is compared once
    // that has had time to run.
    scheduler.advance(1.0);
    EXPECT_EQ(wm.canvasWindow()->geometry(), QRect(0, 0, 1280, 800));
    wm.toggleCanvasMode();
}

TEST_F(WindowManagerTest, TheCanvasWindowFollowsTheSidebarsTaskbarRule)
{
    defaults->set(SettingsKeys::hideFromDock, true);
    WindowManager& wm = makeWithWindow();
    wm.applyDockVisibility(false, false);
    wm.toggleCanvasMode();
    ASSERT_TRUE(wm.canvasWindow());
    const quint32 canvas = quint32(wm.canvasWindow()->winId());
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(canvas)) << "out of the taskbar with nothing to reach it";
    wm.applyDockVisibility(true, false);
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(canvas));
    wm.toggleCanvasMode();
}

namespace {

// The canvas window the manager made ahead: made, never shown, untitled.
FloatingWindow* canvasWindowMadeAhead(const QWidget* mainWindow)
{
    FloatingWindow* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<FloatingWindow*>(widget);
        if (window && window != mainWindow && window->testAttribute(Qt::WA_WState_Created) && !window->isVisible()
            && window->windowTitle().isEmpty())
            found = window;
    }
    return found;
}

} // namespace

// The display server's part of a new screen-sized window is done some
// seconds after launch and after leaving the canvas, not while switching.
TEST_F(WindowManagerTest, TheCanvasTakesTheWindowMadeAheadWithTheRulesOfTheMoment)
{
    WindowManager& wm = makeWithWindow();
    wm.applyDockVisibility(false, false);
    EXPECT_FALSE(canvasWindowMadeAhead(window.get())) << "made during launch";
    // The spare window is made after a delay that has passed by 3.5 s, and the check just above
    // shows it is not there during launch.
    scheduler.advance(3.5);
    QPointer<FloatingWindow> ahead = canvasWindowMadeAhead(window.get());
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->geometry(), QRect(0, 30, 1280, 770));
    EXPECT_FALSE(ahead->testAttribute(Qt::WA_TranslucentBackground)) << "no compositor, no see-through visual";

    // The spare was made while the sidebar belonged in the taskbar and no tray icon was shown.
    // Using it must apply the present rule, so the canvas has to end up out of the taskbar.
    wm.setTrayIconShown(true); // a rule changed since it was made
    wm.toggleCanvasMode();
    ASSERT_EQ(wm.canvasWindow(), ahead.data());
    EXPECT_TRUE(ahead->isVisible());
    EXPECT_EQ(ahead->windowTitle(), QStringLiteral("Canvas"));
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(quint32(ahead->winId())));
    // Longer than the 3.5 s that sufficed before, so a spare scheduled while the canvas is open
    // would be found.
    scheduler.advance(5.0);
    EXPECT_FALSE(canvasWindowMadeAhead(window.get())) << "a second one made while the canvas shows";

    wm.toggleCanvasMode();
    scheduler.advance(3.5);
    FloatingWindow* next = canvasWindowMadeAhead(window.get());
    ASSERT_TRUE(next) << "none made after leaving the canvas";
    EXPECT_NE(next, ahead.data());
}

// A window's visual is fixed when it is made, and its frame by the screen
// of the moment: one made before either changed is not used.
TEST_F(WindowManagerTest, AWindowMadeAheadForAnotherCompositorOrFrameIsNotUsed)
{
    for (const bool compositorChanges : {true, false}) {
        SCOPED_TRACE(compositorChanges ? "compositor came" : "panel went away");
        // Each pass alters the screen or the compositor, so both are put back before the manager
        // is built.
        screens.list[0].visibleFrame = {0, 0, 1280, 770};
        windowSystem.compositor = false;
        WindowManager& wm = makeWithWindow();
        scheduler.advance(3.5);
        QPointer<FloatingWindow> ahead = canvasWindowMadeAhead(window.get());
        ASSERT_TRUE(ahead);
        if (compositorChanges) {
            windowSystem.compositor = true;
            wm.compositorDidChange();
        } else {
            // Unlike the compositor change, this one is not announced to the manager. The
            // comparison therefore has to happen when the canvas is opened, not in a notification.
            screens.list[0].visibleFrame = screens.list[0].frame;
        }
        wm.toggleCanvasMode();
        ASSERT_TRUE(wm.canvasWindow());
        EXPECT_NE(wm.canvasWindow(), ahead.data());
        EXPECT_EQ(wm.canvasWindow()->geometry(),
                  compositorChanges ? QRect(0, 30, 1280, 770) : QRect(0, 0, 1280, 800));
        // Objects given to deleteLater stay alive until their deferred delete event is delivered.
        // Sending it here lets the QPointer show whether the rejected window was really released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(ahead) << "the unused one is kept";
        wm.toggleCanvasMode();
        // Window and manager are dropped at the end of a pass, so the next makeWithWindow does not
        // meet those of the previous one. The references taken in this pass must not be used after
        // this.
        window.reset();
        manager.reset();
    }
}

// A layer over the screen, the canvas stays out of Alt+Tab while the tray
// icon leads back to it, also with the sidebar in the taskbar.
TEST_F(WindowManagerTest, TheCanvasWindowLeavesWindowCyclingWhileTheTrayIconShows)
{
    WindowManager& wm = makeWithWindow();
    wm.applyDockVisibility(false, false);
    wm.setTrayIconShown(true);
    wm.toggleCanvasMode();
    ASSERT_TRUE(wm.canvasWindow());
    const quint32 canvas = quint32(wm.canvasWindow()->winId());
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(canvas));
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(quint32(window->winId()))) << "the sidebar left the taskbar";
    // The canvas is already open here, so the rule has to reach an existing window in both
    // directions and not just one being created.
    wm.setTrayIconShown(false);
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(canvas)) << "no tray icon: the taskbar is the way back";
    wm.setTrayIconShown(true);
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(canvas));
    wm.toggleCanvasMode();
}
