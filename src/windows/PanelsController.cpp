// The toolbar and its satellite panels: made once, placed beside the main
// window, shown or hidden by one ordered rule; the dock badge; the
// "Display Position" menu.
#include "windows/PanelsController.h"

#include "windows/WindowManager.h"

#include "views/chrome/SymbolIcons.h"

#include "media/color/ColorHex.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/DockBadgeView.h"
#include "views/chrome/FloatingToolbar.h"
#include "views/chrome/SidebarControlsIsland.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/ToolbarGeometry.h"

#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace quorvane {

namespace {

QSizeF fittingSize(const QWidget* content, QSizeF fallback)
{
    const QSize hint = content ? content->sizeHint() : QSize();
    return hint.isValid() && !hint.isEmpty() ? QSizeF(hint) : fallback;
}

QString panelName(SidebarPanelKind kind)
{
    switch (kind) {
    case SidebarPanelKind::Explorer:
        return QObject::tr("Folders");
    case SidebarPanelKind::Sort:
        return QObject::tr("Sort");
    case SidebarPanelKind::Filter:
        return QObject::tr("Filter");
    }
    return {};
}

// The chrome's bars draw a shadow around themselves: the bar is what is
// placed beside the main window, the shadow lies outside it.
QMargins shadowOf(const QWidget* content)
{
    if (const auto* bar = qobject_cast<const FloatingToolbar*>(content))
        return bar->shadowMargins();
    if (const auto* island = qobject_cast<const SidebarControlsIsland*>(content))
        return island->shadowMargins();
    return {};
}

// Where an island may lie so that its window, shadow included, stays in `area`.
QRectF roomInside(const QRectF& area, const QMargins& m)
{
    const double vertical = std::max(m.top(), m.bottom());
    return area.adjusted(m.left(), vertical, -m.right(), -vertical);
}

// y-up: Qt's top margin lies at the larger y.
QRectF grownByShadow(const QRectF& frame, const QMargins& m)
{
    return QRectF(frame.x() - m.left(), frame.y() - m.bottom(), frame.width() + m.left() + m.right(),
                  frame.height() + m.top() + m.bottom());
}

QRectF shrunkByShadow(const QRectF& frame, const QMargins& m)
{
    return QRectF(frame.x() + m.left(), frame.y() + m.bottom(), frame.width() - m.left() - m.right(),
                  frame.height() - m.top() - m.bottom());
}

ToolbarOrientation chromeOrientation(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal ? ToolbarOrientation::horizontal : ToolbarOrientation::vertical;
}

} // namespace

PanelsController::PanelsController(WindowManager& manager)
    : WindowManagerPart(manager), m_hideToolbarTimer(m_deps.scheduler), m_positionMenuTimer(m_deps.scheduler)
{
}

PanelsController::~PanelsController() = default;

void PanelsController::setToolbarBoardActions(ToolbarBoardActions actions)
{
    m_toolbarBoardActions = std::move(actions);
    // The bar binds its actions when made: make it again.
    m_toolbarOrientation.reset();
    updateToolbarPosition();
}

FloatingToolbar::State PanelsController::toolbarState(Qt::Orientation orientation) const
{
    FloatingToolbar::State state;
    state.isPreviewVisible = m_wm.previews().isPreviewVisible();
    state.isGhostMode = m_wm.isGhostMode();
    state.isDockMode = m_wm.sidebarMode() == SidebarMode::Dock;
    state.anchor = m_wm.currentAnchor();
    state.isDockCollapsed = m_wm.isDockCollapsed();
    state.orientation = chromeOrientation(orientation);
    return state;
}

