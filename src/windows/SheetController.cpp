// The settings window: made once, placed whole in the work area of the screen
// under the pointer at every call, clear of the docked band and its islands
// where it fits.
// With "Always on Top" it stands above other programs' windows while one of
// ours has the keys, and in front of ours when it was raised last.
#include "windows/SheetController.h"

#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "platform/x11/WindowSystem.h"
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

SheetController::SheetController(WindowManager& manager) : WindowManagerPart(manager) {}

SheetController::~SheetController() = default;

ManagedWindow* SheetController::settingsWindow() const
{
    return m_settingsWindow;
}

ManagedWindow* SheetController::searchPanelWindow() const
{
    return m_searchPanelWindow;
}

FolderMovePanelWindow* SheetController::folderMovePanel() const
{
    return m_folderMovePanel;
}

void SheetController::showSettingsWindow()
{
    if (!m_settingsWindow) {
        auto* window = new SettingsWindow;
        window->setWindowSystem(m_deps.windowSystem);
        window->resize(650, 550);
        window->setOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
        window->setContent(m_settingsContentFactory ? m_settingsContentFactory() : nullptr, WindowManager::tr("Settings"));
        // Frameless: its edges resize it (its top bar moves it).
        WindowResizeGrips::Actions grips;
        grips.begin = [window](Qt::Edges edges) {
            if (QWindow* handle = window->windowHandle())
                handle->startSystemResize(edges);
        };
        grips.constrain = [](QSize size) { return size.expandedTo(settingsMinimumSize); };
        window->setMinimumSize(settingsMinimumSize);
        new WindowResizeGrips(window, std::move(grips));
        window->installEventFilter(&m_wm);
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
        screen = m_wm.mainScreen();
    if (screen) {
        // The work area: a panel of the desktop would cover part of it otherwise.
        // At its full size again when there is room: a shrunk window does not stay small.
        const QSizeF wanted = QSizeF(window->size()).expandedTo(QSizeF(650, 550));
        m_wm.setFrame(window, DockGeometry::windowFrameClearOf(wanted, QSizeF(settingsMinimumSize), screen->visibleFrame,
                                                          dockedSidebarReach()));
    }
    linkSettingsAboveBoard();
    // A preview opened a moment ago would otherwise take the keys back, and
    // come over Settings with them.
    m_wm.previews().stopAskingForKeys();
    // Still open on a desktop the person left: it comes to theirs.
    window->bringToCurrentDesktop();
    window->show();
    window->raise();
    window->activateWindow();
}

QList<QRectF> SheetController::dockedSidebarReach()
{
    if (m_wm.sidebarMode() != SidebarMode::Dock || !m_wm.mainWindow() || !m_wm.mainWindow()->isVisible() || m_wm.isDockCollapsed())
        return {};
    QRectF reach = m_wm.frameOf(m_wm.mainWindow());
    // The islands stand in front of the band's neighbours and come up with
    // every hover over the band: Settings under them would lose its top bar.
    // Placed now, shown or not, so that their frames are the current ones.
    m_wm.updateToolbarPosition();
    for (ManagedWindow* island : {m_wm.toolbarWindow(), m_wm.sidebarControlsWindow()}) {
        if (island && island->size().isValid() && !island->size().isEmpty())
            reach |= m_wm.frameOf(island);
    }
    // The explorer hangs from the band over part of its width only: taken
    // in with the band, the whole width down to its foot would count as taken.
    if (m_wm.explorerPanelWindow() && m_wm.explorerPanelWindow()->isVisible())
        return {reach, m_wm.frameOf(m_wm.explorerPanelWindow())};
    return {reach};
}

void SheetController::updateSettingsLevel()
{
    // Our sidebar, panels and previews stand above other programs' windows
    // with "Always on Top": while one of ours is active, Settings does too, so
    // that raising it brings it in front of them. Never for good: a program
    // the person turns to comes in front of it.
    if (ManagedWindow* settings = m_settingsWindow)
        settings->setAboveWhileAppActive(m_wm.alwaysOnTop());
}

void SheetController::linkSettingsAboveBoard()
{
    ManagedWindow* settings = m_settingsWindow;
    if (!settings)
        return;
    // The full-screen canvas would bury it at the first click. Beside the
    // sidebar it is a window of its own: a click on the sidebar brings the
    // sidebar forward, and the window manager does not carry Settings along
    // to the sidebar's level.
    settings->setTransientFor(m_wm.isCanvasMode() ? m_wm.canvasWindow() : nullptr);
    if (m_wm.isCanvasMode() && settings->isVisible())
        settings->raise();
}

void SheetController::keepSettingsClearOfDock()
{
    ManagedWindow* settings = m_settingsWindow;
    if (!settings || !settings->isVisible())
        return;
    const QList<QRectF> reach = dockedSidebarReach();
    const QRectF frame = m_wm.frameOf(settings);
    if (std::none_of(reach.begin(), reach.end(), [&frame](const QRectF& r) { return frame.intersects(r); }))
        return;
    if (const auto screen = m_wm.screenOf(m_wm.mainWindow()))
        m_wm.setFrame(settings, DockGeometry::windowFrameClearOf(frame.size(), QSizeF(settingsMinimumSize),
                                                            screen->visibleFrame, reach));
}

void SheetController::keepSettingsOverIslands()
{
    // The islands come up over whatever stands in front: Settings goes back
    // over them when the person had it in front of the sidebar, at either
    // level, but never over another program the person has turned to.
    ManagedWindow* settings = m_settingsWindow;
    if (!settings || !m_settingsInFront || !settings->isVisible() ||
        QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    // On a busy machine the click that brought the sidebar in front may still
    // wait in the queue behind what led here: the server already gave it the keys.
    const QWidget* sidebar = m_wm.mainWindow();
    if (sidebar && sidebar->isVisible() && m_deps.windowSystem->hasKeysNow(ManagedWindow::liveId(sidebar))) {
        m_settingsInFront = false;
        return;
    }
    settings->raise();
}

void SheetController::noteSettingsFrontBeforeMove()
{
    m_settingsFrontAcrossMove = m_settingsWindow && m_settingsWindow->isVisible() &&
                                (m_settingsInFront || m_settingsWindow->isActiveWindow());
}

bool SheetController::takeSettingsFrontAcrossMove()
{
    return std::exchange(m_settingsFrontAcrossMove, false) && m_settingsWindow && m_settingsWindow->isVisible();
}

void SheetController::bringSettingsToFront()
{
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
    // The band hidden and shown on the way may have had the keys
    // meanwhile; the islands shown next go under Settings.
    m_settingsInFront = true;
}

} // namespace quorvane
