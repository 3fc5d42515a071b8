// Hover state of the toolbar family and the side panels: the delayed hide,
// the bridge watch and the panel switches.
#include "windows/PanelsController.h"

#include "windows/WindowManager.h"

#include "windows/ManagedWindow.h"

namespace quorvane {

void PanelsController::handleToolbarVisibilityChange(bool hovered)
{
    if (m_toolbarFamilyHeld)
        return;
    if (hovered) {
        m_hideToolbarTimer.cancel();
        updateToolbarVisibility();
        return;
    }
    if (m_wm.dock().dockIsHovered() || holdsBand())
        return;
    scheduleHideToolbarTask();
}

void PanelsController::scheduleHideToolbarTask()
{
    // Only the last departure counts: the toolbar goes 0.2 s after it.
    m_hideToolbarTimer.startOnce(0.2, [this] { updateToolbarVisibility(); });
}

void PanelsController::dismissToolbarImmediately()
{
    m_hideToolbarTimer.cancel();
    dropHover(true);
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

void PanelsController::startToolbarBridgeMonitor()
{
    if (m_bridgePointerSubscription)
        return;
    m_bridgePointerSubscription = m_deps.pointer->subscribe([this](const PointerState& state) {
        if (m_wm.isCanvasMode())
            return;
        m_deliveredPointer = state;
        checkToolbarBridgeHover();
        m_deliveredPointer.reset();
    });
}

void PanelsController::stopToolbarBridgeMonitor()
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

void PanelsController::checkToolbarBridgeHover()
{
    if (m_wm.sidebarMode() == SidebarMode::Dock && m_toolbarBridgeWindow) {
        if (m_toolbarBridgeWindow->isVisible()) {
            const PointerState pointer = m_deliveredPointer ? *m_deliveredPointer : m_deps.pointer->current();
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

void PanelsController::setSidebarPanelPresented(std::optional<SidebarPanelKind> kind)
{
    if (kind != m_activeSidebarPanel)
        publish(m_activeSidebarPanel, kind);
    if (kind) {
        m_hideToolbarTimer.cancel();
        updateToolbarVisibility();
        return;
    }
    publish(m_sidebarPanelIsHovered, false);
    m_renderedSidebarPanelKind.reset();
    if (!m_wm.dock().dockIsHovered() && !m_toolbarIsHovered && !m_toolbarBridgeIsHovered)
        scheduleHideToolbarTask();
    updateToolbarVisibility();
}

void PanelsController::toggleSidebarPanel(SidebarPanelKind kind)
{
    setSidebarPanelPresented(m_activeSidebarPanel == kind ? std::nullopt : std::optional<SidebarPanelKind>(kind));
}

void PanelsController::setSidebarPanelHovered(bool hovered)
{
    if (hovered == m_sidebarPanelIsHovered)
        return;
    publish(m_sidebarPanelIsHovered, hovered);
    // With a panel open its hover is recorded but holds the family anyway.
    if (!m_activeSidebarPanel)
        handleToolbarVisibilityChange(hovered);
}

void PanelsController::setToolbarHovered(bool hovered)
{
    if (hovered == m_toolbarIsHovered)
        return;
    publish(m_toolbarIsHovered, hovered);
    handleToolbarVisibilityChange(hovered);
}

void PanelsController::holdToolbarFamily(bool held)
{
    if (held == m_toolbarFamilyHeld)
        return;
    m_toolbarFamilyHeld = held;
    if (held) {
        m_hideToolbarTimer.cancel();
        return;
    }
    // The pointer may have left meanwhile: as if it had just moved.
    m_wm.dock().updateDockHoverForCurrentMouse();
    handleToolbarVisibilityChange(false);
}

void PanelsController::setToolbarIsHovered(bool hovered)
{
    if (hovered != m_toolbarIsHovered)
        publish(m_toolbarIsHovered, hovered);
}

void PanelsController::dropHover(bool closePanel)
{
    publish(m_toolbarIsHovered, false);
    publish(m_toolbarBridgeIsHovered, false);
    if (closePanel)
        dropSidebarPanel();
}

void PanelsController::dropSidebarPanel()
{
    publish(m_activeSidebarPanel, std::optional<SidebarPanelKind>());
    publish(m_sidebarPanelIsHovered, false);
}

bool PanelsController::holdsBand() const
{
    return m_toolbarIsHovered || m_toolbarBridgeIsHovered || m_sidebarPanelIsHovered || m_activeSidebarPanel ||
           m_positionMenuOpen;
}

} // namespace quorvane
