#include "media/web/WebPageCapture.h"
#include "support/ManualScheduler.h"

#include "LocalHttpServer.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Without a GPU the offscreen platform can only draw web views in software;
// this must be chosen before the first view exists.
const bool softwareQuick = [] {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    return true;
}();

const QByteArray redPage = "<!doctype html><html><head><title>t</title></head>"
                           "<body style='margin:0;background:#ff0000'><p>Hello</p></body></html>";
// The page loads, then starts an image that never arrives.
const QByteArray lateImagePage =
    "<!doctype html><html><head></head><body style='margin:0;background:#0000ff'>"
    "<script>window.addEventListener('load', () => { const i = new Image(); i.src = '/never';"
    " document.body.appendChild(i); });</script></body></html>";

struct Outcome {
    bool arrived = false;
    std::optional<WebCapturePayload> payload;
};

class WebPageCaptureTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Starts a capture driven by the manual scheduler.
    QPointer<WebPageCapture> start(const QString& url)
    {
        auto* capture = new WebPageCapture(QUrl(url), &scheduler, &scheduler.clock());
        QObject::connect(capture, &WebPageCapture::stageChanged,
                         [this](const QString& stage) { stages.append(stage); });
        capture->capture([this](const std::optional<WebCapturePayload>& payload) {
            EXPECT_FALSE(outcome.arrived) << "reported twice";
            outcome.arrived = true;
            outcome.payload = payload;
        });
        return capture;
    }

    // Pumps the event loop until `done`. The capture's own short waits (up to
    // `advanceLimit` seconds) are stepped on the manual clock, so the test
    // decides when they end; each is let through only once as much real time
    // has passed, because the web process renders in real time and a snapshot
    // taken before its first frame would be blank.
    template <typename Predicate>
    bool pumpUntil(Predicate done, double advanceLimit = 1.0, int boundMs = 60000)
    {
        QElapsedTimer bound;
        bound.start();
        QElapsedTimer pending;
        int seenPending = 0;
        while (!done()) {
            if (bound.elapsed() > boundMs)
                return false;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
            const double due = scheduler.nextDueIn();
            if (due < 0 || due > advanceLimit) {
                seenPending = 0;
                continue;
            }
            if (seenPending != scheduler.pendingCount() || !pending.isValid()) {
                seenPending = scheduler.pendingCount();
                pending.start();
            }
            if (pending.elapsed() >= due * 1000) {
                if (stages.contains(QStringLiteral("snapshot")))
                    regrabWaits += due;
                scheduler.advance(due);
                pending.invalidate();
            }
        }
        return true;
    }

    QImage decoded() const
    {
        return outcome.payload ? QImage::fromData(outcome.payload->data) : QImage();
    }

    LocalHttpServer server;
    ManualScheduler scheduler;
    Outcome outcome;
    QStringList stages;
    // Waits after the first grab: a grab made before the page's first frame
    // is made again (seen on a loaded machine).
    double regrabWaits = 0.0;
};

TEST_F(WebPageCaptureTest, CapturesALoadedPageAtTheFixedViewport)
{
    server.addPage("/page", redPage);
    QPointer<WebPageCapture> capture = start(server.url(QStringLiteral("/page")));
    ASSERT_TRUE(capture->profile()->isOffTheRecord());
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }));

    ASSERT_TRUE(outcome.payload);
    EXPECT_EQ(outcome.payload->mimeType, QStringLiteral("image/png"));
    const QImage image = decoded();
    ASSERT_EQ(image.size(), QSize(1600, 900));
    const QColor centre = image.pixelColor(800, 450);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    EXPECT_LT(centre.blue(), 60);

    EXPECT_EQ(stages, (QStringList{QStringLiteral("loading"), QStringLiteral("stabilizing"), QStringLiteral("snapshot")}));
    ASSERT_TRUE(server.received("/page"));
    EXPECT_EQ(server.requests().first().userAgent, WebPageCapture::userAgent);
    // Ready at the first check: only the final settling wait passed.
    EXPECT_NEAR(scheduler.elapsed() - regrabWaits, WebPageCapture::finalSettleDelay, 1e-9);

    // The capture cleans up after itself.
    ASSERT_TRUE(pumpUntil([&] { return capture.isNull(); }));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(WebPageCaptureTest, APageThatNeverSettlesIsTakenAfterThePollingLimit)
{
    server.addPage("/late", lateImagePage);
    server.addSilent("/never");
    start(server.url(QStringLiteral("/late")));
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }));
    ASSERT_TRUE(outcome.payload);
    EXPECT_TRUE(server.received("/never"));
    const double elapsed = scheduler.elapsed() - regrabWaits;
    EXPECT_GE(elapsed, WebPageCapture::stabilizationTimeout + WebPageCapture::finalSettleDelay - 1e-9);
    EXPECT_LE(elapsed, WebPageCapture::stabilizationTimeout + WebPageCapture::readinessPollInterval
                           + WebPageCapture::finalSettleDelay + 1e-9);
    EXPECT_EQ(decoded().size(), QSize(1600, 900));
}

