#pragma once

#include "windows/WindowManagerPart.h"

#include "platform/time/Scheduler.h"
#include "platform/x11/PointerWatcher.h"
#include "viewmodels/WindowManagerTypes.h"
#include "views/chrome/ChromeTypes.h"
#include "views/chrome/FloatingToolbar.h"
#include "views/chrome/SidebarControlsIsland.h"

#include <QMargins>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>

class QEvent;
class QMenu;
class QWidget;

namespace quorvane {

class ManagedWindow;

// What the toolbar's buttons do beyond the window layer (the board's).
struct ToolbarBoardActions {
    std::function<void()> addFiles;
    std::function<void()> pasteFromClipboard;
};

// The toolbar family's views; an empty toolbar, controls or badge factory
// gets the chrome's own view fed from the manager's state; an empty side
// panel factory gets a placeholder of the same size.
struct ToolbarViews {
    std::function<QWidget*(Qt::Orientation)> toolbar;
    std::function<QWidget*(Qt::Orientation)> controls;
    std::function<QWidget*(SidebarPanelKind)> sidePanel;
    std::function<QWidget*(WindowAnchor)> badge;
};

// The toolbar family beside the sidebar: the toolbar, the controls island,
// the explorer, sort and filter side panel, the bridge that joins their
// hover areas across a gap, and the collapsed band's badge. Made once,
// placed beside the main window (or the band), shown or hidden by one
// ordered rule, held up by hover, an open side panel or the position menu.
// The window manager forwards its entry points here.
class PanelsController final : public WindowManagerPart {
public:
    explicit PanelsController(WindowManager& manager);
    ~PanelsController() override;

    // ---- Windows and placement (PanelsController.cpp) ----------------------------
    void setToolbarViews(ToolbarViews views);
    void setToolbarBoardActions(ToolbarBoardActions actions);
    // The dock's background menu, shown at a global point by a right click
    // on the dock badge or on the toolbar's background; none: no menu.
    void setDockBackgroundMenu(std::function<void(QPoint)> show) { m_dockBackgroundMenu = std::move(show); }
    // The chrome's state structs as the manager's state gives them now.
    FloatingToolbar::State toolbarState(Qt::Orientation orientation) const;
    SidebarControlsIsland::State controlsState(Qt::Orientation orientation) const;
    // Makes the toolbar, controls, side panel, bridge and badge panels once.
    void setupToolbarWindow();
    // The one ordered rule that shows or hides the toolbar family.
    void updateToolbarVisibility();
    void updateToolbarPosition();
    void updateSidebarPanelWindowVisibility();
    void updateBadgeVisibility();
    // The views follow the manager's published state and the board's.
    void refreshToolbarFamilyState();
    // Whether a press at this point (Qt's global space) reaches the shown
    // badge: where it takes clicks, and without a compositor where it is drawn.
    bool pressIsOnBadge(QPoint globalPosition) const;
    // Translucent where a compositor blends it now; otherwise it is cut to a mask.
    bool seesThrough(const QWidget& window) const;
    // Enter, leave, presses and context menus of the family's windows.
    bool handlePanelEvent(QObject* watched, QEvent* event);
    // The "Display Position" menu (owned by the caller) and its pop-up at the pointer.
    QMenu* makePositionMenu(QWidget* parent = nullptr);
    void presentPositionMenu();
    ManagedWindow* toolbarWindow() const { return m_toolbarWindow; }
    ManagedWindow* sidebarControlsWindow() const { return m_sidebarControlsWindow; }
    ManagedWindow* explorerPanelWindow() const { return m_explorerPanelWindow; }
    ManagedWindow* toolbarBridgeWindow() const { return m_toolbarBridgeWindow; }
    ManagedWindow* badgeWindow() const { return m_badgeWindow; }

