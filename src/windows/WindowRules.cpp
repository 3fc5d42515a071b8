// The rules every window we show follows: its stacking level ("Always on
// Top"), all desktops, the taskbar, and the window it stands above.
#include "windows/WindowRules.h"

#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "platform/x11/WindowSystem.h"
#include "windows/TaskbarRule.h"

namespace quorvane {

// The base class is built first and supplies the m_deps that the taskbar rule is made from.
WindowRules::WindowRules(WindowManager& manager)
    : WindowManagerPart(manager), m_taskbarRule(std::make_unique<TaskbarRule>(*m_deps.windowSystem))
{
}

// Defined here because the header only declares TaskbarRule, and unique_ptr needs the full type to
// delete it.
WindowRules::~WindowRules() = default;

// From here on the pointer is null. applyShowOnAllDesktops() and applyDockVisibility() both use
// it, so neither may be called afterwards.
void WindowRules::releaseTaskbarRule()
{
    m_taskbarRule.reset();
}

// Windows that do not exist at the moment are left out. So are the badge and the settings window,
// which is why applyShowOnAllDesktops() adds those two itself.
QList<ManagedWindow*> WindowRules::levelWindows() const
{
    QList<ManagedWindow*> list;
    // The list type is spelled out so that pointers to derived window classes convert to
    // ManagedWindow*; plain braces in a range for need identical types.
    for (ManagedWindow* w : std::initializer_list<ManagedWindow*>{
             m_wm.mainWindow(), m_wm.toolbarWindow(), m_wm.sidebarControlsWindow(), m_wm.explorerPanelWindow(),
             m_wm.toolbarBridgeWindow(), m_wm.previews().previewWindow(), m_wm.canvasWindow()}) {
        if (w)
            list << w;
    }
    for (const auto& w : m_wm.previews().perCardWindows()) {
        if (w)
            list << w.data();
    }
    return list;
}

void WindowRules::applyAlwaysOnTop()
{
    // Whether or not it has the keys: a level that follows the focus lifts
    // the sidebar over the window just activated, and drops it under a
    // program clicked that takes no focus.
    for (ManagedWindow* window : levelWindows())
        window->setStaysOnTop(m_wm.alwaysOnTop());
}

void WindowRules::applyShowOnAllDesktops(bool on)
{
    for (ManagedWindow* window : levelWindows())
        window->setOnAllDesktops(on);
    if (m_wm.panels().badgeWindow())
        m_wm.panels().badgeWindow()->setOnAllDesktops(on);
    if (ManagedWindow* settings = m_wm.sheets().settingsWindow())
        settings->setOnAllDesktops(on);
    // Alerts, file choosers and the capture toolbar too.
    m_taskbarRule->setKeepsAllDesktops(on);
}

// Hidden windows are passed over, so this changes the desktop of what is showing and brings
// nothing else up.
void WindowRules::bringToCurrentDesktop()
{
    for (ManagedWindow* window : std::initializer_list<ManagedWindow*>{
             m_wm.mainWindow(), m_wm.canvasWindow(), m_wm.toolbarWindow(), m_wm.sidebarControlsWindow(),
             m_wm.explorerPanelWindow(), m_wm.toolbarBridgeWindow(), m_wm.panels().badgeWindow()}) {
        if (window && window->isVisible())
            window->bringToCurrentDesktop();
    }
}

void WindowRules::applyDockVisibility(bool hide, bool activate)
{
    // Recorded before the canvas is updated below, because canvasSkipsTaskbar() reads it. A canvas
    // window made later can ask for the same answer.
    m_hiddenFromTaskbar = hide;
    // Settings, alerts, file choosers and the capture toolbar too.
    m_taskbarRule->setHidesWindows(hide);
    if (m_wm.mainWindow()) {
        m_wm.mainWindow()->setSkipTaskbar(hide);
        // Callers that only apply the setting pass false, so the window does not come forward or
        // take the focus.
        if (activate) {
            m_wm.mainWindow()->raise();
            m_wm.mainWindow()->activateWindow();
        }
    }
    if (m_wm.canvasWindow())
        m_wm.canvasWindow()->setSkipTaskbar(canvasSkipsTaskbar());
}

void WindowRules::applyShowOnAllDesktopsFromDefaults()
{
    applyShowOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
}

// A shown tray icon is enough for true. Without it the last applyDockVisibility() call decides, so
// a call with false wins over a stored true; before the first call the stored setting decides.
bool WindowRules::canvasSkipsTaskbar() const
{
    return m_trayIconShown || m_hiddenFromTaskbar.value_or(m_wm.defaults().boolValue(SettingsKeys::hideFromDock));
}

void WindowRules::setTrayIconShown(bool shown)
{
    m_trayIconShown = shown;
    if (m_wm.canvasWindow())
        m_wm.canvasWindow()->setSkipTaskbar(canvasSkipsTaskbar());
}

// Canvas mode without a canvas window yet falls back to the main window. The result is null when
// that is missing too.
ManagedWindow* WindowRules::boardWindow() const
{
    if (m_wm.isCanvasMode() && m_wm.canvasWindow())
        return m_wm.canvasWindow();
    return m_wm.mainWindow();
}

// The parent is looked up at the time of the call, so a link does not follow a later switch
// between sidebar and canvas by itself.
void WindowRules::linkAboveBoard(ManagedWindow* window)
{
    if (!window)
        return;
    ManagedWindow* parent = boardWindow();
    window->setTransientFor(parent);
    // Outside canvas mode only the link is set and the stacking order is left alone.
    if (m_wm.isCanvasMode() && parent && window->isVisible())
        window->raise();
}

// Has to run again when the board moves to another window, since the existing links still name the
// old one.
void WindowRules::linkWindowsAboveBoard()
{
    linkAboveBoard(m_wm.previews().previewWindow());
    for (const auto& perCard : m_wm.previews().perCardWindows())
        linkAboveBoard(perCard);
    m_wm.sheets().linkSettingsAboveBoard();
}

QList<ManagedWindow*> WindowRules::presentationManagedWindows() const
{
    QList<ManagedWindow*> list;
    // Drops null pointers and repeats, so a preview that is also among the per-card windows is
    // listed once.
    auto add = [&list](ManagedWindow* w) {
        if (w && !list.contains(w))
            list << w;
    };
    add(m_wm.mainWindow());
    add(m_wm.previews().previewWindow());
    for (const auto& w : m_wm.previews().perCardWindows())
        add(w);
    for (ManagedWindow* w : {m_wm.toolbarWindow(), m_wm.sidebarControlsWindow(), m_wm.explorerPanelWindow(),
                             m_wm.toolbarBridgeWindow(), m_wm.panels().badgeWindow(),
                             m_wm.sheets().searchPanelWindow()})
        add(w);
    add(m_wm.sheets().folderMovePanel());
    add(m_wm.sheets().settingsWindow());
    return list;
}

} // namespace quorvane
