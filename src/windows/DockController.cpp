// The docked band: layout on an edge, thickness, coalesced resizes, the
// three-stage edge move and the move to another screen.
#include "windows/DockController.h"

#include "windows/WindowManager.h"

#include "platform/settings/Defaults.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/WindowSystem.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"

#include <utility>

namespace quorvane {

namespace {

constexpr int kEaseIn = int(WindowAnimator::Curve::EaseIn);
constexpr int kEaseOut = int(WindowAnimator::Curve::EaseOut);

} // namespace

DockController::DockController(WindowManager& manager)
    : WindowManagerPart(manager), m_dockSizeUpdateTimer(m_deps.scheduler), m_anchorStageTimer(m_deps.scheduler),
      m_debounceTimer(m_deps.scheduler), m_monitorRestartTimer(m_deps.scheduler), m_fadeDoneTimer(m_deps.scheduler)
{
}

DockController::~DockController() = default;

void DockController::fadeMainWindow(double to, double seconds, int curve, std::function<void()> done)
{
    FloatingWindow* window = m_wm.mainWindow();
    if (!window)
        return;
    // One fade per window: a newer one drops the older one's completion.
    m_deps.animator->stop(window);
    m_fadeDoneTimer.cancel();
    ++m_fadeGeneration;
    if (!m_deps.windowSystem->hasCompositor()) {
        // Nothing in between would show: the end state at once, the
        // completion on the next turn as after a real fade.
        window->setAlpha(to);
        if (done)
            m_fadeDoneTimer.startOnce(0, std::move(done));
        return;
    }
    QPointer<FloatingWindow> guarded = window;
    m_deps.animator->animate(
        window, window->alpha(), to, seconds, WindowAnimator::Curve(curve),
        [guarded](double value) {
            if (guarded)
                guarded->setAlpha(value);
        },
        std::move(done));
}

std::optional<ScreenInfo> DockController::resolvedDockScreen() const
{
    if (m_dockScreen) {
        if (auto screen = m_deps.screens->screen(*m_dockScreen))
            return screen;
    }
    if (auto screen = m_wm.screenOf(m_wm.mainWindow()))
        return screen;
    if (auto screen = m_wm.resolvedPreferredScreen())
        return screen;
    if (auto screen = m_wm.builtInScreen())
        return screen;
    return m_wm.mainScreen();
}

QRectF DockController::calculateDockTargetFrame(const ScreenInfo& screen) const
{
    return DockGeometry::bandFrame(m_wm.currentAnchor(), screen.visibleFrame, m_dockSize);
}

void DockController::setupDockMode(std::optional<quint32> targetScreen, bool animate, bool preserveAlpha,
                                   bool startMonitor)
{
    FloatingWindow* window = m_wm.mainWindow();
    if (!window)
        return;
    std::optional<ScreenInfo> screen;
    if (targetScreen)
        screen = m_deps.screens->screen(*targetScreen);
    if (!screen)
        screen = m_wm.screenOf(window);
    if (!screen)
        screen = m_wm.mainScreen();
    if (!screen)
        return;
    m_dockScreen = screen->number;

    window->setMoveResizeAllowed(false);
    m_wm.applyMainWindowMinimum();
    const QRectF band = calculateDockTargetFrame(*screen);

    if (m_wm.isDockCollapsed()) {
        if (!preserveAlpha) {
            if (animate)
                fadeMainWindow(0, 0.2, kEaseOut, {});
            else {
                m_deps.animator->stop(window);
                window->setAlpha(0);
            }
        } else if (window->alpha() != 0) {
            window->setAlpha(0);
        }
        window->setIgnoresMouseEvents(true);
        // Every edge keeps the band in place: the window manager pulls back
        // frames wholly off the screen, and the shapes already hide it.
    } else {
        const bool hidden = m_wm.isCanvasMode() || m_wm.canvas().suppressPresentationUIVisibility();
        if (!preserveAlpha) {
            if (animate)
                fadeMainWindow(hidden ? 0 : 1, 0.2, kEaseOut, {});
            else {
                m_deps.animator->stop(window);
                window->setAlpha(hidden ? 0 : 1);
            }
        }
        window->setIgnoresMouseEvents(m_wm.isCanvasMode() || m_wm.canvas().suppressPresentationUIVisibility());
    }
    m_wm.setFrame(window, band);
    m_wm.setSidebarSize(band.size());

    m_wm.panels().updateToolbarPosition();
    m_wm.panels().updateToolbarVisibility();
    if (animate)
        updateDockHoverForCurrentMouse();
    else
        m_wm.panels().updateBadgeVisibility();
    if (startMonitor) {
        stopDockMouseMonitor();
        startDockMouseMonitor();
        m_wm.panels().stopToolbarBridgeMonitor();
        m_wm.panels().startToolbarBridgeMonitor();
    }
    m_wm.rules().applyAlwaysOnTop();

    if (m_wm.isDockCollapsed()) {
        if (m_wm.canvas().suppressPresentationUIVisibility())
            window->hide();
    } else if (m_wm.canvas().suppressPresentationUIVisibility()) {
        window->hide();
    } else if (!m_wm.isCanvasMode()) {
        window->show();
        window->raise();
    }
}

void DockController::setDockSize(double size)
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.mainWindow())
        return;
    const auto screen = resolvedDockScreen();
    const auto clamped = DockGeometry::clampedDockSize(size);
    if (!screen || !clamped)
        return;
    // The band keeps the edge that touches the screen side; a left band is
    // placed from the visible frame, not from where the window happens to be.
    const QRectF frame = DockGeometry::bandFrame(m_wm.currentAnchor(), screen->visibleFrame, *clamped);
    m_wm.setFrame(m_wm.mainWindow(), frame);
    m_dockSize = *clamped;
    m_wm.setSidebarSize(frame.size());
    m_wm.panels().updateToolbarPosition();
}