TEST_F(WebPageCaptureTest, AViewThatStaysBlankIsGrabbedAgainAWhileThenTakenAsItIs)
{
    // Nothing on the page and no background: every grab is as blank as one
    // made before the first frame.
    server.addPage("/empty", "<!doctype html><html><body style='margin:0'></body></html>");
    start(server.url(QStringLiteral("/empty")));
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }));
    ASSERT_TRUE(outcome.payload);
    const QImage image = decoded();
    ASSERT_EQ(image.size(), QSize(1600, 900));
    EXPECT_EQ(qAlpha(image.pixel(800, 450)), 0);
    EXPECT_EQ(stages.count(QStringLiteral("snapshot")), 1);
    EXPECT_NEAR(regrabWaits, WebPageCapture::blankGrabRetries * WebPageCapture::finalSettleDelay, 1e-9);
}

TEST_F(WebPageCaptureTest, APageThatNeverFinishesLoadingGivesNoneAfterTheLoadTimeout)
{
    server.addUnfinished("/hang");
    start(server.url(QStringLiteral("/hang")));
    ASSERT_TRUE(pumpUntil([&] { return server.received("/hang"); }, 0.0));
    // Give the page every chance to report on its own: it must not.
    QElapsedTimer settle;
    settle.start();
    pumpUntil([&] { return settle.elapsed() > 500; }, 0.0);
    ASSERT_FALSE(outcome.arrived);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "only the load timeout is armed";

    scheduler.advance(WebPageCapture::loadTimeout - 0.01);
    EXPECT_FALSE(outcome.arrived);
    scheduler.advance(0.01);
    // The page is asked whether its document is read: it is still arriving.
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }, 0.0));
    EXPECT_FALSE(outcome.payload);
    EXPECT_EQ(stages, QStringList{QStringLiteral("loading")});
}

TEST_F(WebPageCaptureTest, APageWhosePictureNeverArrivesIsTakenAsItStandsAtTheLoadTimeout)
{
    server.addPage("/held", "<!doctype html><html><body style='margin:0;background:#00ffff'>"
                            "<img src='/never' width='10' height='10'></body></html>");
    server.addSilent("/never");
    start(server.url(QStringLiteral("/held")));
    ASSERT_TRUE(pumpUntil([&] { return server.received("/never"); }, 0.0));
    QElapsedTimer settle;
    settle.start();
    pumpUntil([&] { return settle.elapsed() > 500; }, 0.0);
    ASSERT_FALSE(outcome.arrived) << "the load waits for the picture";

    scheduler.advance(WebPageCapture::loadTimeout);
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }, WebPageCapture::stabilizationTimeout));
    ASSERT_TRUE(outcome.payload);
    const QColor centre = decoded().pixelColor(800, 450);
    EXPECT_LT(centre.red(), 60);
    EXPECT_GT(centre.green(), 200);
    EXPECT_GT(centre.blue(), 200);
    EXPECT_EQ(stages.last(), QStringLiteral("snapshot"));
}

TEST_F(WebPageCaptureTest, AClosedPortGivesNoneWithoutWaitingForTheTimeout)
{
    quint16 port = 0;
    {
        QTcpServer probe; // takes a free port and gives it back: nobody listens there
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    start(url);
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }, 0.0));
    EXPECT_FALSE(outcome.payload);
    EXPECT_EQ(scheduler.elapsed(), 0.0);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "the load timeout is cancelled";
}

TEST_F(WebPageCaptureTest, OnlyWebAddressesAreLoaded)
{
    server.addRedirect("/to-file", "file:///etc/hostname");
    const QString addresses[] = {
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("data:text/html,<p>hi</p>"),
        QStringLiteral("javascript:alert(1)"),
        QStringLiteral("about:blank"),
        QStringLiteral("ftp://127.0.0.1/"),
        QStringLiteral("http:///no-host"),
        QString(),
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        outcome = {};
        stages.clear();
        QPointer<WebPageCapture> capture = start(address);
        EXPECT_FALSE(outcome.arrived) << "answered later, not inside the call";
        EXPECT_FALSE(capture->webView()->isVisible());
        ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }, 0.0));
        EXPECT_FALSE(outcome.payload);
        EXPECT_TRUE(stages.isEmpty());
    }

    // A web page that sends the browser to a file is refused too.
    outcome = {};
    start(server.url(QStringLiteral("/to-file")));
    ASSERT_TRUE(pumpUntil([&] { return outcome.arrived; }, 0.0));
    EXPECT_FALSE(outcome.payload);
    EXPECT_TRUE(server.received("/to-file"));
}


TEST(WebCapturePayload, EncodesPngAndRefusesNothing)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 128));
    const auto payload = WebPageCapture::encodePayload(image);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->mimeType, QStringLiteral("image/png"));
    const QImage back = QImage::fromData(payload->data, "PNG");
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(5, 5).alpha(), 128);
    EXPECT_FALSE(WebPageCapture::encodePayload(QImage()));
}

TEST(WebCaptureAddress, OnlyHttpAndHttpsWithAHost)
{
    struct Case {
        const char* url;
        bool capturable;
    };
    const Case cases[] = {
        {"http://127.0.0.1/", true}, {"HTTPS://127.0.0.1:8443/x", true}, {"file:///tmp/x.html", false},
        {"data:text/html,x", false}, {"javascript:void(0)", false}, {"about:blank", false},
        {"ftp://127.0.0.1/", false}, {"http:///path", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebPageCapture::isCapturableAddress(QUrl(QString::fromLatin1(c.url))), c.capturable) << c.url;
}

} // namespace
