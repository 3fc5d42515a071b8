// Floating mode: the switch between dock and floating, the carried frame
// and collapse choice, and the reset to a default frame.
#include "windows/WindowManager.h"

#include "platform/settings/Defaults.h"
#include "platform/x11/WindowAnimator.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManagerTimers.h"

namespace quorvane {

void WindowManager::setSidebarMode(SidebarMode mode)
{
    if (mode == m_sidebarMode)
        return;
    const SidebarMode old = m_sidebarMode;
    m_isSwitchingMode = true;
    if (old == SidebarMode::Floating && m_mainWindow) {
        m_floatingFrame = QRectF(m_mainWindow->geometry());
        defaults().set(WindowStateKeys::floatingFrame, QuorvaneViewModel::stringFromRect(*m_floatingFrame));
    }
    setSidebarModeValue(mode);
    if (mode == SidebarMode::Floating) {
        m_dockCollapsedStateBeforeFloating = m_isDockCollapsed;
        setupFloatingMode();
    } else {
        restoreDockStateAfterFloating();
        setupDockMode(std::nullopt, true, false, true);
    }
    m_isSwitchingMode = false;
}

void WindowManager::onMenuToggleSidebarMode()
{
    setSidebarMode(m_sidebarMode == SidebarMode::Dock ? SidebarMode::Floating : SidebarMode::Dock);
}

void WindowManager::setupFloatingMode()
{
    FloatingWindow* window = m_mainWindow;
    if (!window)
        return;
    stopDockMouseMonitor();
    stopToolbarBridgeMonitor();
    m_dockScreen.reset();
    m_timers->debounce.cancel();
    m_timers->hideToolbar.cancel();

    window->setMoveResizeAllowed(true);
    applyMainWindowMinimum();
    // A stored frame that became unusable or lies off every screen is
    // replaced by the default one, every time it is applied.
    bool placed = false;
    if (m_floatingFrame && DockGeometry::isUsableFrame(*m_floatingFrame)) {
        const QRectF yUp = m_deps.screens->toYUp(*m_floatingFrame);
        for (const ScreenInfo& screen : m_deps.screens->screens()) {
            if (ScreenGeometry::overlapsMoreThan(screen.visibleFrame, yUp, 50)) {
                window->setGeometry(m_floatingFrame->toAlignedRect());
                placed = true;
                break;
            }
        }
    }
    if (!placed)
        resetWindowPosition();

    m_waitingForExit = false;
    m_lastDockHoverState = false;
    publish(m_dockIsHovered, false);
    publish(m_toolbarIsHovered, false);
    publish(m_toolbarBridgeIsHovered, false);
    publish(m_activeSidebarPanel, std::optional<SidebarPanelKind>());
    publish(m_sidebarPanelIsHovered, false);
    m_isDockClosing = false;
    m_isDockExpanding = false;
    setNotchHovered(false);
    for (ManagedWindow* panel : {m_toolbarWindow.data(), m_sidebarControlsWindow.data(), m_explorerPanelWindow.data(),
                                 m_toolbarBridgeWindow.data()}) {
        if (panel)
            panel->hide();
    }

    if (m_mainWindow)
        m_deps.animator->stop(m_mainWindow.data());
    window->setAlpha(1);
    window->setIgnoresMouseEvents(false);
    m_rules->applyAlwaysOnTop();
    if (suppressPresentationUIVisibility()) {
        window->hide();
    } else {
        window->show();
        window->raise();
    }
    updateBadgeVisibility();
}

void WindowManager::restoreDockStateAfterFloating()
{
    if (m_dockCollapsedStateBeforeFloating && *m_dockCollapsedStateBeforeFloating != m_isDockCollapsed)
        setDockCollapsedValue(*m_dockCollapsedStateBeforeFloating);
    m_waitingForExit = false;
    m_lastDockHoverState = false;
    publish(m_dockIsHovered, false);
    publish(m_toolbarIsHovered, false);
    publish(m_toolbarBridgeIsHovered, false);
    m_isDockClosing = false;
    m_isDockExpanding = false;
    setNotchHovered(false);
    m_dockCollapsedStateBeforeFloating.reset();
}

void WindowManager::resetWindowPosition()
{
    if (!m_mainWindow)
        return;
    std::optional<ScreenInfo> screen = screenOf(m_mainWindow);
    if (!screen)
        screen = mainScreen();
    if (!screen)
        return;
    setFrame(m_mainWindow, DockGeometry::resetFrame(m_sidebarMode, m_currentAnchor, screen->visibleFrame));
}

} // namespace quorvane