void DockController::scheduleDockSizeUpdate(double size)
{
    m_pendingDockSize = size;
    if (m_dockSizeUpdateScheduled)
        return;
    m_dockSizeUpdateScheduled = true;
    m_dockSizeUpdateTimer.startOnce(0, [this] {
        m_dockSizeUpdateScheduled = false;
        applyPendingDockSizeIfNeeded();
    });
}

void DockController::applyPendingDockSizeIfNeeded()
{
    if (!m_pendingDockSize)
        return;
    const double size = *m_pendingDockSize;
    m_pendingDockSize.reset();
    setDockSize(size);
}

void DockController::resetDockSizeToDefault()
{
    m_dockSize = DockGeometry::defaultDockSize;
    // An edge move under way lays the band out at this size itself.
    if (m_wm.sidebarMode() == SidebarMode::Dock && !m_anchorStageTimer.isActive())
        setupDockMode(std::nullopt, true, false, true);
}

void DockController::setAnchor(WindowAnchor anchor)
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || anchor == m_wm.currentAnchor())
        return;
    // Set before the dismissal, which leaves a toolbar kept open to the rules.
    // Settings the person was using when the band moved stays in front.
    m_wm.sheets().noteSettingsFrontBeforeMove();
    dismissToolbarForMove();

    // A newer move wins: the older one's pending stages are dropped.
    const quint64 generation = ++m_anchorGeneration;
    m_anchorStageTimer.cancel();

    const auto screen = resolvedDockScreen();
    if (!m_wm.mainWindow() || !screen) {
        m_wm.setCurrentAnchor(anchor);
        setupDockMode(std::nullopt, true, false, true);
        m_wm.panels().setDeferToolbarUntilSidebarVisible(false);
        m_wm.panels().updateToolbarVisibility();
        return;
    }
    const quint32 screenNumber = screen->number;
    fadeMainWindow(0, 0.2, kEaseIn, {});
    // The move keeps its own clock: a fade started meanwhile (Reset All
    // re-lays the band out too) drops this fade's completion, not the move.
    m_anchorStageTimer.startOnce(0.2, [this, generation, anchor, screenNumber] {
        if (generation != m_anchorGeneration)
            return;
        if (m_wm.mainWindow())
            m_wm.mainWindow()->setAlpha(0);
        m_anchorStageTimer.startOnce(0.3, [this, generation, anchor, screenNumber] {
            anchorStageTwo(generation, anchor, screenNumber);
        });
    });
}

void DockController::anchorStageTwo(quint64 generation, WindowAnchor anchor, std::optional<quint32> screenNumber)
{
    if (generation != m_anchorGeneration || !m_wm.mainWindow())
        return;
    if (anchor != WindowAnchor::Top) {
        m_wm.setNotchHovered(false);
    } else if (!m_wm.isDockCollapsed()) {
        m_wm.setNotchHovered(true);
        m_lastDockHoverState = true;
    }
    m_wm.mainWindow()->hide();
    m_wm.mainWindow()->setAlpha(0);
    // A screen removed since stage one counts as none.
    std::optional<ScreenInfo> screen = screenNumber ? m_deps.screens->screen(*screenNumber) : std::nullopt;
    // Mapped again unseen, to be laid out: the window manager would hand it
    // the keys, and the window they came from to Settings would be forgotten.
    // Stage three decides who has them.
    m_wm.mainWindow()->setShowsWithoutActivating(true);
    setupDockMode(screen ? std::optional<quint32>(screen->number) : std::nullopt, false, true, false);
    if (m_wm.mainWindow())
        m_wm.mainWindow()->setShowsWithoutActivating(false);
    if (!screen)
        screen = resolvedDockScreen();
    if (screen && m_wm.mainWindow())
        m_wm.setFrame(m_wm.mainWindow(), DockGeometry::bandFrame(anchor, screen->visibleFrame, m_dockSize));
    m_anchorStageTimer.startOnce(0.2, [this, generation, anchor] { anchorStageThree(generation, anchor); });
}

