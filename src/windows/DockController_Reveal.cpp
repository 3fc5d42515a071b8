// Collapse and reveal of the docked band: the fades, the pointer watch, the
// trigger strip and the reveal-or-hide decision.
#include "windows/DockController.h"

#include "windows/WindowManager.h"

#include "platform/x11/WindowAnimator.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelsController.h"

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

void DockController::toggleDockCollapse()
{
    setDockCollapsed(!m_wm.isDockCollapsed());
}

void DockController::setDockCollapsed(bool collapsed)
{
    const auto screen = resolvedDockScreen();
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.mainWindow() || !screen)
        return;
    m_wm.setDockCollapsedValue(collapsed);
    m_wm.setNotchHovered(!collapsed);
    if (!collapsed) {
        m_wm.panels().setSuppressToolbarVisibility(false);
    } else {
        m_lastDockHoverState = false;
        publish(m_dockIsHovered, false);
        m_wm.panels().dropHover(true);
        m_waitingForExit = true;
    }
    const QRectF target = calculateDockTargetFrame(*screen);
    if (!collapsed) {
        m_wm.rules().applyAlwaysOnTop();
        m_wm.setFrame(m_wm.mainWindow(), target);
        m_wm.mainWindow()->setIgnoresMouseEvents(false);
        m_wm.panels().updateToolbarPosition();
        m_wm.mainWindow()->show();
        fadeMainWindow(1, 0.3, kRevealCurve, {});
    } else {
        fadeMainWindow(0, 0.2, kRevealCurve, [this, target] {
            // Re-checked: an expand or reveal since then keeps the band clickable.
            if (!m_wm.mainWindow() || !m_wm.isDockCollapsed() || m_lastDockHoverState)
                return;
            m_wm.setFrame(m_wm.mainWindow(), target);
            m_wm.mainWindow()->setIgnoresMouseEvents(true);
            m_wm.panels().updateToolbarPosition();
        });
    }
    m_wm.panels().updateToolbarVisibility();
    updateDockHoverForCurrentMouse();
}

void DockController::updateDockHoverState(bool hovered)
{
    const auto screen = resolvedDockScreen();
    if (m_wm.isCanvasMode() || m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.isDockCollapsed() ||
        !m_wm.mainWindow() || !screen)
        return;
    if (hovered ? m_isDockExpanding : m_isDockClosing)
        return;
    if (m_wm.mainWindow()->alpha() == (hovered ? 1.0 : 0.0))
        return;
    const QRectF target = calculateDockTargetFrame(*screen);
    if (!hovered) {
        m_isDockClosing = true;
        m_isDockExpanding = false;
        m_keysToRevealedBand = false;
        m_wm.panels().updateToolbarVisibility();
        m_wm.panels().updateBadgeVisibility();
        fadeMainWindow(0, 0.2, kRevealCurve, [this] {
            // A reveal since the hide started keeps the band clickable.
            if (m_wm.mainWindow() && m_wm.isDockCollapsed() && !m_lastDockHoverState) {
                m_wm.mainWindow()->setIgnoresMouseEvents(true);
                setDockHovered(false);
                m_wm.rules().applyAlwaysOnTop();
            }
            m_isDockClosing = false;
            m_wm.panels().updateToolbarVisibility();
            m_wm.panels().updateBadgeVisibility();
        });
    } else {
        m_isDockClosing = false;
        m_isDockExpanding = true;
        m_wm.panels().setSuppressToolbarVisibility(false);
        setDockHovered(true);
        m_wm.panels().updateBadgeVisibility();
        m_wm.setFrame(m_wm.mainWindow(), target);
        m_wm.mainWindow()->setIgnoresMouseEvents(false);
        // A revealed band floats above other windows whatever the setting.
        m_wm.mainWindow()->setStaysOnTop(true);
        m_wm.mainWindow()->show();
        fadeMainWindow(1, 0.2, kRevealCurve, [this] {
            m_isDockExpanding = false;
            m_wm.panels().updateToolbarVisibility();
            m_wm.panels().updateBadgeVisibility();
            if (std::exchange(m_keysToRevealedBand, false) && m_wm.mainWindow() && m_lastDockHoverState)
                m_wm.mainWindow()->activateWindow();
        });
    }
    m_wm.panels().updateToolbarPosition();
}

