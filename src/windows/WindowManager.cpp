#include "windows/WindowManager.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/x11/CompositorWatcher.h"
#include "platform/x11/DesktopWatcher.h"
#include "platform/x11/QtScreenProvider.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/X11WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/alerts/MessageBoxAlertPresenter.h"
#include "views/bridges/WindowDragArea.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/SaveProgressPresenter.h"
#include "windows/FloatingWindow.h"
#include "windows/KeysRequest.h"
#include "windows/PanelWindows.h"
#include "windows/TaskbarRule.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "windows/WindowManagerTimers.h"
#include "platform/x11/GestureKeys.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// One wheel notch changes the peek's magnification by a whole step: a tenth
// at the default 10, which a person sees; 2 to 20 is eighteen notches. A
// finer wheel's part notches give part steps.
constexpr double hoverZoomPerNotch = 1.0;

} // namespace

WindowManager::WindowManager(WindowManagerDependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(dependencies), m_timers(std::make_unique<Timers>(m_deps.scheduler)),
      m_previews(std::make_unique<PreviewController>(*this)), m_sheets(std::make_unique<SheetController>(*this)),
      m_canvas(std::make_unique<CanvasController>(*this)), m_rules(std::make_unique<WindowRules>(*this)),
      m_dock(std::make_unique<DockController>(*this)), m_panels(std::make_unique<PanelsController>(*this))
{
    QV_CHECK(m_deps.defaults && m_deps.notifications && m_deps.scheduler && m_deps.windowSystem && m_deps.pointer &&
             m_deps.animator && m_deps.screens);

    // A stored Bool, else true; through the rule, so a stored false is
    // written back and applied.
    const QVariant storedOnTop = defaults().object(SettingsKeys::alwaysOnTop);
    setAlwaysOnTop(storedOnTop.typeId() == QMetaType::Bool ? storedOnTop.toBool() : true);
    // Only a stored number is taken (and clamped, and written back).
    const QVariant storedZoom = defaults().object(SettingsKeys::hoverZoomLevel);
    if (storedZoom.typeId() == QMetaType::Double || storedZoom.typeId() == QMetaType::LongLong ||
        storedZoom.typeId() == QMetaType::Int)
        setHoverZoomLevel(storedZoom.toDouble());

    if (qApp)
        qApp->installEventFilter(this);
    m_appearanceObserver = m_deps.notifications->addObserver(
        NotificationNames::appearanceDidChange, nullptr, [this](const Notification&) { handleAppearanceDidChange(); });
    // The toolbar kept open or not takes the switch at once, not at the
    // next hover over the band.
    connect(m_deps.defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::keepToolbarOpen)
            m_panels->updateToolbarVisibility();
    });
    if (auto* qtScreens = dynamic_cast<QtScreenProvider*>(m_deps.screens))
        connect(qtScreens, &QtScreenProvider::screensChanged, this, &WindowManager::screenParametersDidChange);

    // The chrome views are fed from this state: every published change, and
    // the board's (explorer title, filters), reach them at once.
    connect(this, &WindowManager::changed, this, [this] {
        m_panels->refreshToolbarFamilyState();
        updateDockResizeHandle();
        updateFloatingResizeGrips();
    });
    if (m_deps.viewModel)
        connect(m_deps.viewModel, &QuorvaneViewModel::changed, m_panels.get(),
                &PanelsController::refreshToolbarFamilyState);
}

