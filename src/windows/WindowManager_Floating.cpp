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

// Switches the main window between docked and floating, carrying state across in both directions.
// Leaving floating stores the window's frame in memory and in the defaults while the old mode
// still applies; entering it saves the dock's collapse flag. The mode value changes before either
// setup runs, because the default frame is computed from it. Going back to the dock, the collapse
// flag is restored before the dock is laid out. The switching flag stays up for the whole
// sequence.
void WindowManager::setSidebarMode(SidebarMode mode)
{
    if (mode == m_sidebarMode)
        return;
    const SidebarMode old = m_sidebarMode;
    m_isSwitchingMode = true;
    if (old == SidebarMode::Floating && m_mainWindow)
        keepFloatingFrame();
    setSidebarModeValue(mode);
    if (mode == SidebarMode::Floating) {
        m_dockCollapsedStateBeforeFloating = m_isDockCollapsed;
        setupFloatingMode();
    } else {
        restoreDockStateAfterFloating();
        m_dock->setupDockMode(std::nullopt, true, false, true);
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
    // Without a window the mode has still changed and the collapse flag is still saved; only the
    // window work is skipped.
    if (!window)
        return;
    m_dock->stopDockMouseMonitor();
    m_panels->stopToolbarBridgeMonitor();
    m_dock->forgetDockScreen();
    m_dock->cancelPendingHide();
    m_panels->cancelPendingHide();

    window->setMoveResizeAllowed(true);
    applyMainWindowMinimum();
    // A stored frame that became unusable or lies off every screen is
    // replaced by the default one, every time it is applied.
    bool placed = false;
    if (m_floatingFrame && DockGeometry::isUsableFrame(*m_floatingFrame)) {
        const QRectF yUp = m_deps.screens->toYUp(*m_floatingFrame);
        for (const ScreenInfo& screen : m_deps.screens->screens()) {
            // Screen frames count y upwards, so the overlap test uses the flipped copy, while the
            // window gets the stored frame unflipped.
            if (ScreenGeometry::overlapsMoreThan(screen.visibleFrame, yUp, 50)) {
                window->setGeometry(m_floatingFrame->toAlignedRect());
                placed = true;
                break;
            }
        }
    }
    if (!placed)
        resetWindowPosition();

    m_dock->clearHoverState();
    m_panels->dropHover(true);
    setNotchHovered(false);
    for (ManagedWindow* panel :
         {toolbarWindow(), sidebarControlsWindow(), explorerPanelWindow(), toolbarBridgeWindow()}) {
        if (panel)
            panel->hide();
    }

    // A dock fade still running would go on changing the opacity after it is set to 1 below.
    if (m_mainWindow)
        m_deps.animator->stop(m_mainWindow.data());
    window->setAlpha(1);
    // A collapsed band is left at opacity 0 and deaf to the mouse; both must be undone for a
    // floating window.
    window->setIgnoresMouseEvents(false);
    m_rules->applyAlwaysOnTop();
    if (m_canvas->suppressPresentationUIVisibility()) {
        window->hide();
    } else {
        window->show();
        window->raise();
    }
    m_panels->updateBadgeVisibility();
}

void WindowManager::restoreDockStateAfterFloating()
{
    // Collapsed before floating but expanded since: the saved true differs from false, so the band
    // collapses again. Without a saved value the current state stays.
    if (m_dockCollapsedStateBeforeFloating && *m_dockCollapsedStateBeforeFloating != m_isDockCollapsed)
        setDockCollapsedValue(*m_dockCollapsedStateBeforeFloating);
    m_dock->clearHoverState();
    m_panels->dropHover(false);
    setNotchHovered(false);
    m_dockCollapsedStateBeforeFloating.reset();
}

// The caller must have checked that the main window exists.
void WindowManager::keepFloatingFrame()
{
    m_floatingFrame = QRectF(m_mainWindow->geometry());
    defaults().set(WindowStateKeys::floatingFrame, QuorvaneViewModel::stringFromRect(*m_floatingFrame));
}

void WindowManager::resetWindowPosition()
{
    if (!m_mainWindow)
        return;
    std::optional<ScreenInfo> screen = screenOf(m_mainWindow);
    // Falls back to the main screen when the window is on none; with no screen at all the window
    // stays where it is.
    if (!screen)
        screen = mainScreen();
    if (!screen)
        return;
    setFrame(m_mainWindow, DockGeometry::resetFrame(m_sidebarMode, m_currentAnchor, screen->visibleFrame));
}

} // namespace quorvane
