// Collapse and reveal of the docked band: the fades, the pointer watch, the
// trigger strip and the reveal-or-hide decision.
#include "windows/WindowManager.h"

#include "platform/x11/WindowAnimator.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManagerTimers.h"

#include <QApplication>
#include <QScopeGuard>
#include <QWindow>

#include <utility>

namespace quorvane {

namespace {

constexpr int kRevealCurve = int(WindowAnimator::Curve::EaseOut);

QPointF pointerInYUp(const PointerState& state, double flipHeight)
{
    return QPointF(state.position.x(), flipHeight - state.position.y());
}

bool dockAreaContains(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom();
}

} // namespace

void WindowManager::toggleDockCollapse()
{
    setDockCollapsed(!m_isDockCollapsed);
}

void WindowManager::setDockCollapsed(bool collapsed)
{
    const auto screen = resolvedDockScreen();
    if (m_sidebarMode != SidebarMode::Dock || !m_mainWindow || !screen)
        return;
    setDockCollapsedValue(collapsed);
    setNotchHovered(!collapsed);
    if (!collapsed) {
        m_suppressToolbarVisibility = false;
    } else {
        m_lastDockHoverState = false;
        publish(m_dockIsHovered, false);
        publish(m_toolbarIsHovered, false);
        publish(m_toolbarBridgeIsHovered, false);
        publish(m_activeSidebarPanel, std::optional<SidebarPanelKind>());
        publish(m_sidebarPanelIsHovered, false);
        m_waitingForExit = true;
    }
    const QRectF target = calculateDockTargetFrame(*screen);
    if (!collapsed) {
        m_rules->applyAlwaysOnTop();
        setFrame(m_mainWindow, target);
        m_mainWindow->setIgnoresMouseEvents(false);
        updateToolbarPosition();
        m_mainWindow->show();
        fadeMainWindow(1, 0.3, kRevealCurve, {});
    } else {
        fadeMainWindow(0, 0.2, kRevealCurve, [this, target] {
            // Re-checked: an expand or reveal since then keeps the band clickable.
            if (!m_mainWindow || !m_isDockCollapsed || m_lastDockHoverState)
                return;
            setFrame(m_mainWindow, target);
            m_mainWindow->setIgnoresMouseEvents(true);
            updateToolbarPosition();
        });
    }
    updateToolbarVisibility();
    updateDockHoverForCurrentMouse();
}

void WindowManager::updateDockHoverState(bool hovered)
{
    const auto screen = resolvedDockScreen();
    if (isCanvasMode() || m_sidebarMode != SidebarMode::Dock || !m_isDockCollapsed || !m_mainWindow || !screen)
        return;
    if (hovered ? m_isDockExpanding : m_isDockClosing)
        return;
    if (m_mainWindow->alpha() == (hovered ? 1.0 : 0.0))
        return;
    const QRectF target = calculateDockTargetFrame(*screen);
    if (!hovered) {
        m_isDockClosing = true;
        m_isDockExpanding = false;
        m_keysToRevealedBand = false;
        updateToolbarVisibility();
        updateBadgeVisibility();
        fadeMainWindow(0, 0.2, kRevealCurve, [this] {
            // A reveal since the hide started keeps the band clickable.
            if (m_mainWindow && m_isDockCollapsed && !m_lastDockHoverState) {
                m_mainWindow->setIgnoresMouseEvents(true);
                setDockHovered(false);
                m_rules->applyAlwaysOnTop();
            }
            m_isDockClosing = false;
            updateToolbarVisibility();
            updateBadgeVisibility();
        });
    } else {
        m_isDockClosing = false;
        m_isDockExpanding = true;
        m_suppressToolbarVisibility = false;
        setDockHovered(true);
        updateBadgeVisibility();
        setFrame(m_mainWindow, target);
        m_mainWindow->setIgnoresMouseEvents(false);
        // A revealed band floats above other windows whatever the setting.
        m_mainWindow->setStaysOnTop(true);
        m_mainWindow->show();
        fadeMainWindow(1, 0.2, kRevealCurve, [this] {
            m_isDockExpanding = false;
            updateToolbarVisibility();
            updateBadgeVisibility();
            if (std::exchange(m_keysToRevealedBand, false) && m_mainWindow && m_lastDockHoverState)
                m_mainWindow->activateWindow();
        });
    }
    updateToolbarPosition();
}

void WindowManager::startDockMouseMonitor()
{
    if (m_dockPointerSubscription)
        return;
    m_dockPointerSubscription = m_deps.pointer->subscribe([this](const PointerState& state) { handleDockPointer(state); });
}

void WindowManager::stopDockMouseMonitor()
{
    if (!m_dockPointerSubscription)
        return;
    m_deps.pointer->unsubscribe(m_dockPointerSubscription);
    m_dockPointerSubscription = 0;
}

PointerState WindowManager::pointerNow() const
{
    return m_deliveredPointer ? *m_deliveredPointer : m_deps.pointer->current();
}

void WindowManager::handleDockPointer(const PointerState& state)
{
    const bool pressed = (state.buttons & Qt::LeftButton) && !(m_dockPointerButtons & Qt::LeftButton);
    m_dockPointerButtons = state.buttons;
    if (m_sidebarMode != SidebarMode::Dock || isCanvasMode())
        return;
    m_deliveredPointer = state;
    const auto clear = qScopeGuard([this] { m_deliveredPointer.reset(); });
    // The press on the badge is often seen here before the badge has its
    // event: the band it brings out at the edge hides the badge, which then
    // never sees the press.
    if (pressed && m_isDockCollapsed && pressIsOnBadge(state.position))
        revealDockFromBadge();
    if (!m_isDockCollapsed) {
        updateDockHoverForCurrentMouse();
        return;
    }
    // A drag from another application reaching the strip reveals even in click mode.
    const bool dragging = state.buttons & Qt::LeftButton;
    checkDockHover(dragging && hasExternalDragPayload());
}

void WindowManager::checkDockHover(bool forceReveal)
{
    if (isCanvasMode())
        return;
    if (m_isDockCollapsed && dockRevealMode() == DockRevealMode::Click && !m_lastDockHoverState && !forceReveal)
        return;
    const auto screen = resolvedDockScreen();
    if (!m_mainWindow || !screen)
        return;
    const QPointF p = pointerInYUp(pointerNow(), m_deps.screens->flipHeight());
    const QRectF area = m_lastDockHoverState
                            ? DockGeometry::revealedArea(m_currentAnchor, frameOf(m_mainWindow), screen->frame)
                            : DockGeometry::triggerStrip(m_currentAnchor, screen->visibleFrame, screen->frame);
    // A preview over the band keeps a revealed band up, the way to its toolbar
    // may cross it, but does not reveal one.
    const bool inside = dockAreaContains(area, p) && (m_lastDockHoverState || !overWindowAboveBoard(p));
    if (m_revealHeldUntilVisited) {
        if (!inside && m_lastDockHoverState)
            return;
        m_revealHeldUntilVisited = false;
    }
    const bool panelHold = m_toolbarIsHovered || m_toolbarBridgeIsHovered || m_sidebarPanelIsHovered ||
                           m_activeSidebarPanel || m_positionMenuOpen;
    const bool cardDragged = m_deps.viewModel && m_deps.viewModel->draggingCardID().has_value();
    const bool hovered = panelHold || cardDragged || m_isMainWindowResizing || inside;

    auto reveal = [this] {
        m_timers->debounce.cancel();
        if (!m_lastDockHoverState) {
            m_lastDockHoverState = true;
            updateDockHoverState(true);
        }
    };
    if (panelHold) {
        if (!m_waitingForExit)
            reveal();
        return;
    }
    if (!m_waitingForExit) {
        if (hovered)
            reveal();
        else
            scheduleDockHide();
        return;
    }
    if (!hovered) {
        m_waitingForExit = false;
        scheduleDockHide();
    }
}

void WindowManager::scheduleDockHide()
{
    if (!m_lastDockHoverState || m_timers->debounce.isActive())
        return;
    m_timers->debounce.startOnce(0.3, [this] {
        // The flags are read again, not the pointer: a pointer that came back
        // already cancelled this through a reveal.
        if (!m_toolbarIsHovered && !m_toolbarBridgeIsHovered && !m_sidebarPanelIsHovered && !m_activeSidebarPanel &&
            !m_positionMenuOpen) {
            m_lastDockHoverState = false;
            updateDockHoverState(false);
        }
    });
}

void WindowManager::revealDockFromBadgeClick()
{
    if (m_sidebarMode != SidebarMode::Dock || !m_isDockCollapsed)
        return;
    m_timers->debounce.cancel();
    m_waitingForExit = false;
    m_lastDockHoverState = true;
    updateDockHoverState(true);
}

void WindowManager::revealDockFromBadge()
{
    if (m_sidebarMode != SidebarMode::Dock || !m_isDockCollapsed || isCanvasMode() || !m_mainWindow)
        return;
    revealDockFromBadgeClick();
    // The badge never takes the keys itself: they would stay with whatever
    // had them before, behind the band. A window the server shows nothing of
    // yet is not given them, so a fading band gets them once it is drawn.
    if (m_isDockExpanding)
        m_keysToRevealedBand = true;
    else
        m_mainWindow->activateWindow();
}

void WindowManager::revealDockUntilVisited()
{
    if (m_sidebarMode != SidebarMode::Dock || !m_isDockCollapsed)
        return;
    revealDockFromBadgeClick();
    // Asked for from afar (the tray, a second start): the band waits for
    // the pointer to come to it before it may hide again.
    m_revealHeldUntilVisited = true;
}

void WindowManager::setDockDragHover(bool hovering)
{
    if (m_sidebarMode != SidebarMode::Dock || !m_isDockCollapsed)
        return;
    m_timers->debounce.cancel();
    if (hovering && !m_lastDockHoverState) {
        m_lastDockHoverState = true;
        updateDockHoverState(true);
    } else if (!hovering && m_lastDockHoverState) {
        m_lastDockHoverState = false;
        updateDockHoverState(false);
    }
}

bool WindowManager::hasExternalDragPayload() const
{
    if (m_deps.viewModel && m_deps.viewModel->draggingCardID())
        return false;
    const auto offer = m_deps.windowSystem->currentDragOffer();
    if (!offer)
        return false;
    // A drag started in one of our own windows is internal.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() && widget->windowHandle()->handle() && quint32(widget->winId()) == offer->owner)
            return false;
    }
    for (const QString& type : offer->types) {
        if (type == QLatin1String("text/uri-list") || type.startsWith(QLatin1String("image/")) ||
            type.startsWith(QLatin1String("text/plain")) || type == QLatin1String("UTF8_STRING") ||
            type == QLatin1String("text/x-moz-url"))
            return true;
    }
    return false;
}