WindowManager::~WindowManager()
{
    disconnect(this, &WindowManager::changed, this, nullptr);
    // The windows going below are no longer shown.
    m_rules->releaseTaskbarRule();
    if (m_timers->zoomWrite.isActive())
        flushHoverZoomLevel();
    // The strip lives on the caller's window but asks this manager.
    delete m_dockResizeHandle;
    if (qApp)
        qApp->removeEventFilter(this);
    m_deps.notifications->removeObserver(m_appearanceObserver);
    m_dock->stopDockMouseMonitor();
    m_panels->stopToolbarBridgeMonitor();
    m_previews->stopPeekWatch();
    if (m_mainWindow)
        m_deps.animator->stop(m_mainWindow.data());
    // The windows made here go with their maker; the main window is the caller's.
    QList<QWidget*> owned{m_previews->previewWindow(),      canvasWindow(),           m_canvas->spareCanvasWindow(),
                          m_canvas->presentationWindow(), m_sheets->folderMovePanel(), toolbarWindow(),
                          sidebarControlsWindow(),        explorerPanelWindow(),       toolbarBridgeWindow(),
                          m_panels->badgeWindow(),        m_sheets->searchPanelWindow(), m_sheets->settingsWindow()};
    for (const auto& window : m_previews->perCardWindows())
        owned << window.data();
    for (const auto& window : m_retiredWindows)
        owned << window.data();
    // Guarded: deleting one window may take another with it, and a window
    // may be listed twice.
    QList<QPointer<QWidget>> guarded;
    for (QWidget* window : owned)
        guarded << QPointer<QWidget>(window);
    for (const QPointer<QWidget>& window : guarded)
        delete window.data();
}

WindowManager& WindowManager::shared()
{
    // Built from the application's shared services on X11; never destroyed
    // before the windows it watches.
    static X11WindowSystem* windowSystem = new X11WindowSystem();
    static X11PointerWatcher* pointer = new X11PointerWatcher();
    static QtWindowAnimator* animator = new QtWindowAnimator();
    static QtScreenProvider* screens = new QtScreenProvider();
    static WindowManager* manager = nullptr;
    // Alerts sit on the main window once it exists.
    static MessageBoxAlertPresenter* alerts =
        new MessageBoxAlertPresenter([] { return manager ? static_cast<QWidget*>(manager->mainWindow()) : nullptr; });
    if (manager)
        return *manager;
    manager = [] {
        WindowManagerDependencies deps;
        deps.defaults = &Defaults::standard();
        deps.notifications = &NotificationCenter::shared();
        deps.scheduler = &Scheduler::shared();
        deps.viewModel = &QuorvaneViewModel::shared();
        deps.windowSystem = windowSystem;
        deps.pointer = pointer;
        deps.animator = animator;
        deps.screens = screens;
        deps.alerts = alerts;
        deps.usage = &UsageSignals::shared();
        auto* made = new WindowManager(deps);
        auto* desktops = new DesktopWatcher({}, made);
        QObject::connect(desktops, &DesktopWatcher::currentDesktopChanged, made, &WindowManager::spaceDidChange);
        auto* compositor = new CompositorWatcher({}, made);
        QObject::connect(compositor, &CompositorWatcher::compositorChanged, made, &WindowManager::compositorDidChange);
        made->setPeekVideoReset([](const QUuid& cardID) {
            VideoFrameProvider::shared().removeCurrentFrame(cardID);
            VideoPlaybackRegistry::shared().clearPlaybackSnapshot(cardID);
        });
        made->setCanvasExitTrim([] {
            ImageCache::shared().cancelAllTasks();
            ImageCache::shared().removeAllObjects();
            ThumbnailCache::shared().keepOnlyL4InMemory();
        });
        return made;
    }();
    return *manager;
}

