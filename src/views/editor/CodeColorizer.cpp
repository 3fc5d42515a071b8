/*
 * Runs highlight.js in a hidden web page and turns its answers into coloured spans. Loading goes
 * in steps: the constructor sets the page's HTML, the finished load runs the bundled script, and
 * the script's completion marks the object ready. Requests made before that wait in a queue, which
 * is flushed once the script has run. A request then becomes one JavaScript call with the text and
 * language as literals, and the JSON it returns is parsed into spans for the caller's callback.
 */
#include "views/editor/CodeColorizer.h"

#include "media/web/WebEngineGraphics.h"
#include "platform/Log.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace quorvane {

namespace {

// A file that cannot be opened gives an empty string; the constructor relies on this to notice a
// missing script.
QString resourceText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Colours each text node by the theme's computed style; the answer is a
// JSON list of [start, length, "#rrggbb", bold, italic].
const char* colorizeScript = R"JS(
(function(text, language, dark) {
  document.getElementById('light').disabled = dark;
  document.getElementById('dark').disabled = !dark;
  var known = hljs.getLanguage(language) ? language : 'plaintext';
  var out = document.getElementById('out');
  out.innerHTML = hljs.highlight(text, {language: known, ignoreIllegals: true}).value;
  var spans = [];
  var offset = 0;
  var walker = document.createTreeWalker(out, NodeFilter.SHOW_TEXT);
  var base = getComputedStyle(out).color;
  while (walker.nextNode()) {
    var node = walker.currentNode;
    var length = node.nodeValue.length;
    var style = getComputedStyle(node.parentElement);
    if (node.parentElement !== out && style.color !== base)
      spans.push([offset, length, style.color, parseInt(style.fontWeight) >= 600, style.fontStyle === 'italic']);
    offset += length;
  }
  return JSON.stringify(spans);
})
)JS";

QColor cssColor(const QString& text)
{
    // "rgb(r, g, b)" or "rgba(r, g, b, a)"
    const int open = int(text.indexOf(QLatin1Char('(')));
    // For "rgb(170, 13, 145)" this takes "170, 13, 145)", chops the closing bracket and splits
    // into three parts. An rgba() text gives a fourth part, the alpha as a fraction from 0 to 1.
    const QStringList parts = text.mid(open + 1).chopped(1).split(QLatin1Char(','));
    if (parts.size() < 3)
        return {};
    QColor color(parts[0].trimmed().toInt(), parts[1].trimmed().toInt(), parts[2].trimmed().toInt());
    if (parts.size() == 4)
        color.setAlphaF(parts[3].trimmed().toDouble());
    return color;
}

// The hidden page needs the web engine's GL context like any other.
QWebEnginePage* makeHighlightPage(QObject* owner)
{
    WebEngineGraphics::ensureSharedContext();
    return new QWebEnginePage(owner);
}

} // namespace

bool HighlightJsColorizer::isAvailable()
{
    return QFile::exists(QStringLiteral(":/highlightjs/highlight.min.js"));
}

HighlightJsColorizer& HighlightJsColorizer::shared()
{
    // Created on first use and never deleted, so no web page is torn down during static
    // destruction at exit.
    static HighlightJsColorizer* colorizer = new HighlightJsColorizer;
    return *colorizer;
}

HighlightJsColorizer::HighlightJsColorizer(QObject* parent) : QObject(parent), m_page(makeHighlightPage(this))
{
    const QString script = resourceText(QStringLiteral(":/highlightjs/highlight.min.js"));
    if (script.isEmpty()) {
        logFailure(QStringLiteral("load the syntax highlighter"), QStringLiteral("highlight.min.js is missing"));
        return;
    }
    // The ids are what the colorize script looks up: it switches between the two style elements
    // and writes the highlighted code into 'out'. Both sheets go through one arg() call, which
    // substitutes in a single pass, so a percent sequence inside the first sheet is not taken for
    // a placeholder.
    const QString html = QStringLiteral("<!doctype html><html><head><style id='light'>%1</style>"
                                        "<style id='dark' disabled>%2</style></head>"
                                        "<body><pre><code id='out' class='hljs'></code></pre></body></html>")
                             .arg(resourceText(QStringLiteral(":/highlightjs/styles/xcode.min.css")),
                                  resourceText(QStringLiteral(":/highlightjs/styles/atom-one-dark.min.css")));
    // Connected before setHtml() below, so the end of the load cannot be missed.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this, script](bool ok) {
        if (!ok) {
            logFailure(QStringLiteral("load the syntax highlighter"), QStringLiteral("page did not load"));
            return;
        }
        // The globals a script defines belong to its world, so runPending() must use this same
        // world to find hljs.
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [this](const QVariant&) {
            m_ready = true;
            runPending();
        });
    });
    m_page->setHtml(html);
}

HighlightJsColorizer::~HighlightJsColorizer() = default;

void HighlightJsColorizer::colorize(const QString& text, const QString& language, bool dark, Done done)
{
    // Queued even when ready, so there is one path for sending and requests go out in the order
    // they came.
    m_pending.push_back({text, language, dark, std::move(done)});
    if (m_ready)
        runPending();
}

void HighlightJsColorizer::runPending()
{
    std::vector<Request> requests;
    // Emptying the queue first means a request is sent once, and a later push cannot disturb the
    // loop.
    requests.swap(m_pending);
    for (Request& request : requests) {
        // Wrapping a string in a one-element JSON array and cutting off the brackets gives a
        // quoted, escaped literal: a"b becomes ["a\"b"] and then "a\"b". The single arg() call
        // also keeps a "%3" in the user's text from being replaced.
        const QString call = QStringLiteral("%1(%2, %3, %4)")
                                 .arg(QString::fromLatin1(colorizeScript).trimmed(),
                                      QString::fromUtf8(QJsonDocument(QJsonArray{request.text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                                      QString::fromUtf8(QJsonDocument(QJsonArray{request.language}).toJson(QJsonDocument::Compact)).mid(1).chopped(1),
                                      request.dark ? QStringLiteral("true") : QStringLiteral("false"));
        m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [done = std::move(request.done)](const QVariant& result) {
            const QJsonDocument json = QJsonDocument::fromJson(result.toString().toUtf8());
            // A call that failed returns no JSON array, which is reported as nothing. An empty
            // array is a valid answer: no coloured runs.
            if (!json.isArray()) {
                done(std::nullopt);
                return;
            }
            std::vector<ColorSpan> spans;
            for (const QJsonValue& value : json.array()) {
                const QJsonArray entry = value.toArray();
                // JavaScript counts string lengths in UTF-16 units, as QString does, so the
                // offsets need no conversion.
                spans.push_back({entry.at(0).toInt(), entry.at(1).toInt(), cssColor(entry.at(2).toString()),
                                 entry.at(3).toBool(), entry.at(4).toBool()});
            }
            done(std::move(spans));
        });
    }
}

} // namespace quorvane