void WindowManager::updateDockHoverForCurrentMouse()
{
    if (isCanvasMode() || m_sidebarMode != SidebarMode::Dock || m_isDockCollapsed || !m_mainWindow)
        return;
    // Where a preview stands over the band, the pointer neither sends the
    // toolbar away (the way from the band to it may cross the preview) nor
    // brings it up in the middle of the preview.
    const QPointF p = pointerInYUp(pointerNow(), m_deps.screens->flipHeight());
    const bool inFrame = dockAreaContains(frameOf(m_mainWindow), p);
    const bool overWindowAbove = inFrame && overWindowAboveBoard(p);
    // Coming from the toolbar counts as coming from the band: a pointer that
    // slips off it onto the preview, still within the band, keeps it.
    const bool held = m_dockIsHovered || m_toolbarIsHovered || m_toolbarBridgeIsHovered ||
                      m_timers->hideToolbar.isActive();
    const bool inside = inFrame && (held || !overWindowAbove);
    const bool backOnTheBand = inside && !overWindowAbove && m_pointerOverWindowAboveBand;
    m_pointerOverWindowAboveBand = overWindowAbove;
    if (inside != m_dockIsHovered)
        setDockHovered(inside);
    else if (backOnTheBand)
        updateToolbarVisibility(); // in front of the preview again
}

