// Hover state of the toolbar family and the side panels: the delayed hide,
// the bridge watch and the panel switches.
#include "windows/WindowManager.h"

#include "windows/ManagedWindow.h"
#include "windows/WindowManagerTimers.h"

namespace quorvane {

void WindowManager::handleToolbarVisibilityChange(bool hovered)
{
    if (m_toolbarFamilyHeld)
        return;
    if (hovered) {
        m_timers->hideToolbar.cancel();
        updateToolbarVisibility();
        return;
    }
    if (m_dockIsHovered || m_toolbarIsHovered || m_toolbarBridgeIsHovered || m_sidebarPanelIsHovered ||
        m_activeSidebarPanel || m_positionMenuOpen)
        return;
    scheduleHideToolbarTask();
}

void WindowManager::scheduleHideToolbarTask()
{
    // Only the last departure counts: the toolbar goes 0.2 s after it.
    m_timers->hideToolbar.startOnce(0.2, [this] { updateToolbarVisibility(); });
}

void WindowManager::dismissToolbarImmediately()
{
    m_timers->hideToolbar.cancel();
    publish(m_toolbarIsHovered, false);
    publish(m_toolbarBridgeIsHovered, false);
    publish(m_activeSidebarPanel, std::optional<SidebarPanelKind>());
    publish(m_sidebarPanelIsHovered, false);
    // The dismissal ends what hover and an open panel held up. What the
    // person keeps open stays, unless a mode or a move hides it anyway:
    // the rules say which, without taking the bar off the screen between.
    if (toolbarKeptOpen()) {
        updateToolbarVisibility();
        return;
    }
    for (ManagedWindow* panel : {m_toolbarWindow.data(), m_sidebarControlsWindow.data(), m_explorerPanelWindow.data()}) {
        if (panel) {
            panel->hide();
            panel->setAlpha(1);
        }
    }
    if (m_toolbarBridgeWindow)
        m_toolbarBridgeWindow->hide();
}

void WindowManager::startToolbarBridgeMonitor()
{
    if (m_bridgePointerSubscription)
        return;
    m_bridgePointerSubscription = m_deps.pointer->subscribe([this](const PointerState& state) {
        if (isCanvasMode())
            return;
        m_deliveredPointer = state;
        checkToolbarBridgeHover();
        m_deliveredPointer.reset();
    });
}

void WindowManager::stopToolbarBridgeMonitor()
{
    if (m_bridgePointerSubscription) {
        m_deps.pointer->unsubscribe(m_bridgePointerSubscription);
        m_bridgePointerSubscription = 0;
    }
    if (m_toolbarBridgeIsHovered) {
        publish(m_toolbarBridgeIsHovered, false);
        handleToolbarVisibilityChange(false);
    }
}

void WindowManager::checkToolbarBridgeHover()
{
    if (m_sidebarMode == SidebarMode::Dock && m_toolbarBridgeWindow) {
        if (m_toolbarBridgeWindow->isVisible()) {
            const PointerState pointer = pointerNow();
            const bool inside = QRectF(m_toolbarBridgeWindow->geometry()).contains(QPointF(pointer.position));
            if (inside != m_toolbarBridgeIsHovered) {
                publish(m_toolbarBridgeIsHovered, inside);
                handleToolbarVisibilityChange(inside);
            }
        } else if (m_toolbarBridgeIsHovered) {
            publish(m_toolbarBridgeIsHovered, false);
            handleToolbarVisibilityChange(false);
        }
        return;
    }
    if (m_toolbarBridgeIsHovered) {
        publish(m_toolbarBridgeIsHovered, false);
        handleToolbarVisibilityChange(false);
    }
}

void WindowManager::setSidebarPanelPresented(std::optional<SidebarPanelKind> kind)
{
    if (kind != m_activeSidebarPanel)
        publish(m_activeSidebarPanel, kind);
    if (kind) {
        m_timers->hideToolbar.cancel();
        updateToolbarVisibility();
        return;
    }
    publish(m_sidebarPanelIsHovered, false);
    m_renderedSidebarPanelKind.reset();
    if (!m_dockIsHovered && !m_toolbarIsHovered && !m_toolbarBridgeIsHovered)
        scheduleHideToolbarTask();
    updateToolbarVisibility();
}

void WindowManager::toggleSidebarPanel(SidebarPanelKind kind)
{
    setSidebarPanelPresented(m_activeSidebarPanel == kind ? std::nullopt : std::optional<SidebarPanelKind>(kind));
}

void WindowManager::setSidebarPanelHovered(bool hovered)
{
    if (hovered == m_sidebarPanelIsHovered)
        return;
    publish(m_sidebarPanelIsHovered, hovered);
    // With a panel open its hover is recorded but holds the family anyway.
    if (!m_activeSidebarPanel)
        handleToolbarVisibilityChange(hovered);
}

void WindowManager::setToolbarHovered(bool hovered)
{
    if (hovered == m_toolbarIsHovered)
        return;
    publish(m_toolbarIsHovered, hovered);
    handleToolbarVisibilityChange(hovered);
}

void WindowManager::holdToolbarFamily(bool held)
{
    if (held == m_toolbarFamilyHeld)
        return;
    m_toolbarFamilyHeld = held;
    if (held) {
        m_timers->hideToolbar.cancel();
        return;
    }
    // The pointer may have left meanwhile: as if it had just moved.
    updateDockHoverForCurrentMouse();
    handleToolbarVisibilityChange(false);
}

} // namespace quorvane