SidebarControlsIsland::State PanelsController::controlsState(Qt::Orientation orientation) const
{
    SidebarControlsIsland::State state;
    state.orientation = chromeOrientation(orientation);
    state.anchor = m_wm.currentAnchor();
    if (QuorvaneViewModel* vm = m_deps.viewModel) {
        state.explorerTitle = vm->currentExplorerTitle();
        const QString icon = vm->currentExplorerIconName();
        if (!icon.isEmpty())
            state.explorerSymbol = icon;
        state.explorerTint = vm->currentExplorerTint();
        if (vm->explorerTarget().isFolder()) {
            if (const auto folder = vm->folder(vm->explorerTarget().folderID()))
                state.explorerFolderColor = colorFromHex(folder->colorHex()).value_or(QColor());
        }
        state.hasActiveSidebarFilters = vm->hasActiveSidebarFilters();
    }
    if (m_activeSidebarPanel)
        state.activePanel = *m_activeSidebarPanel;
    state.isSearchPresented = m_wm.sheets().isSidebarSearchPresented();
    state.hasSearchQuery = m_wm.hasSidebarSearchQuery();
    return state;
}

QWidget* PanelsController::makeToolbarView(Qt::Orientation orientation)
{
    QPointer<WindowManager> self = &m_wm;
    QPointer<PanelsController> panels = this;
    // Every action runs after the click has returned: some of them rebuild this very bar.
    Scheduler* scheduler = m_deps.scheduler;
    auto later = [self, scheduler](void (WindowManager::*operation)()) {
        return [self, scheduler, operation] {
            scheduler->scheduleOnce(0, [self, operation] {
                if (self)
                    (self.data()->*operation)();
            });
        };
    };
    FloatingToolbar::Actions actions;
    actions.addFiles = [panels] {
        if (panels && panels->m_toolbarBoardActions.addFiles)
            panels->m_toolbarBoardActions.addFiles();
    };
    actions.pasteFromClipboard = [panels] {
        if (panels && panels->m_toolbarBoardActions.pasteFromClipboard)
            panels->m_toolbarBoardActions.pasteFromClipboard();
    };
    actions.toggleCanvasMode = later(&WindowManager::toggleCanvasMode);
    actions.toggleGhostMode = later(&WindowManager::toggleGhostMode);
    actions.toggleSidebarMode = later(&WindowManager::onMenuToggleSidebarMode);
    actions.presentPositionMenu = [panels, scheduler] {
        scheduler->scheduleOnce(0, [panels] {
            if (panels)
                panels->presentPositionMenu();
        });
    };
    actions.showSettings = later(&WindowManager::showSettingsWindow);
    actions.toggleDockCollapse = later(&WindowManager::toggleDockCollapse);
    auto* bar = new FloatingToolbar(&m_wm, std::move(actions));
    bar->setRevealTiming(m_deps.scheduler, nullptr);
    bar->setState(toolbarState(orientation));
    return bar;
}

QWidget* PanelsController::makeControlsView(Qt::Orientation orientation)
{
    QPointer<WindowManager> self = &m_wm;
    SidebarControlsIsland::Actions actions;
    actions.toggleSidebarPanel = [self](SidebarPanelKind kind) {
        if (self)
            self->panels().toggleSidebarPanel(kind);
    };
    actions.closeSidebarPanel = [self] {
        if (self)
            self->setSidebarPanelPresented(std::nullopt);
    };
    actions.presentSearch = [self] {
        if (self)
            self->presentSidebarSearchPanel();
    };
    actions.commitAndDismissSearch = [self] {
        if (self)
            self->dismissSidebarSearchPanel(true);
    };
    auto* island = new SidebarControlsIsland(&m_wm, std::move(actions));
    island->setState(controlsState(orientation));
    return island;
}

QWidget* PanelsController::makeBadgeView(WindowAnchor anchor)
{
    QPointer<WindowManager> self = &m_wm;
    return new DockBadgeView(anchor, [self] {
        if (self)
            self->dock().revealDockFromBadge();
    });
}

