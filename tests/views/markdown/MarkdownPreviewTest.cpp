/*
 * Exercises the Markdown preview from rendered HTML string to painted pixels. The first tests need
 * no loaded page: they check the HTML, the fixed page head with its fade rule, and the decision
 * taken for each navigation. The fixture tests load a real view. They pass prepared content to
 * setContent, wait for pageLoaded while the event loop runs, then read the live document through
 * evaluate or grab the widget's pixels. Loading, scripts and painting are asynchronous, so results
 * are polled with a timeout. Link handlers and the log sink outlive a single view, so the tests
 * that set them also clear them.
 */
#include "views/markdown/MarkdownPage.h"
#include "platform/Log.h"
#include "views/markdown/MarkdownPreviewView.h"
#include "views/markdown/MarkdownRendering.h"

#include <QDesktopServices>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineScript>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace quorvane;

namespace {

// Custom schemes must be known before the application object exists.
const bool g_markdownSchemeRegistered = [] {
    // Runs during static initialisation, before main, so the scheme is registered whichever test
    // is selected. The bool exists only to give the lambda a place to run.
    MarkdownPreviewView::registerUrlScheme();
    return true;
}();

// Stands in for the desktop's link handler and keeps the URLs in the order they arrive.
// QDesktopServices calls the slot by its name, "open", so the class needs Q_OBJECT and the moc
// include at the end; renaming the slot means changing the strings too.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

TEST(MarkdownRenderingTest, SafeModeDropsRawHtmlAndDangerousLinks)
{
    // One input mixes what must vanish with what must survive, so a renderer that simply dropped
    // everything would fail the later checks.
    const QString html = MarkdownRendering::toHTML(
        QStringLiteral("# Title\n\n<script>alert(1)</script>\n\n[bad](javascript:alert(1)) [file](file:///etc/passwd) "
                       "[ok](https://example.org)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done\n\n~~gone~~\n"));
    // The tag is matched without its closing bracket, so a script tag carrying attributes would be
    // caught as well.
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.contains(QStringLiteral("javascript:")));
    EXPECT_FALSE(html.contains(QStringLiteral("file:///")));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"https://example.org\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<table>")));
    EXPECT_TRUE(html.contains(QStringLiteral("checkbox")));
    EXPECT_TRUE(html.contains(QStringLiteral("<del>gone</del>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>Title</h1>")));
}

TEST(MarkdownPageTest, HeadIsTheFixedPage)
{
    // Pins the exact length, so any edit to the head, even of one character, has to be matched
    // here on purpose.
    EXPECT_EQ(MarkdownPage::head().size(), 2890);
    EXPECT_TRUE(MarkdownPage::head().endsWith(QStringLiteral("<body><main>")));
    EXPECT_TRUE(MarkdownPage::head().contains(QStringLiteral("script-src 'none'")));
    EXPECT_EQ(MarkdownPage::page(QStringLiteral("<p>x</p>")),
              MarkdownPage::head() + QStringLiteral("<p>x</p></main></body>\n</html>"));
    // A faded page keeps the fixed head, and so its policy, in front.
    EXPECT_EQ(MarkdownPage::page(QStringLiteral("<p>x</p>"), QString()), MarkdownPage::page(QStringLiteral("<p>x</p>")));
    // The first colour goes to the body and the second to html behind it, so lowering the body's
    // opacity lets the second show through. Here 0.25 is written as 0.250 and (10, 20, 30) becomes
    // #0a141e.
    const QString rule = MarkdownPage::fadeRule(0.25, QColor(Qt::white), QColor(10, 20, 30));
    EXPECT_EQ(rule, QStringLiteral("html { background: #0a141e; } body { background: #ffffff; min-height: 100vh; "
                                   "opacity: 0.250; }"));
    const QString faded = MarkdownPage::page(QStringLiteral("<p>x</p>"), rule);
    EXPECT_TRUE(faded.startsWith(MarkdownPage::head()));
    EXPECT_TRUE(faded.contains(rule));
    EXPECT_TRUE(faded.endsWith(QStringLiteral("<p>x</p></main></body>\n</html>")));
}

