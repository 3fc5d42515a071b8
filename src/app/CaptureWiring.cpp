#include "app/CaptureWiring.h"

#include "platform/analytics/UsageSignals.h"
#include "platform/capture/X11RawMotion.h"
#include "platform/capture/X11ScreenGrabber.h"
#include "platform/x11/WindowSystem.h"
#include "views/capture/CaptureWindowController.h"
#include "views/capture/ScreenCaptureService.h"
#include "views/chrome/SymbolIcons.h"
#include "windows/WindowManager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>

#include <cmath>
#include <utility>

namespace quorvane {

namespace {

// Off X11 no pixel of the screen can be read.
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

} // namespace

struct CaptureWiring::Parts {
    std::unique_ptr<ScreenGrabber> grabber;
    std::unique_ptr<ScreenCapturer> capturer;
    std::unique_ptr<X11RawMotion> rawMotion;
    std::unique_ptr<CaptureWindowController> controller;
    std::unique_ptr<ScreenCaptureService> service;
    // The windows a capture ordered out.
    QList<QPointer<QWidget>> hidden;
};

CaptureWiring::CaptureWiring(Services services) : m_parts(std::make_unique<Parts>())
{
    Parts& parts = *m_parts;
    WindowManager* windows = services.windows;
    WindowSystem* system = services.windowSystem;
    const bool onX11 = system && QGuiApplication::platformName() == QLatin1String("xcb");
    if (onX11) {
        auto grabber = std::make_unique<X11ScreenGrabber>();
        if (grabber->isValid())
            parts.grabber = std::move(grabber);
        parts.rawMotion = std::make_unique<X11RawMotion>();
    }
    if (!parts.grabber)
        parts.grabber = std::make_unique<UnreadableScreenGrabber>();
    parts.capturer = std::make_unique<ScreenCapturer>(*parts.grabber);

    CaptureWindowController::Dependencies deps;
    deps.capturer = parts.capturer.get();
    deps.grabber = parts.grabber.get();
    deps.hasCompositor = [system] { return system && system->hasCompositor(); };
    deps.rawMotion = parts.rawMotion.get();
    deps.symbols = [](const QString& name, int side) {
        return SymbolIcons::pixmap(SymbolIcons::resolvedName(name), side, Qt::white).toImage();
    };
    deps.darkTheme = [windows] { return windows->usesDarkPanelTheme(); };
    deps.ownPid = QCoreApplication::applicationPid();
    deps.host.hideApplicationWindows = [windows, &parts] {
        const QList<QWidget*> ours = {windows->mainWindow(),          windows->previewWindow(),
                                      windows->toolbarWindow(),       windows->sidebarControlsWindow(),
                                      windows->explorerPanelWindow(), windows->toolbarBridgeWindow()};
        for (QWidget* window : ours) {
            if (!window || !window->isVisible())
                continue;
            parts.hidden << window;
            window->hide();
        }
    };
    deps.host.restoreMainWindow = [windows, &parts] {
        QWidget* main = windows->mainWindow();
        // The satellites come back when the window layer shows them again.
        const bool wasHidden = main && parts.hidden.contains(main);
        parts.hidden.clear();
        if (!main)
            return;
        if (wasHidden)
            main->show();
        if (!main->isVisible())
            return;
        main->raise();
        main->activateWindow();
    };
    deps.host.showHiddenWindows = [&parts] {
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
    // Other programs' pixels are readable on X11 proper, never under XWayland.
    serviceDeps.screenReadable = [system, onX11, &parts] {
        return onX11 && dynamic_cast<X11ScreenGrabber*>(parts.grabber.get()) && !system->isXWayland();
    };
    serviceDeps.copyImage = copyCaptureToClipboard;
    serviceDeps.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    serviceDeps.capturer = parts.capturer.get();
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

} // namespace quorvane