void PanelsController::refreshToolbarFamilyState()
{
    if (auto* toolbar = static_cast<PanelWindow*>(m_toolbarWindow.data()); toolbar && m_toolbarOrientation) {
        if (auto* bar = qobject_cast<FloatingToolbar*>(toolbar->content())) {
            const FloatingToolbar::State state = toolbarState(*m_toolbarOrientation);
            if (!(bar->state() == state))
                bar->setState(state);
        }
    }
    if (auto* controls = static_cast<PanelWindow*>(m_sidebarControlsWindow.data()); controls && m_controlsOrientation) {
        if (auto* island = qobject_cast<SidebarControlsIsland*>(controls->content())) {
            const SidebarControlsIsland::State state = controlsState(*m_controlsOrientation);
            if (!(island->state() == state)) {
                island->setState(state);
                // A new folder title changes the island's length: the window
                // follows both ways, so no strip is left when it gets shorter.
                if (controls->size() != island->sizeHint() && m_wm.mainWindow() && m_toolbarWindow) {
                    const auto* toolbar = static_cast<PanelWindow*>(m_toolbarWindow.data());
                    updateSidebarControlsPosition(m_wm.frameOf(m_wm.mainWindow()),
                                                  shrunkByShadow(m_wm.frameOf(toolbar), shadowOf(toolbar->content())));
                }
            }
        }
    }
}

void PanelsController::setToolbarViews(ToolbarViews views)
{
    m_toolbarViews = std::move(views);
    // Rebuilt with the new views at the next placement.
    m_toolbarOrientation.reset();
    m_controlsOrientation.reset();
    m_renderedSidebarPanelKind.reset();
    m_badgeAnchor.reset();
    updateToolbarPosition();
}

void PanelsController::setupToolbarWindow()
{
    if (m_toolbarWindow)
        return;
    const bool allDesktops = m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops);
    auto make = [&](bool focusable, const QString& title) {
        auto* panel = new PanelWindow(focusable);
        panel->setWindowTitle(title);
        panel->setWindowSystem(m_deps.windowSystem);
        panel->setSkipTaskbar(true);
        // The level Always on Top gives the sidebar's family, which is set
        // before these are made.
        panel->setStaysOnTop(m_wm.alwaysOnTop());
        panel->setOnAllDesktops(allDesktops);
        // Shadows and rounded corners need a compositor; without one the
        // windows are cut to their bars instead.
        panel->setAttribute(Qt::WA_TranslucentBackground, m_deps.windowSystem->hasCompositor());
        panel->installEventFilter(&m_wm);
        return panel;
    };
    m_toolbarWindow = make(false, WindowManager::tr("Toolbar"));
    m_sidebarControlsWindow = make(false, WindowManager::tr("Sidebar Controls"));
    m_explorerPanelWindow = make(true, WindowManager::tr("Side Panel"));
    m_toolbarBridgeWindow = make(false, QString());
    // The bridge only joins the hover areas; clicks go through it.
    m_toolbarBridgeWindow->setIgnoresMouseEvents(true);
    // Nothing to see either: its hover comes from the pointer watcher.
    m_toolbarBridgeWindow->setAlpha(0);
    m_badgeWindow = make(false, WindowManager::tr("Dock Badge"));
    // Stacked above the main window: its transient children.
    for (ManagedWindow* panel : {m_toolbarWindow.data(), m_sidebarControlsWindow.data(),
                                 m_explorerPanelWindow.data(), m_toolbarBridgeWindow.data()}) {
        panel->winId();
        panel->setTransientFor(m_wm.mainWindow());
    }
    updateToolbarVisibility();
}

