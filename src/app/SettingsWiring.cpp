/*
 * Fills the structs of callbacks and pointers through which the settings window acts on the
 * running application. dependencies() is the centre: it takes the shell and window manager from
 * m_inputs, has two static builders turn them into window operations for the basic tab and for the
 * reset, and adds the permission service owned here. The callbacks capture references or raw
 * pointers, so the window manager, the shell and its tray must outlive a view that may still call
 * them. The capture reload callback is copied while dependencies() runs, so it has to be set
 * before a view is made.
 */
#include "app/SettingsWiring.h"

#include "app/Application.h"
#include "app/TrayController.h"
#include "platform/settings/Defaults.h"
#include "platform/system/PermissionsStatusService.h"
#include "platform/x11/ScreenGeometry.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"
#include "viewmodels/WindowManagerTypes.h"

#include <QScreen>

namespace quorvane {

SettingsWiring::SettingsWiring(Inputs inputs)
    : m_inputs(inputs)
{
    // Q_ASSERT is compiled out of release builds, and dependencies() dereferences shell and
    // windows without testing them again, so callers must pass all three.
    Q_ASSERT(m_inputs.shell && m_inputs.windows && m_inputs.board);
    m_permissions = std::make_unique<PermissionsStatusService>(
        PermissionsStatusService::Dependencies::live(m_inputs.defaults, m_inputs.windowSystem));
}

// Defaulted here because the header only forward-declares PermissionsStatusService, and unique_ptr
// needs the complete type to delete it.
SettingsWiring::~SettingsWiring() = default;

BasicSettingsTab::WindowOperations SettingsWiring::basicWindowOperations(WindowManager& windows, Application& shell)
{
    BasicSettingsTab::WindowOperations ops;
    ops.alwaysOnTop = [&windows] { return windows.alwaysOnTop(); };
    ops.setAlwaysOnTop = [&windows](bool on) { windows.setAlwaysOnTop(on); };
    ops.currentAnchor = [&windows] { return toString(windows.currentAnchor()); };
    // Anchors cross this interface as text. A string that names no anchor converts to an empty
    // optional and leaves the window where it is.
    ops.setAnchor = [&windows](const QString& text) {
        if (const auto anchor = windowAnchorFromString(text))
            windows.setAnchor(*anchor);
    };
    // The window leaves the taskbar only while the tray icon is really shown;
    // the shell holds that rule.
    ops.applySkipTaskbar = [&shell](bool) { shell.applyTaskbarPolicy(); };
    ops.applyShowOnAllDesktops = [&windows](bool on) { windows.applyShowOnAllDesktops(on); };
    // The window manager takes a screen number, so the Qt screen is looked up by its name. A null
    // screen is ignored.
    ops.moveWindowToScreen = [&windows](QScreen* screen) {
        if (screen)
            windows.moveWindowToScreen(ScreenGeometry::screenNumberForName(screen->name()), true, true, false);
    };
    // Matches the preferred screen by name against the list the caller offers. With screens A and
    // B on offer and C preferred, the loop finds nothing and the result is empty, as it is when
    // there is no preference.
    ops.preferredDisplayID = [&windows](const QList<QScreen*>& screens) -> std::optional<qint64> {
        const auto preferred = windows.resolvedPreferredScreen();
        if (!preferred)
            return std::nullopt;
        for (QScreen* screen : screens)
            if (screen && screen->name() == preferred->name)
                return BasicSettingsTab::screenIdentifier(screen);
        return std::nullopt;
    };
    ops.mainWindowScreen = [&windows]() -> QScreen* {
        const FloatingWindow* window = windows.mainWindow();
        return window ? window->screen() : nullptr;
    };
    // The receiver is the connection's context object, so Qt drops the connection when it is
    // destroyed and onChange does not run after that.
    ops.observe = [&windows](QObject* receiver, std::function<void()> onChange) {
        QObject::connect(&windows, &WindowManager::changed, receiver, std::move(onChange));
    };
    return ops;
}

SettingsReset::WindowOperations SettingsWiring::resetWindowOperations(WindowManager& windows, Application& shell)
{
    SettingsReset::WindowOperations ops;
    ops.setAlwaysOnTop = [&windows](bool on) { windows.setAlwaysOnTop(on); };
    ops.setHoverZoomLevel = [&windows](double level) { windows.setHoverZoomLevel(level); };
    ops.anchorToTop = [&windows] { windows.setAnchor(WindowAnchor::Top); };
    ops.applySkipTaskbarFromDefaults = [&shell] { shell.applyTaskbarPolicy(); };
    ops.applyShowOnAllDesktopsFromDefaults = [&windows] { windows.applyShowOnAllDesktopsFromDefaults(); };
    ops.resetDockSizeToDefault = [&windows] { windows.resetDockSizeToDefault(); };
    return ops;
}

// The order of the tests matters: without hot keys the first note applies even under XWayland,
// since nothing is registered that focus could affect. A null windowSystem counts as not XWayland.
QString SettingsWiring::globalShortcutsNote(bool hasHotkeys, const WindowSystem* windowSystem)
{
    if (!hasHotkeys)
        return QObject::tr("Global shortcuts need an X11 session; they are off in this one.");
    // XWayland passes grabbed keys on only while one of its own windows has the focus.
    if (windowSystem && windowSystem->isXWayland())
        return QObject::tr("Under Wayland, these work only while a window of an X11 application has the focus.");
    return {};
}

SettingsView::Dependencies SettingsWiring::dependencies()
{
    Application& shell = *m_inputs.shell;
    WindowManager& windows = *m_inputs.windows;
    TrayController* tray = &shell.tray();

    SettingsView::Dependencies d;
    d.defaults = m_inputs.defaults;
    d.notifications = m_inputs.notifications;
    d.hotkeys = shell.hotkeyManager();
    d.globalShortcutsNote = globalShortcutsNote(d.hotkeys != nullptr, m_inputs.windowSystem);
    d.usesDarkPanelTheme = [&windows] { return windows.usesDarkPanelTheme(); };
    d.permissions = m_permissions.get();

    d.basic.defaults = m_inputs.defaults;
    d.basic.windows = basicWindowOperations(windows, shell);
    d.basic.setTrayIconVisible = [tray](bool on) { tray->updateVisibility(on); };
    d.basic.launchAtLogin = shell.launchAtLogin();
    // The shell follows "Appearance" wherever it is written; applying it here
    // too would post the change twice.
    d.basic.appearance = nullptr;

    d.reset.defaults = m_inputs.defaults;
    d.reset.notifications = m_inputs.notifications;
    d.reset.windows = resetWindowOperations(windows, shell);
    // The reset shares the basic tab's callback, so both change the tray icon by the same path;
    // d.basic must therefore be filled first.
    d.reset.setTrayIconVisible = d.basic.setTrayIconVisible;
    d.reset.launchAtLogin = shell.launchAtLogin();
    d.reset.appearance = shell.appearance();
    d.reset.hotkeys = shell.hotkeyManager();
    d.reset.viewModel = m_inputs.board;
    d.reset.reloadCaptureSettings = m_reloadCaptureSettings;
    return d;
}

QWidget* SettingsWiring::makeSettingsView()
{
    // Made without a parent, so the caller has to take ownership.
    return new SettingsView(dependencies());
}

} // namespace quorvane
