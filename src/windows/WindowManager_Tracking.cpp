// Following the main window: live resizes, drags until the button is
// released, desktop, screen and appearance changes.
#include "windows/WindowManager.h"

#include "platform/x11/WindowSystem.h"

#include "windows/PanelWindows.h"

#include "platform/settings/Defaults.h"
#include "platform/x11/WindowAnimator.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/panels/SidePanelFrame.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManagerTimers.h"

#include <QApplication>
#include <QWindow>

#include <algorithm>

namespace quorvane {

bool WindowManager::mainWindowHasSheet() const
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !m_mainWindow || modal == m_mainWindow)
        return false;
    if (modal->parentWidget() && modal->parentWidget()->window() == m_mainWindow)
        return true;
    return modal->windowHandle() && modal->windowHandle()->transientParent() == m_mainWindow->windowHandle();
}

void WindowManager::beginMainWindowResize(Qt::Edges edges)
{
    if (!m_mainWindow || m_sidebarMode != SidebarMode::Floating)
        return;
    m_mainWindow->winId();
    // Where the window manager does not take it, the grip resizes by hand.
    m_mainWindow->windowHandle()->startSystemResize(edges);
    windowWillStartLiveResize(m_mainWindow);
    // Qt tells no end of a resize: it ends when the server reports no
    // button held (a failed query counts as released).
    m_timers->resizeCheck.startOnce(0.1, [this] { pollLiveResize(); });
}

void WindowManager::pollLiveResize()
{
    const PointerState pointer = m_deps.pointer->current();
    if (pointer.valid && pointer.buttons != Qt::NoButton) {
        m_timers->resizeCheck.startOnce(0.1, [this] { pollLiveResize(); });
        return;
    }
    windowDidEndLiveResize(m_mainWindow);
}

void WindowManager::windowWillStartLiveResize(QWidget* window)
{
    if (!qobject_cast<FloatingWindow*>(window))
        return;
    setMainWindowResizing(true);
    if (window == m_mainWindow)
        setResizing(true);
}

void WindowManager::windowDidEndLiveResize(QWidget* window)
{
    if (!qobject_cast<FloatingWindow*>(window))
        return;
    setMainWindowResizing(false);
    if (window == m_mainWindow) {
        setResizing(false);
        saveWindowState();
    }
}

QSizeF WindowManager::windowWillResize(QWidget* window, QSizeF proposed) const
{
    if (window != m_mainWindow || m_sidebarMode != SidebarMode::Floating)
        return proposed;
    return QSizeF(std::max(proposed.width(), 120.0), std::max(proposed.height(), 120.0));
}

void WindowManager::windowDidMove(QWidget* window)
{
    if (window != m_mainWindow || mainWindowHasSheet())
        return;
    if (const auto screen = screenOf(window)) {
        // A drag at 60 Hz must not rewrite the settings file 60 times a second.
        if (!defaults().contains(WindowStateKeys::currentDisplayID) ||
            defaults().integerValue(WindowStateKeys::currentDisplayID) != qint64(screen->number))
            defaults().set(WindowStateKeys::currentDisplayID, qint64(screen->number));
    }
    // Where the window stands is kept with the next metadata save; a move
    // changes nothing of the board, so it is never shown as unsaved.
    if (m_deps.viewModel && !m_isLoadingState)
        m_deps.viewModel->saveMetadataChange();
    m_dock->updateDockHoverForCurrentMouse();
    if (!m_isDraggingWindow)
        beginWindowDrag(m_deps.pointer->current().buttons != Qt::NoButton);
}

void WindowManager::windowMoveStarted()
{
    // The window manager may report where the window went only when the
    // move is over (openbox does): the islands step out of the way from the
    // press on rather than float over the moving window's cards.
    if (!m_isDraggingWindow && m_sidebarMode == SidebarMode::Floating)
        beginWindowDrag(true);
}

void WindowManager::beginWindowDrag(bool byUser)
{
    m_isDraggingWindow = true;
    m_didUserInitiateWindowDrag = byUser;
    m_panels->updateToolbarVisibility();
    scheduleDragCheck();
}

void WindowManager::scheduleDragCheck()
{
    m_timers->dragCheck.startOnce(0.1, [this] {
        // Qt's own button state is wrong outside our windows; a failed
        // query counts as released so that nothing waits forever.
        const PointerState pointer = m_deps.pointer->current();
        if (pointer.valid && pointer.buttons != Qt::NoButton)
            scheduleDragCheck();
        else
            onWindowDragEnded();
    });
}