bool WindowManager::readBoolElseTrue(const QString& key) const
{
    const QVariant value = defaults().object(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

// ---- Published state with rules ----------------------------------------------

void WindowManager::setAlwaysOnTop(bool value)
{
    if (value == m_alwaysOnTop)
        return;
    publish(m_alwaysOnTop, value);
    defaults().set(SettingsKeys::alwaysOnTop, value);
    m_rules->applyAlwaysOnTop();
    m_sheets->updateSettingsLevel();
}

void WindowManager::setHoverZoomLevel(double value)
{
    // A NaN would pass std::clamp and stick.
    if (!std::isfinite(value))
        return;
    const double kept = value <= 2 ? 2.0 : std::min(value, 20.0);
    publish(m_hoverZoomLevel, kept);
    // Unchanged values are not written again; the file is saved once per turn anyway.
    flushHoverZoomLevel();
}

void WindowManager::adjustHoverZoomFromWheel(double delta)
{
    const double value = m_hoverZoomLevel + delta;
    if (!std::isfinite(value))
        return;
    publish(m_hoverZoomLevel, std::clamp(value, 2.0, 20.0));
    // A wheel turn sends dozens of events: the setting is written at most
    // twice a second, and at quit.
    if (!m_timers->zoomWrite.isActive())
        m_timers->zoomWrite.startOnce(0.5, [this] { flushHoverZoomLevel(); });
}

void WindowManager::flushHoverZoomLevel()
{
    m_timers->zoomWrite.cancel();
    if (!defaults().contains(SettingsKeys::hoverZoomLevel) ||
        defaults().doubleValue(SettingsKeys::hoverZoomLevel) != m_hoverZoomLevel)
        defaults().set(SettingsKeys::hoverZoomLevel, m_hoverZoomLevel);
}

void WindowManager::setSidebarModeValue(SidebarMode mode)
{
    const bool changedValue = mode != m_sidebarMode;
    publish(m_sidebarMode, mode);
    if (changedValue)
        saveWindowState();
}

void WindowManager::setDockCollapsedValue(bool collapsed)
{
    const bool changedValue = collapsed != m_isDockCollapsed;
    publish(m_isDockCollapsed, collapsed);
    if (changedValue)
        saveWindowState();
}

void WindowManager::setCurrentAnchor(WindowAnchor anchor)
{
    const bool changedValue = anchor != m_currentAnchor;
    publish(m_currentAnchor, anchor);
    if (m_isLoadingState)
        return;
    if (changedValue) {
        saveWindowState();
        m_panels->dropSidebarPanel();
    }
    if (m_sidebarMode == SidebarMode::Dock)
        m_dock->setupDockMode(std::nullopt, false, false, true);
}

void WindowManager::setResizing(bool value)
{
    const bool changedValue = value != m_isResizing;
    publish(m_isResizing, value);
    if (changedValue)
        m_timers->resizingUpdate.startOnce(0, [this] { m_panels->updateToolbarVisibility(); });
    // A band made deeper would cover Settings' side.
    if (changedValue && !value && m_sidebarMode == SidebarMode::Dock)
        m_sheets->keepSettingsClearOfDock();
}

DockRevealMode WindowManager::dockRevealMode() const
{
    return defaults().stringValue(SettingsKeys::dockRevealMode) == QStringLiteral("click") ? DockRevealMode::Click
                                                                                           : DockRevealMode::Hover;
}

bool WindowManager::hasPendingDisplayRestore() const { return m_timers->screenRestore.isActive(); }

// ---- Start-up -------------------------------------------------------------------

void WindowManager::setMainWindow(FloatingWindow* window)
{
    if (!QV_CHECK(window))
        return;
    if (m_mainWindow)
        m_mainWindow->removeEventFilter(this);
    m_mainWindow = window;
    window->setWindowSystem(m_deps.windowSystem);
    window->setSkipTaskbar(defaults().boolValue(SettingsKeys::hideFromDock));
    window->installEventFilter(this);
    connect(window, &ManagedWindow::nativeWindowMade, this, &WindowManager::mainWindowMappedAgain,
            Qt::UniqueConnection);

    loadWindowState();

    const bool hidden = m_sidebarMode == SidebarMode::Dock && m_isDockCollapsed;
    window->setAlpha(hidden ? 0.0 : 1.0);
    window->setIgnoresMouseEvents(hidden);
    applyMainWindowMinimum();
    m_canvas->scheduleSpareCanvasWindow();

    applyShowOnAllDesktopsFromDefaults();
    m_rules->applyAlwaysOnTop();
    m_panels->setupToolbarWindow();

    if (m_sidebarMode == SidebarMode::Dock) {
        if (m_currentAnchor == WindowAnchor::Top && !m_isDockCollapsed)
            setNotchHovered(true);
        m_dock->setupDockMode(std::nullopt, false, false, true);
    }
}

void WindowManager::mainWindowMappedAgain()
{
    // Its rules go again once it is mapped, and the window manager may lift
    // it and its islands over Settings then, after Settings went in front:
    // later than that on a busy machine, where the map is handled late.
    m_sheets->keepSettingsOverIslands();
}

void WindowManager::setSidebarContent(QWidget* content)
{
    if (m_mainWindow)
        m_mainWindow->setContent(content);
}

// ---- Geometry ------------------------------------------------------------------

QRectF WindowManager::frameOf(const QWidget* window) const
{
    return m_deps.screens->toYUp(QRectF(window->geometry()));
}

void WindowManager::setFrame(QWidget* window, const QRectF& yUpFrame) const
{
    const QRect frame = m_deps.screens->toTopLeft(yUpFrame).toAlignedRect();
    // A late notice of an older frame can leave Qt sure that the window is
    // already there, and Qt then sends nothing: the window would stay where
    // the notice that follows puts it.
    // Points are native pixels only where no screen is scaled; elsewhere Qt's
    // own request is left alone.
    const auto unscaled = [] {
        const auto screens = QGuiApplication::screens();
        return std::all_of(screens.begin(), screens.end(), [](const QScreen* s) { return s->devicePixelRatio() == 1.0; });
    };
    const QWindow* handle = window->windowHandle();
    if (handle && (handle->geometry() == frame || window->geometry() == frame) && m_deps.windowSystem &&
        window->isVisible() && unscaled())
        m_deps.windowSystem->requestGeometry(quint32(window->winId()), frame);
    window->setGeometry(frame);
}

std::optional<ScreenInfo> WindowManager::screenOf(const QWidget* window) const
{
    if (!window)
        return std::nullopt;
    return ScreenGeometry::screenWithLargestOverlap(frameOf(window), m_deps.screens->screens());
}

std::optional<ScreenInfo> WindowManager::mainScreen() const
{
    return m_deps.screens->primary();
}

// ---- Event filter: moves, resizes, keys ---------------------------------------------

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_mainWindow) {
        switch (event->type()) {
        case QEvent::Move:
            windowDidMove(m_mainWindow);
            break;
        case QEvent::Resize:
            windowDidResize(m_mainWindow);
            break;
        case QEvent::WindowActivate:
            // Clicked into, the sidebar came in front of Settings: the
            // toolbar's islands shown over it no longer lift Settings.
            m_sheets->setSettingsInFront(false);
            break;
        default:
            if (event->type() == windowMoveStartedEvent())
                windowMoveStarted();
            break;
        }
        return false;
    }
    if (watched == m_sheets->settingsWindow() && m_sheets->settingsWindow() && event->type() == QEvent::WindowActivate) {
        m_sheets->setSettingsInFront(true);
        return false;
    }
    if (watched == toolbarWindow() || watched == sidebarControlsWindow() || watched == explorerPanelWindow() ||
        watched == m_panels->badgeWindow())
        return m_panels->handlePanelEvent(watched, event);
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        qobject_cast<PreviewPanelWindow*>(watched)) {
        m_previews->rememberPreviewFrame(static_cast<QWidget*>(watched));
        return false;
    }
    // Windows shown while the "Move to Folder" panel is open are blocked too.
    if (m_sheets->folderMovePanel() && event->type() == QEvent::Show) {
        auto* window = qobject_cast<ManagedWindow*>(watched);
        if (window && (window == canvasWindow() || m_rules->presentationManagedWindows().contains(window)))
            m_sheets->blockWindowForFolderMoveIfNeeded(window);
    }
    if (m_restoreAfterSheet && event->type() == QEvent::Hide) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget->isModal()) {
            m_restoreAfterSheet = false;
            scheduleDisplayRestore(0.6, 8);
        }
        return false;
    }
    if (event->type() == QEvent::KeyRelease || event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Releasing a key of the peek ends it; other modifiers pressed meanwhile do not.
        if (m_previews->hoverFocusPoint() && key->type() == QEvent::KeyRelease
            && (key->key() == Qt::Key_Control || key->key() == Qt::Key_Shift))
            m_previews->hideHoverPreview();
    } else if (event->type() == QEvent::Wheel && m_previews->hoverFocusPoint()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (GestureKeys::holdsHoverPeek(wheel->modifiers())) {
            // Qt on X11 may swap the axes while a modifier is held.
            const QPoint delta = wheel->angleDelta();
            const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
            adjustHoverZoomFromWheel(notches * hoverZoomPerNotch);
            return true;
        }
    }
    return false;
}