bool PanelsController::handlePanelEvent(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ContextMenu && (watched == m_badgeWindow || watched == m_toolbarWindow) && m_dockBackgroundMenu
        && !m_wm.isCanvasMode()) {
        // On the next turn: the menu's own loop must not run inside the
        // badge's event, which a collapse may delete.
        const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
        QPointer<PanelsController> self = this;
        QTimer::singleShot(0, this, [self, at] {
            if (self && self->m_dockBackgroundMenu)
                self->m_dockBackgroundMenu(at);
        });
        return true;
    }
    if (type != QEvent::Enter && type != QEvent::Leave && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return false;
    const bool entered = type == QEvent::Enter;
    if (watched == m_toolbarWindow || watched == m_sidebarControlsWindow) {
        if (type == QEvent::Enter || type == QEvent::Leave)
            setToolbarHovered(entered);
        return false;
    }
    if (watched == m_explorerPanelWindow) {
        if (type == QEvent::Enter || type == QEvent::Leave)
            setSidebarPanelHovered(entered);
        // A side panel takes the keys with the first click.
        if (type == QEvent::MouseButtonPress)
            m_explorerPanelWindow->activateWindow();
        return false;
    }
    // The badge view reveals on its own click; a click on the window around a
    // given view that takes no clicks still counts.
    if (watched == m_badgeWindow && type == QEvent::MouseButtonRelease &&
        !qobject_cast<DockBadgeView*>(static_cast<PanelWindow*>(m_badgeWindow.data())->content()))
        m_wm.dock().revealDockFromBadgeClick();
    return false;
}

void PanelsController::hideToolbarFamily(bool resetAlpha)
{
    for (ManagedWindow* panel : {m_toolbarWindow.data(), m_sidebarControlsWindow.data(), m_explorerPanelWindow.data()}) {
        if (!panel)
            continue;
        panel->hide();
        if (resetAlpha)
            panel->setAlpha(1);
    }
    if (m_toolbarBridgeWindow)
        m_toolbarBridgeWindow->hide();
    if (m_toolbarBridgeIsHovered)
        publish(m_toolbarBridgeIsHovered, false);
}

bool PanelsController::toolbarKeptOpen() const
{
    // Never over a collapsed dock: there it comes and goes with the hover.
    return m_wm.defaults().boolValue(SettingsKeys::keepToolbarOpen) &&
           (m_wm.sidebarMode() == SidebarMode::Floating || !m_wm.isDockCollapsed());
}

void PanelsController::showToolbarAtOnce(bool withSidePanel)
{
    const bool toolbarWasOnScreen = m_toolbarWindow && m_toolbarWindow->isOnScreen();
    updateToolbarPosition();
    for (ManagedWindow* panel : {m_toolbarWindow.data(), m_sidebarControlsWindow.data()}) {
        if (!panel)
            continue;
        panel->setAlpha(1);
        panel->show();
    }
    // The bar springs in when it comes on screen. Without a compositor the
    // window cannot be see-through, so it appears in its end state at once.
    if (!toolbarWasOnScreen && m_toolbarWindow && m_deps.windowSystem->hasCompositor()) {
        if (auto* bar = qobject_cast<FloatingToolbar*>(static_cast<PanelWindow*>(m_toolbarWindow.data())->content()))
            bar->playReveal();
    }
    // Ordered front every time, also when they are up already: a preview
    // opened since may lie over them. The window manager puts a restacked
    // window at the top of its layer whatever sibling is named, so the
    // bridge goes up first and the toolbar over it leaves it directly below;
    // the controls come last.
    ManagedWindow* bridge = m_toolbarBridgeWindow;
    if (bridge && bridge->geometry().isValid() && !bridge->property("noGap").toBool()) {
        bridge->show();
        bridge->raise();
    }
    for (ManagedWindow* panel : {m_toolbarWindow.data(), m_sidebarControlsWindow.data()}) {
        if (panel)
            panel->raise();
    }
    // Last of the family: the side panel reaches over the toolbar and must
    // stay in front of it.
    if (withSidePanel)
        updateSidebarPanelWindowVisibility();
    m_wm.sheets().keepSettingsOverIslands();
    keepWaitingDialogInFront();
}

void PanelsController::keepWaitingDialogInFront()
{
    // A dialog waiting for an answer (a file chooser, a folder's new name)
    // stays in front of every island raised while it is up.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        modal->raise();
}