void WindowManager::onWindowDragEnded()
{
    m_isDraggingWindow = false;
    if (m_didUserInitiateWindowDrag && m_mainWindow) {
        if (const auto screen = screenOf(m_mainWindow)) {
            storeDisplayPreference(*screen);
            if (defaults().integerValue(WindowStateKeys::currentDisplayID) != qint64(screen->number))
                defaults().set(WindowStateKeys::currentDisplayID, qint64(screen->number));
        }
    }
    m_didUserInitiateWindowDrag = false;
    updateToolbarPosition();
    m_panels->updateToolbarVisibility();
    if (m_sidebarMode == SidebarMode::Floating)
        saveWindowState();
}

void WindowManager::windowDidResize(QWidget* window)
{
    if (window != m_mainWindow || mainWindowHasSheet())
        return;
    // A window manager that ignores the size hints does not take the
    // window below the floor either.
    const QSize allowed = windowWillResize(window, QSizeF(window->size())).toSize();
    if (allowed != window->size()) {
        window->resize(allowed);
        return;
    }
    publish(m_sidebarSize, QSizeF(window->size()));
    updateToolbarPosition();
    m_dock->updateDockHoverForCurrentMouse();
}

void WindowManager::spaceDidChange()
{
    if (m_canvas->suppressPresentationUIVisibility() || mainWindowHasSheet() || m_sidebarMode != SidebarMode::Dock ||
        isCanvasMode())
        return;
    if (m_isDockCollapsed && m_mainWindow) {
        // A band revealed by hover is laid out collapsed again below: the
        // hover goes with it, or the toolbar stays up over a hidden band
        // and no badge is shown to bring it back.
        m_deps.animator->stop(m_mainWindow.data());
        m_dock->setDockHovered(false);
        m_dock->resetDockHoverStateForCollapsed();
    }
    m_dock->setupDockMode(std::nullopt, false, false, true);
    m_panels->updateToolbarVisibility();
    m_panels->updateBadgeVisibility();
}

void WindowManager::screenParametersDidChange()
{
    if (!mainWindowHasSheet()) {
        scheduleDisplayRestore(0.6, 8);
        return;
    }
    // A change during a sheet is not dropped: windows may sit on a screen
    // that is gone. It is applied once the sheet closes.
    if (m_restoreAfterSheet)
        return;
    m_restoreAfterSheet = true;
}

void WindowManager::handleAppearanceDidChange()
{
    publish(m_toolbarThemeRefreshToken, quint32(m_toolbarThemeRefreshToken + 1));
    publish(m_previewToolbarThemeRefreshToken, quint32(m_previewToolbarThemeRefreshToken + 1));
    if (toolbarWindow())
        updateToolbarPosition();
    // The island and the badge keep their views: they repaint in the new scheme.
    if (auto* controls = qobject_cast<PanelWindow*>(sidebarControlsWindow())) {
        if (auto* island = qobject_cast<SidebarControlsIsland*>(controls->content()))
            island->refreshTheme();
    }
    if (m_panels->badgeWindow())
        m_panels->badgeWindow()->update();
}

void WindowManager::compositorDidChange()
{
    m_canvas->renewSpareCanvasWindow();
    m_sheets->shapeFolderMovePanel();
    if (auto* settings = qobject_cast<SettingsWindow*>(m_sheets->settingsWindow()))
        settings->followCompositor();
    // Previews left see-through would show black around their panel: they
    // paint their own backdrop and are cut to it. One made opaque stays so
    // when a compositor comes; it looks the same, but for its shadow.
    if (!m_deps.windowSystem->hasCompositor()) {
        QList<PreviewPanelWindow*> previews{m_previews->previewWindow()};
        for (const auto& perCard : m_previews->perCardWindows())
            previews << perCard.data();
        for (PreviewPanelWindow* preview : previews)
            if (preview && preview->isSeeThrough())
                preview->setSeeThrough(false);
        // The side panel, made clear for a compositor, would show black
        // around and between its frames: it is cut to them instead.
        if (ManagedWindow* sidePanel = explorerPanelWindow();
            sidePanel && sidePanel->testAttribute(Qt::WA_TranslucentBackground)) {
            sidePanel->setAttribute(Qt::WA_TranslucentBackground, false);
            SidePanelFrame::shapeWindowSoon(sidePanel);
        }
    }
    // The toolbar family is cut to its islands again, or freed of the cut.
    if (toolbarWindow() && m_mainWindow)
        updateToolbarPosition();
    m_canvas->moveCanvasToNewWindow();
}

} // namespace quorvane
