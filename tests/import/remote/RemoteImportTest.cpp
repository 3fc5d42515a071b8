/*
 * Exercises pasting a web address as a card, from the HTTP exchange with a local scripted server
 * to the card, its managed file and any alert. The fixture wires a RemoteImport to the view model,
 * an alert runner, a stub page capture and a manually advanced scheduler. A test scripts its
 * routes first, then pastes or fetches, and waitFor turns the event loop until the result is in.
 * The server runs on the test thread, so a wait that did not turn the loop would get no answer.
 * The last tests check static naming and sniffing functions and need no server.
 */
#include "ScriptedHttpServer.h"

#include "import/RemoteImport.h"
#include "support/CaseNames.h"
#include "support/MediaFlushRecorder.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>

namespace quorvane::test {
namespace {

// Encodes a real picture in memory, so its size can be read back from the bytes: the 12 by 8 image
// of the first test gives a card 12 wide.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Holds what the callbacks read as plain members, so a test can change the board generation or the
// capture answer after SetUp and the next call sees the new value.
class RemoteTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // The port is chosen here, so server.url() gives a usable address only from this point on.
        ASSERT_TRUE(server.listen());
        runner = std::make_unique<ModalAlertRunner>(alerts);
        remote = std::make_unique<RemoteImport>(
            *vm, *runner, [this] { return generation; }, [this] { return path(QStringLiteral(".Quorvane_SUPPORT")); },
            [this](const QUrl& url, std::function<void(std::optional<RemoteImport::ImagePayload>)> done) {
                // The stub answers within the call itself. Left empty, captureAnswer plays a
                // capture that failed.
                captured << url;
                done(captureAnswer);
            },
            &scheduler);
    }
    void TearDown() override
    {
        // Workers finish first, then their queued results are delivered while remote still exists.
        // Remote goes before the base teardown because it was built on the base fixture's view
        // model.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        remote.reset();
        ViewModelTest::TearDown();
    }

    // Pastes the address and waits until the paste has made its card.
    bool paste(const QString& url, std::optional<QPointF> point = std::nullopt)
    {
        // The spy is in place before the call, so a paste that finishes within it would still be
        // seen.
        QSignalSpy finished(remote.get(), &RemoteImport::pasteFinished);
        remote->handlePastedRemoteURL(QUrl(url), url, point);
        return waitFor([&] { return !finished.isEmpty(); });
    }
    // Polls the condition for up to 30 seconds of real time, alternating short waits for pool
    // workers with event processing, because a download needs both: the sockets are served by
    // events, the file work by workers. Returns false on timeout, so callers wrap it in an
    // assertion.
    bool waitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(30000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            // The wait is bounded to 5 ms because a worker's result may need the event loop below
            // before the condition can hold.
            QThreadPool::globalInstance()->waitForDone(5);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The condition can hold while other work is still queued. Draining once more lets a test
        // look at files and cards without racing a worker.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        return true;
    }
    // Fetches through the importer's own fetcher, without making a card, and blocks until the
    // callback has run. A timeout is recorded as a failure and gives a default Response, since an
    // ASSERT cannot be used in a function that returns a value.
    RemoteFetcher::Response fetch(const QString& url, RemoteFetcher::Method method = RemoteFetcher::Method::get)
    {
        std::optional<RemoteFetcher::Response> answer;
        remote->fetcher().fetch(QUrl(url), method, [&](RemoteFetcher::Response r) { answer = std::move(r); });
        EXPECT_TRUE(waitFor([&] { return answer.has_value(); }));
        return answer.value_or(RemoteFetcher::Response{});
    }
    // Null for no card and also for several, so checking the result proves that the paste made
    // exactly one.
    CardPtr onlyCard() const { return vm->allCardsCache().size() == 1 ? vm->allCardsCache().front() : nullptr; }

    ScriptedHttpServer server;
    // Compared by RemoteImport across a download; a test raises it to play a board that was
    // replaced meanwhile.
    quint64 generation = 1;
    std::optional<RemoteImport::ImagePayload> captureAnswer;
    QList<QUrl> captured;
    std::unique_ptr<ModalAlertRunner> runner;
    std::unique_ptr<RemoteImport> remote;
};