void PanelsController::updateToolbarVisibility()
{
    ManagedWindow* toolbar = m_toolbarWindow;
    if (!toolbar)
        return;
    const bool floating = m_wm.sidebarMode() == SidebarMode::Floating;
    const bool appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    const bool pinnedWhileInactive = floating && m_wm.alwaysOnTop() && !appActive;

    // 4: the main window is not on screen (minimized or hidden).
    if (m_wm.mainWindow() && !pinnedWhileInactive) {
        const QWindow* handle = m_wm.mainWindow()->windowHandle();
        const bool shown = m_wm.mainWindow()->isVisible() && !(handle && (handle->visibility() == QWindow::Minimized ||
                                                                     handle->visibility() == QWindow::Hidden));
        if (!shown) {
            hideToolbarFamily(false);
            return;
        }
    }
    // 5: on another desktop, unless every desktop shows it.
    if (!m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops)) {
        QWidget* reference = m_wm.isCanvasMode() ? static_cast<QWidget*>(m_wm.canvasWindow())
                                            : static_cast<QWidget*>(m_wm.mainWindow());
        const bool here = reference && (!reference->windowHandle() || !reference->windowHandle()->handle() ||
                                        m_deps.windowSystem->isOnCurrentDesktop(quint32(reference->winId())));
        if (!here) {
            hideToolbarFamily(false);
            return;
        }
    }
    // 6
    if (m_wm.isCanvasMode()) {
        hideToolbarFamily(false);
        return;
    }
    // 7
    if (m_deferToolbarUntilSidebarVisible || m_suppressToolbarVisibility ||
        m_wm.canvas().suppressPresentationUIVisibility()) {
        hideToolbarFamily(true);
        updateBadgeVisibility();
        return;
    }
    // 8
    if (m_wm.dock().isDockClosing() || m_wm.dock().isDockExpanding()) {
        hideToolbarFamily(false);
        return;
    }
    const bool anyHover = m_wm.dock().dockIsHovered() || m_toolbarIsHovered || m_toolbarBridgeIsHovered ||
                          m_sidebarPanelIsHovered || m_positionMenuOpen;
    // 9: a collapsed dock that nothing holds.
    if (!floating && m_wm.isDockCollapsed() && !anyHover && !m_activeSidebarPanel) {
        hideToolbarFamily(true);
        updateBadgeVisibility();
        return;
    }
    // 10: while resizing or dragging, invisible but in place.
    if (m_wm.isResizing() || m_wm.isDraggingWindow()) {
        for (ManagedWindow* panel :
             {m_toolbarWindow.data(), m_sidebarControlsWindow.data(), m_explorerPanelWindow.data()}) {
            if (panel)
                panel->setAlpha(0);
        }
        if (m_toolbarBridgeWindow)
            m_toolbarBridgeWindow->hide();
        if (m_toolbarBridgeIsHovered)
            publish(m_toolbarBridgeIsHovered, false);
        return;
    }
    // 11
    const bool familyVisible = toolbar->isVisible() || (m_sidebarControlsWindow && m_sidebarControlsWindow->isVisible()) ||
                               (m_explorerPanelWindow && m_explorerPanelWindow->isVisible());
    if (pinnedWhileInactive && familyVisible) {
        showToolbarAtOnce(true);
        return;
    }
    // 12
    if (toolbarKeptOpen()) {
        showToolbarAtOnce(true);
        return;
    }
    // 13
    if (anyHover || m_activeSidebarPanel) {
        if (toolbar->alpha() == 0 || !toolbar->isVisible() || m_wm.dock().dockIsHovered())
            showToolbarAtOnce(false);
        updateSidebarPanelWindowVisibility();
        updateBadgeVisibility();
        return;
    }
    hideToolbarFamily(true);
    updateBadgeVisibility();
}