void WindowManager::dockPointerCrossed(bool entered)
{
    // Leaving the band's window for a preview over it is not leaving its frame.
    if (!entered && m_dockIsHovered && m_mainWindow) {
        const QPointF p = pointerInYUp(pointerNow(), m_deps.screens->flipHeight());
        if (dockAreaContains(frameOf(m_mainWindow), p) && overWindowAboveBoard(p)) {
            m_pointerOverWindowAboveBand = true;
            return;
        }
    }
    setDockHovered(entered);
}

bool WindowManager::overWindowAboveBoard(const QPointF& p) const
{
    const auto covers = [this, &p](const QWidget* window) {
        return window && window->isVisible() && frameOf(window).contains(p);
    };
    if (covers(m_previews->previewWindow()))
        return true;
    for (const auto& window : m_previews->perCardWindows()) {
        if (covers(window.data()))
            return true;
    }
    return false;
}

void WindowManager::setDockHovered(bool hovered)
{
    if (isCanvasMode() || hovered == m_dockIsHovered)
        return;
    publish(m_dockIsHovered, hovered);
    handleToolbarVisibilityChange(hovered);
}

void WindowManager::resetDockHoverStateForCollapsed()
{
    m_revealHeldUntilVisited = false;
    m_lastDockHoverState = false;
    publish(m_dockIsHovered, false);
    publish(m_toolbarIsHovered, false);
    publish(m_toolbarBridgeIsHovered, false);
    publish(m_sidebarPanelIsHovered, false);
    m_isDockClosing = false;
    m_isDockExpanding = false;
    publish(m_activeSidebarPanel, std::optional<SidebarPanelKind>());
}

} // namespace quorvane
