#pragma once

#include "windows/WindowManagerPart.h"

#include "platform/time/Scheduler.h"
#include "platform/x11/PointerWatcher.h"
#include "platform/x11/ScreenGeometry.h"
#include "viewmodels/WindowManagerTypes.h"

#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <utility>

namespace quorvane {

// The docked band: its layout on an edge of a screen, its thickness (resizes
// coalesced to one per turn), the three-stage move to another edge and the
// move to another screen; and, collapsed, its reveal: the pointer watch, the
// trigger strip, the badge, drags from other programs, the fades in and out
// and the hover that keeps it up. The window manager keeps the mode, the
// anchor and the collapse choice, and forwards its entry points here.
class DockController final : public WindowManagerPart {
public:
    explicit DockController(WindowManager& manager);
    ~DockController() override;

    // ---- The band (DockController.cpp) ------------------------------------------
    // Lays the main window out as the band on its edge (a screen number, else
    // the screen it is on); the toolbar family and the watches follow.
    void setupDockMode(std::optional<quint32> targetScreen, bool animate, bool preserveAlpha, bool startMonitor);
    QRectF calculateDockTargetFrame(const ScreenInfo& screen) const;
    double dockSize() const { return m_dockSize; }
    // The stored thickness, taken as it is while the window state loads.
    void setStoredDockSize(double size) { m_dockSize = size; }
    void setDockSize(double size);
    void scheduleDockSizeUpdate(double size);
    void applyPendingDockSizeIfNeeded();
    std::optional<double> pendingDockSize() const { return m_pendingDockSize; }
    std::optional<double> takePendingDockSize() { return std::exchange(m_pendingDockSize, std::nullopt); }
    void resetDockSizeToDefault();
    // Moves the band to another edge: fade out, move unseen, fade in.
    void setAnchor(WindowAnchor anchor);
    void moveWindowToScreen(quint32 screen, bool updatePreference, bool animate, bool forceLayout);
    // The screen the band is on; a screen removed since counts as none.
    std::optional<ScreenInfo> resolvedDockScreen() const;
    std::optional<quint32> dockScreen() const { return m_dockScreen; }
    void forgetDockScreen() { m_dockScreen.reset(); }
    // One fade of the main window at a time: a newer one drops the older
    // one's completion.
    void fadeMainWindow(double to, double seconds, int curve, std::function<void()> done);

    // ---- Collapse and reveal (DockController_Reveal.cpp) -------------------------
    void toggleDockCollapse();
    void setDockCollapsed(bool collapsed);
    void updateDockHoverState(bool hovered);
    void startDockMouseMonitor();
    void stopDockMouseMonitor();
    bool dockMonitorsRunning() const { return m_dockPointerSubscription != 0; }
    void checkDockHover(bool forceReveal);
    // The dock monitor's handler for one (coalesced) pointer change.
    void handleDockPointer(const PointerState& state);
    void revealDockFromBadgeClick();
    // A press on the badge: the band comes out and takes the keys, as a
    // click into it would give them.
    void revealDockFromBadge();
    // The same, held until the pointer has been over the band once.
    void revealDockUntilVisited();
    void setDockDragHover(bool hovering);
    bool hasExternalDragPayload() const;
    void updateDockHoverForCurrentMouse();
    bool dockIsHovered() const { return m_dockIsHovered; }
    void setDockHovered(bool hovered);
    // The pointer entered or left the band's own window.
    void dockPointerCrossed(bool entered);
    void resetDockHoverStateForCollapsed();
    // Leaving the dock or coming back to it: no hover, no fade under way.
    void clearHoverState();
    // A hide after the pointer left, waiting out its grace time.
    bool hasPendingDockHide() const { return m_debounceTimer.isActive(); }
    void cancelPendingHide() { m_debounceTimer.cancel(); }

    bool lastDockHoverState() const { return m_lastDockHoverState; }
    bool waitingForExit() const { return m_waitingForExit; }
    bool isDockClosing() const { return m_isDockClosing; }
    bool isDockExpanding() const { return m_isDockExpanding; }

private:
    void dismissToolbarForMove();
    void anchorStageTwo(quint64 generation, WindowAnchor anchor, std::optional<quint32> screen);
    void anchorStageThree(quint64 generation, WindowAnchor anchor);
    void restartMonitorsNextTurn();
    void scheduleDockHide();
    // The pointer as delivered to the running handler, else asked now: one
    // round trip per event, not one per check.
    PointerState pointerNow() const;
    // Whether a point (y up) is on a preview or card window that stands over the board's window.
    bool overWindowAboveBoard(const QPointF& p) const;

    ScheduledTimer m_dockSizeUpdateTimer;
    ScheduledTimer m_anchorStageTimer;
    ScheduledTimer m_debounceTimer;
    ScheduledTimer m_monitorRestartTimer;
    ScheduledTimer m_fadeDoneTimer;

    double m_dockSize = 200;
    std::optional<double> m_pendingDockSize;
    bool m_dockSizeUpdateScheduled = false;
    // A screen number, looked up again at every use: a removed screen is none.
    std::optional<quint32> m_dockScreen;

    bool m_dockIsHovered = false;
    // The pointer was last on a preview or card window standing over the band.
    bool m_pointerOverWindowAboveBand = false;
    bool m_lastDockHoverState = false;
    bool m_waitingForExit = false;
    bool m_isDockClosing = false;
    bool m_isDockExpanding = false;
    // A badge press waits for the band to be drawn before it hands it the keys.
    bool m_keysToRevealedBand = false;
    // A reveal asked for from afar holds until the pointer visits the band.
    bool m_revealHeldUntilVisited = false;

    PointerWatcher::Subscription m_dockPointerSubscription = 0;
    std::optional<PointerState> m_deliveredPointer;
    // The buttons of the pointer state the dock watch saw last.
    Qt::MouseButtons m_dockPointerButtons;
    // A newer anchor change or fade makes older completions stale.
    quint64 m_anchorGeneration = 0;
    quint64 m_fadeGeneration = 0;
};

} // namespace quorvane
