#include "views/markdown/MarkdownPreviewView.h"

#include "media/color/ColorOver.h"
#include "media/web/WebEngineGraphics.h"
#include "platform/Log.h"
#include "views/markdown/MarkdownPage.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quorvane {

namespace {

// Serves each preview's page by its number.
class MarkdownSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    QHash<quint64, QByteArray> pages;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // "quorvane-md:<page>/<load>"
        const quint64 id = job->requestUrl().path().section(QLatin1Char('/'), 0, 0).toULongLong();
        const auto it = pages.constFind(id);
        if (it == pages.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(*it);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html", buffer);
    }
};

MarkdownSchemeHandler& schemeHandler()
{
    static MarkdownSchemeHandler* handler = [] {
        auto* made = new MarkdownSchemeHandler;
        QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(MarkdownPreviewView::scheme, made);
        return made;
    }();
    return *handler;
}

std::atomic<quint64> g_nextPageID{1};

// The web engine needs its GL context before the view's base is made.
QWidget* withWebGraphics(QWidget* parent)
{
    WebEngineGraphics::ensureSharedContext();
    return parent;
}

// prefers-color-scheme does not follow the application's palette, so the
// colour set is chosen by a style the application inserts into the page.
QString colorSchemeScript(bool dark)
{
    const QString variables = dark
        ? QStringLiteral("color-scheme: dark; --fg: #fbfbfc; --body-fg: #a6a7af; --muted: #9294a0; --link: #4c8ef8; "
                         "--border: #42444e; --divider: #333438; --code-bg: #25262a; --row-alt: #25262a;")
        : QStringLiteral("color-scheme: light; --fg: #060606; --body-fg: #4b4c52; --muted: #6b6e7b; --link: #2c65cf; "
                         "--border: #e4e4e8; --divider: #d0d0d3; --code-bg: #f7f7f9; --row-alt: #f7f7f9;");
    return QStringLiteral("(function() {"
                          "var s = document.getElementById('quorvane-scheme');"
                          "if (!s) { s = document.createElement('style'); s.id = 'quorvane-scheme';"
                          " document.head.appendChild(s); }"
                          "s.textContent = ':root { %1 }';"
                          "return true; })();")
        .arg(variables);
}

// Page scripts are off; this runs in the application's own world. The
// element is the one the served page may already carry.
QString fadeScript(const QString& rule)
{
    return QStringLiteral("(function() {"
                          "var s = document.getElementById('%1');"
                          "if (!s) { s = document.createElement('style'); s.id = '%1';"
                          " (document.head || document.documentElement).appendChild(s); }"
                          "s.textContent = '%2';"
                          "return true; })();")
        .arg(QLatin1String(MarkdownPage::fadeStyleID), rule);
}

} // namespace

bool MarkdownPreviewPage::decideNavigation(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type != NavigationTypeLinkClicked)
        return isMainFrame;
    if (url.isEmpty())
        return false;
    const QString linkScheme = url.scheme().toLower();
    if (linkScheme == QLatin1String("http") || linkScheme == QLatin1String("https")
        || linkScheme == QLatin1String("mailto")) {
        if (!QDesktopServices::openUrl(url))
            logFailure(QStringLiteral("open Markdown link"), url.toString());
    }
    return false;
}

bool MarkdownPreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const bool accepted = decideNavigation(url, type, isMainFrame);
    if (!accepted)
        m_refusedNavigation = true;
    return accepted;
}

QWebEnginePage* MarkdownPreviewPage::createWindow(WebWindowType)
{
    return nullptr;
}

void MarkdownPreviewView::registerUrlScheme()
{
    QWebEngineUrlScheme markdown(scheme);
    markdown.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    markdown.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(markdown);
}

MarkdownPreviewView::MarkdownPreviewView(QWidget* parent)
    : QWebEngineView(withWebGraphics(parent)), m_page(new MarkdownPreviewPage(this)), m_pageID(g_nextPageID++)
{
    setPage(m_page);
    QWebEngineSettings* settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    applyBackground();
    schemeHandler();
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A clicked link opens outside; the page stays as it was.
        if (!ok && m_page->takeRefusedNavigation())
            return;
        if (!ok)
            logFailure(QStringLiteral("load the Markdown preview"), url().toString());
        applyColorScheme();
        // The fade may have moved while the page loaded.
        applyOpacity();
        emit pageLoaded(ok);
    });
}

MarkdownPreviewView::~MarkdownPreviewView()
{
    schemeHandler().pages.remove(m_pageID);
}

void MarkdownPreviewView::setContent(PreparedMarkdown content)
{
    // The same object never reloads; a new one always does, even with equal text.
    if (content && content == m_content)
        return;
    m_content = std::move(content);
    // Served already faded, so a faded window never flashes the page opaque.
    schemeHandler().pages.insert(m_pageID,
                                 MarkdownPage::page(m_content ? m_content->html : QString(), fadeRule()).toUtf8());
    ++m_loadCount;
    m_page->takeRefusedNavigation();
    m_page->load(QUrl(QStringLiteral("%1:%2/%3").arg(QLatin1String(scheme)).arg(m_pageID).arg(m_loadCount)));
}

void MarkdownPreviewView::setTextZoom(double scale)
{
    setZoomFactor(std::isfinite(scale) ? std::clamp(scale, 0.25, 5.0) : 1.0);
}

void MarkdownPreviewView::setDark(bool dark)
{
    if (dark != m_dark) {
        m_dark = dark;
        applyBackground();
        applyOpacity();
    }
    applyColorScheme();
}

QColor MarkdownPreviewView::pageColor(bool dark)
{
    // The engine's own canvas colours in each colour set: an opaque page of
    // the dark set is drawn in its dark grey whatever colour is asked for.
    return dark ? QColor(18, 18, 18) : QColor(Qt::white);
}

QColor MarkdownPreviewView::opaqueBackdrop() const
{
    return colorOver(m_backdrop, Qt::black);
}

QColor MarkdownPreviewView::canvasColor() const
{
    if (!(m_opacity < 1))
        return pageColor(m_dark);
    QColor page = pageColor(m_dark);
    page.setAlphaF(float(m_opacity));
    return colorOver(page, opaqueBackdrop());
}

void MarkdownPreviewView::setBackdrop(const QColor& color)
{
    const QColor backdrop = color.isValid() ? color : QColor(Qt::black);
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    if (m_opacity < 1) {
        applyBackground();
        applyOpacity();
    }
}

void MarkdownPreviewView::applyBackground()
{
    m_page->setBackgroundColor(canvasColor());
}

QString MarkdownPreviewView::fadeRule() const
{
    // The colours go into the page's own style: the engine would put its
    // dark grey in place of an opaque base colour of the dark set.
    return m_opacity < 1 ? MarkdownPage::fadeRule(m_opacity, pageColor(m_dark), opaqueBackdrop()) : QString();
}

void MarkdownPreviewView::setContentOpacity(double opacity)
{
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    applyBackground();
    applyOpacity();
}

void MarkdownPreviewView::applyOpacity()
{
    if (m_loadCount == 0)
        return;
    m_page->runJavaScript(fadeScript(fadeRule()), QWebEngineScript::ApplicationWorld);
}

void MarkdownPreviewView::applyColorScheme()
{
    // App-world scripts run although page scripts are off.
    m_page->runJavaScript(colorSchemeScript(m_dark), QWebEngineScript::ApplicationWorld);
}

} // namespace quorvane
