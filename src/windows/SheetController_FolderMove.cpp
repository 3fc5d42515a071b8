// The "Move to Folder" panel in front of everything, while every other
// window of ours lets clicks through.
#include "windows/SheetController.h"

#include "windows/WindowManager.h"

#include "platform/settings/AppDefaults.h"
#include "platform/time/Clock.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/explorer/FolderMoveRequest.h"
#include "views/chrome/PanelFrame.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

namespace quorvane {

namespace {

// The panel's timer that follows the compositor.
const QString compositorWatchName = QStringLiteral("compositorWatch");

} // namespace

void SheetController::presentFolderMovePanel(const FolderMoveRequest& request)
{
    if (!m_folderMovePanel) {
        auto* panel = new FolderMovePanelWindow();
        panel->setWindowSystem(m_deps.windowSystem);
        panel->resize(380, 430);
        panel->setStaysOnTop(true);
        panel->setSkipTaskbar(true);
        panel->setOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
        // The sheet is a rounded card inside a 12-point margin: seen through
        // with a compositor, cut to the card without one.
        panel->setAttribute(Qt::WA_TranslucentBackground, m_deps.windowSystem->hasCompositor());
        m_folderMovePanel = panel;
    }
    FolderMovePanelWindow* panel = m_folderMovePanel;
    QPointer<WindowManager> self = &m_wm;
    panel->setOnCancel([self] {
        if (self)
            self->closeFolderMovePanel(true);
    });
    auto close = [self] {
        if (self)
            self->closeFolderMovePanel(false);
    };
    panel->setContent(m_folderMoveContentFactory ? m_folderMoveContentFactory(request, close) : nullptr,
                      WindowManager::tr("Move to Folder"));

    // Centred on the whole frame of the reference window's screen.
    std::optional<ScreenInfo> screen = m_wm.screenOf(m_wm.isCanvasMode() ? static_cast<QWidget*>(m_wm.canvasWindow())
                                                               : static_cast<QWidget*>(m_wm.mainWindow()));
    if (!screen && QApplication::activeWindow() != panel)
        screen = m_wm.screenOf(QApplication::activeWindow());
    if (!screen)
        screen = m_wm.mainScreen();
    if (screen)
        m_wm.setFrame(panel, DockGeometry::centredIn(screen->frame, QSizeF(380, 430)));
    shapeFolderMovePanel();
    setFolderMoveBlockingEnabled(true);
    panel->show();
    // The compositor watcher may be missing (no XFixes, or a window manager
    // made without one): while the panel is see-through, it also asks now
    // and then, and is cut once the compositor has gone.
    if (panel->testAttribute(Qt::WA_TranslucentBackground) && !panel->findChild<QTimer*>(compositorWatchName)) {
        auto* watch = new QTimer(panel);
        watch->setObjectName(compositorWatchName);
        connect(watch, &QTimer::timeout, this, [this, watch] {
            shapeFolderMovePanel();
            if (m_folderMovePanel && !m_folderMovePanel->testAttribute(Qt::WA_TranslucentBackground))
                watch->stop();
        });
        watch->start(folderMoveCompositorCheckMilliseconds);
    }
    panel->raise();
    panel->activateWindow();
}

// How often a see-through panel asks whether the compositor is still there.
const int SheetController::folderMoveCompositorCheckMilliseconds = 500;

void SheetController::shapeFolderMovePanel()
{
    FolderMovePanelWindow* panel = m_folderMovePanel;
    if (!panel)
        return;
    if (m_wm.panels().seesThrough(*panel)) {
        panel->clearMask();
        return;
    }
    // A panel made see-through while a compositor ran is painted opaque and
    // cut once it has gone (transparent pixels would show black), and stays so.
    const QRegion card = PanelFrame::region(panel->rect().marginsRemoved(QMargins(12, 12, 12, 12)), 16);
    if (!panel->testAttribute(Qt::WA_TranslucentBackground) && panel->mask() == card)
        return;
    panel->setAttribute(Qt::WA_TranslucentBackground, false);
    panel->setMask(card);
    panel->update();
}

void SheetController::closeFolderMovePanel(bool clearRequest)
{
    FolderMovePanelWindow* panel = m_folderMovePanel;
    if (panel) {
        // From here on no new window is blocked, and nothing touches the panel.
        m_folderMovePanel = nullptr;
        setFolderMoveBlockingEnabled(false);
        panel->setOnCancel({});
        panel->hide();
        m_wm.retireWindow(panel);
    }
    if (clearRequest && m_deps.viewModel)
        m_deps.viewModel->setFolderMoveRequest(std::nullopt);
}

void SheetController::setFolderMoveBlockingEnabled(bool enabled)
{
    if (enabled) {
        blockCurrentWindowsForFolderMove();
        return;
    }
    // Only the block goes: each window keeps its own wish (a ghost preview
    // toggled meanwhile stays as toggled).
    for (const QPointer<ManagedWindow>& w : m_folderMoveBlockedWindows) {
        if (w)
            w->setBlocked(false);
    }
    m_folderMoveBlockedWindows.clear();
}

void SheetController::blockWindowForFolderMoveIfNeeded(ManagedWindow* window)
{
    if (!m_folderMovePanel || !window || window == m_folderMovePanel || window->isBlocked())
        return;
    window->setBlocked(true);
    m_folderMoveBlockedWindows << window;
}

void SheetController::blockCurrentWindowsForFolderMove()
{
    // The windows this manager keeps: a modal alert (a message box) stays clickable.
    for (ManagedWindow* window : m_wm.rules().presentationManagedWindows())
        blockWindowForFolderMoveIfNeeded(window);
    blockWindowForFolderMoveIfNeeded(m_wm.canvasWindow());
}

} // namespace quorvane
