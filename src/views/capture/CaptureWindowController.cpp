#include "views/capture/CaptureWindowController.h"

#include "platform/Log.h"
#include "platform/capture/X11RawMotion.h"
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CaptureScreens.h"
#include "views/capture/CaptureToolbar.h"
#include "views/capture/ColorPickerView.h"
#include "views/capture/FullScreenSelectionView.h"
#include "views/capture/RegionSelectionView.h"
#include "views/capture/ScreenCaptureService.h"
#include "views/capture/WindowSelectionView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace quorvane {

namespace {

constexpr int captureToolbarWidth = 600;
constexpr int captureToolbarHeight = 80;
constexpr int captureToolbarBottomGap = 40;

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

} // namespace

CaptureWindowController::CaptureWindowController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_settle(m_deps.scheduler)
{
    connect(&m_frozen, &FrozenScreenStore::allFrozen, this, &CaptureWindowController::framesFrozen);
    if (m_deps.rawMotion)
        connect(m_deps.rawMotion, &X11RawMotion::moved, this, &CaptureWindowController::rawMotion);
}

CaptureWindowController::~CaptureWindowController()
{
    setRawMotionListening(false);
    delete m_toolbar;
    for (const auto& panel : std::as_const(m_overlays))
        delete panel;
}

void CaptureWindowController::setService(ScreenCaptureService* service)
{
    m_service = service;
}

Scheduler& CaptureWindowController::scheduler() const
{
    return m_deps.scheduler ? *m_deps.scheduler : Scheduler::shared();
}

bool CaptureWindowController::hasCompositor() const
{
    return m_deps.hasCompositor && m_deps.hasCompositor();
}

QPointF CaptureWindowController::pointerNow() const
{
    return m_deps.pointerPosition ? m_deps.pointerPosition() : QPointF(QCursor::pos());
}

QList<CaptureScreen> CaptureWindowController::currentScreens() const
{
    return m_deps.screens ? m_deps.screens() : captureScreensFromQt();
}

QList<CaptureOverlayPanel*> CaptureWindowController::overlayPanels() const
{
    QList<CaptureOverlayPanel*> panels;
    for (const auto& panel : m_overlays)
        if (panel)
            panels << panel.data();
    return panels;
}

void CaptureWindowController::runLater(std::function<void()> fn)
{
    scheduler().scheduleOnce(0, [life = std::weak_ptr<int>(m_life), fn = std::move(fn)] {
        if (!life.expired())
            fn();
    });
}

QRect CaptureWindowController::toolbarFrame(const QRectF& screenFrame, int contentWidth)
{
    const int width = std::max(captureToolbarWidth, contentWidth);
    const int x = int(std::lround(screenFrame.center().x())) - width / 2;
    const int y = int(std::lround(screenFrame.bottom())) - captureToolbarBottomGap - captureToolbarHeight;
    return QRect(x, y, width, captureToolbarHeight);
}

QList<CapturableWindow> CaptureWindowController::windowsOnScreen(const QList<CapturableWindow>& offered,
                                                                 const CaptureScreen& screen)
{
    const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
    const QRect native(screen.nativeOrigin,
                       QSize(int(std::lround(screen.frame.width() * ratio)), int(std::lround(screen.frame.height() * ratio))));
    QList<CapturableWindow> onScreen;
    for (const CapturableWindow& window : offered)
        if (window.frame.intersects(native))
            onScreen << window;
    return onScreen;
}

// ---- Toolbar ----------------------------------------------------------------------

