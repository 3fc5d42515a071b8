/*
 * Checks that the dock's chrome, meaning toolbar, sidebar island, badge and resize handle, is
 * wired to the WindowManager in both directions. State published by the manager has to show in the
 * views, and clicks, hovers and drags on the views have to reach the manager. Time is driven by a
 * manual scheduler: many effects are put off to a later turn, so a test acts, checks that nothing
 * happened too early, advances, and checks again. Views may be rebuilt on the way, which is why
 * the tests fetch them anew after larger changes.
 */
#include "WindowTestFixture.h"

#include "views/chrome/DockBadgeView.h"
#include "views/chrome/DockResizeHandle.h"
#include "views/chrome/FloatingToolbar.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/SidebarControlsIsland.h"
#include "views/chrome/SidebarIconButton.h"
#include "views/chrome/ToolbarButton.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

namespace {

class ChromeWiringTest : public WindowManagerTest {
protected:
    // Looks the bar up on each call, since a rebuild replaces the panel's content. qobject_cast
    // gives null if the content is some other widget, which the tests assert on.
    FloatingToolbar* toolbarView() const
    {
        return qobject_cast<FloatingToolbar*>(static_cast<PanelWindow*>(manager->toolbarWindow())->content());
    }
    SidebarControlsIsland* islandView() const
    {
        return qobject_cast<SidebarControlsIsland*>(
            static_cast<PanelWindow*>(manager->sidebarControlsWindow())->content());
    }
    // Takes a position local to the target and derives the global one from it. Delivery is
    // synchronous, so the handler has finished when this returns.
    void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

} // namespace

TEST_F(ChromeWiringTest, TheToolbarIsTheRealBarFedFromTheManagersState)
{
    WindowManager& wm = makeWithWindow();
    // Hovering the dock is what brings up the toolbar here; the bar is fetched after it.
    wm.dock().setDockHovered(true);
    FloatingToolbar* bar = toolbarView();
    ASSERT_TRUE(bar) << "the chrome's toolbar, not a placeholder";
    EXPECT_TRUE(bar->state().isDockMode);
    EXPECT_EQ(bar->state().anchor, WindowAnchor::Top);
    EXPECT_EQ(bar->state().orientation, ToolbarOrientation::horizontal);
    EXPECT_EQ(bar->buttons().size(), 8) << "eight buttons docked";
    EXPECT_EQ(wm.toolbarWindow()->size(), bar->sizeHint());

    wm.toggleGhostMode();
    EXPECT_TRUE(toolbarView()->state().isGhostMode) << "a published change reaches the bar at once";

    wm.setAnchor(WindowAnchor::Right);
    // Lets the move to the right edge finish. Hovering out and in then shows the toolbar again for
    // the new edge, where it stands upright.
    scheduler.advance(2);
    wm.dock().setDockHovered(false);
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarView());
    EXPECT_EQ(toolbarView()->state().anchor, WindowAnchor::Right);
    EXPECT_EQ(toolbarView()->state().orientation, ToolbarOrientation::vertical);
}

TEST_F(ChromeWiringTest, ToolbarButtonsRunTheManagersOperationsAfterTheClick)
{
    WindowManager& wm = makeWithWindow();
    int added = 0;
    wm.setToolbarBoardActions({[&] { ++added; }, {}});
    wm.dock().setDockHovered(true);
    FloatingToolbar* bar = toolbarView();
    ASSERT_TRUE(bar);
    // items and buttons() are matched by index, so both have to list the same entries in the same
    // order for this state.
    const auto items = FloatingToolbar::items(bar->state());
    auto clickItem = [&](FloatingToolbar::Item item) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].item == item)
                toolbarView()->buttons().at(int(i))->click();
        }
    };
    clickItem(FloatingToolbar::Item::addFiles);
    EXPECT_EQ(added, 1);
    // Collapsing waits for the scheduler: the flag is still false when click returns and true one
    // advance later.
    clickItem(FloatingToolbar::Item::collapse);
    EXPECT_FALSE(wm.isDockCollapsed()) << "not inside the click";
    scheduler.advance(1);
    EXPECT_TRUE(wm.isDockCollapsed());
}