TEST_F(RemoteTest, AServerThatRefusesHeadStillGivesItsImage)
{
    // The bytes are PNG although the route below calls them image/jpeg. The test can thus tell
    // that the extension follows the header while the bytes are stored unchanged.
    const QByteArray png = pngBytes(12, 8);
    server.route("/pic", [png](const QByteArray& method) -> QByteArray {
        if (method == "HEAD")
            return "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(png.size())
            + "\r\nConnection: close\r\n\r\n" + png;
    });
    ASSERT_TRUE(paste(server.url("/pic"), QPointF(100, 100)));
    const auto card = onlyCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->type(), CardType::image);
    EXPECT_EQ(card->width(), 12);
    // The card is centred on the paste point: 100 - 12 / 2 = 94.
    EXPECT_EQ(card->positionX(), 94);
    EXPECT_EQ(card->sourceURLString(), server.url("/pic"));
    // The extension comes from the content type's table ("jpeg", not "jpg").
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("pic.jpeg"));
    ASSERT_TRUE(card->sourceFilePath());
    EXPECT_TRUE(card->sourceFilePath()->endsWith(QStringLiteral(".jpeg")));
    EXPECT_EQ(readFileBytes(*card->sourceFilePath()), png);
    // The address is kept as the source; an image card has no text content, unlike the fallback
    // text card.
    EXPECT_TRUE(card->content().isEmpty());
    EXPECT_FALSE(vm->hasUnsavedChanges()); // saved at once with its managed file
    EXPECT_EQ(usageSink->signalsNamed(QStringLiteral("card_added")).front().parameters.value(QStringLiteral("method")),
              QStringLiteral("url"));
    // Covers the refused HEAD as well as the GET, since the server records both.
    for (const auto& request : server.requests())
        EXPECT_EQ(request.userAgent, RemoteFetcher::userAgent);
}

