#include "app/CaptureWiring.h"

#include "platform/analytics/UsageSignals.h"
#include "platform/capture/PortalCapture.h"
#include "platform/capture/PortalScreenGrabber.h"
#include "platform/capture/X11RawMotion.h"
#include "platform/capture/X11ScreenGrabber.h"
#include "platform/capture/X11WindowExclusion.h"
#include "platform/x11/WindowSystem.h"
#include "views/capture/CaptureOverlayPanel.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/ScreenCaptureService.h"
#include "windows/FloatingWindow.h"
#include "windows/FocusReturn.h"
#include "windows/ManagedWindow.h"
#include "views/chrome/SymbolIcons.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWindow>

#include <cmath>
#include <utility>

namespace quorvane {

namespace {

// Neither on X11 nor with a portal: no pixel of the screen can be read.
class UnreadableScreenGrabber final : public ScreenGrabber {
public:
    QRect rootRect() const override { return {}; }
    Result<QImage> grab(const QRect&) const override { return failure(QStringLiteral("the screen cannot be read here")); }
    Result<QImage> grabWindow(quint32) const override { return failure(QStringLiteral("the screen cannot be read here")); }
    QList<CapturableWindow> windows(qint64) const override { return {}; }
};

void copyCaptureToClipboard(const QImage& image)
{
    // Qt offers it as image/png and other types, encoded only when another
    // program asks: a large capture's PNG takes hundreds of milliseconds.
    auto* data = new QMimeData;
    data->setImageData(image);
    QGuiApplication::clipboard()->setMimeData(data);
}

// Our windows that are on the screen now, as X window ids.
// Qt's name for the tray icon's window, which the tray host embeds in its panel.
const QLatin1String trayIconWindowName("QSystemTrayIconSysWindow");

QList<quint32> shownOwnWindows()
{
    QList<quint32> ids;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        // The tray icon lives inside another program's panel: leaving its top
        // level out would cut that panel from the picture.
        if (widget->windowHandle() && widget->windowHandle()->objectName() == trayIconWindowName)
            continue;
        if (const quint32 id = widget->isVisible() ? ManagedWindow::liveId(widget) : 0)
            ids << id;
    }
    return ids;
}

// The window the person was in when the capture began: the one the capture
// toolbar took the keys from, else the one that has them.
QWindow* personsWindowBeforeCapture(FocusReturn* focus)
{
    QWindow* keys = focus ? focus->personsWindow() : nullptr;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (keys && widget->windowHandle() == keys && qobject_cast<const CaptureOverlayPanel*>(widget))
            return focus->returnsTo(keys);
    }
    return keys;
}

// Our shown windows that stand above `main`, bottom to top, as the window
// manager stacks them; empty when it does not say.
QList<QPointer<QWidget>> ownWindowsAbove(const QWidget* main, const ScreenGrabber& grabber)
{
    QHash<quint32, QWidget*> ours;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || type == Qt::Popup || type == Qt::ToolTip || qobject_cast<CaptureOverlayPanel*>(widget))
            continue;
        if (const quint32 id = ManagedWindow::liveId(widget))
            ours.insert(id, widget);
    }
    const quint32 mainId = main ? ManagedWindow::liveId(main) : 0;
    QList<QPointer<QWidget>> above;
    // Front to back: those before the main window stand above it.
    for (const CapturableWindow& window : grabber.windows(0)) {
        if (window.id == mainId)
            return above;
        if (QWidget* widget = ours.value(window.id))
            above.prepend(widget);
    }
    return {};
}

// Mapped again without the window manager giving it the keys: they go to
// the window the person was in.
void showWithoutKeys(QWidget* window)
{
    const bool quiet = window->testAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    if (QWindow* handle = window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (QWindow* handle = window->windowHandle())
        handle->setProperty("_q_showWithoutActivating", quiet);
}

} // namespace

struct CaptureWiring::Parts {
    explicit Parts(SessionProbe::Facts facts) : probe(std::move(facts)) {}

    SessionProbe probe;
    // Grabs and encodes; waited for before the grabber goes.
    QThreadPool pool;
    std::unique_ptr<ScreenGrabber> grabber;
    PortalScreenGrabber* portalPictures = nullptr; // the grabber, under XWayland
    std::unique_ptr<PortalCapture> portal;
    std::unique_ptr<X11WindowExclusion> exclusion;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<X11RawMotion> rawMotion;
    std::unique_ptr<CaptureWindowController> controller;
    std::unique_ptr<ScreenCaptureService> service;
    // The windows a capture ordered out; the window the person was in and
    // ours that stood above the main window then, bottom to top.
    QList<QPointer<QWidget>> hidden;
    QPointer<QWindow> person;
    QList<QPointer<QWidget>> above;
};