TEST_F(ChromeWiringTest, HoveringTheBarHoldsTheToolbarThroughTheHost)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    ASSERT_TRUE(toolbarView());
    reportToolbarHover(&wm, true);
    EXPECT_TRUE(wm.toolbarIsHovered());
    wm.dock().setDockHovered(false);
    // Half a second is longer than the 0.25 that suffices below to hide the toolbar, so it is the
    // bar's hover that keeps it visible here.
    scheduler.advance(0.5);
    EXPECT_TRUE(wm.toolbarWindow()->isVisible()) << "the bar's hover holds the family";
    reportToolbarHover(&wm, false);
    // Leaving the bar does not hide it at once but starts a timed hide, which has run out after
    // 0.25.
    EXPECT_TRUE(wm.panels().hasPendingToolbarHide());
    scheduler.advance(0.25);
    EXPECT_FALSE(wm.toolbarWindow()->isVisible());
}

TEST_F(ChromeWiringTest, TheIslandOpensSidePanelsAndFollowsTheOpenOne)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    SidebarControlsIsland* island = islandView();
    ASSERT_TRUE(island);
    EXPECT_FALSE(island->state().activePanel);
    // The sort button is a toggle: the first click opens the Sort panel, the second closes it and
    // leaves no active panel. The island's state has to follow each time without an advance of the
    // scheduler.
    island->sortButton()->click();
    EXPECT_EQ(wm.panels().activeSidebarPanel(), SidebarPanelKind::Sort);
    EXPECT_EQ(islandView()->state().activePanel, SidebarPanelKind::Sort);
    EXPECT_TRUE(wm.explorerPanelWindow()->isVisible());
    islandView()->sortButton()->click();
    EXPECT_FALSE(wm.panels().activeSidebarPanel());
    EXPECT_FALSE(islandView()->state().activePanel);
}

TEST_F(ChromeWiringTest, TheBadgeIsTheRealBadgeAndItsClickRevealsTheDock)
{
    WindowManager& wm = makeWithWindow();
    pointAt({640, 100}); // well away from the top band
    // With the pointer far from the edge, no hover reveals the band, so the badge stays to be
    // clicked.
    wm.dock().setDockCollapsed(true);
    scheduler.advance(1);
    ASSERT_TRUE(wm.panels().badgeWindow()->isVisible());
    auto* badge = qobject_cast<DockBadgeView*>(static_cast<PanelWindow*>(wm.panels().badgeWindow())->content());
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->anchor(), WindowAnchor::Top);
    // The 24-point window takes clicks on the badge's own 10-point frame only.
    EXPECT_EQ(wm.panels().badgeWindow()->size(), QSize(70, 24));
    // The 10-point frame is centred in the 24-point window: (24 - 10) / 2 = 7, so rows 7 to 16
    // take clicks and 7 rows on either side let them through.
    EXPECT_EQ(wm.panels().badgeWindow()->inputRegion(), QRegion(0, 7, 70, 10));
    badge->click();
    // Revealed and collapsed are separate states: the hover flag turns true while the dock stays
    // collapsed.
    EXPECT_TRUE(wm.dock().lastDockHoverState()) << "the click reveals the band";
    EXPECT_TRUE(wm.isDockCollapsed()) << "revealed, not expanded for good";
    scheduler.advance(1); // the band drawn
    QTRY_VERIFY2(QApplication::activeWindow() == window.get(), "the band has the keys");
}

TEST_F(ChromeWiringTest, APressOnTheBadgeSeenFirstByThePointerWatchGivesTheBandTheKeys)
{
    WindowManager& wm = makeWithWindow();
    pointAt({640, 100});
    wm.dock().setDockCollapsed(true);
    scheduler.advance(1);
    ManagedWindow* badge = wm.panels().badgeWindow();
    ASSERT_TRUE(badge->isVisible());
    QWidget other;
    other.resize(200, 100);
    other.show();
    // Another window takes the activation first, so that the band having the keys at the end is a
    // real change.
    other.activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == &other);

    // Below the capsule the badge's window shows nothing: the press is not the badge's.
    const QPoint corner = badge->geometry().topLeft();
    // Row 21 lies past row 16, the last one that takes input. The second move, without a button,
    // is the release.
    pointer.move(corner + QPoint(35, 21), Qt::LeftButton);
    pointer.move(corner + QPoint(35, 21));
    scheduler.advance(1);
    EXPECT_FALSE(wm.dock().lastDockHoverState());
    EXPECT_EQ(QApplication::activeWindow(), &other);

    // On the capsule, at the edge: the band comes out by hover and hides the badge before
    // the badge would see the press, which still hands the band the keys.
    pointer.move(corner + QPoint(35, 12), Qt::LeftButton);
    // Row 12 falls within 7 to 16. The reveal and the hiding of the badge happen inside the
    // pointer's move, before the scheduler advances; the keys follow afterwards.
    EXPECT_TRUE(wm.dock().lastDockHoverState());
    EXPECT_FALSE(badge->isVisible());
    scheduler.advance(1);
    QTRY_VERIFY2(QApplication::activeWindow() == window.get(), "the band has the keys");
}

