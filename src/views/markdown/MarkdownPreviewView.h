#pragma once

#include "views/markdown/MarkdownRendering.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace quorvane {

// The page of a Markdown preview: scripts never run, only the main frame
// loads, and a clicked http, https or mailto link opens outside (every link
// click is cancelled here); no page opens windows.
class MarkdownPreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;
    // The navigation policy, public for tests.
    bool decide(const QUrl& url, NavigationType type, bool isMainFrame)
    {
        return acceptNavigationRequest(url, type, isMainFrame);
    }
    // A navigation was refused since the last call: the engine reports it as
    // a failed load, which is no failure of the page shown.
    bool takeRefusedNavigation() { return std::exchange(m_refusedNavigation, false); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    bool decideNavigation(const QUrl& url, NavigationType type, bool isMainFrame);
    bool m_refusedNavigation = false;
};

// Shows a rendered note in a web view with JavaScript off, inside the fixed
// page with its content security policy, served by our own URL scheme (so
// large notes are not limited by setHtml). It reloads only when handed a
// different content object; zoom and light/dark apply to the loaded page.
class MarkdownPreviewView : public QWebEngineView {
    Q_OBJECT
public:
    static constexpr const char* scheme = "quorvane-md";

    // Call once before the QApplication exists.
    static void registerUrlScheme();

    explicit MarkdownPreviewView(QWidget* parent = nullptr);
    ~MarkdownPreviewView() override;

    void setContent(PreparedMarkdown content);
    void setTextZoom(double scale);
    void setDark(bool dark);
    // The preview window's fade (0.1 to 1). A web view is not painted by
    // our painter, so the page fades itself: its text over its canvas.
    void setContentOpacity(double opacity);
    double contentOpacity() const { return m_opacity; }
    // What lies under the view (a translucent colour counts as laid on
    // black). The page covers it and draws it itself.
    void setBackdrop(const QColor& color);
    // What the page lies on while it is not faded.
    static QColor pageColor(bool dark);
    // The page's canvas: the page colour faded over the backdrop. Always
    // opaque: a see-through page makes the engine stack its render widget
    // over every widget of the window, and it never clears such a page
    // between frames, so scrolled text leaves trails.
    QColor canvasColor() const;

    int loadCount() const { return m_loadCount; }
    bool isDark() const { return m_dark; }
    MarkdownPreviewPage* previewPage() const { return m_page; }

signals:
    void pageLoaded(bool ok);

private:
    void applyColorScheme();
    void applyOpacity();
    void applyBackground();
    // The style that fades the page over the backdrop; empty when whole.
    QString fadeRule() const;
    QColor opaqueBackdrop() const;

    MarkdownPreviewPage* m_page = nullptr;
    PreparedMarkdown m_content;
    quint64 m_pageID = 0;
    int m_loadCount = 0;
    bool m_dark = false;
    double m_opacity = 1;
    QColor m_backdrop = Qt::black;
};

} // namespace quorvane