void DockController::anchorStageThree(quint64 generation, WindowAnchor anchor)
{
    if (generation != m_anchorGeneration)
        return;
    m_wm.setCurrentAnchor(anchor);
    FloatingWindow* window = m_wm.mainWindow();
    if (!window)
        return;
    m_deps.animator->stop(window);
    window->setAlpha(0);
    const bool settingsInFront = m_wm.sheets().takeSettingsFrontAcrossMove();
    if (!m_wm.canvas().suppressPresentationUIVisibility() && !m_wm.isCanvasMode()) {
        // Taking the keys, the band would count as clicked into and leave
        // Settings under the islands that come up after the move; the window
        // manager gives a window mapped anew the keys unless told not to.
        window->setShowsWithoutActivating(settingsInFront);
        window->show();
        window->setShowsWithoutActivating(false);
        window->raise();
        if (!settingsInFront)
            window->activateWindow();
    }
    // Settings stays where it is: its Position menu is under the pointer for
    // the next choice. Kept in front, the band at the new edge hides none of it.
    if (settingsInFront) {
        m_wm.sheets().bringSettingsToFront();
    }
    if (m_wm.isDockCollapsed()) {
        window->setIgnoresMouseEvents(true);
        resetDockHoverStateForCollapsed();
        m_wm.panels().updateBadgeVisibility();
        m_wm.panels().updateToolbarVisibility();
        restartMonitorsNextTurn();
        return;
    }
    fadeMainWindow(1, 0.3, kEaseOut, [this, generation] {
        if (generation != m_anchorGeneration)
            return;
        restartMonitorsNextTurn();
        m_wm.panels().setDeferToolbarUntilSidebarVisible(false);
        m_wm.panels().updateToolbarVisibility();
    });
}

void DockController::restartMonitorsNextTurn()
{
    m_monitorRestartTimer.startOnce(0, [this] {
        if (m_wm.sidebarMode() != SidebarMode::Dock)
            return;
        stopDockMouseMonitor();
        startDockMouseMonitor();
        m_wm.panels().stopToolbarBridgeMonitor();
        m_wm.panels().startToolbarBridgeMonitor();
    });
}

void DockController::dismissToolbarForMove()
{
    // A docked band's toolbar comes back once the band is in its new place, or stays away while it
    // is collapsed.
    if (m_wm.sidebarMode() == SidebarMode::Dock) {
        if (m_wm.isDockCollapsed())
            m_wm.panels().setSuppressToolbarVisibility(true);
        else
            m_wm.panels().setDeferToolbarUntilSidebarVisible(true);
    }
    m_isDockClosing = false;
    m_isDockExpanding = false;
    m_wm.panels().dismissToolbarImmediately();
}

void DockController::moveWindowToScreen(quint32 screenNumber, bool updatePreference, bool animate, bool forceLayout)
{
    Q_UNUSED(animate);
    FloatingWindow* window = m_wm.mainWindow();
    const auto target = m_deps.screens->screen(screenNumber);
    if (!window || !target)
        return;
    const auto current = m_wm.screenOf(window);
    if (!forceLayout && current && current->number == screenNumber)
        return;
    dismissToolbarForMove();

    const QRectF frame =
        DockGeometry::frameOnScreen(m_wm.frameOf(window), current ? std::optional<QRectF>(current->visibleFrame) : std::nullopt,
                                    target->visibleFrame);
    m_wm.setFrame(window, frame);

    if (updatePreference)
        m_wm.storeDisplayPreference(*target);
    if (m_wm.defaults().integerValue(WindowStateKeys::currentDisplayID) != qint64(target->number) ||
        !m_wm.defaults().contains(WindowStateKeys::currentDisplayID))
        m_wm.defaults().set(WindowStateKeys::currentDisplayID, qint64(target->number));

    if (m_wm.sidebarMode() == SidebarMode::Floating) {
        m_wm.keepFloatingFrame();
    } else {
        setupDockMode(screenNumber, false, false, true);
        if (m_wm.isDockCollapsed()) {
            resetDockHoverStateForCollapsed();
            m_wm.panels().updateToolbarVisibility();
        }
    }
    m_wm.panels().setDeferToolbarUntilSidebarVisible(false);
    m_wm.panels().updateToolbarVisibility();
    m_wm.panels().updateBadgeVisibility();
}

} // namespace quorvane