void PanelsController::setIslandShape(ManagedWindow& window, const QMargins& shadow, double cornerRadius)
{
    if (shadow.isNull())
        return;
    const QRegion island = PanelFrame::region(window.rect().marginsRemoved(shadow), cornerRadius);
    // Without a compositor the shadow is not drawn and the window is cut to
    // the island. With one the shadow stays, but lets clicks through: it lies
    // over the floating window's edge, where a press must start a resize.
    // A window made before a compositor came is opaque and keeps its cut: a
    // cut left from the last size or orientation would hide most of the bar.
    if (!seesThrough(window)) {
        window.setInputRegion(QRegion());
        window.setMask(island);
    } else {
        window.clearMask();
        window.setInputRegion(island);
    }
}

bool PanelsController::seesThrough(const QWidget& window) const
{
    return window.testAttribute(Qt::WA_TranslucentBackground) && m_deps.windowSystem->hasCompositor();
}

void PanelsController::updateToolbarPosition()
{
    ManagedWindow* toolbar = m_toolbarWindow;
    if (!m_wm.mainWindow() || !toolbar)
        return;
    const QRectF main = m_wm.frameOf(m_wm.mainWindow());
    const Qt::Orientation orientation =
        ToolbarGeometry::toolbarOrientation(m_wm.sidebarMode(), m_wm.currentAnchor(), main);
    // Rebuilt only when its orientation or the theme changed, not on every move.
    if (m_toolbarOrientation != orientation || m_toolbarBuiltForToken != m_wm.toolbarThemeRefreshToken()) {
        m_toolbarOrientation = orientation;
        m_toolbarBuiltForToken = m_wm.toolbarThemeRefreshToken();
        static_cast<PanelWindow*>(toolbar)->setContent(makeToolbarView(orientation));
    }
    refreshToolbarFamilyState();
    QWidget* content = static_cast<PanelWindow*>(toolbar)->content();
    const QMargins shadow = shadowOf(content);
    const QSizeF size = fittingSize(content, QSizeF(50, 50)).shrunkBy(QMarginsF(shadow));
    QRectF frame = ToolbarGeometry::toolbarFrame(m_wm.sidebarMode(), m_wm.currentAnchor(), main, size);
    // A floating window near an edge keeps its toolbar, shadow and all, on the screen.
    if (const auto screen = m_wm.screenOf(m_wm.mainWindow()); screen && m_wm.sidebarMode() == SidebarMode::Floating)
        frame = ToolbarGeometry::movedInside(frame, roomInside(screen->visibleFrame, shadow));
    m_wm.setFrame(toolbar, grownByShadow(frame, shadow));
    setIslandShape(*toolbar, shadow, FloatingToolbar::frameStyle(false).cornerRadius);
    updateSidebarControlsPosition(main, frame);
    updateSidebarPanelWindowPosition();
    updateToolbarBridgePosition(main, frame);
}

void PanelsController::updateSidebarControlsPosition(const QRectF& main, const QRectF& toolbar)
{
    auto* controls = static_cast<PanelWindow*>(m_sidebarControlsWindow.data());
    if (!controls)
        return;
    const bool floating = m_wm.sidebarMode() == SidebarMode::Floating;
    const WindowAnchor anchor = m_wm.currentAnchor();
    const Qt::Orientation orientation =
        floating ? (main.width() > main.height() ? Qt::Horizontal : Qt::Vertical)
                 : (anchor == WindowAnchor::Left || anchor == WindowAnchor::Right ? Qt::Vertical : Qt::Horizontal);
    if (m_controlsOrientation != orientation) {
        m_controlsOrientation = orientation;
        controls->setContent(makeControlsView(orientation));
    }
    const QMargins shadow = shadowOf(controls->content());
    const QSizeF size = fittingSize(controls->content(), QSizeF(50, 50)).shrunkBy(QMarginsF(shadow));
    QRectF island = ToolbarGeometry::controlsFrame(m_wm.sidebarMode(), m_wm.currentAnchor(), main, toolbar, size);
    // Its shadow margin stays on the screen too: a window hanging off the
    // edge is one the window manager may push back over the band.
    if (const auto screen = m_wm.screenOf(m_wm.mainWindow()))
        island = ToolbarGeometry::controlsOnScreen(m_wm.sidebarMode(), main, toolbar, island,
                                                   roomInside(screen->visibleFrame, shadow));
    m_wm.setFrame(controls, grownByShadow(island, shadow));
    setIslandShape(*controls, shadow, SidebarControlsIsland::frameStyle(false).cornerRadius);
}