// ---- WindowManagerService ------------------------------------------------------------

void WindowManager::showTextZoomIndicator(const QUuid& cardID, double scale)
{
    m_previews->sharedPreviewState().showTextZoomIndicator(cardID, scale);
}

bool WindowManager::usesDarkPanelTheme() const
{
    // The panels' own rule, so the window layer and the chrome never disagree.
    return PanelTheme::usesDarkPanelTheme(defaults().stringValue(SettingsKeys::appearance),
                                          PanelTheme::desktopUsesDarkScheme());
}

void WindowManager::retireWindow(QWidget* window)
{
    if (!window)
        return;
    m_retiredWindows.removeAll(nullptr);
    m_retiredWindows << window;
    window->deleteLater();
}

std::optional<QSizeF> WindowManager::mainWindowSize() const
{
    if (!m_mainWindow)
        return std::nullopt;
    return QSizeF(m_mainWindow->size());
}

void WindowManager::setSidebarEdgeMenu(std::function<void(QPoint)> show)
{
    m_sidebarEdgeMenu = std::move(show);
}

void WindowManager::updateDockResizeHandle()
{
    FloatingWindow* main = m_mainWindow;
    const bool wanted = main && m_sidebarMode == SidebarMode::Dock && !isCanvasMode();
    if (!wanted) {
        if (m_dockResizeHandle) {
            if (main && main->edgeStrip() == m_dockResizeHandle)
                main->setEdgeStrip(nullptr, Qt::BottomEdge);
            delete m_dockResizeHandle;
        }
        return;
    }
    const WindowAnchor anchor = m_currentAnchor;
    Qt::Edge inner = Qt::BottomEdge;
    switch (m_currentAnchor) {
    case WindowAnchor::Top:
        inner = Qt::BottomEdge;
        break;
    case WindowAnchor::Bottom:
        inner = Qt::TopEdge;
        break;
    case WindowAnchor::Left:
        inner = Qt::RightEdge;
        break;
    case WindowAnchor::Right:
        inner = Qt::LeftEdge;
        break;
    }
    const DockResizeHandle::Placement placement = DockResizeHandle::placement(anchor);
    if (!m_dockResizeHandle) {
        m_dockResizeHandle = new DockResizeHandle(placement.orientation, placement.edge, this, m_deps.scheduler, main);
        QPointer<WindowManager> self = this;
        m_dockResizeHandle->setContextMenuHandler([self](QPoint at) {
            // On the next turn: the menu's loop must not run inside the handle's event.
            QTimer::singleShot(0, self, [self, at] {
                if (self && self->m_sidebarEdgeMenu && !self->isCanvasMode())
                    self->m_sidebarEdgeMenu(at);
            });
        });
    } else if (m_dockResizeHandle->orientation() == placement.orientation &&
               m_dockResizeHandle->edge() == placement.edge && main->edgeStrip() == m_dockResizeHandle) {
        return;
    } else {
        m_dockResizeHandle->setPlacement(placement.orientation, placement.edge);
    }
    // Inside the band's inner edge: a child cannot reach past its window.
    main->setEdgeStrip(m_dockResizeHandle, inner);
}

void WindowManager::updateFloatingResizeGrips()
{
    FloatingWindow* main = m_mainWindow;
    const bool wanted = main && m_sidebarMode == SidebarMode::Floating && !isCanvasMode();
    if (!wanted) {
        delete m_floatingResizeGrips.data();
        return;
    }
    if (m_floatingResizeGrips && m_floatingResizeGrips->parent() == main)
        return;
    delete m_floatingResizeGrips.data();
    WindowResizeGrips::Actions actions;
    actions.begin = [this](Qt::Edges edges) { beginMainWindowResize(edges); };
    actions.constrain = [this](QSize size) { return windowWillResize(m_mainWindow, QSizeF(size)).toSize(); };
    m_floatingResizeGrips = new WindowResizeGrips(main, std::move(actions));
}

void WindowManager::applyMainWindowMinimum()
{
    if (m_mainWindow)
        m_mainWindow->setMinimumSize(windowWillResize(m_mainWindow, QSizeF(0, 0)).toSize());
}

} // namespace quorvane