void DockController::startDockMouseMonitor()
{
    if (m_dockPointerSubscription)
        return;
    m_dockPointerSubscription = m_deps.pointer->subscribe([this](const PointerState& state) { handleDockPointer(state); });
}

void DockController::stopDockMouseMonitor()
{
    if (!m_dockPointerSubscription)
        return;
    m_deps.pointer->unsubscribe(m_dockPointerSubscription);
    m_dockPointerSubscription = 0;
}

PointerState DockController::pointerNow() const
{
    return m_deliveredPointer ? *m_deliveredPointer : m_deps.pointer->current();
}

void DockController::handleDockPointer(const PointerState& state)
{
    const bool pressed = (state.buttons & Qt::LeftButton) && !(m_dockPointerButtons & Qt::LeftButton);
    m_dockPointerButtons = state.buttons;
    if (m_wm.sidebarMode() != SidebarMode::Dock || m_wm.isCanvasMode())
        return;
    m_deliveredPointer = state;
    const auto clear = qScopeGuard([this] { m_deliveredPointer.reset(); });
    // The press on the badge is often seen here before the badge has its
    // event: the band it brings out at the edge hides the badge, which then
    // never sees the press.
    if (pressed && m_wm.isDockCollapsed() && m_wm.panels().pressIsOnBadge(state.position))
        revealDockFromBadge();
    if (!m_wm.isDockCollapsed()) {
        updateDockHoverForCurrentMouse();
        return;
    }
    // A drag from another application reaching the strip reveals even in click mode.
    const bool dragging = state.buttons & Qt::LeftButton;
    checkDockHover(dragging && hasExternalDragPayload());
}

void DockController::checkDockHover(bool forceReveal)
{
    if (m_wm.isCanvasMode())
        return;
    if (m_wm.isDockCollapsed() && m_wm.dockRevealMode() == DockRevealMode::Click && !m_lastDockHoverState &&
        !forceReveal)
        return;
    const auto screen = resolvedDockScreen();
    if (!m_wm.mainWindow() || !screen)
        return;
    const QPointF p = pointerInYUp(pointerNow(), m_deps.screens->flipHeight());
    const WindowAnchor anchor = m_wm.currentAnchor();
    const QRectF area = m_lastDockHoverState
                            ? DockGeometry::revealedArea(anchor, m_wm.frameOf(m_wm.mainWindow()), screen->frame)
                            : DockGeometry::triggerStrip(anchor, screen->visibleFrame, screen->frame);
    // A preview over the band keeps a revealed band up, the way to its toolbar
    // may cross it, but does not reveal one.
    const bool inside = dockAreaContains(area, p) && (m_lastDockHoverState || !overWindowAboveBoard(p));
    if (m_revealHeldUntilVisited) {
        if (!inside && m_lastDockHoverState)
            return;
        m_revealHeldUntilVisited = false;
    }
    const bool panelHold = m_wm.panels().holdsBand();
    const bool cardDragged = m_deps.viewModel && m_deps.viewModel->draggingCardID().has_value();
    const bool hovered = panelHold || cardDragged || m_wm.isMainWindowResizing() || inside;

    auto reveal = [this] {
        m_debounceTimer.cancel();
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

void DockController::scheduleDockHide()
{
    if (!m_lastDockHoverState || m_debounceTimer.isActive())
        return;
    m_debounceTimer.startOnce(0.3, [this] {
        // The flags are read again, not the pointer: a pointer that came back
        // already cancelled this through a reveal.
        if (!m_wm.panels().holdsBand()) {
            m_lastDockHoverState = false;
            updateDockHoverState(false);
        }
    });
}

void DockController::revealDockFromBadgeClick()
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.isDockCollapsed())
        return;
    m_debounceTimer.cancel();
    m_waitingForExit = false;
    m_lastDockHoverState = true;
    updateDockHoverState(true);
}

void DockController::revealDockFromBadge()
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.isDockCollapsed() || m_wm.isCanvasMode() ||
        !m_wm.mainWindow())
        return;
    revealDockFromBadgeClick();
    // The badge never takes the keys itself: they would stay with whatever
    // had them before, behind the band. A window the server shows nothing of
    // yet is not given them, so a fading band gets them once it is drawn.
    if (m_isDockExpanding)
        m_keysToRevealedBand = true;
    else
        m_wm.mainWindow()->activateWindow();
}