void PanelsController::updateSidebarPanelWindowPosition()
{
    auto* panel = static_cast<PanelWindow*>(m_explorerPanelWindow.data());
    // A closed panel keeps its last view until another kind is opened.
    if (!panel || !m_activeSidebarPanel || !m_sidebarControlsWindow || !m_sidebarControlsWindow->isVisible())
        return;
    // The same kind keeps its view (and its state); another kind gets a fresh one.
    if (m_renderedSidebarPanelKind != m_activeSidebarPanel || !panel->content()) {
        QWidget* view = m_toolbarViews.sidePanel ? m_toolbarViews.sidePanel(*m_activeSidebarPanel) : nullptr;
        panel->setContent(view, panelName(*m_activeSidebarPanel));
        m_renderedSidebarPanelKind = m_activeSidebarPanel;
    }
    const QSizeF size = fittingSize(panel->content(), QSizeF(320, 200));
    const bool floatingWithMain = m_wm.sidebarMode() == SidebarMode::Floating && m_wm.mainWindow();
    const QRectF main = m_wm.mainWindow() ? m_wm.frameOf(m_wm.mainWindow()) : QRectF();
    m_wm.setFrame(panel, ToolbarGeometry::sidePanelFrame(floatingWithMain ? SidebarMode::Floating : SidebarMode::Dock,
                                                    m_wm.currentAnchor(), main.width() > main.height(),
                                                    shrunkByShadow(m_wm.frameOf(m_sidebarControlsWindow),
                                                                   shadowOf(static_cast<PanelWindow*>(
                                                                                m_sidebarControlsWindow.data())
                                                                                ->content())),
                                                    size));
}

void PanelsController::updateSidebarPanelWindowVisibility()
{
    ManagedWindow* panel = m_explorerPanelWindow;
    if (!panel)
        return;
    if (!m_activeSidebarPanel) {
        panel->hide();
        panel->setAlpha(1);
        return;
    }
    updateSidebarPanelWindowPosition();
    panel->setAlpha(1);
    panel->show();
    panel->raise();
    keepWaitingDialogInFront();
}

void PanelsController::updateToolbarBridgePosition(const QRectF& main, const QRectF& toolbar)
{
    ManagedWindow* bridge = m_toolbarBridgeWindow;
    if (!bridge)
        return;
    const auto frame = ToolbarGeometry::bridgeFrame(m_wm.sidebarMode(), m_wm.currentAnchor(), main, toolbar);
    bridge->setProperty("noGap", !frame.has_value());
    if (!frame) {
        bridge->hide();
        if (m_toolbarBridgeIsHovered)
            publish(m_toolbarBridgeIsHovered, false);
        return;
    }
    m_wm.setFrame(bridge, *frame);
}

void PanelsController::updateBadgeVisibility()
{
    auto* badge = static_cast<PanelWindow*>(m_badgeWindow.data());
    if (!badge)
        return;
    const DockController& dock = m_wm.dock();
    const bool show = !m_wm.isCanvasMode() && !m_wm.canvas().suppressPresentationUIVisibility() &&
                      m_wm.sidebarMode() == SidebarMode::Dock && m_wm.isDockCollapsed() && !dock.isDockExpanding() &&
                      (!dock.dockIsHovered() || m_wm.isLoadingState());
    if (!show) {
        badge->hide();
        return;
    }
    updateBadgePosition();
    badge->show();
    badge->raise();
    keepWaitingDialogInFront();
}

