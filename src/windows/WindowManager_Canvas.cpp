// Ghost mode (previews let clicks through) and canvas mode (a screen-sized
// canvas window replaces the sidebar).
#include "windows/WindowManager.h"

#include "platform/analytics/UsageSignals.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasView.h"
#include "views/panels/SidePanelFrame.h"
#include "windows/DisplayPlacement.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/WindowManagerTimers.h"

#include <QBackingStore>
#include <QWindow>

namespace quorvane {

void WindowManager::toggleGhostMode()
{
    publish(m_isGhostMode, !m_isGhostMode);
    if (m_deps.usage)
        m_deps.usage->send(QStringLiteral("ghost_mode_toggled"),
                           {{QStringLiteral("enabled"), m_isGhostMode ? QStringLiteral("true") : QStringLiteral("false")}});
    if (m_isGhostMode)
        setShowPreviewInfo(false);
    updateWindowInteractiveState();
    triggerGhostIndicator();
}

void WindowManager::updateWindowInteractiveState()
{
    // A peek only shows: the pointer goes through it to the sidebar beneath.
    if (m_previewWindow)
        m_previewWindow->setIgnoresMouseEvents(m_isGhostMode || m_hoverPreviewCardID.has_value());
    if (m_isCanvasMode && m_canvasWindow)
        m_canvasWindow->setIgnoresMouseEvents(m_isGhostMode);
}

void WindowManager::triggerGhostIndicator()
{
    publish(m_showGhostIndicator, true);
    m_timers->ghostIndicator.startOnce(1.0, [this] { publish(m_showGhostIndicator, false); });
}

QWidget* WindowManager::dialogParent() const
{
    if (m_isCanvasMode && m_canvasWindow)
        return m_canvasWindow;
    return m_mainWindow;
}

void WindowManager::toggleCanvasMode()
{
    if (!m_isCanvasMode) {
        // Without any screen there is nowhere to put the canvas: stay in the
        // sidebar rather than hide it and show nothing.
        if (m_deps.screens->screens().isEmpty())
            return;
        publish(m_isCanvasMode, true);
        if (m_deps.usage)
            m_deps.usage->send(QStringLiteral("canvas_mode_entered"));
        dismissToolbarImmediately();
        closePreview();
        if (m_mainWindow) {
            m_mainWindow->setIgnoresMouseEvents(true);
            m_mainWindow->hide();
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
            retireWindow(canvas);
        }
        scheduleSpareCanvasWindow();
        linkWindowsAboveBoard();
        if (m_mainWindow) {
            m_mainWindow->setIgnoresMouseEvents(false);
            m_mainWindow->show();
            m_mainWindow->raise();
            m_mainWindow->activateWindow();
        }
        if (m_sidebarMode == SidebarMode::Dock) {
            setupDockMode(std::nullopt, false, false, true);
            if (m_isDockCollapsed) {
                resetDockHoverStateForCollapsed();
                updateBadgeVisibility();
            }
            updateToolbarVisibility();
        }
    }
    updateBadgeVisibility();
}

std::optional<ScreenInfo> WindowManager::canvasScreen() const
{
    std::optional<ScreenInfo> screen = resolvedPreferredScreen();
    if (!screen)
        screen = builtInScreen();
    if (!screen)
        screen = mainScreen();
    return screen;
}

void WindowManager::showCanvasWindow()
{
    const std::optional<ScreenInfo> screen = canvasScreen();
    if (!screen)
        return;
    if (m_canvasWindow)
        retireWindow(m_canvasWindow);
    const QRectF frame = DisplayPlacement::canvasFrame(*screen);
    FloatingWindow* window = takeSpareCanvasWindow(m_deps.screens->toTopLeft(frame).toAlignedRect());
    if (!window)
        window = makeCanvasWindow();
    setFrame(window, frame);
    window->setContent(m_canvasContentFactory ? m_canvasContentFactory() : nullptr);
    m_canvasWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
    linkWindowsAboveBoard();
}

FloatingWindow* WindowManager::makeCanvasWindow()
{
    auto* window = new FloatingWindow();
    window->setWindowSystem(m_deps.windowSystem);
    window->setWindowTitle(tr("Canvas"));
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

void WindowManager::applyCanvasWindowRules(FloatingWindow* window)
{
    window->setStaysOnTop(m_alwaysOnTop);
    window->setOnAllDesktops(readBoolElseTrue(SettingsKeys::showOnAllDesktops));
    window->setSkipTaskbar(canvasSkipsTaskbar());
}

void WindowManager::scheduleSpareCanvasWindow()
{
    // Some seconds on, when launching or leaving the canvas is over.
    constexpr double delaySeconds = 3.0;
    m_timers->spareCanvas.startOnce(delaySeconds, [this] { makeSpareCanvasWindow(); });
}

void WindowManager::makeSpareCanvasWindow()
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
    setFrame(window, DisplayPlacement::canvasFrame(*screen));
    window->winId();
    if (QBackingStore* store = window->backingStore())
        store->resize(window->size());
    m_spareCanvasWindow = window;
}

FloatingWindow* WindowManager::takeSpareCanvasWindow(const QRect& frame)
{
    FloatingWindow* window = m_spareCanvasWindow;
    m_spareCanvasWindow = nullptr;
    m_timers->spareCanvas.cancel();
    if (!window)
        return nullptr;
    // Made for another screen, or before a compositor came or went: a new
    // one is as quick.
    const bool seeThrough = window->testAttribute(Qt::WA_TranslucentBackground);
    if (window->geometry() != frame || seeThrough != m_deps.windowSystem->hasCompositor()) {
        retireWindow(window);
        return nullptr;
    }
    window->setWindowTitle(tr("Canvas"));
    applyCanvasWindowRules(window);
    return window;
}

void WindowManager::dropSpareCanvasWindow()
{
    m_timers->spareCanvas.cancel();
    if (FloatingWindow* window = m_spareCanvasWindow) {
        m_spareCanvasWindow = nullptr;
        retireWindow(window);
    }
}

bool WindowManager::canvasSkipsTaskbar() const
{
    return m_trayIconShown || m_hiddenFromTaskbar.value_or(defaults().boolValue(SettingsKeys::hideFromDock));
}

void WindowManager::setTrayIconShown(bool shown)
{
    m_trayIconShown = shown;
    if (m_canvasWindow)
        m_canvasWindow->setSkipTaskbar(canvasSkipsTaskbar());
}

void WindowManager::compositorDidChange()
{
    if (m_spareCanvasWindow) {
        dropSpareCanvasWindow();
        scheduleSpareCanvasWindow();
    }
    shapeFolderMovePanel();
    if (auto* settings = qobject_cast<SettingsWindow*>(m_settingsWindow.data()))
        settings->followCompositor();
    // Previews left see-through would show black around their panel: they
    // paint their own backdrop and are cut to it. One made opaque stays so
    // when a compositor comes; it looks the same, but for its shadow.
    if (!m_deps.windowSystem->hasCompositor()) {
        QList<PreviewPanelWindow*> previews{m_previewWindow.data()};
        for (const auto& perCard : m_perCardWindows)
            previews << perCard.data();
        for (PreviewPanelWindow* preview : previews)
            if (preview && preview->isSeeThrough())
                preview->setSeeThrough(false);
        // The side panel, made clear for a compositor, would show black
        // around and between its frames: it is cut to them instead.
        if (ManagedWindow* sidePanel = m_explorerPanelWindow;
            sidePanel && sidePanel->testAttribute(Qt::WA_TranslucentBackground)) {
            sidePanel->setAttribute(Qt::WA_TranslucentBackground, false);
            SidePanelFrame::shapeWindowSoon(sidePanel);
        }
    }
    // The toolbar family is cut to its islands again, or freed of the cut.
    if (m_toolbarWindow && m_mainWindow)
        updateToolbarPosition();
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
    blockWindowForFolderMoveIfNeeded(window);
    window->setAttribute(Qt::WA_ShowWithoutActivating, !takeKeys);
    window->show();
    if (takeKeys)
        window->activateWindow();
    old->hide();
    retireWindow(old);
    linkWindowsAboveBoard();
}

ManagedWindow* WindowManager::boardWindow() const
{
    if (m_isCanvasMode && m_canvasWindow)
        return m_canvasWindow;
    return m_mainWindow;
}

void WindowManager::linkAboveBoard(ManagedWindow* window)
{
    if (!window)
        return;
    ManagedWindow* parent = boardWindow();
    window->setTransientFor(parent);
    if (m_isCanvasMode && parent && window->isVisible())
        window->raise();
}

void WindowManager::linkWindowsAboveBoard()
{
    linkAboveBoard(m_previewWindow);
    for (const auto& perCard : m_perCardWindows)
        linkAboveBoard(perCard);
    linkSettingsAboveBoard();
}

} // namespace quorvane
