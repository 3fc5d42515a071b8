// Ghost mode (previews let clicks through) and canvas mode (a screen-sized
// canvas window replaces the sidebar).
#include "windows/CanvasController.h"

#include "platform/x11/WindowSystem.h"

#include "windows/WindowManager.h"

#include "platform/analytics/UsageSignals.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasView.h"
#include "windows/DisplayPlacement.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"

#include <QBackingStore>
#include <QWindow>

namespace quorvane {

CanvasController::CanvasController(WindowManager& manager)
    : WindowManagerPart(manager), m_ghostIndicatorTimer(m_deps.scheduler), m_spareCanvasTimer(m_deps.scheduler)
{
}

CanvasController::~CanvasController() = default;

void CanvasController::toggleGhostMode()
{
    publish(m_isGhostMode, !m_isGhostMode);
    if (m_deps.usage)
        m_deps.usage->send(QStringLiteral("ghost_mode_toggled"),
                           {{QStringLiteral("enabled"), m_isGhostMode ? QStringLiteral("true") : QStringLiteral("false")}});
    if (m_isGhostMode)
        m_wm.previews().setShowPreviewInfo(false);
    updateWindowInteractiveState();
    triggerGhostIndicator();
}

void CanvasController::endGhostMode()
{
    if (!m_isGhostMode)
        return;
    publish(m_isGhostMode, false);
    updateWindowInteractiveState();
}

void CanvasController::updateWindowInteractiveState()
{
    // A peek only shows: the pointer goes through it to the sidebar beneath.
    if (m_wm.previews().previewWindow())
        m_wm.previews().previewWindow()->setIgnoresMouseEvents(m_isGhostMode || m_wm.previews().hoverPreviewCardID().has_value());
    if (m_isCanvasMode && m_canvasWindow)
        m_canvasWindow->setIgnoresMouseEvents(m_isGhostMode);
}

void CanvasController::triggerGhostIndicator()
{
    publish(m_showGhostIndicator, true);
    m_ghostIndicatorTimer.startOnce(1.0, [this] { publish(m_showGhostIndicator, false); });
}

QWidget* CanvasController::dialogParent() const
{
    if (m_isCanvasMode && m_canvasWindow)
        return m_canvasWindow;
    return m_wm.mainWindow();
}

void CanvasController::toggleCanvasMode()
{
    if (!m_isCanvasMode) {
        // Without any screen there is nowhere to put the canvas: stay in the
        // sidebar rather than hide it and show nothing.
        if (m_deps.screens->screens().isEmpty())
            return;
        publish(m_isCanvasMode, true);
        if (m_deps.usage)
            m_deps.usage->send(QStringLiteral("canvas_mode_entered"));
        m_wm.dismissToolbarImmediately();
        m_wm.previews().closePreview();
        if (m_wm.mainWindow()) {
            m_wm.mainWindow()->setIgnoresMouseEvents(true);
            m_wm.mainWindow()->hide();
        }
        showCanvasWindow();
    } else {
        publish(m_isCanvasMode, false);
        if (m_deps.viewModel) {
            // Cropping lives on the canvas: leaving it ends cropping as a click
            // beside the card does (the crop dragged so far stays). Left set,
            // the next canvas hid the card with no crop editor over it.
            if (m_deps.viewModel->croppingCardID())
                m_deps.viewModel->setCroppingCardID(std::nullopt);
            m_deps.viewModel->saveNow();
        }
        if (m_canvasExitTrim)
            m_canvasExitTrim();
        if (FloatingWindow* canvas = m_canvasWindow) {
            m_canvasWindow = nullptr;
            canvas->close();
            m_wm.retireWindow(canvas);
        }
        scheduleSpareCanvasWindow();
        m_wm.rules().linkWindowsAboveBoard();
        if (m_wm.mainWindow()) {
            m_wm.mainWindow()->setIgnoresMouseEvents(false);
            m_wm.mainWindow()->show();
            m_wm.mainWindow()->raise();
            m_wm.mainWindow()->activateWindow();
        }
        if (m_wm.sidebarMode() == SidebarMode::Dock) {
            m_wm.dock().setupDockMode(std::nullopt, false, false, true);
            if (m_wm.isDockCollapsed()) {
                m_wm.dock().resetDockHoverStateForCollapsed();
                m_wm.panels().updateBadgeVisibility();
            }
            m_wm.panels().updateToolbarVisibility();
        }
    }
    m_wm.panels().updateBadgeVisibility();
}

std::optional<ScreenInfo> CanvasController::canvasScreen() const
{
    std::optional<ScreenInfo> screen = m_wm.resolvedPreferredScreen();
    if (!screen)
        screen = m_wm.builtInScreen();
    if (!screen)
        screen = m_wm.mainScreen();
    return screen;
}

void CanvasController::showCanvasWindow()
{
    const std::optional<ScreenInfo> screen = canvasScreen();
    if (!screen)
        return;
    if (m_canvasWindow)
        m_wm.retireWindow(m_canvasWindow);
    const QRectF frame = DisplayPlacement::canvasFrame(*screen);
    FloatingWindow* window = takeSpareCanvasWindow(m_deps.screens->toTopLeft(frame).toAlignedRect());
    if (!window)
        window = makeCanvasWindow();
    m_wm.setFrame(window, frame);
    window->setContent(m_canvasContentFactory ? m_canvasContentFactory() : nullptr);
    m_canvasWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
    m_wm.rules().linkWindowsAboveBoard();
}

FloatingWindow* CanvasController::makeCanvasWindow()
{
    auto* window = new FloatingWindow();
    window->setWindowSystem(m_deps.windowSystem);
    window->setWindowTitle(WindowManager::tr("Canvas"));
    applyCanvasWindowRules(window);
    window->setMoveResizeAllowed(false);
    // Closed by the window manager, the canvas would leave nothing on screen
    // while canvas mode went on: closing it leaves canvas mode.
    window->setCloseRequestHandler([this] {
        if (m_isCanvasMode)
            toggleCanvasMode();
    });
    return window;
}

void CanvasController::applyCanvasWindowRules(FloatingWindow* window)
{
    window->setStaysOnTop(m_wm.alwaysOnTop());
    window->setOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
    window->setSkipTaskbar(m_wm.rules().canvasSkipsTaskbar());
}

void CanvasController::scheduleSpareCanvasWindow()
{
    // Some seconds on, when launching or leaving the canvas is over.
    constexpr double delaySeconds = 3.0;
    m_spareCanvasTimer.startOnce(delaySeconds, [this] { makeSpareCanvasWindow(); });
}

void CanvasController::makeSpareCanvasWindow()
{
    if (m_spareCanvasWindow || m_isCanvasMode || !m_deps.windowSystem)
        return;
    const std::optional<ScreenInfo> screen = canvasScreen();
    if (!screen)
        return;
    FloatingWindow* window = makeCanvasWindow();
    // Untitled until it is taken: nothing looking for the canvas finds it.
    window->setWindowTitle({});
    CanvasView::setWindowBackdrop(window, m_deps.windowSystem->hasCompositor());
    m_wm.setFrame(window, DisplayPlacement::canvasFrame(*screen));
    window->winId();
    if (QBackingStore* store = window->backingStore())
        store->resize(window->size());
    m_spareCanvasWindow = window;
}

FloatingWindow* CanvasController::takeSpareCanvasWindow(const QRect& frame)
{
    FloatingWindow* window = m_spareCanvasWindow;
    m_spareCanvasWindow = nullptr;
    m_spareCanvasTimer.cancel();
    if (!window)
        return nullptr;
    // Made for another screen, or before a compositor came or went: a new
    // one is as quick.
    const bool seeThrough = window->testAttribute(Qt::WA_TranslucentBackground);
    if (window->geometry() != frame || seeThrough != m_deps.windowSystem->hasCompositor()) {
        m_wm.retireWindow(window);
        return nullptr;
    }
    window->setWindowTitle(WindowManager::tr("Canvas"));
    applyCanvasWindowRules(window);
    return window;
}

void CanvasController::dropSpareCanvasWindow()
{
    m_spareCanvasTimer.cancel();
    if (FloatingWindow* window = m_spareCanvasWindow) {
        m_spareCanvasWindow = nullptr;
        m_wm.retireWindow(window);
    }
}

// A spare made for the visual of before would not fit: made again.
void CanvasController::renewSpareCanvasWindow()
{
    if (m_spareCanvasWindow) {
        dropSpareCanvasWindow();
        scheduleSpareCanvasWindow();
    }
}

// A compositor started or quit: the canvas moves into a window made for the new state.
void CanvasController::moveCanvasToNewWindow()
{
    FloatingWindow* old = m_canvasWindow;
    if (!m_isCanvasMode || !old)
        return;
    // The canvas itself moves, with its view, its selection and its images:
    // only the native window is new. Shown before the old one goes, so the
    // desktop does not flash between them.
    // In ghost mode the new window takes no keys: its activation would read
    // as the person turning to the application and end ghost mode.
    const bool takeKeys = old->isActiveWindow() && !m_isGhostMode;
    FloatingWindow* window = makeCanvasWindow();
    window->setGeometry(old->geometry());
    window->setIgnoresMouseEvents(old->ignoresMouseEvents());
    window->setContent(old->takeContent());
    m_canvasWindow = window;
    m_wm.sheets().blockWindowForFolderMoveIfNeeded(window);
    window->setAttribute(Qt::WA_ShowWithoutActivating, !takeKeys);
    window->show();
    if (takeKeys)
        window->activateWindow();
    old->hide();
    m_wm.retireWindow(old);
    m_wm.rules().linkWindowsAboveBoard();
}

} // namespace quorvane
