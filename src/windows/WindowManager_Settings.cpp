// The settings window: made once, placed whole in the work area of the screen
// under the pointer at every call, clear of the docked band where it fits,
// above the window that shows the board, and above other windows while it is
// the active one and "Always on Top" keeps our windows above them.
#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "windows/DockGeometry.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QWindow>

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
        // Our sidebar, panels and previews stand above normal windows: while
        // it is active, the settings window does too.
        window->installEventFilter(this);
        m_settingsWindow = window;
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
        std::optional<QRectF> band;
        if (m_sidebarMode == SidebarMode::Dock && m_mainWindow && m_mainWindow->isVisible() && !m_isDockCollapsed)
            band = frameOf(m_mainWindow);
        // At its full size again when there is room: a shrunk window does not stay small.
        const QSizeF wanted = QSizeF(window->size()).expandedTo(QSizeF(650, 550));
        setFrame(window, DockGeometry::windowFrameInWorkArea(wanted, QSizeF(settingsMinimumSize),
                                                             screen->visibleFrame, band));
    }
    // Above our own windows also once the person clicks into one of them.
    linkAboveBoard(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void WindowManager::updateSettingsLevel()
{
    ManagedWindow* settings = m_settingsWindow;
    if (!settings)
        return;
    // Its level follows the focus: while the person works in it or in the
    // sidebar beside it, it stands above the sidebar's toolbar islands, which
    // stand above normal windows when "Always on Top" is on. Otherwise it is an
    // ordinary window, kept above the board as its transient only.
    const QWidget* active = QApplication::activeWindow();
    const bool above = m_alwaysOnTop && active &&
                       (active == settings || active == m_mainWindow || active == m_toolbarWindow ||
                        active == m_sidebarControlsWindow);
    settings->setStaysOnTop(above);
    if (above && settings->isVisible())
        keepSettingsOverIslands();
}

void WindowManager::keepSettingsOverIslands()
{
    ManagedWindow* settings = m_settingsWindow;
    if (settings && settings->isVisible() && settings->staysOnTop())
        settings->raise();
}

} // namespace quorvane