void CaptureWindowController::showCaptureToolbar()
{
    if (m_toolbar || !m_service)
        return;
    const QList<CaptureScreen> screens = currentScreens();
    const auto index = CaptureGeometry::screenIndexAt(screens, pointerNow());
    std::optional<QRectF> frame;
    if (index)
        frame = screens[*index].frame;
    else if (const QScreen* primary = QGuiApplication::primaryScreen())
        frame = QRectF(primary->geometry());
    if (!frame)
        return;

    auto* panel = new CaptureOverlayPanel(CaptureOverlayPanel::Kind::toolbar);
    QPointer<CaptureWindowController> self(this);
    panel->onEscape = [self] {
        if (self)
            self->dismissCaptureUI(true);
    };
    panel->onEnter = [self] {
        if (self)
            self->executeCaptureFromToolbar();
    };
    panel->onNumberKey = [self](int number) {
        if (!self || !self->m_service)
            return;
        using Mode = ScreenCaptureService::Mode;
        static const Mode modes[] = {Mode::region, Mode::window, Mode::fullScreen};
        if (number < 1 || number > 3)
            return;
        self->m_service->setCurrentMode(modes[number - 1]);
        self->m_service->saveSettings();
        self->executeCaptureFromToolbar();
    };
    CaptureToolbar::Environment environment;
    environment.symbols = m_deps.symbols;
    environment.darkTheme = m_deps.darkTheme ? m_deps.darkTheme() : true;
    auto* toolbar = new CaptureToolbar(
        *m_service,
        [self] {
            if (self)
                self->executeCaptureFromToolbar();
        },
        [self] {
            if (self)
                self->dismissCaptureUI(true);
        },
        environment);
    toolbar->setCursor(Qt::ArrowCursor);
    // Never narrower than its captions need (fonts differ from desktop to desktop).
    panel->setGeometry(toolbarFrame(*frame, toolbar->sizeHint().width()));
    panel->setContent(toolbar);
    if (!hasCompositor()) {
        // Translucent corners would show black: cut them off instead.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), panel->size()), 12, 12);
        panel->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->setFocus();
    m_toolbar = panel;
    m_service->setCaptureToolbarVisible(true);
}

// ---- Teardown ---------------------------------------------------------------------

void CaptureWindowController::dismissCaptureUI(bool restore)
{
    // A flow still waiting for its pictures shows nothing now.
    ++m_flowToken;
    m_settle.cancel();
    m_awaiting.reset();
    m_preparing = false;
    setRawMotionListening(false);
    if (m_service)
        m_service->stopMouseTracking();
    if (m_toolbar) {
        m_toolbar->hide();
        m_toolbar->deleteLater();
        m_toolbar.clear();
    }
    for (const auto& panel : std::as_const(m_overlays)) {
        if (!panel)
            continue;
        if (QWidget* content = panel->content())
            content->releaseKeyboard();
        panel->hide();
        panel->deleteLater();
    }
    m_overlays.clear();
    m_shiftHeld = false;
    showBrieflyHiddenWindows();
    m_hideBriefly = false;
    if (m_holdingWindows && m_deps.grabber)
        m_deps.grabber->holdWindowContents(false);
    m_holdingWindows = false;
    if (!m_service)
        return;
    m_service->setCaptureToolbarVisible(false);
    m_service->setColorPickerActive(false);
    if (restore && m_service->hideAppDuringCapture() && m_deps.host.restoreMainWindow)
        m_deps.host.restoreMainWindow();
}

void CaptureWindowController::showPreviewForEditing(const std::shared_ptr<QorCard>& card)
{
    if (m_deps.host.showPreviewForEditing)
        m_deps.host.showPreviewForEditing(card);
    else
        logInfo(QStringLiteral("Failed to open a capture for editing: no preview editor"));
}

// ---- Flows ------------------------------------------------------------------------

void CaptureWindowController::executeCaptureFromToolbar()
{
    if (!m_service)
        return;
    const ScreenCaptureService::Mode mode = m_service->currentMode();
    const bool canHide = m_deps.host.hideApplicationWindows && m_deps.host.showHiddenWindows;
    // With hiding off our windows stay up during the selection, yet a region
    // or a screen is captured without them.
    const bool hideBriefly = !m_service->hideAppDuringCapture() && canHide && mode != ScreenCaptureService::Mode::window;
    bool hidden = false;
    if ((m_service->hideAppDuringCapture() || hideBriefly) && m_deps.host.hideApplicationWindows) {
        m_deps.host.hideApplicationWindows();
        hidden = true;
    }
    const bool hadToolbar = bool(m_toolbar);
    if (m_toolbar)
        m_toolbar->hide();
    switch (mode) {
    case ScreenCaptureService::Mode::region:
        startFlow(Flow::region, hidden || hadToolbar, hideBriefly);
        break;
    case ScreenCaptureService::Mode::window:
        // The window list is read only after the toolbar has gone.
        startFlow(Flow::window, true);
        break;
    case ScreenCaptureService::Mode::fullScreen:
        startFlow(Flow::fullScreen, hidden || hadToolbar, hideBriefly);
        break;
    }
}

void CaptureWindowController::showColorPickerOverlay()
{
    if (!m_service)
        return;
    // The picker hides nothing: colours can be picked from the board too.
    startFlow(Flow::picker, bool(m_toolbar) || !m_overlays.isEmpty());
}

void CaptureWindowController::startFlow(Flow flow, bool settle, bool hideBriefly)
{
    dismissCaptureUI(false);
    m_hideBriefly = hideBriefly;
    m_hiddenBriefly = hideBriefly;
    const quint64 token = ++m_flowToken;
    m_session = m_service->beginSession();
    m_screens = currentScreens();
    m_deps.capturer->setScreens(m_screens);
    if (flow == Flow::picker)
        m_service->setColorPickerActive(true);
    m_service->startMouseTracking(pointerNow());
    m_shiftHeld = false;
    setRawMotionListening(true);
    m_preparing = true;
    // Covered windows get the whole flow to paint their hidden parts.
    if (flow == Flow::window && m_deps.grabber) {
        m_deps.grabber->holdWindowContents(true);
        m_holdingWindows = true;
    }
    if (settle)
        m_settle.startOnce(settleDelay, [this, token, flow] { freezeScreens(token, flow); });
    else
        freezeScreens(token, flow);
}

void CaptureWindowController::freezeScreens(quint64 token, Flow flow)
{
    if (token != m_flowToken)
        return;
    if (m_screens.isEmpty()) {
        dismissCaptureUI(true);
        return;
    }
    if (flow == Flow::window)
        m_offered = WindowSelectionView::offeredWindows(
            m_deps.grabber ? m_deps.grabber->windows(m_deps.ownPid) : QList<CapturableWindow>(), m_screens);
    m_awaiting = flow;
    m_frozen.beginSession(m_session);
    m_frozen.freezeAll(*m_deps.capturer, m_deps.pool ? *m_deps.pool : *QThreadPool::globalInstance());
}

void CaptureWindowController::framesFrozen()
{
    if (!m_awaiting || m_frozen.session() != m_session)
        return;
    const Flow flow = *m_awaiting;
    m_awaiting.reset();
    m_preparing = false;
    showBrieflyHiddenWindows();
    showOverlays(flow);
}

CaptureOverlayPanel* CaptureWindowController::addOverlay(int screenIndex, QWidget* view)
{
    auto* panel = new CaptureOverlayPanel(CaptureOverlayPanel::Kind::overlay);
    panel->setGeometry(m_screens[screenIndex].frame.toAlignedRect());
    QPointer<CaptureWindowController> self(this);
    panel->onEscape = [self] {
        if (self)
            self->dismissCaptureUI(true);
    };
    panel->setContent(view);
    view->installEventFilter(this);
    m_overlays << panel;
    return panel;
}

void CaptureWindowController::showOverlays(Flow flow)
{
    const bool paintsFrozen = !hasCompositor();
    ScreenCaptureService* service = m_service;
    for (int i = 0; i < m_screens.size(); ++i) {
        const CaptureScreen screen = m_screens[i];
        const std::optional<CapturedImage> picture = m_frozen.picture(i);
        const auto localPointer = [service, origin = screen.frame.topLeft()] {
            return service->globalMouseLocation() - origin;
        };
        switch (flow) {
        case Flow::region: {
            auto* view = new RegionSelectionView;
            view->setPointerSource(localPointer);
            view->setLoupe({[service] { return service->magnifierZoomLevel(); },
                            [service] { return service->magnifierSize(); },
                            [service](double zoom) { service->setMagnifierZoomLevel(zoom); },
                            [service](double side) { service->setMagnifierSize(side); }});
            view->setSymbolSource(m_deps.symbols);
            if (picture)
                view->setFrozenPicture(picture->pixels, picture->pointSize);
            view->setPaintsFrozenPicture(paintsFrozen);
            connect(view, &RegionSelectionView::regionSelected, this, [this, i](const QRect& region) {
                choose([this, i, region] { return m_service->captureRegion(i, QRectF(region)); });
            });
            connect(view, &RegionSelectionView::cancelled, this, [this] { dismissCaptureUI(true); });
            addOverlay(i, view);
            break;
        }
        case Flow::window: {
            auto* view = new WindowSelectionView;
            view->setCursor(captureCameraCursor());
            view->setPointerSource(localPointer);
            if (picture && paintsFrozen)
                view->setFrozenPicture(picture->pixels);
            view->setWindows(windowsOnScreen(m_offered, screen), screen);
            connect(view, &WindowSelectionView::windowSelected, this, [this](const CapturableWindow& window) {
                choose([this, window] { return m_service->captureWindow(window); });
            });
            connect(view, &WindowSelectionView::cancelled, this, [this] { dismissCaptureUI(true); });
            addOverlay(i, view);
            break;
        }
        case Flow::fullScreen: {
            auto* view = new FullScreenSelectionView;
            view->setCursor(captureCameraCursor());
            view->setPointerSource([service] { return service->globalMouseLocation(); });
            if (picture && paintsFrozen)
                view->setFrozenPicture(picture->pixels);
            view->setScreenFrame(screen.frame);
            connect(view, &FullScreenSelectionView::selected, this, [this, i] {
                choose([this, i] { return m_service->captureFullScreen(i); });
            });
            addOverlay(i, view);
            break;
        }
        case Flow::picker: {
            auto* view = new ColorPickerView;
            view->setPointerSource(localPointer);
            view->setLoupe({[service] { return service->magnifierZoomLevel(); },
                            [service] { return service->magnifierSize(); },
                            [service](double zoom) { service->setMagnifierZoomLevel(zoom); },
                            [service](double side) { service->setMagnifierSize(side); }});
            view->setSymbolSource(m_deps.symbols);
            view->setDarkTheme(m_deps.darkTheme ? m_deps.darkTheme() : true);
            if (picture)
                view->setFrozenPicture(picture->pixels, picture->pointSize);
            view->setPaintsFrozenPicture(paintsFrozen);
            view->setPendingHexes(m_service->pendingPickedColorHexes());
            connect(view, &ColorPickerView::colorPicked, this, [this](const QColor& color) {
                dismissCaptureUI(true);
                runLater([this, color] { m_service->handlePickedColor(color); });
            });
            connect(view, &ColorPickerView::batchColorPicked, this, [this](const QColor& color) {
                m_service->appendPendingPickedColor(color);
                pickerBatchChanged();
            });
            connect(view, &ColorPickerView::batchCommitRequested, this, [this](const QColor& last) {
                commitPickerBatchLater(last.isValid() ? std::optional<QColor>(last) : std::nullopt);
            });
            connect(view, &ColorPickerView::cancelled, this, [this] {
                m_service->clearPendingPickedColors();
                dismissCaptureUI(true);
            });
            CaptureOverlayPanel* panel = addOverlay(i, view);
            panel->onEnter = [self = QPointer<CaptureWindowController>(this)] {
                if (self && !self->m_service->pendingPickedColorHexes().isEmpty())
                    self->commitPickerBatchLater(std::nullopt);
            };
            break;
        }
        }
    }
    for (const auto& panel : std::as_const(m_overlays)) {
        panel->show();
        panel->raise();
    }
    // One overlay takes the keyboard: the last one, as with the original
    // panels, each of which became key in turn.
    if (!m_overlays.isEmpty()) {
        CaptureOverlayPanel* last = m_overlays.back();
        last->activateWindow();
        last->content()->setFocus();
        last->content()->grabKeyboard();
    }
    refreshViews();
    emit overlaysShown();
}

void CaptureWindowController::pickerBatchChanged()
{
    for (CaptureOverlayPanel* panel : overlayPanels())
        if (auto* picker = qobject_cast<ColorPickerView*>(panel->content()))
            picker->setPendingHexes(m_service->pendingPickedColorHexes());
}

void CaptureWindowController::commitPickerBatchLater(const std::optional<QColor>& appending)
{
    dismissCaptureUI(true);
    runLater([this, appending] { m_service->commitPendingPickedColors(appending); });
}

void CaptureWindowController::choose(std::function<std::optional<CapturedImage>()> capture)
{
    // The overlays leave the screen now but stay listed until the capture
    // ends; the capture runs once the screen shows what is underneath.
    for (CaptureOverlayPanel* panel : overlayPanels()) {
        if (QWidget* content = panel->content())
            content->releaseKeyboard();
        panel->hide();
    }
    if (m_hideBriefly && !m_hiddenBriefly) {
        m_deps.host.hideApplicationWindows();
        m_hiddenBriefly = true;
    }
    const quint64 session = m_session;
    ScreenCaptureService* service = m_service;
    // Not cancelled by a newer flow: a capture already chosen is delivered.
    scheduler().scheduleOnce(captureDelay, [this, life = std::weak_ptr<int>(m_life), service, session,
                                            capture = std::move(capture)] {
        if (life.expired())
            return;
        const std::optional<CapturedImage> image = capture();
        if (session == m_session)
            showBrieflyHiddenWindows();
        service->finishCapture(session, image);
    });
}

void CaptureWindowController::showBrieflyHiddenWindows()
{
    if (!m_hiddenBriefly)
        return;
    m_hiddenBriefly = false;
    if (m_deps.host.showHiddenWindows)
        m_deps.host.showHiddenWindows();
}

// ---- Pointer ----------------------------------------------------------------------

void CaptureWindowController::setRawMotionListening(bool on)
{
    if (m_deps.rawMotion)
        m_deps.rawMotion->setListening(on);
}

void CaptureWindowController::refreshViews()
{
    if (!m_service)
        return;
    const bool precise = m_service->isPrecisionModeActive();
    for (CaptureOverlayPanel* panel : overlayPanels()) {
        QWidget* content = panel->content();
        if (auto* region = qobject_cast<RegionSelectionView*>(content)) {
            region->setPrecisionModeActive(precise);
            region->pointerMoved();
        } else if (auto* picker = qobject_cast<ColorPickerView*>(content)) {
            picker->setPrecisionModeActive(precise);
            picker->pointerMoved();
        } else if (auto* window = qobject_cast<WindowSelectionView*>(content)) {
            window->pointerMoved();
        } else if (auto* screen = qobject_cast<FullScreenSelectionView*>(content)) {
            screen->pointerMoved();
        }
    }
}

void CaptureWindowController::pointerMoved(QPointF global, QPointF rawDelta, bool shiftHeld)
{
    if (!m_service)
        return;
    m_service->trackPointer(global, rawDelta, shiftHeld);
    refreshViews();
}

void CaptureWindowController::shiftChanged(bool held)
{
    if (!m_service || held == m_shiftHeld)
        return;
    m_shiftHeld = held;
    m_service->shiftChanged(held);
    refreshViews();
}

void CaptureWindowController::rawMotion(QPointF delta)
{
    // Only the slowed pointer moves by the mouse's own motion; otherwise the
    // pointer's position (from the overlays' events) is the truth.
    if (!m_service || !m_shiftHeld || m_overlays.isEmpty())
        return;
    const QPointF location = m_service->globalMouseLocation();
    double ratio = 1.0;
    if (const auto index = CaptureGeometry::screenIndexAt(m_screens, location))
        ratio = m_screens[*index].devicePixelRatio > 0 ? m_screens[*index].devicePixelRatio : 1.0;
    pointerMoved(location, delta / ratio, true);
}

bool CaptureWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_forwardingKey)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        // The service learns of the move before the view reads it.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool shift = mouse->modifiers().testFlag(Qt::ShiftModifier);
        if (shift != m_shiftHeld)
            shiftChanged(shift);
        pointerMoved(mouse->globalPosition(), QPointF(), shift);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Shift)
            shiftChanged(event->type() == QEvent::KeyPress);
        // The keyboard reaches one overlay; the others' badges follow its
        // modifiers (Alt cycles every picker's value format).
        if (isModifierKey(key->key()) && !key->isAutoRepeat()) {
            for (CaptureOverlayPanel* panel : overlayPanels()) {
                QWidget* content = panel->content();
                if (content && content != watched && qobject_cast<ColorPickerView*>(content)) {
                    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
                    m_forwardingKey = true;
                    QCoreApplication::sendEvent(content, &copy);
                    m_forwardingKey = false;
                }
            }
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
