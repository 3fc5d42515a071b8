// The docked band: layout on an edge, thickness, coalesced resizes, the
// three-stage edge move and the move to another screen.
#include "windows/WindowManager.h"

#include "platform/settings/Defaults.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManagerTimers.h"

#include <utility>

namespace quorvane {

namespace {

constexpr int kEaseIn = int(WindowAnimator::Curve::EaseIn);
constexpr int kEaseOut = int(WindowAnimator::Curve::EaseOut);

} // namespace

void WindowManager::fadeMainWindow(double to, double seconds, int curve, std::function<void()> done)
{
    FloatingWindow* window = m_mainWindow;
    if (!window)
        return;
    // One fade per window: a newer one drops the older one's completion.
    m_deps.animator->stop(window);
    m_timers->fadeDone.cancel();
    ++m_fadeGeneration;
    if (!m_deps.windowSystem->hasCompositor()) {
        // Nothing in between would show: the end state at once, the
        // completion on the next turn as after a real fade.
        window->setAlpha(to);
        if (done)
            m_timers->fadeDone.startOnce(0, std::move(done));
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

std::optional<ScreenInfo> WindowManager::resolvedDockScreen() const
{
    if (m_dockScreen) {
        if (auto screen = m_deps.screens->screen(*m_dockScreen))
            return screen;
    }
    if (auto screen = screenOf(m_mainWindow))
        return screen;
    if (auto screen = resolvedPreferredScreen())
        return screen;
    if (auto screen = builtInScreen())
        return screen;
    return mainScreen();
}

QRectF WindowManager::calculateDockTargetFrame(const ScreenInfo& screen) const
{
    return DockGeometry::bandFrame(m_currentAnchor, screen.visibleFrame, m_dockSize);
}

void WindowManager::setupDockMode(std::optional<quint32> targetScreen, bool animate, bool preserveAlpha,
                                  bool startMonitor)
{
    FloatingWindow* window = m_mainWindow;
    if (!window)
        return;
    std::optional<ScreenInfo> screen;
    if (targetScreen)
        screen = m_deps.screens->screen(*targetScreen);
    if (!screen)
        screen = screenOf(window);
    if (!screen)
        screen = mainScreen();
    if (!screen)
        return;
    m_dockScreen = screen->number;

    window->setMoveResizeAllowed(false);
    applyMainWindowMinimum();
    const QRectF band = calculateDockTargetFrame(*screen);

    if (m_isDockCollapsed) {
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
        const bool hidden = isCanvasMode() || suppressPresentationUIVisibility();
        if (!preserveAlpha) {
            if (animate)
                fadeMainWindow(hidden ? 0 : 1, 0.2, kEaseOut, {});
            else {
                m_deps.animator->stop(window);
                window->setAlpha(hidden ? 0 : 1);
            }
        }
        window->setIgnoresMouseEvents(isCanvasMode() || suppressPresentationUIVisibility());
    }
    setFrame(window, band);
    publish(m_sidebarSize, band.size());

    updateToolbarPosition();
    updateToolbarVisibility();
    if (animate)
        updateDockHoverForCurrentMouse();
    else
        updateBadgeVisibility();
    if (startMonitor) {
        stopDockMouseMonitor();
        startDockMouseMonitor();
        stopToolbarBridgeMonitor();
        startToolbarBridgeMonitor();
    }
    m_rules->applyAlwaysOnTop();

    if (m_isDockCollapsed) {
        if (suppressPresentationUIVisibility())
            window->hide();
    } else if (suppressPresentationUIVisibility()) {
        window->hide();
    } else if (!isCanvasMode()) {
        window->show();
        window->raise();
    }
}

void WindowManager::setDockSize(double size)
{
    if (m_sidebarMode != SidebarMode::Dock || !m_mainWindow)
        return;
    const auto screen = resolvedDockScreen();
    const auto clamped = DockGeometry::clampedDockSize(size);
    if (!screen || !clamped)
        return;
    // The band keeps the edge that touches the screen side; a left band is
    // placed from the visible frame, not from where the window happens to be.
    const QRectF frame = DockGeometry::bandFrame(m_currentAnchor, screen->visibleFrame, *clamped);
    setFrame(m_mainWindow, frame);
    m_dockSize = *clamped;
    publish(m_sidebarSize, frame.size());
    updateToolbarPosition();
}

void WindowManager::scheduleDockSizeUpdate(double size)
{
    m_pendingDockSize = size;
    if (m_dockSizeUpdateScheduled)
        return;
    m_dockSizeUpdateScheduled = true;
    m_timers->dockSizeUpdate.startOnce(0, [this] {
        m_dockSizeUpdateScheduled = false;
        applyPendingDockSizeIfNeeded();
    });
}

void WindowManager::applyPendingDockSizeIfNeeded()
{
    if (!m_pendingDockSize)
        return;
    const double size = *m_pendingDockSize;
    m_pendingDockSize.reset();
    setDockSize(size);
}

void WindowManager::resetDockSizeToDefault()
{
    m_dockSize = DockGeometry::defaultDockSize;
    // An edge move under way lays the band out at this size itself.
    if (m_sidebarMode == SidebarMode::Dock && !m_timers->anchorStage.isActive())
        setupDockMode(std::nullopt, true, false, true);
}

void WindowManager::setAnchor(WindowAnchor anchor)
{
    if (m_sidebarMode != SidebarMode::Dock || anchor == m_currentAnchor)
        return;
    // Set before the dismissal, which leaves a toolbar kept open to the rules.
    // Settings the person was using when the band moved stays in front.
    m_sheets->noteSettingsFrontBeforeMove();
    if (m_isDockCollapsed)
        m_suppressToolbarVisibility = true;
    else
        m_deferToolbarUntilSidebarVisible = true;
    m_isDockClosing = false;
    m_isDockExpanding = false;
    dismissToolbarImmediately();

    // A newer move wins: the older one's pending stages are dropped.
    const quint64 generation = ++m_anchorGeneration;
    m_timers->anchorStage.cancel();

    const auto screen = resolvedDockScreen();
    if (!m_mainWindow || !screen) {
        setCurrentAnchor(anchor);
        setupDockMode(std::nullopt, true, false, true);
        m_deferToolbarUntilSidebarVisible = false;
        updateToolbarVisibility();
        return;
    }
    const quint32 screenNumber = screen->number;
    fadeMainWindow(0, 0.2, kEaseIn, {});
    // The move keeps its own clock: a fade started meanwhile (Reset All
    // re-lays the band out too) drops this fade's completion, not the move.
    m_timers->anchorStage.startOnce(0.2, [this, generation, anchor, screenNumber] {
        if (generation != m_anchorGeneration)
            return;
        if (m_mainWindow)
            m_mainWindow->setAlpha(0);
        m_timers->anchorStage.startOnce(0.3, [this, generation, anchor, screenNumber] {
            anchorStageTwo(generation, anchor, screenNumber);
        });
    });
}

void WindowManager::anchorStageTwo(quint64 generation, WindowAnchor anchor, std::optional<quint32> screenNumber)
{
    if (generation != m_anchorGeneration || !m_mainWindow)
        return;
    if (anchor != WindowAnchor::Top) {
        setNotchHovered(false);
    } else if (!m_isDockCollapsed) {
        setNotchHovered(true);
        m_lastDockHoverState = true;
    }
    m_mainWindow->hide();
    m_mainWindow->setAlpha(0);
    // A screen removed since stage one counts as none.
    std::optional<ScreenInfo> screen = screenNumber ? m_deps.screens->screen(*screenNumber) : std::nullopt;
    // Mapped again unseen, to be laid out: the window manager would hand it
    // the keys, and the window they came from to Settings would be forgotten.
    // Stage three decides who has them.
    m_mainWindow->setShowsWithoutActivating(true);
    setupDockMode(screen ? std::optional<quint32>(screen->number) : std::nullopt, false, true, false);
    if (m_mainWindow)
        m_mainWindow->setShowsWithoutActivating(false);
    if (!screen)
        screen = resolvedDockScreen();
    if (screen && m_mainWindow)
        setFrame(m_mainWindow, DockGeometry::bandFrame(anchor, screen->visibleFrame, m_dockSize));
    m_timers->anchorStage.startOnce(0.2, [this, generation, anchor] { anchorStageThree(generation, anchor); });
}

void WindowManager::anchorStageThree(quint64 generation, WindowAnchor anchor)
{
    if (generation != m_anchorGeneration)
        return;
    setCurrentAnchor(anchor);
    FloatingWindow* window = m_mainWindow;
    if (!window)
        return;
    m_deps.animator->stop(window);
    window->setAlpha(0);
    const bool settingsInFront = m_sheets->takeSettingsFrontAcrossMove();
    if (!suppressPresentationUIVisibility() && !isCanvasMode()) {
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
        m_sheets->bringSettingsToFront();
    }
    if (m_isDockCollapsed) {
        window->setIgnoresMouseEvents(true);
        resetDockHoverStateForCollapsed();
        updateBadgeVisibility();
        updateToolbarVisibility();
        restartMonitorsNextTurn();
        return;
    }
    fadeMainWindow(1, 0.3, kEaseOut, [this, generation] {
        if (generation != m_anchorGeneration)
            return;
        restartMonitorsNextTurn();
        m_deferToolbarUntilSidebarVisible = false;
        updateToolbarVisibility();
    });
}

void WindowManager::restartMonitorsNextTurn()
{
    m_timers->monitorRestart.startOnce(0, [this] {
        if (m_sidebarMode != SidebarMode::Dock)
            return;
        stopDockMouseMonitor();
        startDockMouseMonitor();
        stopToolbarBridgeMonitor();
        startToolbarBridgeMonitor();
    });
}

void WindowManager::moveWindowToScreen(quint32 screenNumber, bool updatePreference, bool animate, bool forceLayout)
{
    Q_UNUSED(animate);
    FloatingWindow* window = m_mainWindow;
    const auto target = m_deps.screens->screen(screenNumber);
    if (!window || !target)
        return;
    const auto current = screenOf(window);
    if (!forceLayout && current && current->number == screenNumber)
        return;
    if (m_sidebarMode == SidebarMode::Dock) {
        if (m_isDockCollapsed)
            m_suppressToolbarVisibility = true;
        else
            m_deferToolbarUntilSidebarVisible = true;
    }
    m_isDockClosing = false;
    m_isDockExpanding = false;
    dismissToolbarImmediately();

    const QRectF frame = DockGeometry::frameOnScreen(
        frameOf(window), current ? std::optional<QRectF>(current->visibleFrame) : std::nullopt, target->visibleFrame);
    setFrame(window, frame);

    if (updatePreference)
        storeDisplayPreference(*target);
    if (defaults().integerValue(WindowStateKeys::currentDisplayID) != qint64(target->number) ||
        !defaults().contains(WindowStateKeys::currentDisplayID))
        defaults().set(WindowStateKeys::currentDisplayID, qint64(target->number));

    if (m_sidebarMode == SidebarMode::Floating) {
        m_floatingFrame = QRectF(window->geometry());
        defaults().set(WindowStateKeys::floatingFrame, QuorvaneViewModel::stringFromRect(*m_floatingFrame));
    } else {
        setupDockMode(screenNumber, false, false, true);
        if (m_isDockCollapsed) {
            resetDockHoverStateForCollapsed();
            updateToolbarVisibility();
        }
    }
    m_deferToolbarUntilSidebarVisible = false;
    updateToolbarVisibility();
    updateBadgeVisibility();
}

} // namespace quorvane