void DockController::revealDockUntilVisited()
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.isDockCollapsed())
        return;
    revealDockFromBadgeClick();
    // Asked for from afar (the tray, a second start): the band waits for
    // the pointer to come to it before it may hide again.
    m_revealHeldUntilVisited = true;
}

void DockController::setDockDragHover(bool hovering)
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.isDockCollapsed())
        return;
    m_debounceTimer.cancel();
    if (hovering && !m_lastDockHoverState) {
        m_lastDockHoverState = true;
        updateDockHoverState(true);
    } else if (!hovering && m_lastDockHoverState) {
        m_lastDockHoverState = false;
        updateDockHoverState(false);
    }
}

bool DockController::hasExternalDragPayload() const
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

void DockController::updateDockHoverForCurrentMouse()
{
    if (m_wm.isCanvasMode() || m_wm.sidebarMode() != SidebarMode::Dock || m_wm.isDockCollapsed() ||
        !m_wm.mainWindow())
        return;
    // Where a preview stands over the band, the pointer neither sends the
    // toolbar away (the way from the band to it may cross the preview) nor
    // brings it up in the middle of the preview.
    const QPointF p = pointerInYUp(pointerNow(), m_deps.screens->flipHeight());
    const bool inFrame = dockAreaContains(m_wm.frameOf(m_wm.mainWindow()), p);
    const bool overWindowAbove = inFrame && overWindowAboveBoard(p);
    // Coming from the toolbar counts as coming from the band: a pointer that
    // slips off it onto the preview, still within the band, keeps it.
    const PanelsController& panels = m_wm.panels();
    const bool held = m_dockIsHovered || panels.toolbarIsHovered() || panels.toolbarBridgeIsHovered() ||
                      panels.hasPendingToolbarHide();
    const bool inside = inFrame && (held || !overWindowAbove);
    const bool backOnTheBand = inside && !overWindowAbove && m_pointerOverWindowAboveBand;
    m_pointerOverWindowAboveBand = overWindowAbove;
    if (inside != m_dockIsHovered)
        setDockHovered(inside);
    else if (backOnTheBand)
        m_wm.panels().updateToolbarVisibility(); // in front of the preview again
}

void DockController::dockPointerCrossed(bool entered)
{
    // Leaving the band's window for a preview over it is not leaving its frame.
    if (!entered && m_dockIsHovered && m_wm.mainWindow()) {
        const QPointF p = pointerInYUp(pointerNow(), m_deps.screens->flipHeight());
        if (dockAreaContains(m_wm.frameOf(m_wm.mainWindow()), p) && overWindowAboveBoard(p)) {
            m_pointerOverWindowAboveBand = true;
            return;
        }
    }
    setDockHovered(entered);
}

bool DockController::overWindowAboveBoard(const QPointF& p) const
{
    const auto covers = [this, &p](const QWidget* window) {
        return window && window->isVisible() && m_wm.frameOf(window).contains(p);
    };
    if (covers(m_wm.previews().previewWindow()))
        return true;
    for (const auto& window : m_wm.previews().perCardWindows()) {
        if (covers(window.data()))
            return true;
    }
    return false;
}

void DockController::setDockHovered(bool hovered)
{
    if (m_wm.isCanvasMode() || hovered == m_dockIsHovered)
        return;
    publish(m_dockIsHovered, hovered);
    m_wm.panels().handleToolbarVisibilityChange(hovered);
}

void DockController::resetDockHoverStateForCollapsed()
{
    m_revealHeldUntilVisited = false;
    m_lastDockHoverState = false;
    publish(m_dockIsHovered, false);
    m_isDockClosing = false;
    m_isDockExpanding = false;
    m_wm.panels().dropHover(true);
}

void DockController::clearHoverState()
{
    m_waitingForExit = false;
    m_lastDockHoverState = false;
    m_isDockClosing = false;
    m_isDockExpanding = false;
    publish(m_dockIsHovered, false);
}

} // namespace quorvane
