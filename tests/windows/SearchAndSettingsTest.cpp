/*
 * Drives a window manager through the fixture's scheduler, pointer and settings to check the
 * search panel, the settings window and a screen change that meets an open sheet. Each test builds
 * the manager with makeWithWindow(), changes one of these inputs or a window, then reads frames
 * and flags back. Time moves by hand through scheduler.advance(), so a delayed effect shows up
 * once enough time has been stepped. Frames from frameOf() are y-up, while pointer positions and
 * QWidget::move() use Qt's y-down space.
 */
#include "WindowTestFixture.h"

#include "platform/notifications/NotificationNames.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

TEST_F(WindowManagerTest, TheSearchPanelIsCentredFocusedAndEscapeKeepsWhatWasTyped)
{
    WindowManager& wm = makeWithWindow();
    QStringList posted;
    notifications.addObserver(NotificationNames::sidebarSearchQueryDidChange, &wm,
                              [&](const Notification& n) { posted << n.userInfo.value("query").toString(); });
    // Read before the panel opens, so the inequality below proves that presenting it issued a new
    // token.
    const QUuid token = wm.sheets().sidebarSearchFocusToken();
    wm.presentSidebarSearchPanel();
    ManagedWindow* panel = wm.searchPanelWindow();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(wm.sheets().isSidebarSearchPresented());
    EXPECT_NE(wm.sheets().sidebarSearchFocusToken(), token);
    // The centre is x 260 + 760 / 2 = 640 and y 306 + 158 / 2 = 385, the middle of a visible frame
    // 1280 wide and 770 high.
    EXPECT_EQ(wm.frameOf(panel), QRectF(260, 306, 760, 158)) << "centred in the visible frame";
    auto* field = panel->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("tree"));
    EXPECT_EQ(wm.sidebarSearchDraftQuery(), QStringLiteral("tree"));
    EXPECT_TRUE(posted.isEmpty()) << "typing changes only the draft";
    // Escape goes to the panel rather than the field, and must post the draft once as well as
    // close the panel.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(posted, QStringList{QStringLiteral("tree")});
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(wm.sheets().isSidebarSearchPresented());

    // The second call meets a panel that is already open; it must neither make another nor lose
    // the text.
    wm.presentSidebarSearchPanel();
    wm.presentSidebarSearchPanel();
    EXPECT_EQ(wm.searchPanelWindow(), panel) << "one panel, reused";
    EXPECT_EQ(panel->findChild<QLineEdit*>()->text(), QStringLiteral("tree")) << "starts with the applied text";
}

TEST_F(WindowManagerTest, TheSearchPanelReadsShowOnAllDesktopsOnlyWhenMade)
{
    // Set before the panel exists: the value at its making is what counts, so the switch to true
    // further down must not reach the reused panel.
    defaults->set(SettingsKeys::showOnAllDesktops, false);
    WindowManager& wm = makeWithWindow();
    wm.presentSidebarSearchPanel();
    EXPECT_FALSE(wm.searchPanelWindow()->isOnAllDesktops());
    defaults->set(SettingsKeys::showOnAllDesktops, true);
    wm.dismissSidebarSearchPanel(false);
    wm.presentSidebarSearchPanel();
    EXPECT_FALSE(wm.searchPanelWindow()->isOnAllDesktops());
}