TEST(MarkdownPolicyTest, LinksOpenOutsideAndNeverNavigate)
{
    MarkdownPreviewPage page;
    LinkRecorder recorder;
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    // The result says whether the view itself may navigate. It is false for every clicked link
    // here, so only the recorder shows which ones were handed to the desktop: https and mailto,
    // but not javascript, a bare anchor or an empty URL.
    EXPECT_FALSE(page.decide(QUrl(QStringLiteral("https://example.org/a")), QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_FALSE(page.decide(QUrl(QStringLiteral("mailto:me@example.org")), QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_FALSE(page.decide(QUrl(QStringLiteral("javascript:alert(1)")), QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_FALSE(page.decide(QUrl(QStringLiteral("#anchor")), QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_FALSE(page.decide(QUrl(), QWebEnginePage::NavigationTypeLinkClicked, true));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a")), QUrl(QStringLiteral("mailto:me@example.org"))}));
    // The preview's own scheme may load in the main frame, otherwise no content could appear. The
    // next check refuses a web address in a subframe.
    EXPECT_TRUE(page.decide(QUrl(QStringLiteral("quorvane-md://1/1")), QWebEnginePage::NavigationTypeTyped, true));
    EXPECT_FALSE(page.decide(QUrl(QStringLiteral("https://example.org/frame")), QWebEnginePage::NavigationTypeOther, false));
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

class MarkdownPreviewViewTest : public ::testing::Test {
protected:
    // Turns the asynchronous runJavaScript into a blocking call by spinning the event loop until
    // the callback fires. The application world is separate from the page's own scripts, so this
    // works while those are switched off. A timeout records a failure and returns an invalid
    // QVariant; ASSERT cannot be used because the function returns a value.
    QVariant evaluate(MarkdownPreviewView& view, const QString& script)
    {
        QVariant result;
        bool done = false;
        view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        return result;
    }
};

TEST_F(MarkdownPreviewViewTest, SameObjectDoesNotReloadANewEqualOneDoes)
{
    MarkdownPreviewView view;
    view.resize(600, 400);
    int finished = 0;
    QObject::connect(&view, &MarkdownPreviewView::pageLoaded, [&](bool ok) {
        EXPECT_TRUE(ok);
        ++finished;
    });
    const PreparedMarkdown content = MarkdownRendering::prepare(QStringLiteral("# Hello\n\nText"));
    view.setContent(content);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));
    // Passing the same prepared object again must not reload, and neither may zoom or dark mode,
    // so the count stays at 1.
    view.setContent(content);
    view.setTextZoom(1.5);
    view.setDark(true);
    EXPECT_EQ(view.loadCount(), 1);
    EXPECT_DOUBLE_EQ(view.zoomFactor(), 1.5);
    // The text is equal but the object is new, and that alone causes a load: identity decides, not
    // a comparison of text. The count is already 2 before the load finishes.
    view.setContent(MarkdownRendering::prepare(QStringLiteral("# Hello\n\nText")));
    EXPECT_EQ(view.loadCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 20000));
    EXPECT_EQ(evaluate(view, QStringLiteral("document.querySelector('h1').textContent")).toString(),
              QStringLiteral("Hello"));
}

TEST_F(MarkdownPreviewViewTest, AClickedLinkOpensOutsideWithoutAFailureInTheLog)
{
    LinkRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QStringList log;
    // The sink writes into the local list, so it is cleared again while that list still exists.
    setLogSink([&](const QString& line) { log << line; });
    MarkdownPreviewView view;
    view.resize(600, 400);
    int finished = 0;
    QObject::connect(&view, &MarkdownPreviewView::pageLoaded, [&](bool) { ++finished; });
    view.setContent(MarkdownRendering::prepare(QStringLiteral("[site](https://example.org/a)")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));

    // The refused navigation still ends in the engine's failed load.
    QSignalSpy ended(view.page(), &QWebEnginePage::loadFinished);
    evaluate(view, QStringLiteral("document.querySelector('a').click(); true"));
    // Waits for both the handed-over link and the engine's own loadFinished, so the checks below
    // run after the refused load has ended and had its chance to log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.opened.isEmpty() && !ended.isEmpty(); }, 10000));
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
    EXPECT_TRUE(log.filter(QStringLiteral("Failed")).isEmpty()) << log.join(u'\n').toStdString();
    // The page's loadFinished fired for the refused navigation, but the view's pageLoaded must not
    // pass it on.
    EXPECT_EQ(finished, 1);
    setLogSink({});
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

TEST_F(MarkdownPreviewViewTest, PageScriptsNeverRunAndDarkColoursApply)
{
    MarkdownPreviewView view;
    int finished = 0;
    QObject::connect(&view, &MarkdownPreviewView::pageLoaded, [&](bool) { ++finished; });
    // Straight into the page, past the renderer: JavaScript off and the CSP still stop it.
    view.setContent(std::make_shared<const PreparedMarkdownContent>(PreparedMarkdownContent{
        QStringLiteral("<p id='p'>text</p><script>document.getElementById('p').textContent = 'ran';</script>")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));
    // Had the page's script run, the paragraph would read "ran". The evaluate call still works
    // because it uses another script world.
    EXPECT_EQ(evaluate(view, QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("text"));

    view.setDark(true);
    EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.body).color")).toString(),
              QStringLiteral("rgb(166, 167, 175)"));
    view.setDark(false);
    EXPECT_EQ(evaluate(view, QStringLiteral("getComputedStyle(document.body).color")).toString(),
              QStringLiteral("rgb(75, 76, 82)"));
}

TEST_F(MarkdownPreviewViewTest, ThePageFadesOverWhatIsBehindIt)
{
    MarkdownPreviewView view;
    view.resize(500, 300);
    view.show();
    int finished = 0;
    QObject::connect(&view, &MarkdownPreviewView::pageLoaded, [&](bool) { ++finished; });
    view.setContent(MarkdownRendering::prepare(QStringLiteral("# Heading\n\nSome words of a note in a faded window.")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));
    const auto opacity = [&] {
        return evaluate(view, QStringLiteral("getComputedStyle(document.body).opacity")).toString();
    };
    EXPECT_EQ(opacity(), QStringLiteral("1"));
    // How far the page's pixels stand from its blank canvas.
    const auto ink = [&view] {
        // The corner pixel serves as the blank canvas, so it must stay free of text. Summing grey
        // differences from it gives zero for an empty page.
        const QImage shot = view.grab().toImage();
        const int backdrop = qGray(shot.pixel(1, 1));
        double sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += std::abs(backdrop - qGray(shot.pixel(x, y)));
        return sum;
    };
    double opaque = 0;
    // A finished load does not mean the text is painted yet, so this polls until some ink shows
    // and keeps that sum as the reference.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (opaque = ink()) > 0; }, 10000)) << "the text shows";

    view.setContentOpacity(0.3);
    EXPECT_EQ(opacity(), QStringLiteral("0.3"));
    double faded = opaque;
    // Waits for a frame that has clearly faded before measuring. Page and text are blended over
    // the same backdrop, so their difference shrinks by the opacity itself: a grey difference of
    // 180 becomes 54 at 0.3.
    EXPECT_TRUE(QTest::qWaitFor([&] { return (faded = ink()) < opaque * 0.5; }, 10000));
    EXPECT_NEAR(faded / opaque, 0.3, 0.08);

    // A new page comes already faded; scripts of the page stay off throughout.
    view.setContent(MarkdownRendering::prepare(QStringLiteral("# Another")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }, 20000));
    EXPECT_EQ(opacity(), QStringLiteral("0.3"));
    view.setContentOpacity(1);
    EXPECT_EQ(opacity(), QStringLiteral("1"));
}

TEST_F(MarkdownPreviewViewTest, AFadedPageDrawsItsCanvasOpaqueAndKeepsItsPlace)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        MarkdownPreviewView view;
        view.resize(400, 300);
        view.show();
        int finished = 0;
        QObject::connect(&view, &MarkdownPreviewView::pageLoaded, [&](bool) { ++finished; });
        view.setDark(dark);
        view.setBackdrop(QColor(40, 90, 44));
        view.setContentOpacity(0.4);
        view.setContent(MarkdownRendering::prepare(QStringLiteral("# Heading")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 20000));
        for (const double opacity : {0.4, 0.7}) {
            SCOPED_TRACE(opacity);
            // The first round repeats the value the page was loaded with; the second changes it on
            // a live page.
            view.setContentOpacity(opacity);
            const QColor canvas = view.canvasColor();
            // Expected green is the page's share plus the backdrop's: with a backdrop green of 90,
            // the backdrop adds 54 at opacity 0.4 and 27 at 0.7. The tolerance of 1 covers
            // rounding.
            const QColor page = MarkdownPreviewView::pageColor(dark);
            // The page colour over the backdrop, by the fade.
            EXPECT_NEAR(canvas.green(), opacity * page.green() + (1 - opacity) * 90, 1);
            QColor shown;
            const auto near = [&] {
                // Samples near the bottom right corner, away from the heading, and grabs again on
                // each poll because the repaint comes later.
                shown = view.grab().toImage().pixelColor(view.width() - 5, view.height() - 5);
                return std::abs(shown.red() - canvas.red()) <= 3 && std::abs(shown.green() - canvas.green()) <= 3
                    && std::abs(shown.blue() - canvas.blue()) <= 3;
            };
            EXPECT_TRUE(QTest::qWaitFor(near, 10000)) << shown.name().toStdString() << " for "
                                                      << canvas.name().toStdString();
            // Nothing see-through: the engine would lift the page over its
            // sibling widgets.
            EXPECT_EQ(view.page()->backgroundColor().alpha(), 255);
            for (const QWidget* child : view.findChildren<QWidget*>())
                EXPECT_FALSE(child->testAttribute(Qt::WA_AlwaysStackOnTop));
        }
    }
}

TEST_F(MarkdownPreviewViewTest, ALargeNoteLoads)
{
    MarkdownPreviewView view;
    bool loaded = false;
    bool ok = false;
    QObject::connect(&view, &MarkdownPreviewView::pageLoaded, [&](bool result) {
        loaded = true;
        ok = result;
    });
    QString text;
    // Each paragraph is 63 characters, so about 49,900 are needed to pass 3,145,728. This is well
    // beyond the 2 MB that QWebEnginePage::setHtml can take.
    while (text.size() < 3 * 1024 * 1024)
        text += QStringLiteral("A paragraph of a long note, repeated to pass three megabytes.\n\n");
    view.setContent(MarkdownRendering::prepare(text));
    // Only a hang fails: a busy machine takes long over three megabytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 180000));
    EXPECT_TRUE(ok);
    // Counting paragraphs in the document shows that the text arrived in bulk, which a successful
    // load alone would not prove.
    EXPECT_GT(evaluate(view, QStringLiteral("document.querySelectorAll('p').length")).toInt(), 40000);
}

} // namespace

#include "MarkdownPreviewTest.moc"
