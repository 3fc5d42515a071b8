/*
 * Checks which windows are kept out of the taskbar, and which window the settings window is tied
 * to. The tests show windows of several kinds, switch the rule with applyDockVisibility() or
 * toggle canvas mode, and look up native ids in the sets and maps that windowSystem records. A
 * window must have been shown before its id means anything there.
 */
#include "WindowTestFixture.h"

#include "windows/TaskbarRule.h"

#include <QDialog>
#include <QMenu>

using namespace quorvane;
using quorvane::test::WindowManagerTest;

namespace {

// The tests treat 0 as having no native window, hence their asserts on the ids before looking them
// up.
quint32 idOf(const QWidget* window)
{
    return ManagedWindow::liveId(window);
}

} // namespace

TEST_F(WindowManagerTest, EveryWindowShownFollowsTheTaskbarRuleAndPanelsKeepTheirOwn)
{
    WindowManager& wm = makeWithWindow();
    window->show();
    wm.showSettingsWindow();
    wm.presentSidebarSearchPanel();
    QDialog alert(window.get());
    alert.show();
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(idOf(wm.sheets().settingsWindow()) && idOf(&alert) && idOf(&menu));
    // Kept for the end of the test, where the same panel must still be marked after the rule is
    // lifted.
    const quint32 panel = idOf(wm.searchPanelWindow());
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(panel)) << "a tool panel is never in the taskbar";
    // A tool panel of Qt's making (the capture toolbar) is none either.
    QWidget toolPanel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    toolPanel.show();
    ASSERT_TRUE(idOf(&toolPanel));
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(idOf(&toolPanel))) << "Qt's tool panel in the taskbar";

    // These windows are already on screen, so the rule has to reach them in place and not just at
    // their next show.
    wm.applyDockVisibility(true, false);
    for (const QWidget* shown : {static_cast<QWidget*>(window.get()),
                                 static_cast<QWidget*>(wm.sheets().settingsWindow()), static_cast<QWidget*>(&alert)})
        EXPECT_TRUE(windowSystem.skipTaskbar.contains(idOf(shown))) << shown->metaObject()->className();
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(idOf(&menu))) << "a menu is no taskbar entry";

    // Shown later, while the rule holds.
    QDialog later(window.get());
    later.show();
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(idOf(&later)));

    wm.applyDockVisibility(false, false);
    for (const QWidget* shown : {static_cast<QWidget*>(window.get()),
                                 static_cast<QWidget*>(wm.sheets().settingsWindow()), static_cast<QWidget*>(&alert),
                                 static_cast<QWidget*>(&later)})
        EXPECT_FALSE(windowSystem.skipTaskbar.contains(idOf(shown))) << shown->metaObject()->className();
    // A panel's mark does not come from the rule, so clearing the rule must not simply clear every
    // mark.
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(panel)) << "lifting the rule leaves a panel's own wish";
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(idOf(&toolPanel))) << "lifting the rule put Qt's tool panel back";
}

TEST_F(WindowManagerTest, TheSettingsWindowStandsAboveTheCanvasButBesideTheSidebar)
{
    WindowManager& wm = makeWithWindow();
    window->show();
    wm.showSettingsWindow();
    // Linked to the sidebar, it would go wherever the sidebar goes and stay in front of it.
    EXPECT_EQ(windowSystem.transientFor.value(idOf(wm.sheets().settingsWindow())), 0u);

    wm.toggleCanvasMode();
    ASSERT_TRUE(wm.canvasWindow());
    // The link exists just for the time of canvas mode: it must name the canvas here and be gone
    // after the second toggle.
    EXPECT_EQ(windowSystem.transientFor.value(idOf(wm.sheets().settingsWindow())), idOf(wm.canvasWindow()));
    wm.toggleCanvasMode();
    EXPECT_EQ(windowSystem.transientFor.value(idOf(wm.sheets().settingsWindow())), 0u);
}
