// The settings window: made once, placed whole in the work area of the screen
// under the pointer at every call, clear of the docked band and its islands
// where it fits.
// With "Always on Top" it stands above other programs' windows while one of
// ours has the keys, and in front of ours when it was raised last.
#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "windows/DockGeometry.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>

namespace quorvane {

namespace {

// Room for the title, the five tabs and one row of controls.
constexpr QSize settingsMinimumSize{360, 260};

} // namespace

void WindowManager::showSettingsWindow()
{
    if (!m_settingsWindow) {
        auto* window = new SettingsWindow;
        window->setWindowSystem(m_deps.windowSystem);
        window->resize(650, 550);
        window->setOnAllDesktops(readBoolElseTrue(SettingsKeys::showOnAllDesktops));
        window->setContent(m_settingsContentFactory ? m_settingsContentFactory() : nullptr, tr("Settings"));
        // Frameless: its edges resize it (its top bar moves it).
        WindowResizeGrips::Actions grips;
        grips.begin = [window](Qt::Edges edges) {
            if (QWindow* handle = window->windowHandle())
                handle->startSystemResize(edges);
        };
        grips.constrain = [](QSize size) { return size.expandedTo(settingsMinimumSize); };
        window->setMinimumSize(settingsMinimumSize);
        new WindowResizeGrips(window, std::move(grips));
        window->installEventFilter(this);
        m_settingsWindow = window;
        updateSettingsLevel();
    }
    ManagedWindow* window = m_settingsWindow;
    // The server's pointer: right also when it is over another application.
    const QPointF pointer(m_deps.pointer->current().position);
    const QList<ScreenInfo> screens = m_deps.screens->screens();
    std::optional<ScreenInfo> screen =
        ScreenGeometry::screenContaining(QPointF(pointer.x(), m_deps.screens->flipHeight() - pointer.y()), screens);
    if (!screen)
        screen = mainScreen();
    if (screen) {
        // The work area: a panel of the desktop would cover part of it otherwise.
        // At its full size again when there is room: a shrunk window does not stay small.
        const QSizeF wanted = QSizeF(window->size()).expandedTo(QSizeF(650, 550));
        setFrame(window, DockGeometry::windowFrameClearOf(wanted, QSizeF(settingsMinimumSize), screen->visibleFrame,
                                                          dockedSidebarReach()));
    }
    linkSettingsAboveBoard();
    // Still open on a desktop the person left: it comes to theirs.
    window->bringToCurrentDesktop();
    window->show();
    window->raise();
    window->activateWindow();
}

QList<QRectF> WindowManager::dockedSidebarReach()
{
    if (m_sidebarMode != SidebarMode::Dock || !m_mainWindow || !m_mainWindow->isVisible() || m_isDockCollapsed)
        return {};
    QRectF reach = frameOf(m_mainWindow);
    // The islands stand in front of the band's neighbours and come up with
    // every hover over the band: Settings under them would lose its top bar.
    // Placed now, shown or not, so that their frames are the current ones.
    updateToolbarPosition();
    for (ManagedWindow* island : {m_toolbarWindow.data(), m_sidebarControlsWindow.data()}) {
        if (island && island->size().isValid() && !island->size().isEmpty())
            reach |= frameOf(island);
    }
    // The explorer hangs from the band over part of its width only: taken
    // in with the band, the whole width down to its foot would count as taken.
    if (m_explorerPanelWindow && m_explorerPanelWindow->isVisible())
        return {reach, frameOf(m_explorerPanelWindow)};
    return {reach};
}

void WindowManager::updateSettingsLevel()
{
    // Our sidebar, panels and previews stand above other programs' windows
    // with "Always on Top": while one of ours is active, Settings does too, so
    // that raising it brings it in front of them. Never for good: a program
    // the person turns to comes in front of it.
    if (ManagedWindow* settings = m_settingsWindow)
        settings->setAboveWhileAppActive(m_alwaysOnTop);
}

void WindowManager::linkSettingsAboveBoard()
{
    ManagedWindow* settings = m_settingsWindow;
    if (!settings)
        return;
    // The full-screen canvas would bury it at the first click. Beside the
    // sidebar it is a window of its own: a click on the sidebar brings the
    // sidebar forward, and the window manager does not carry Settings along
    // to the sidebar's level.
    settings->setTransientFor(m_isCanvasMode ? m_canvasWindow.data() : nullptr);
    if (m_isCanvasMode && settings->isVisible())
        settings->raise();
}

void WindowManager::keepSettingsClearOfDock()
{
    ManagedWindow* settings = m_settingsWindow;
    if (!settings || !settings->isVisible())
        return;
    const QList<QRectF> reach = dockedSidebarReach();
    const QRectF frame = frameOf(settings);
    if (std::none_of(reach.begin(), reach.end(), [&frame](const QRectF& r) { return frame.intersects(r); }))
        return;
    if (const auto screen = screenOf(m_mainWindow))
        setFrame(settings, DockGeometry::windowFrameClearOf(frame.size(), QSizeF(settingsMinimumSize),
                                                            screen->visibleFrame, reach));
}

void WindowManager::keepSettingsOverIslands()
{
    // The islands come up over whatever stands in front: Settings goes back
    // over them when the person had it in front of the sidebar.
    ManagedWindow* settings = m_settingsWindow;
    if (settings && m_settingsInFront && settings->isVisible() && settings->isKeptAbove())
        settings->raise();
}

} // namespace quorvane
