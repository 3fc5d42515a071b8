// Window state across launches, the preferred screen, re-placing windows
// after screen changes, and the window-wide settings.
#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/TaskbarRule.h"
#include "windows/WindowManagerTimers.h"

#include <cmath>

namespace quorvane {

namespace {

// The settings file is written only when something changed in it.
void writeWindowStateIfChanged(Defaults& defaults, const QString& key, const QVariant& value)
{
    // A key not yet in the file is written whatever object() gives for it, so a first save also
    // records values equal to a default.
    if (defaults.contains(key) && defaults.object(key) == value)
        return;
    defaults.set(key, value);
}

} // namespace

// Mode, collapse, anchor and band size are saved even without a main window. The screen number and
// the floating frame are taken from the window itself, so they come after the check for it.
void WindowManager::saveWindowState()
{
    // While loadWindowState() runs, the members hold a mix of stored and starting values. A save
    // at that point would write the mix over keys not read yet.
    if (m_isLoadingState)
        return;
    Defaults& d = defaults();
    writeWindowStateIfChanged(d, WindowStateKeys::sidebarMode, toString(m_sidebarMode));
    writeWindowStateIfChanged(d, WindowStateKeys::isDockCollapsed, m_isDockCollapsed);
    writeWindowStateIfChanged(d, WindowStateKeys::currentAnchor, toString(m_currentAnchor));
    writeWindowStateIfChanged(d, WindowStateKeys::dockSize, m_dock->dockSize());
    if (!m_mainWindow)
        return;
    // Stored as qint64 because loadWindowState() accepts the number only as a LongLong.
    if (const auto screen = screenOf(m_mainWindow))
        writeWindowStateIfChanged(d, WindowStateKeys::currentDisplayID, qint64(screen->number));
    // In dock mode or halfway through a mode switch the geometry is not a floating frame. Saved
    // here, it would replace the frame that floating mode comes back to.
    if (m_sidebarMode == SidebarMode::Floating && !m_isSwitchingMode) {
        m_floatingFrame = QRectF(m_mainWindow->geometry());
        writeWindowStateIfChanged(d, WindowStateKeys::floatingFrame, QuorvaneViewModel::stringFromRect(*m_floatingFrame));
    }
}

// The order matters: frame, collapse choice, band size and anchor are in place before
// setSidebarMode() runs, so the switch lays the window out from stored values. A missing or
// unusable entry leaves the member as it was.
void WindowManager::loadWindowState()
{
    m_isLoadingState = true;
    Defaults& d = defaults();

    // Legacy: a screen number alone names the preference.
    if (!d.stringValue(WindowStateKeys::preferredDisplayUUID) && !d.stringValue(WindowStateKeys::preferredDisplayName) &&
        !d.contains(WindowStateKeys::preferredDisplayIsBuiltIn)) {
        std::optional<ScreenInfo> screen;
        const QVariant stored = d.object(WindowStateKeys::currentDisplayID);
        // An entry that is missing or of another type is passed over. The screen the main window
        // is on then names the preference, as it does when no attached screen has the stored
        // number.
        if (stored.typeId() == QMetaType::LongLong)
            screen = m_deps.screens->screen(quint32(stored.toLongLong()));
        if (!screen)
            screen = screenOf(m_mainWindow);
        if (screen)
            storeDisplayPreference(*screen);
    }

    // The floating frame and the collapse choice are read before the mode
    // switch, so that a start in floating mode shows the stored frame and a
    // later return to the dock keeps the stored collapse choice.
    const auto frameText = d.stringValue(WindowStateKeys::floatingFrame)
                               ? d.stringValue(WindowStateKeys::floatingFrame)
                               : d.stringValue(WindowStateKeys::mainWindowFrame);
    // mainWindowFrame counts only when floatingFrame is absent. A floatingFrame that is present
    // but unusable does not bring the other key back in.
    if (frameText) {
        const QRectF frame = QuorvaneViewModel::rectFromString(*frameText);
        if (DockGeometry::isUsableFrame(frame))
            m_floatingFrame = frame;
    }
    const bool collapsed = d.boolValue(WindowStateKeys::isDockCollapsed);
    if (collapsed != m_isDockCollapsed)
        setDockCollapsedValue(collapsed);

    const QVariant size = d.object(WindowStateKeys::dockSize);
    // The type test keeps out text such as "200", which canConvert() alone would let through.
    // Whole numbers are accepted beside fractions.
    if (size.canConvert<double>() && (size.typeId() == QMetaType::Double || size.typeId() == QMetaType::LongLong)) {
        // A stored 900 becomes 600 and a stored 20 becomes 70, while 0 or -5 is ignored and the
        // size already set stays.
        const double value = size.toDouble();
        // Finite and positive only; the band clamps it to 70...600 and the screen.
        if (std::isfinite(value) && value > 0)
            m_dock->setStoredDockSize(std::clamp(value, DockGeometry::minimumDockSize, DockGeometry::maximumDockSize));
    }
    if (const auto anchor = windowAnchorFromString(d.stringValue(WindowStateKeys::currentAnchor).value_or(QString())))
        setCurrentAnchor(*anchor);
    if (const auto mode = sidebarModeFromString(d.stringValue(WindowStateKeys::sidebarMode).value_or(QString()))) {
        if (*mode != m_sidebarMode)
            setSidebarMode(*mode);
    }

    // Left to a timer so that the check sees the window after the mode and anchor are applied,
    // with m_isLoadingState cleared and saves working again.
    m_timers->screenCheck.startOnce(0, [this] { checkScreenAfterLoading(); });
    m_isLoadingState = false;
}

// A window that can be seen moves only if the preferred screen is another one. A window off every
// screen is first brought back into view, then placed by the preference.
void WindowManager::checkScreenAfterLoading()
{
    if (!m_mainWindow)
        return;
    const QRectF frame = frameOf(m_mainWindow);
    const QList<ScreenInfo> screens = m_deps.screens->screens();
    bool onScreen = false;
    for (const ScreenInfo& screen : screens)
        onScreen = onScreen || ScreenGeometry::overlapsMoreThan(screen.visibleFrame, frame, 50);
    if (onScreen) {
        const auto target = preferredTargetScreenForDisplayRestore();
        if (!target)
            return;
        const auto current = screenOf(m_mainWindow);
        if (current && current->number == target->number)
            return;
        applyInitialDisplayConfiguration();
        return;
    }
    // The built-in screen is tried before the main one. With neither, the frame stays untouched.
    std::optional<ScreenInfo> fallback = builtInScreen();
    if (!fallback)
        fallback = mainScreen();
    // The size is kept and only the position changes. This placement is the final one when no
    // restore target exists, since the call below then returns early.
    if (fallback)
        setFrame(m_mainWindow, DockGeometry::centredIn(fallback->visibleFrame, frame.size()));
    applyInitialDisplayConfiguration();
}

void WindowManager::storeDisplayPreference(const ScreenInfo& screen)
{
    const DisplayPreferenceSnapshot before = displayPreferenceSnapshot();
    // The key must exist as well: a snapshot read from missing keys could match the screen by its
    // default values, and the preference would never be stored.
    const bool same = defaults().contains(WindowStateKeys::preferredDisplayIsBuiltIn) &&
                      before.prefersBuiltIn == screen.builtIn && before.preferredName == screen.name &&
                      before.preferredUUID == screen.uuid;
    if (!same)
        DisplayPlacement::storePreference(defaults(), screen);
}

DisplayPreferenceSnapshot WindowManager::displayPreferenceSnapshot() const
{
    return DisplayPlacement::readPreference(defaults());
}

std::optional<ScreenInfo> WindowManager::resolvedPreferredScreen() const
{
    return DisplayPlacement::resolvedPreferredScreen(displayPreferenceSnapshot(), m_deps.screens->screens());
}

std::optional<ScreenInfo> WindowManager::builtInScreen() const
{
    return DisplayPlacement::builtInScreen(m_deps.screens->screens());
}

// Reads the settings and the screen list at each call, so a preference stored by a drag or a
// screen just plugged in counts the next time.
std::optional<ScreenInfo> WindowManager::preferredTargetScreenForDisplayRestore() const
{
    return DisplayPlacement::targetForRestore(displayPreferenceSnapshot(), m_deps.screens->screens());
}

// The single-pass form of restoreDisplayConfiguration(): it places the windows but neither retries
// nor refreshes the toolbar and badge.
void WindowManager::applyInitialDisplayConfiguration()
{
    m_dock->forgetDockScreen();
    const auto target = preferredTargetScreenForDisplayRestore();
    if (!target)
        return;
    if (m_mainWindow)
        moveWindowToScreen(target->number, false, false, true);
    if (isCanvasMode() && canvasWindow())
        setFrame(canvasWindow(), DisplayPlacement::canvasFrame(*target));
}

// After a screen change this starts with 0.6 s and 8 retries. If the preferred screen stays away,
// nine attempts are made, the last about 0.6 + 8 * 1.2 = 10.2 s after the change.
void WindowManager::scheduleDisplayRestore(double delay, int retries)
{
    m_timers->screenRestore.startOnce(delay, [this, retries] { restoreDisplayConfiguration(retries); });
}

void WindowManager::restoreDisplayConfiguration(int remainingRetries)
{
    m_dock->forgetDockScreen();
    // Snapshot and screen list are taken once, so the target and the retry decision below rest on
    // the same state.
    const DisplayPreferenceSnapshot snapshot = displayPreferenceSnapshot();
    const QList<ScreenInfo> screens = m_deps.screens->screens();
    const auto target = DisplayPlacement::targetForRestore(snapshot, screens);
    if (!target)
        return;
    if (m_mainWindow)
        moveWindowToScreen(target->number, false, false, true);
    if (isCanvasMode() && canvasWindow())
        setFrame(canvasWindow(), DisplayPlacement::canvasFrame(*target));
    normalizeInterfaceAfterDisplayRestore(*target);
    // An external screen may come back late, and until then the windows stand on whatever target
    // was found. A preference for the built-in screen, or one that names no screen, is not
    // retried.
    if (!snapshot.prefersBuiltIn && !DisplayPlacement::preferredExternalScreenIsAvailable(snapshot, screens) &&
        snapshot.namesAScreen() && remainingRetries > 0)
        scheduleDisplayRestore(1.2, remainingRetries - 1);
}

void WindowManager::normalizeInterfaceAfterDisplayRestore(const ScreenInfo& screen)
{
    if (m_sidebarMode == SidebarMode::Dock) {
        m_dock->setupDockMode(screen.number, false, false, true);
        // The old hover state is cleared before the pointer is looked at again, so the collapsed
        // band does not keep a hover from its former place.
        if (m_isDockCollapsed)
            m_dock->resetDockHoverStateForCollapsed();
        m_dock->updateDockHoverForCurrentMouse();
        return;
    }
    updateToolbarPosition();
    m_panels->updateToolbarVisibility();
    m_panels->updateBadgeVisibility();
}

} // namespace quorvane