CaptureWiring::CaptureWiring(Services services, std::optional<SessionProbe::Facts> session)
    : m_parts(std::make_unique<Parts>(session ? std::move(*session) : SessionProbe::Facts::live(services.windowSystem)))
{
    Parts& parts = *m_parts;
    WindowManager* windows = services.windows;
    WindowSystem* system = services.windowSystem;
    const bool onX11 = system && QGuiApplication::platformName() == QLatin1String("xcb");
    // The kind of session does not change while the application runs; the
    // portal's presence may, and is asked at each capture.
    if (parts.probe.session() == SessionProbe::Session::xwayland) {
        auto pictures = std::make_unique<PortalScreenGrabber>();
        parts.portalPictures = pictures.get();
        parts.grabber = std::move(pictures);
        parts.portal = std::make_unique<PortalCapture>();
    } else if (onX11) {
        auto grabber = std::make_unique<X11ScreenGrabber>();
        if (grabber->isValid())
            parts.grabber = std::move(grabber);
        parts.rawMotion = std::make_unique<X11RawMotion>();
        auto exclusion = std::make_unique<X11WindowExclusion>();
        if (exclusion->isValid())
            parts.exclusion = std::move(exclusion);
    }
    if (!parts.grabber)
        parts.grabber = std::make_unique<UnreadableScreenGrabber>();
    parts.capturer = std::make_unique<ScreenCapturer>(*parts.grabber);

    CaptureWindowController::Dependencies deps;
    deps.capturer = parts.capturer.get();
    deps.grabber = parts.grabber.get();
    deps.pool = &parts.pool;
    deps.hasCompositor = [system] { return system && system->hasCompositor(); };
    deps.rawMotion = parts.rawMotion.get();
    deps.symbols = [](const QString& name, int side) {
        return SymbolIcons::pixmap(SymbolIcons::resolvedName(name), side, Qt::white).toImage();
    };
    deps.darkTheme = [windows] { return windows->usesDarkPanelTheme(); };
    deps.ownPid = QCoreApplication::applicationPid();
    deps.portal = parts.portal.get();
    deps.portalPictures = parts.portalPictures;
    if (parts.exclusion) {
        deps.host.leaveOwnWindowsOut = [&parts](bool out) {
            auto* x11 = dynamic_cast<X11ScreenGrabber*>(parts.grabber.get());
            if (!out) {
                if (x11)
                    x11->leaveOut({});
                parts.exclusion->putBack();
                return;
            }
            // A compositing manager draws the screen on its own time and may
            // go on showing a cut window however long one waits: there the
            // grabs make the picture from the other windows instead.
            if (x11 && x11->hasComposite() && x11->compositingManagerRuns())
                x11->leaveOut(shownOwnWindows());
            else
                parts.exclusion->leaveOut(shownOwnWindows());
        };
        // Held contents show at once what lies beneath, and pictures made
        // from the other windows never had ours.
        deps.ownWindowsLeaveAtOnce = [&parts] {
            const auto* x11 = dynamic_cast<const X11ScreenGrabber*>(parts.grabber.get());
            return x11 && x11->hasComposite();
        };
    }
    deps.host.windowBelowToolbar = [windows]() -> QWidget* { return windows->canvasWindow(); };
    deps.host.holdToolbarFamily = [windows](bool held) { windows->holdToolbarFamily(held); };
    deps.host.hideApplicationWindows = [windows, focus = services.focusReturn, &parts] {
        const QList<QWidget*> ours = {windows->mainWindow(),          windows->previewWindow(),
                                      windows->toolbarWindow(),       windows->sidebarControlsWindow(),
                                      windows->explorerPanelWindow(), windows->toolbarBridgeWindow()};
        if (parts.hidden.isEmpty()) {
            parts.person = personsWindowBeforeCapture(focus);
            parts.above = ownWindowsAbove(windows->mainWindow(), *parts.grabber);
        }
        for (QWidget* window : ours) {
            if (!window || !window->isVisible())
                continue;
            parts.hidden << window;
            window->hide();
        }
    };
    deps.host.rememberPersonsWindow = [focus = services.focusReturn, &parts] {
        parts.person = personsWindowBeforeCapture(focus);
    };
    deps.host.restoreMainWindow = [windows, focus = services.focusReturn, &parts] {
        QWidget* main = windows->mainWindow();
        const QList<QPointer<QWidget>> hidden = std::exchange(parts.hidden, {});
        const QPointer<QWindow> person = std::exchange(parts.person, nullptr);
        const QList<QPointer<QWidget>> above = std::exchange(parts.above, {});
        if (!main)
            return;
        if (hidden.isEmpty()) {
            // Nothing was hidden (a toolbar cancelled, a colour pick): the
            // window the person is in keeps its place above the sidebar and
            // gets the keys back as after any window that took them.
            if (person && person->isVisible() && person != main->windowHandle()) {
                person->raise();
                if (focus)
                    focus->returnKeysTo(person);
                else
                    person->requestActivate();
                return;
            }
            QWindow* now = focus ? focus->personsWindow() : nullptr;
            if (now && now != main->windowHandle()) {
                now->raise();
                return;
            }
            if (main->isVisible()) {
                main->raise();
                main->activateWindow();
            }
            return;
        }
        // Every window the capture hid comes back (the toolbar and its
        // islands follow the pointer: the window layer shows them again),
        // and ours that stood above the main window stand there again.
        const QList<QWidget*> followPointer = {windows->toolbarWindow(), windows->sidebarControlsWindow(),
                                               windows->toolbarBridgeWindow()};
        for (const QPointer<QWidget>& window : hidden) {
            if (window && !followPointer.contains(window.data()))
                showWithoutKeys(window);
        }
        for (const QPointer<QWidget>& window : above) {
            if (window && window->isVisible())
                window->raise();
        }
        // The keys go back to the window the person was in; started from
        // another program, to the main window.
        QWindow* target = person && person->isVisible() ? person.data() : nullptr;
        if (!target && main->isVisible())
            target = main->windowHandle();
        if (!target)
            return;
        target->raise();
        if (focus)
            focus->returnKeysTo(target);
        else
            target->requestActivate();
    };
    deps.host.showHiddenWindows = [&parts] {
        parts.person.clear();
        parts.above.clear();
        const QList<QPointer<QWidget>> hidden = std::exchange(parts.hidden, {});
        for (const QPointer<QWidget>& window : hidden)
            if (window)
                window->show();
    };
    deps.host.showPreviewForEditing = [windows](const std::shared_ptr<QorCard>& card) {
        windows->showPreview(card, true, false);
    };
    parts.controller = std::make_unique<CaptureWindowController>(deps);

    ScreenCaptureService::Dependencies serviceDeps;
    serviceDeps.defaults = services.defaults;
    serviceDeps.board = services.board;
    serviceDeps.alerts = services.alerts;
    serviceDeps.sounds = services.sounds;
    serviceDeps.usage = services.usage ? services.usage : &UsageSignals::shared();
    serviceDeps.windows = parts.controller.get();
    serviceDeps.screenAccess = [&parts]() -> ScreenCaptureService::ScreenAccess {
        const SessionProbe::Route route = parts.probe.captureRoute();
        const SessionProbe::Route built = parts.portal ? SessionProbe::Route::portal
            : dynamic_cast<X11ScreenGrabber*>(parts.grabber.get()) ? SessionProbe::Route::direct
                                                                    : SessionProbe::Route::none;
        if (route != SessionProbe::Route::none && route == built)
            return {true, QString()};
        if (route == SessionProbe::Route::none)
            return {false, parts.probe.captureNote()};
        return {false, QStringLiteral("The X server refused to let the screen be read.")};
    };
    serviceDeps.copyImage = copyCaptureToClipboard;
    serviceDeps.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    serviceDeps.capturer = parts.capturer.get();
    serviceDeps.pool = &parts.pool;
    serviceDeps.warpPointer = [](QPointF point) {
        QCursor::setPos(QPoint(int(std::lround(point.x())), int(std::lround(point.y()))));
    };
    parts.service = std::make_unique<ScreenCaptureService>(serviceDeps);
    parts.controller->setService(parts.service.get());
}

CaptureWiring::~CaptureWiring()
{
    // The controller tears its panels down before the service goes.
    m_parts->controller->dismissCaptureUI(false);
    m_parts->controller->setService(nullptr);
    m_parts->pool.waitForDone();
}

void CaptureWiring::startCapture()
{
    m_parts->service->startCapture();
}

void CaptureWiring::startPickColor()
{
    m_parts->service->startPickColor();
}

ScreenCaptureService& CaptureWiring::service() const
{
    return *m_parts->service;
}

CaptureWindowController& CaptureWiring::controller() const
{
    return *m_parts->controller;
}

bool CaptureWiring::usesPortal() const
{
    return m_parts->portal != nullptr;
}

} // namespace quorvane