TEST_F(WindowManagerTest, TheSettingsWindowIsCentredOnTheScreenUnderThePointer)
{
    WindowManager& wm = makeWithWindow();
    pointer.state.position = QPoint(1500, 300); // Qt's space: on the second screen
    wm.showSettingsWindow();
    ManagedWindow* window = wm.sheets().settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->size(), QSize(650, 550));
    // The centre is x 1455 + 325 = 1780 and y 175 + 275 = 450.
    EXPECT_EQ(wm.frameOf(window), QRectF(1455, 175, 650, 550)) << "on the whole frame of the second screen";
    pointer.state.position = QPoint(100, 100);
    // Moved away while open, so that the next call has to place the window again and not merely
    // find it.
    window->move(0, 0);
    wm.showSettingsWindow();
    EXPECT_EQ(wm.sheets().settingsWindow(), window);
    // Centred would be (315, 125), under the docked band that stays on top
    // and the toolbar islands that come up beside its lower edge.
    const QRectF settings = wm.frameOf(window);
    EXPECT_EQ(settings.center().x(), 640) << "re-centred across the screen";
    for (QWidget* other : {static_cast<QWidget*>(wm.mainWindow()), static_cast<QWidget*>(wm.toolbarWindow()),
                           static_cast<QWidget*>(wm.sidebarControlsWindow())})
        EXPECT_FALSE(settings.intersects(wm.frameOf(other))) << other->windowTitle().toStdString();
    // In y-up space top() is the lower edge. Centred, the window would reach up to 125 + 550 =
    // 675, past the band's lower edge at 570, so it may be lowered or made shorter, but to no less
    // than 260.
    EXPECT_GE(settings.top(), 0) << "inside the screen";
    EXPECT_GE(settings.height(), 260);
}

TEST_F(WindowManagerTest, OpenSettingsStaysWhereItIsWhileTheBandMovesFromEdgeToEdge)
{
    WindowManager& wm = makeWithWindow();
    wm.setAnchor(WindowAnchor::Left);
    // Lets the move to the left edge finish, so that the frame recorded below is measured against
    // a band at rest.
    scheduler.advance(3);
    pointer.state.position = QPoint(640, 400);
    wm.showSettingsWindow();
    ManagedWindow* window = wm.sheets().settingsWindow();
    ASSERT_TRUE(window);
    const QRectF placed = wm.frameOf(window);
    // Its Position menu is under the pointer for the next choice; at the top
    // edge it stays whole where it was, not pushed down to the screen's edge.
    for (const WindowAnchor anchor : {WindowAnchor::Top, WindowAnchor::Bottom, WindowAnchor::Right,
                                      WindowAnchor::Left, WindowAnchor::Top}) {
        wm.setAnchor(anchor);
        // Thirty steps of 0.1 cover three seconds, so a shift in the middle of the band's move is
        // caught as well as one at its end.
        for (int turn = 0; turn < 30; ++turn) {
            scheduler.advance(0.1);
            EXPECT_EQ(wm.frameOf(window), placed) << int(anchor) << " after " << turn + 1 << " tenths";
        }
        EXPECT_EQ(wm.currentAnchor(), anchor);
    }
}

TEST_F(WindowManagerTest, TheSettingsWindowFollowsShowOnAllDesktopsWhileItIsOpen)
{
    WindowManager& wm = makeWithWindow();
    wm.showSettingsWindow();
    ManagedWindow* window = wm.sheets().settingsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isOnAllDesktops());
    // The switch in its own Basic tab.
    wm.applyShowOnAllDesktops(false);
    EXPECT_FALSE(window->isOnAllDesktops());
    // The window's own flag is not enough: the window system must have dropped its id too.
    EXPECT_FALSE(windowSystem.allDesktops.contains(ManagedWindow::liveId(window)));
    wm.applyShowOnAllDesktops(true);
    EXPECT_TRUE(windowSystem.allDesktops.contains(ManagedWindow::liveId(window)));
}

TEST_F(WindowManagerTest, AScreenChangeDuringASheetIsAppliedWhenTheSheetCloses)
{
    WindowManager& wm = makeWithWindow();
    QDialog sheet(window.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    // Without a sheet that Qt counts as modal, the screen change would not be held back and the
    // test would prove nothing.
    ASSERT_EQ(QApplication::activeModalWidget(), &sheet);
    wm.screenParametersDidChange();
    EXPECT_FALSE(wm.hasPendingDisplayRestore());
    // Hiding the sheet is what turns the held change into a pending restore; the time stepped
    // after it lets that restore run.
    sheet.hide();
    EXPECT_TRUE(wm.hasPendingDisplayRestore());
    scheduler.advance(0.6);
    EXPECT_EQ(frame(), QRectF(0, 570, 1280, 200));
}