    // ---- Hover and side panels (PanelsController_Hover.cpp) -----------------------
    void handleToolbarVisibilityChange(bool hovered);
    void scheduleHideToolbarTask();
    bool hasPendingToolbarHide() const { return m_hideToolbarTimer.isActive(); }
    void cancelPendingHide() { m_hideToolbarTimer.cancel(); }
    void dismissToolbarImmediately();
    void startToolbarBridgeMonitor();
    void stopToolbarBridgeMonitor();
    bool bridgeMonitorRunning() const { return m_bridgePointerSubscription != 0; }
    void checkToolbarBridgeHover();
    void setSidebarPanelPresented(std::optional<SidebarPanelKind> kind);
    void toggleSidebarPanel(SidebarPanelKind kind);
    void setSidebarPanelHovered(bool hovered);
    void setToolbarHovered(bool hovered);
    // The view reports the change itself right after: publish only.
    void setToolbarIsHovered(bool hovered);
    // A capture's selection covers the screen: the toolbar family stays as it
    // is until it ends, whatever the pointer crosses (or the overlay covers).
    void holdToolbarFamily(bool held);
    // No hover over the toolbar or the bridge any more; `closePanel` also
    // closes the side panel.
    void dropHover(bool closePanel);
    // The side panel closes without the toolbar's hide being scheduled.
    void dropSidebarPanel();
    // Something over the family holds a revealed band up: hover, an open
    // side panel, the position menu.
    bool holdsBand() const;

    bool toolbarIsHovered() const { return m_toolbarIsHovered; }
    bool toolbarBridgeIsHovered() const { return m_toolbarBridgeIsHovered; }
    bool sidebarPanelIsHovered() const { return m_sidebarPanelIsHovered; }
    std::optional<SidebarPanelKind> activeSidebarPanel() const { return m_activeSidebarPanel; }
    // The family stays away while the band moves (to come back collapsed)
    // or until the band is shown again.
    bool suppressToolbarVisibility() const { return m_suppressToolbarVisibility; }
    void setSuppressToolbarVisibility(bool value) { m_suppressToolbarVisibility = value; }
    bool deferToolbarUntilSidebarVisible() const { return m_deferToolbarUntilSidebarVisible; }
    void setDeferToolbarUntilSidebarVisible(bool value) { m_deferToolbarUntilSidebarVisible = value; }

private:
    void hideToolbarFamily(bool resetAlpha);
    void showToolbarAtOnce(bool withSidePanel);
    void keepWaitingDialogInFront();
    // "Keep Toolbar Open" holds the family up without hover: floating, or
    // over a dock that is not collapsed.
    bool toolbarKeptOpen() const;
    void updateSidebarControlsPosition(const QRectF& main, const QRectF& toolbar);
    // The island a toolbar-family window draws inside its shadow margins.
    void setIslandShape(ManagedWindow& window, const QMargins& shadow, double cornerRadius);
    void updateSidebarPanelWindowPosition();
    void updateToolbarBridgePosition(const QRectF& main, const QRectF& toolbar);
    void updateBadgePosition();
    QWidget* makeToolbarView(Qt::Orientation orientation);
    QWidget* makeControlsView(Qt::Orientation orientation);
    QWidget* makeBadgeView(WindowAnchor anchor);

    ScheduledTimer m_hideToolbarTimer;
    ScheduledTimer m_positionMenuTimer;

    QPointer<ManagedWindow> m_toolbarWindow;
    QPointer<ManagedWindow> m_sidebarControlsWindow;
    QPointer<ManagedWindow> m_explorerPanelWindow;
    QPointer<ManagedWindow> m_toolbarBridgeWindow;
    QPointer<ManagedWindow> m_badgeWindow;

    ToolbarViews m_toolbarViews;
    ToolbarBoardActions m_toolbarBoardActions;
    std::function<void(QPoint)> m_dockBackgroundMenu;
    std::optional<Qt::Orientation> m_toolbarOrientation;
    std::optional<Qt::Orientation> m_controlsOrientation;
    std::optional<WindowAnchor> m_badgeAnchor;
    quint32 m_toolbarBuiltForToken = 0;
    std::optional<SidebarPanelKind> m_renderedSidebarPanelKind;

    bool m_toolbarIsHovered = false;
    bool m_toolbarFamilyHeld = false;
    bool m_toolbarBridgeIsHovered = false;
    std::optional<SidebarPanelKind> m_activeSidebarPanel;
    bool m_sidebarPanelIsHovered = false;
    // The toolbar's position menu is up: it holds the toolbar as a hover does.
    bool m_positionMenuOpen = false;
    bool m_suppressToolbarVisibility = false;
    bool m_deferToolbarUntilSidebarVisible = false;

    PointerWatcher::Subscription m_bridgePointerSubscription = 0;
    std::optional<PointerState> m_deliveredPointer;
};

} // namespace quorvane
