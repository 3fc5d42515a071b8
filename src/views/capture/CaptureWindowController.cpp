#include "views/capture/CaptureWindowController.h"

#include "platform/Log.h"
#include "platform/capture/PortalCapture.h"
#include "platform/capture/PortalScreenGrabber.h"
#include "platform/capture/X11RawMotion.h"
#include "platform/notifications/NotificationNames.h"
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
#include <QWindow>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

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
    NotificationCenter& center = m_deps.notifications ? *m_deps.notifications : NotificationCenter::shared();
    m_appearanceObserver = ObserverRegistration(center, NotificationNames::appearanceDidChange, nullptr,
                                                [this](const Notification&) { appearanceChanged(); });
}

CaptureWindowController::~CaptureWindowController()
{
    setOwnWindowsOut(false);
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
    environment.darkTheme = isDarkTheme();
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
    // Without a parent of its own the window manager may stack the toolbar
    // under the canvas as soon as the canvas is clicked; as the canvas's
    // transient it stays in front of it.
    QWidget* below = m_deps.host.windowBelowToolbar ? m_deps.host.windowBelowToolbar() : nullptr;
    if (below && below->isVisible() && below->windowHandle()) {
        panel->winId();
        panel->windowHandle()->setTransientParent(below->windowHandle());
        // A click on the canvas does its work there; the keys stay with the toolbar.
        connect(qApp, &QGuiApplication::focusWindowChanged, panel,
                [panel, toolbar, below = QPointer<QWidget>(below)](QWindow* focus) {
                    if (!below || !focus || focus != below->windowHandle())
                        return;
                    QTimer::singleShot(0, toolbar, [toolbar, panel] {
                        if (panel->isVisible())
                            toolbar->takeKeysBack();
                    });
                });
    }
    // Another window of ours clicked meanwhile (Settings, a preview) takes the
    // keys and comes forward under the toolbar, not over it.
    connect(qApp, &QGuiApplication::focusWindowChanged, panel, [panel](QWindow* focus) {
        if (!focus || focus == panel->windowHandle())
            return;
        QTimer::singleShot(0, panel, [panel] {
            if (panel->isVisible())
                panel->raise();
        });
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->setFocus();
    m_toolbar = panel;
    m_service->setCaptureToolbarVisible(true);
    // Windows the user may pick, or that lie under ours, keep all their
    // pixels from now on: they have painted them by the time of the choice.
    if (!usesPortal())
        holdWindowContents(true);
}

bool CaptureWindowController::isDarkTheme() const
{
    return m_deps.darkTheme ? m_deps.darkTheme() : true;
}

void CaptureWindowController::appearanceChanged()
{
    const bool dark = isDarkTheme();
    if (m_toolbar)
        if (auto* toolbar = qobject_cast<CaptureToolbar*>(m_toolbar->content()))
            toolbar->setDarkTheme(dark);
    for (CaptureOverlayPanel* panel : overlayPanels())
        if (auto* picker = qobject_cast<ColorPickerView*>(panel->content()))
            picker->setDarkTheme(dark);
}

void CaptureWindowController::holdWindowContents(bool hold)
{
    if (hold == m_holdingWindows || !m_deps.grabber)
        return;
    m_deps.grabber->holdWindowContents(hold);
    m_holdingWindows = hold;
}

void CaptureWindowController::holdToolbarFamily(bool held)
{
    if (held == m_holdingToolbarFamily || !m_deps.host.holdToolbarFamily)
        return;
    m_holdingToolbarFamily = held;
    m_deps.host.holdToolbarFamily(held);
}

void CaptureWindowController::setOwnWindowsOut(bool out)
{
    if (out == m_ownWindowsOut)
        return;
    switch (m_exclusion) {
    case Exclusion::none:
        return;
    case Exclusion::hiddenBriefly:
        if (out && m_deps.host.hideApplicationWindows)
            m_deps.host.hideApplicationWindows();
        else if (!out && m_deps.host.showHiddenWindows)
            m_deps.host.showHiddenWindows();
        break;
    case Exclusion::cutForWaits:
    case Exclusion::cutForGrabs:
        if (m_deps.host.leaveOwnWindowsOut)
            m_deps.host.leaveOwnWindowsOut(out);
        break;
    }
    m_ownWindowsOut = out;
}

void CaptureWindowController::cutNewlyShownWindows()
{
    // A window of ours shown during the wait (a hover toolbar) leaves too.
    if (m_ownWindowsOut && m_exclusion == Exclusion::cutForWaits && m_deps.host.leaveOwnWindowsOut)
        m_deps.host.leaveOwnWindowsOut(true);
}

CaptureWindowController::Exclusion CaptureWindowController::exclusionForShownWindows(bool mayHideBriefly) const
{
    // The portal reads what the desktop shows: our windows have to go.
    if (!usesPortal() && m_deps.host.leaveOwnWindowsOut)
        return m_deps.ownWindowsLeaveAtOnce && m_deps.ownWindowsLeaveAtOnce() ? Exclusion::cutForGrabs
                                                                               : Exclusion::cutForWaits;
    if (!mayHideBriefly)
        return Exclusion::none;
    if (m_deps.host.hideApplicationWindows && m_deps.host.showHiddenWindows)
        return Exclusion::hiddenBriefly;
    logInfo(QStringLiteral("Our windows stay in the capture: they can neither be left out nor hidden here"));
    return Exclusion::none;
}

QRect CaptureWindowController::nativeDesktop() const
{
    QRect desktop;
    for (const CaptureScreen& screen : m_screens) {
        const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        desktop |= QRect(screen.nativeOrigin, QSize(int(std::lround(screen.frame.width() * ratio)),
                                                    int(std::lround(screen.frame.height() * ratio))));
    }
    return desktop;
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
    m_windowPointer.reset();
    m_shiftHeld = false;
    setOwnWindowsOut(false);
    holdToolbarFamily(false);
    m_exclusion = Exclusion::none;
    if (m_deps.portalPictures)
        m_deps.portalPictures->clear();
    // A flow replacing this one keeps the contents held.
    if (restore)
        holdWindowContents(false);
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
    using Mode = ScreenCaptureService::Mode;
    const Mode mode = m_service->currentMode();
    const bool hideApp = m_service->hideAppDuringCapture();
    bool hidden = false;
    if (hideApp && m_deps.host.hideApplicationWindows) {
        m_deps.host.hideApplicationWindows();
        hidden = true;
    }
    const bool hadToolbar = bool(m_toolbar);
    if (m_toolbar)
        m_toolbar->hide();
    if (mode == Mode::window && usesPortal()) {
        startPortalWindowCapture();
        return;
    }
    // A region or a screen is captured without our windows: those hiding
    // leaves on the screen (all with hiding off; the settings window, the
    // canvas… with it on) stay up during the selection but leave the grabs.
    const Exclusion exclusion = mode != Mode::window ? exclusionForShownWindows(!hideApp) : Exclusion::none;
    const bool leavesForWaits = exclusion == Exclusion::hiddenBriefly || exclusion == Exclusion::cutForWaits;
    switch (mode) {
    case Mode::region:
        startFlow(Flow::region, hidden || hadToolbar || leavesForWaits, exclusion);
        break;
    case Mode::window:
        // The window list is read only after the toolbar has gone.
        startFlow(Flow::window, true);
        break;
    case Mode::fullScreen:
        startFlow(Flow::fullScreen, hidden || hadToolbar || leavesForWaits, exclusion);
        break;
    }
}

void CaptureWindowController::showColorPickerOverlay()
{
    if (!m_service)
        return;
    if (usesPortal()) {
        pickColorThroughPortal();
        return;
    }
    // The picker hides nothing: colours can be picked from the board too.
    // Asked at its end, the window the person is in may be none yet on a
    // busy machine (the overlay going, the keys on their way).
    if (m_overlays.isEmpty() && m_deps.host.rememberPersonsWindow)
        m_deps.host.rememberPersonsWindow();
    startFlow(Flow::picker, bool(m_toolbar) || !m_overlays.isEmpty());
}

void CaptureWindowController::startFlow(Flow flow, bool settle, Exclusion exclusion)
{
    dismissCaptureUI(false);
    // The overlays will cover the sidebar's band: its toolbar and islands
    // must not take that for the pointer leaving it.
    holdToolbarFamily(true);
    m_exclusion = exclusion;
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
    // Covered windows get the whole flow to paint their hidden parts; the
    // picker takes the screen as it is.
    holdWindowContents(flow != Flow::picker && !usesPortal());
    if (exclusion == Exclusion::hiddenBriefly || exclusion == Exclusion::cutForWaits)
        setOwnWindowsOut(true);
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
    if (usesPortal()) {
        takePortalPicture(token);
        return;
    }
    freezeNow();
}

void CaptureWindowController::freezeNow()
{
    // Where the overlays paint the frozen screens, our windows stay in them,
    // so that they stay where the person sees them: the capture grabs the
    // screen again and leaves them out for that instant alone.
    const bool paintsFrozen = !hasCompositor() || usesPortal();
    if (paintsFrozen && m_exclusion == Exclusion::cutForGrabs)
        setOwnWindowsOut(false);
    else
        setOwnWindowsOut(true);
    cutNewlyShownWindows();
    m_frozen.beginSession(m_session);
    m_frozen.freezeAll(*m_deps.capturer, m_deps.pool ? *m_deps.pool : *QThreadPool::globalInstance());
}

// ---- The desktop's portal (XWayland) ------------------------------------------------

void CaptureWindowController::takePortalPicture(quint64 token)
{
    // The portal's picture of the desktop stands in for the frozen screens,
    // and every region and screen is cut from it.
    QPointer<CaptureWindowController> self(this);
    m_deps.portal->takeScreenshot([self, token](const PortalCapture::Screenshot& shot) {
        if (!self || token != self->m_flowToken)
            return;
        if (shot.outcome != PortalCapture::Outcome::done) {
            // Cancelled or refused: the portal has said why in the log.
            self->dismissCaptureUI(true);
            return;
        }
        self->m_deps.portalPictures->setPicture(shot.image, self->nativeDesktop());
        self->freezeNow();
    });
}

void CaptureWindowController::startPortalWindowCapture()
{
    // Only the desktop knows its windows: it lets the user choose one.
    dismissCaptureUI(false);
    m_screens = currentScreens();
    const quint64 session = m_session = m_service->beginSession();
    const double ratio = m_screens.isEmpty() || !(m_screens.front().devicePixelRatio > 0)
        ? 1.0
        : m_screens.front().devicePixelRatio;
    QPointer<CaptureWindowController> self(this);
    m_deps.portal->takeScreenshot(
        [self, session, ratio](const PortalCapture::Screenshot& shot) {
            if (!self || !self->m_service)
                return;
            ScreenCaptureService* service = self->m_service;
            if (shot.outcome != PortalCapture::Outcome::done) {
                if (session == service->currentSession())
                    self->dismissCaptureUI(true);
                return;
            }
            service->finishCapture(session, CapturedImage{shot.image, QSizeF(shot.image.size()) / ratio});
        },
        true);
}

void CaptureWindowController::pickColorThroughPortal()
{
    dismissCaptureUI(false);
    QPointer<CaptureWindowController> self(this);
    m_deps.portal->pickColor([self](const PortalCapture::PickedColor& picked) {
        // Cancelled or refused: nothing to add (a refusal is in the log).
        if (self && self->m_service && picked.outcome == PortalCapture::Outcome::done)
            self->m_service->handlePickedColor(picked.color);
    });
}

void CaptureWindowController::framesFrozen()
{
    if (!m_awaiting || m_frozen.session() != m_session)
        return;
    const Flow flow = *m_awaiting;
    m_awaiting.reset();
    m_preparing = false;
    setOwnWindowsOut(false);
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
    // The portal's picture is older than the screen under the veil: it is
    // what gets captured, so it is what the overlays show.
    const bool paintsFrozen = !hasCompositor() || usesPortal();
    ScreenCaptureService* service = m_service;
    // The frozen screens keep our windows in sight, but the capture leaves
    // them out: the region's loupe magnifies a grab without them, so that it
    // shows what the capture will hold. The picker samples what is seen.
    QList<std::optional<CapturedImage>> loupePictures;
    if (flow == Flow::region && paintsFrozen && !usesPortal() && m_exclusion == Exclusion::cutForGrabs) {
        setOwnWindowsOut(true);
        cutNewlyShownWindows();
        for (int i = 0; i < m_screens.size(); ++i)
            loupePictures << m_deps.capturer->captureScreen(i);
        setOwnWindowsOut(false);
    }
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
            if (i < loupePictures.size() && loupePictures[i])
                view->setLoupePicture(loupePictures[i]->pixels);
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
            view->setDarkTheme(isDarkTheme());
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
        // The window's own events carry the pointer in fractions of a point.
        if (QWindow* window = panel->windowHandle())
            window->installEventFilter(this);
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
    if (usesPortal()) {
        // The portal's picture is already taken: the choice is cut from it
        // now, before a newer flow can replace it.
        capture = [image = capture()] { return image; };
    } else if (m_exclusion == Exclusion::hiddenBriefly || m_exclusion == Exclusion::cutForWaits) {
        setOwnWindowsOut(true);
    }
    const quint64 session = m_session;
    // A cut from the portal's picture needs nothing of the screen.
    const Exclusion exclusion = usesPortal() ? Exclusion::none : m_exclusion;
    ScreenCaptureService* service = m_service;
    // Not cancelled by a newer flow: a capture already chosen is delivered.
    scheduler().scheduleOnce(captureDelay, [this, life = std::weak_ptr<int>(m_life), service, session, exclusion,
                                            capture = std::move(capture)] {
        if (life.expired())
            return;
        const bool current = session == m_session;
        std::optional<CapturedImage> image;
        if (current && exclusion != Exclusion::none) {
            setOwnWindowsOut(true);
            cutNewlyShownWindows();
            image = capture();
            setOwnWindowsOut(false);
        } else if (exclusion == Exclusion::cutForGrabs && !m_ownWindowsOut && m_deps.host.leaveOwnWindowsOut) {
            // A newer flow runs: our windows are its business, but this
            // picture still leaves them out.
            m_deps.host.leaveOwnWindowsOut(true);
            image = capture();
            m_deps.host.leaveOwnWindowsOut(false);
        } else {
            image = capture();
        }
        service->finishCapture(session, image);
    });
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
    // Qt hands widgets the pointer in whole points: on a screen of ratio 2
    // every other native pixel could not be picked. The overlay window's own
    // event comes first and keeps the exact point; the view's event of the
    // same move takes it from there. Nothing else is read from the window.
    if (qobject_cast<QWindow*>(watched)) {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease)
            m_windowPointer = static_cast<QMouseEvent*>(event)->globalPosition();
        return QObject::eventFilter(watched, event);
    }
    if (m_forwardingKey)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QPointF global = mouse->globalPosition();
        if (m_windowPointer && m_windowPointer->toPoint() == global.toPoint())
            global = *m_windowPointer;
        // The service learns of the move before the view reads it.
        const bool shift = mouse->modifiers().testFlag(Qt::ShiftModifier);
        if (shift != m_shiftHeld)
            shiftChanged(shift);
        pointerMoved(global, QPointF(), shift);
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
