#include "media/web/WebPageCapture.h"

#include "media/web/WebCaptureScripts.h"
#include "media/web/WebEngineGraphics.h"
#include "platform/Log.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace quorvane {

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The page never leaves the web: a redirect or script that sends the main
// frame to a file, or to any other scheme, is refused.
class CapturePage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (isWebScheme(url))
            return true;
        if (isMainFrame)
            return false;
        // Frames inside the page may be blank or inline documents, never files.
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("about") || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

std::optional<QByteArray> encode(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// No pixel with any cover: what a view shows before its first frame. An
// image without alpha cannot tell, and counts as drawn.
bool nothingDrawn(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

WebPageCapture::WebPageCapture(const QUrl& url, Scheduler* scheduler, Clock* clock, QObject* parent)
    : QObject(parent),
      m_url(url),
      m_scheduler(scheduler ? scheduler : &Scheduler::shared()),
      m_clock(clock ? clock : &Clock::shared())
{
    WebEngineGraphics::ensureSharedContext();
    // No storage name: an off-the-record profile, so nothing of the page
    // (cookies, cache, local storage) outlives the capture.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpUserAgent(QString::fromLatin1(userAgent));

    auto* view = new QWebEngineView();
    auto* page = new CapturePage(m_profile, view);
    page->setBackgroundColor(Qt::transparent);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    view->setPage(page);
    view->resize(viewportWidth, viewportHeight);
    m_webView = view;
}

WebPageCapture::~WebPageCapture()
{
    if (m_pendingTimer)
        m_scheduler->cancel(m_pendingTimer);
    // The page must go before the profile it was made with.
    delete m_webView.data();
}

bool WebPageCapture::isCapturableAddress(const QUrl& url)
{
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

void WebPageCapture::capture(WebCaptureCallback done)
{
    if (!QV_CHECK(!m_started))
        return;
    m_started = true;
    m_done = std::move(done);
    if (!isCapturableAddress(m_url)) {
        // Answered later, like every other outcome.
        QMetaObject::invokeMethod(this, [this] { complete(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    setupHostWindow();
    waitForLoad();
}

void WebPageCapture::setupHostWindow()
{
    QWebEngineView* view = m_webView;
    // Rendered and grabbed, never seen: window opacity needs a compositor,
    // and without one a host on the screen covers it while the page loads.
    // Not shown on the screen at all; should its native window be mapped
    // anyway, it lies far off every screen, where no window manager moves it.
    view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint
                         | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setAttribute(Qt::WA_ShowWithoutActivating);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->setFixedSize(viewportWidth, viewportHeight);
    view->move(offScreen);
    view->show();
}

void WebPageCapture::waitForLoad()
{
    emit stageChanged(QStringLiteral("loading"));
    m_didResumeLoad = false;
    QWebEnginePage* page = m_webView->page();
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { finishLoading(ok); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        finishLoading(false);
        // After the load the page is gone too: there is nothing left to wait
        // for or to snapshot.
        complete(std::nullopt);
    });
    QPointer<WebPageCapture> self(this);
    m_pendingTimer = m_scheduler->scheduleOnce(loadTimeout, [self] {
        if (self) {
            self->m_pendingTimer = 0;
            self->loadTimedOut();
        }
    });
    m_webView->load(m_url);
}

void WebPageCapture::loadTimedOut()
{
    if (m_didResumeLoad || m_finished)
        return;
    // The load ends with the last of the page's pictures: one its server
    // never sends would fail a page that stands whole but for it. A page
    // whose document is read is taken as it stands; one still arriving, or
    // never begun, is not.
    const quint64 step = ++m_step;
    QPointer<WebPageCapture> self(this);
    m_webView->page()->runJavaScript(
        QStringLiteral("document.URL !== 'about:blank' && document.readyState !== 'loading'"),
        [self, step](const QVariant& result) {
            if (!self || self->m_step != step || self->m_finished)
                return;
            self->finishLoading(result.typeId() == QMetaType::Bool && result.toBool());
        });
}

void WebPageCapture::finishLoading(bool success)
{
    if (m_didResumeLoad)
        return;
    m_didResumeLoad = true;
    if (m_pendingTimer) {
        m_scheduler->cancel(m_pendingTimer);
        m_pendingTimer = 0;
    }
    if (m_finished)
        return;
    if (success)
        stabilizePageForSnapshot();
    else
        complete(std::nullopt);
}

void WebPageCapture::stabilizePageForSnapshot()
{
    emit stageChanged(QStringLiteral("stabilizing"));
    const quint64 step = ++m_step;
    QPointer<WebPageCapture> self(this);
    // Script errors are ignored: the capture goes on either way.
    m_webView->page()->runJavaScript(WebCaptureScripts::style, [self, step](const QVariant&) {
        if (!self || self->m_step != step || self->m_finished)
            return;
        self->m_stabilizeStart = self->m_clock->monotonicSeconds();
        self->pollReadiness();
    });
}

void WebPageCapture::pollReadiness()
{
    const quint64 step = ++m_step;
    QPointer<WebPageCapture> self(this);
    m_webView->page()->runJavaScript(WebCaptureScripts::readiness, [self, step](const QVariant& result) {
        if (!self || self->m_step != step || self->m_finished)
            return;
        if (result.typeId() == QMetaType::Bool && result.toBool()) {
            self->runAnimationFrameScript();
            return;
        }
        self->m_pendingTimer = self->m_scheduler->scheduleOnce(readinessPollInterval, [self, step] {
            if (!self || self->m_step != step || self->m_finished)
                return;
            self->m_pendingTimer = 0;
            if (self->m_clock->monotonicSeconds() - self->m_stabilizeStart < stabilizationTimeout)
                self->pollReadiness();
            else
                self->runAnimationFrameScript();
        });
    });
}

void WebPageCapture::runAnimationFrameScript()
{
    const quint64 step = ++m_step;
    QPointer<WebPageCapture> self(this);
    m_webView->page()->runJavaScript(WebCaptureScripts::animationFrame, [self, step](const QVariant&) {
        if (!self || self->m_step != step || self->m_finished)
            return;
        self->m_pendingTimer = self->m_scheduler->scheduleOnce(finalSettleDelay, [self, step] {
            if (!self || self->m_step != step || self->m_finished)
                return;
            self->m_pendingTimer = 0;
            self->snapshotViewport();
        });
    });
}

void WebPageCapture::snapshotViewport()
{
    emit stageChanged(QStringLiteral("snapshot"));
    grabViewport();
}

void WebPageCapture::grabViewport()
{
    const QImage image = m_webView->grab(QRect(0, 0, viewportWidth, viewportHeight)).toImage();
    // On a busy machine the page's first frame can come after the settling
    // wait: the view is then still wholly transparent.
    if (!image.isNull() && nothingDrawn(image) && m_blankGrabs < blankGrabRetries) {
        ++m_blankGrabs;
        const quint64 step = ++m_step;
        QPointer<WebPageCapture> self(this);
        m_pendingTimer = m_scheduler->scheduleOnce(finalSettleDelay, [self, step] {
            if (!self || self->m_step != step || self->m_finished)
                return;
            self->m_pendingTimer = 0;
            self->grabViewport();
        });
        return;
    }
    complete(image.isNull() ? std::nullopt : encodePayload(image));
}

std::optional<WebCapturePayload> WebPageCapture::encodePayload(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    if (auto png = encode(image, "png"))
        return WebCapturePayload{*png, QStringLiteral("image/png")};
    if (auto jpeg = encode(image, "jpeg", 97))
        return WebCapturePayload{*jpeg, QStringLiteral("image/jpeg")};
    if (auto tiff = encode(image, "tiff"))
        return WebCapturePayload{*tiff, QStringLiteral("image/tiff")};
    return std::nullopt;
}

void WebPageCapture::complete(std::optional<WebCapturePayload> payload)
{
    if (m_finished)
        return;
    m_finished = true;
    ++m_step;
    cleanup();
    WebCaptureCallback done = std::move(m_done);
    deleteLater();
    if (done)
        done(payload);
}

void WebPageCapture::cleanup()
{
    if (m_pendingTimer) {
        m_scheduler->cancel(m_pendingTimer);
        m_pendingTimer = 0;
    }
    if (m_webView) {
        disconnect(m_webView->page(), nullptr, this, nullptr);
        m_webView->stop();
        m_webView->hide();
        m_webView->deleteLater();
    }
    finishLoading(false);
}

} // namespace quorvane