TEST_F(RemoteTest, ADownloadedFileReachesTheDiskOnTheWorkerBeforeItsCardIsSaved)
{
    const QByteArray png = pngBytes(6, 6);
    server.ok("/pic.png", "image/png", png);
    // Created before the paste so that it sees the flush the download causes.
    MediaFlushRecorder recorder;
    QSignalSpy finished(remote.get(), &RemoteImport::pasteFinished);
    remote->handlePastedRemoteURL(QUrl(server.url("/pic.png")), server.url("/pic.png"), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    const auto flushes = recorder.flushes();
    ASSERT_EQ(flushes.size(), 1u);
    // Flushing to disk can take long, so it must not happen on the thread that runs the interface.
    EXPECT_FALSE(flushes[0].onMainThread);
    EXPECT_EQ(flushes[0].folder, path(QStringLiteral(".Quorvane_SUPPORT")));
    const auto card = onlyCard();
    ASSERT_TRUE(card && card->sourceFilePath());
    // Flushed with the file complete under its final name.
    EXPECT_EQ(flushes[0].files, QStringList{QFileInfo(*card->sourceFilePath()).fileName()});
    EXPECT_EQ(readFileBytes(*card->sourceFilePath()), png);
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(RemoteTest, AnHtmlHeadIsCapturedWithoutAnyGet)
{
    // The type is in capitals and carries a charset, so the importer has to normalise it before it
    // can recognise a page.
    server.route("/page.html", [](const QByteArray&) -> QByteArray {
        return "HTTP/1.1 200 OK\r\nContent-Type: TEXT/HTML; charset=utf-8\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    });
    captureAnswer = RemoteImport::ImagePayload{pngBytes(16, 9), QStringLiteral("image/png")};
    ASSERT_TRUE(paste(server.url("/page.html")));
    // The HEAD answer alone settles that this is a page, so its body is not downloaded.
    EXPECT_EQ(server.count("GET", "/page.html"), 0);
    ASSERT_EQ(captured.size(), 1);
    const auto card = onlyCard();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->capturedPageURLString(), server.url("/page.html"));
    // Name and extension describe the page, while the managed file below is named for the captured
    // picture's type.
    EXPECT_EQ(card->sourceFileName(), QStringLiteral("page.html"));
    EXPECT_EQ(card->sourceFileExtension(), QStringLiteral("HTML"));
    EXPECT_TRUE(card->sourceFilePath()->endsWith(QStringLiteral(".png")));
    // The importing state must be over once the paste has finished, not only when the card
    // appears.
    EXPECT_FALSE(vm->isImportingFiles());
}

TEST_F(RemoteTest, AFailedCaptureSaysSo)
{
    // captureAnswer stays empty here, so the page is recognised but its capture fails. The user
    // then gets one alert and no card, rather than the text card used for failed downloads.
    server.ok("/page", "text/html", "<html></html>");
    ASSERT_TRUE(paste(server.url("/page")));
    EXPECT_TRUE(vm->allCardsCache().empty());
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Failed to Capture Webpage"));
    EXPECT_EQ(alerts.shown()[0].alert.informativeText,
              QStringLiteral("Quorvane could not capture \"%1\" as an image.").arg(server.url("/page")));
}

// One address to paste, with the routes it needs and the kind of card it must end in.
struct FallbackCase {
    std::string name;
    std::function<void(ScriptedHttpServer&)> setUp;
    QByteArray path;
    bool page; // a web page (captured) rather than a text card
};

class RemoteFallbackTest : public RemoteTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(RemoteFallbackTest, EndsInAPageOrTheTextCard)
{
    GetParam().setUp(server);
    // A capture would succeed in each case, so a text card means that the importer did not ask for
    // one.
    captureAnswer = RemoteImport::ImagePayload{pngBytes(4, 4), QStringLiteral("image/png")};
    const QString url = server.url(GetParam().path);
    ASSERT_TRUE(paste(url));
    const auto card = onlyCard();
    ASSERT_TRUE(card);
    if (GetParam().page) {
        EXPECT_EQ(card->type(), CardType::image);
        EXPECT_EQ(captured.size(), 1);
    } else {
        EXPECT_EQ(card->type(), CardType::text);
        // The fallback keeps the pasted address itself as the card's text.
        EXPECT_EQ(card->content(), url.toUtf8());
        EXPECT_TRUE(captured.isEmpty());
    }
}

// Scripts exactly `hops` redirects and returns the first path. With 2 hops, /hop0 leads to /hop1
// and /hop1 to finalPath. The caller scripts finalPath itself.
QByteArray redirectChain(ScriptedHttpServer& server, int hops, const QByteArray& finalPath)
{
    for (int i = 0; i < hops; ++i) {
        const QByteArray to = i + 1 == hops ? finalPath : "/hop" + QByteArray::number(i + 1);
        server.redirect("/hop" + QByteArray::number(i), to);
    }
    return "/hop0";
}

// The cases pin the borders of the fallback. A doctype in the body makes a page even when the
// header says text/plain, while plain words do not. Redirects to file or ftp addresses are
// refused, a loop ends, and a body that is neither image nor page gives the text card.
INSTANTIATE_TEST_SUITE_P(
    Answers, RemoteFallbackTest,
    ::testing::Values(
        FallbackCase{"not_found", [](ScriptedHttpServer&) {}, "/missing", false},
        FallbackCase{"plain_text_doctype",
                     [](ScriptedHttpServer& s) { s.ok("/doc", "text/plain", "<!DOCTYPE HTML><p>hi</p>"); }, "/doc", true},
        FallbackCase{"plain_text", [](ScriptedHttpServer& s) { s.ok("/t", "text/plain", "just words"); }, "/t", false},
        FallbackCase{"redirect_loop", [](ScriptedHttpServer& s) { s.redirect("/loop", "/loop"); }, "/loop", false},
        FallbackCase{"eleven_hops",
                     [](ScriptedHttpServer& s) {
                         s.ok("/end", "text/html", "<html>");
                         // One redirect more than is followed: the page at /end exists but is not
                         // reached.
                         redirectChain(s, 11, "/end");
                     },
                     "/hop0", false},
        FallbackCase{"ten_hops",
                     [](ScriptedHttpServer& s) {
                         s.ok("/end", "text/html", "<html>");
                         // The tenth redirect is still followed, so the same page is reached and
                         // captured.
                         redirectChain(s, 10, "/end");
                     },
                     "/hop0", true},
        FallbackCase{"file_target", [](ScriptedHttpServer& s) { s.redirect("/to-file", "file:///etc/passwd"); },
                     "/to-file", false},
        FallbackCase{"ftp_target", [](ScriptedHttpServer& s) { s.redirect("/to-ftp", "ftp://127.0.0.1/x"); },
                     "/to-ftp", false},
        FallbackCase{"binary_that_is_no_image",
                     [](ScriptedHttpServer& s) { s.ok("/bin", "application/octet-stream", QByteArray(5000, '\x01')); },
                     "/bin", false}),
    CaseName{});

TEST_F(RemoteTest, BodiesOverTheCapAreRefusedWithAndWithoutALength)
{
    RemoteFetcher::Limits limits;
    limits.maxImageBytes = 4000;
    remote->fetcher().setLimits(limits);
    // It starts as a real PNG, and the padding alone puts it over the 4000 byte cap however small
    // the picture compresses.
    const QByteArray big = pngBytes(400, 400) + QByteArray(8000, 'z');
    server.ok("/with-length", "image/png", big, true);
    server.ok("/without-length", "image/png", big, false);
    const auto withLength = fetch(server.url("/with-length"));
    EXPECT_FALSE(withLength.ok);
    EXPECT_TRUE(withLength.body.isEmpty());
    // Without a Content-Length the size shows only as bytes arrive, so this covers the count kept
    // during the download.
    const auto withoutLength = fetch(server.url("/without-length"));
    EXPECT_FALSE(withoutLength.ok);
    EXPECT_EQ(withoutLength.error, QStringLiteral("the answer is too large"));
}

TEST_F(RemoteTest, NonImagesStopAfterTheirFirstBytes)
{
    // The body is 6 + 1048576 bytes, far more than sniffing needs. The fetch still succeeds, but
    // keeps only the first 2048 bytes.
    server.ok("/huge-page", "text/html", "<html>" + QByteArray(1 << 20, ' '));
    const auto page = fetch(server.url("/huge-page"));
    EXPECT_TRUE(page.ok);
    EXPECT_TRUE(page.looksLikeHTML);
    EXPECT_EQ(page.body.size(), 2048);
}

TEST_F(RemoteTest, ASlowDripEndsAtTheOverallDeadline)
{
    server.drip("/drip");
    std::optional<RemoteFetcher::Response> answer;
    remote->fetcher().fetch(QUrl(server.url("/drip")), RemoteFetcher::Method::get,
                            [&](RemoteFetcher::Response r) { answer = std::move(r); });
    // The bytes drip in real time, while the deadline runs on the manual scheduler. Waiting for a
    // few bytes proves that the answer is under way and that a steady trickle does not end the
    // fetch.
    ASSERT_TRUE(waitFor([&] { return server.drippedBytes() > 5; }));
    EXPECT_FALSE(answer.has_value());
    // One second past the limit, so the deadline is due whatever the rounding.
    scheduler.advance(RemoteFetcher::Limits{}.overallDeadlineSeconds + 1);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->error, QStringLiteral("the server took too long"));
}

TEST_F(RemoteTest, TenRedirectsAreFollowed)
{
    server.ok("/end", "text/html", "<html>");
    redirectChain(server, 10, "/end");
    // Asks with HEAD, so the redirect limit is checked for that method as well as for pasting.
    const auto head = fetch(server.url("/hop0"), RemoteFetcher::Method::head);
    EXPECT_TRUE(head.ok) << head.error.toStdString();
    EXPECT_EQ(head.contentType, QStringLiteral("text/html"));
}

TEST_F(RemoteTest, OnlyWebAddressesAreFetched)
{
    const auto answer = fetch(QStringLiteral("file:///etc/passwd"));
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.body.isEmpty());
}

TEST_F(RemoteTest, AResultForAReplacedBoardMakesNoCard)
{
    server.ok("/pic.png", "image/png", pngBytes(5, 5));
    QSignalSpy finished(remote.get(), &RemoteImport::pasteFinished);
    remote->handlePastedRemoteURL(QUrl(server.url("/pic.png")), server.url("/pic.png"), std::nullopt);
    // Changed before the event loop turns again, so the download cannot have been delivered yet
    // and its result meets a newer generation.
    generation = 2;
    ASSERT_TRUE(waitFor([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(vm->allCardsCache().empty());
    // Dropping the card is not enough: no downloaded file may stay behind in the support folder.
    EXPECT_TRUE(QDir(path(QStringLiteral(".Quorvane_SUPPORT"))).entryList(QDir::Files).isEmpty());
}

// The three inputs to naming (address, content type, first bytes) and the two names expected from
// them. An absent contentType means that the server sent none.
struct NameCase {
    std::string name;
    QString url;
    std::optional<QString> contentType;
    QByteArray data;
    QString extension;
    QString displayName;
};

class RemoteNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RemoteNameTest, ExtensionAndDisplayName)
{
    const auto& c = GetParam();
    EXPECT_EQ(RemoteImport::preferredImageExtension(QUrl(c.url), c.contentType, c.data), c.extension);
    EXPECT_EQ(RemoteImport::remoteFilename(QUrl(c.url), c.contentType, c.data), c.displayName);
}

// The order of the sources shows in the cases: a content type beats the address, as get.php served
// as image/png gives png. An address extension is lower-cased for the file but kept as written for
// display. An overlong or odd one is passed over for the magic bytes, and with nothing left the
// extension is "img". The display name gains an extension only where the address has none, and %2F
// becomes an underscore so that it cannot act as a path separator.
INSTANTIATE_TEST_SUITE_P(
    Names, RemoteNameTest,
    ::testing::Values(
        NameCase{"type_without_extension", "https://x.test/photo", QStringLiteral("image/jpeg"), {}, "jpeg", "photo.jpeg"},
        NameCase{"magic_jpeg", "https://x.test/photo", std::nullopt, "\xff\xd8\xff\xe0", "jpg", "photo.jpg"},
        NameCase{"script_served_as_png", "https://x.test/get.php", QStringLiteral("image/png"), {}, "png", "get.php"},
        NameCase{"address_extension", "https://x.test/a.WEBP", std::nullopt, {}, "webp", "a.WEBP"},
        NameCase{"long_extension_is_ignored", "https://x.test/a.averyveryverylongext", std::nullopt, "GIF89a", "gif",
                 "a.averyveryverylongext"},
        NameCase{"odd_characters_are_ignored", "https://x.test/a.p%2Fng", std::nullopt, {}, "img", "a.p_ng"},
        NameCase{"no_name", "https://x.test/", std::nullopt, "\x89PNG\r\n\x1a\n", "png", "remote-image.png"}),
    CaseName{});

TEST(RemoteSniffTest, HtmlMarkersAndContentTypes)
{
    EXPECT_TRUE(RemoteFetcher::looksLikeHTML("  <!DOCTYPE html><title>x</title>"));
    EXPECT_TRUE(RemoteFetcher::looksLikeHTML("<BODY>"));
    EXPECT_FALSE(RemoteFetcher::looksLikeHTML(""));
    EXPECT_FALSE(RemoteFetcher::looksLikeHTML("plain words"));
    // The bytes FF and FE cannot occur in UTF-8, so the marker alone does not make this text.
    EXPECT_FALSE(RemoteFetcher::looksLikeHTML("<html>\xff\xfe"));
    EXPECT_EQ(RemoteFetcher::normalizedContentType(QStringLiteral(" Text/HTML ; charset=utf-8")), QStringLiteral("text/html"));
    // Nothing is left once the parameters are cut off, which counts as no type rather than an
    // empty one.
    EXPECT_EQ(RemoteFetcher::normalizedContentType(QStringLiteral(";;")), std::nullopt);
}

} // namespace
} // namespace quorvane::test