void PanelsController::updateBadgePosition()
{
    auto* badge = static_cast<PanelWindow*>(m_badgeWindow.data());
    if (!badge)
        return;
    const std::optional<quint32> dockScreen = m_wm.dock().dockScreen();
    std::optional<ScreenInfo> screen = dockScreen ? m_deps.screens->screen(*dockScreen) : std::nullopt;
    if (!screen)
        screen = m_wm.screenOf(m_wm.mainWindow());
    if (!screen)
        screen = m_wm.resolvedPreferredScreen();
    if (!screen)
        screen = m_wm.builtInScreen();
    if (!screen)
        screen = m_wm.mainScreen();
    if (!screen)
        return;
    if (m_badgeAnchor != m_wm.currentAnchor()) {
        m_badgeAnchor = m_wm.currentAnchor();
        badge->setContent(makeBadgeView(m_wm.currentAnchor()));
    }
    m_wm.setFrame(badge, ToolbarGeometry::badgeFrame(m_wm.currentAnchor(), m_wm.dockRevealMode(), screen->visibleFrame));
    if (auto* view = qobject_cast<DockBadgeView*>(badge->content())) {
        view->setGeometry(badge->rect());
        // The window is larger than the badge: a click on the rest of it
        // belongs to the window beneath. Without a compositor the window is
        // also cut to what is drawn, so clicks meet only what is seen.
        badge->setInputRegion(view->hitRegion());
        if (seesThrough(*badge))
            badge->clearMask();
        else
            badge->setMask(view->shapeRegion());
    }
}

bool PanelsController::pressIsOnBadge(QPoint globalPosition) const
{
    auto* badge = static_cast<PanelWindow*>(m_badgeWindow.data());
    if (!badge || !badge->isVisible() || badge->isClickThrough())
        return false;
    auto* view = qobject_cast<DockBadgeView*>(badge->content());
    if (!view)
        return false;
    QRegion reach = view->hitRegion().translated(view->pos());
    if (!badge->mask().isEmpty())
        reach &= badge->mask();
    return reach.contains(badge->mapFromGlobal(globalPosition));
}

QMenu* PanelsController::makePositionMenu(QWidget* parent)
{
    auto* menu = new QMenu(WindowManager::tr("Display Position"), parent);
    auto* group = new QActionGroup(menu);
    const QColor tint = menu->palette().color(QPalette::WindowText);
    for (WindowAnchor anchor : allWindowAnchors) {
        QAction* action = menu->addAction(displayName(anchor));
        const bool horizontal = anchor == WindowAnchor::Top || anchor == WindowAnchor::Bottom;
        const QString symbol = !horizontal ? QStringLiteral("macwindow.badge.plus")
                               : anchor == WindowAnchor::Top ? QStringLiteral("menubar.rectangle")
                                                             : QStringLiteral("dock.rectangle");
        action->setIcon(SymbolIcons::checkableIcon(symbol, tint));
        action->setCheckable(true);
        action->setChecked(anchor == m_wm.currentAnchor());
        action->setData(toString(anchor));
        group->addAction(action);
        QPointer<WindowManager> self = &m_wm;
        connect(action, &QAction::triggered, this, [self, anchor] {
            if (self)
                self->setAnchor(anchor);
        });
    }
    return menu;
}

void PanelsController::presentPositionMenu()
{
    if (m_wm.mainWindow()) {
        m_wm.mainWindow()->raise();
        m_wm.mainWindow()->activateWindow();
    }
    m_positionMenuTimer.startOnce(0, [this] {
        QMenu* menu = makePositionMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The menu holds the toolbar it came from, as hovering it does: the
        // pointer leaves the toolbar for the menu.
        m_positionMenuOpen = true;
        connect(menu, &QMenu::aboutToHide, this, [this] {
            m_positionMenuOpen = false;
            handleToolbarVisibilityChange(false);
        });
        menu->popup(QCursor::pos());
    });
}

} // namespace quorvane