TEST_F(ChromeWiringTest, TheResizeHandleLiesOnTheBandsInnerEdgeInDockModeOnly)
{
    WindowManager& wm = makeWithWindow();
    window->show(); // a hidden window is told its size only when shown
    DockResizeHandle* handle = wm.dockResizeHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->parentWidget(), window.get());
    EXPECT_EQ(handle->orientation(), Qt::Horizontal);
    // QRect's bottom() is the last row inside the rectangle, so a handle flush with the edge ends
    // at height - 1. The same holds for right() below.
    EXPECT_EQ(handle->geometry().bottom(), window->height() - 1) << "the top band's lower edge";
    EXPECT_EQ(handle->width(), window->width());

    wm.setAnchor(WindowAnchor::Left);
    scheduler.advance(2);
    // Fetched again, because the handle is asked for anew after a change of edge or mode, and is
    // null once the window floats.
    ASSERT_TRUE(wm.dockResizeHandle());
    EXPECT_EQ(wm.dockResizeHandle()->orientation(), Qt::Vertical);
    EXPECT_EQ(wm.dockResizeHandle()->geometry().right(), window->width() - 1) << "the left band's right edge";
    EXPECT_EQ(wm.dockResizeHandle()->height(), window->height());

    wm.setSidebarMode(SidebarMode::Floating);
    scheduler.advance(2);
    EXPECT_FALSE(wm.dockResizeHandle()) << "a floating window resizes at its frame";
}

TEST_F(ChromeWiringTest, DraggingTheHandleResizesTheDockOncePerTurn)
{
    WindowManager& wm = makeWithWindow();
    window->show();
    DockResizeHandle* handle = wm.dockResizeHandle();
    ASSERT_TRUE(handle);
    const double before = wm.dock().dockSize();
    const QPoint start = handle->rect().center();
    sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_TRUE(wm.isResizing());
    // Both moves are measured from the press, so the result is before + 50 and not before + 70.
    // The first request of 20 is replaced while still pending and never applied.
    sendMouse(handle, QEvent::MouseMove, start + QPoint(0, 20), Qt::LeftButton);
    sendMouse(handle, QEvent::MouseMove, start + QPoint(0, 50), Qt::LeftButton);
    EXPECT_TRUE(wm.dock().pendingDockSize().has_value());
    scheduler.runPending();
    EXPECT_DOUBLE_EQ(wm.dock().dockSize(), before + 50) << "the latest request only";
    // The release ends the resize, and after the next turn the settings hold the final size.
    sendMouse(handle, QEvent::MouseButtonRelease, start + QPoint(0, 50), Qt::NoButton);
    scheduler.runPending();
    EXPECT_FALSE(wm.isResizing());
    EXPECT_DOUBLE_EQ(defaults->doubleValue(WindowStateKeys::dockSize), before + 50) << "saved at the end";
}

TEST_F(ChromeWiringTest, ThePanelThemeFollowsTheAppearanceSetting)
{
    WindowManager& wm = make();
    defaults->set(SettingsKeys::appearance, QStringLiteral("Dark"));
    EXPECT_TRUE(wm.usesDarkPanelTheme());
    defaults->set(SettingsKeys::appearance, QStringLiteral("Light"));
    EXPECT_FALSE(wm.usesDarkPanelTheme());
    // The answer depends on the desktop running the test, so it is compared with PanelTheme's own
    // reading and not with a fixed value.
    defaults->set(SettingsKeys::appearance, QStringLiteral("System"));
    EXPECT_EQ(wm.usesDarkPanelTheme(), PanelTheme::desktopUsesDarkScheme());
}

TEST_F(ChromeWiringTest, ANewAppearanceRebuildsTheBarAndKeepsTheIsland)
{
    WindowManager& wm = makeWithWindow();
    wm.dock().setDockHovered(true);
    // QPointer turns null when the bar is deleted. Comparing plain addresses would not prove a
    // rebuild, since a new bar could get the old one's address.
    QPointer<FloatingToolbar> before = toolbarView();
    SidebarControlsIsland* island = islandView();
    ASSERT_TRUE(before && island);
    wm.handleAppearanceDidChange();
    ASSERT_TRUE(toolbarView());
    EXPECT_FALSE(before) << "rebuilt in the new scheme";
    // The island is compared by address: it has to be the same object after the change.
    EXPECT_EQ(islandView(), island);
    EXPECT_TRUE(toolbarView()->state().isDockMode) << "and fed the state again";
}
