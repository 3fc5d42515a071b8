/*
 * Sends a web request, follows its redirects by hand and reports one Response that says whether
 * the body looks like an image or a page. fetch checks the scheme, builds a shared Transfer and
 * arms the overall deadline; start then sends the request and ties three reply signals to that
 * Transfer. The metadata handler can refuse a declared size, the read handler can stop early, and
 * the finished handler either calls start again for a redirect or classifies the body. The
 * handlers and the deadline all end through Transfer::finish, where the first one wins.
 */
#include "import/RemoteFetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <memory>

namespace quorvane {

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

RemoteFetcher::RemoteFetcher(Scheduler* scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler ? *scheduler : Scheduler::shared())
    , m_network(new QNetworkAccessManager(this))
{
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

RemoteFetcher::~RemoteFetcher() = default;

// "Text/HTML; charset=utf-8" gives "text/html". Callers compare the result with exact lower-case
// strings, so they depend on this form.
std::optional<QString> RemoteFetcher::normalizedContentType(const QString& header)
{
    const QStringList parts = header.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    const QString type = parts.first().trimmed().toLower();
    if (type.isEmpty())
        return std::nullopt;
    return type;
}

bool RemoteFetcher::looksLikeHTML(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes.left(2048));
    const QString text = decoded.toLower();
    // Bytes that are not valid UTF-8 are taken for binary data, even if a marker happens to occur
    // in them.
    if (decoder.hasError())
        return false;
    for (const char* marker : {"<!doctype html", "<html", "<head", "<body"}) {
        if (text.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

// A cheap test of the first bytes, not proof of an image: text beginning with "BM" and any XML
// document with a declaration pass too. RemoteImport therefore also asks for a valid image size
// before it accepts the body.
bool RemoteFetcher::startsLikeImage(const QByteArray& b)
{
    return b.startsWith("\x89PNG\r\n\x1a\n") || b.startsWith("\xff\xd8\xff") || b.startsWith("GIF8")
        || (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP") || b.startsWith("BM")
        || b.startsWith("II*\0") || b.startsWith(QByteArray("MM\0*", 4)) || b.startsWith(QByteArray("\0\0\1\0", 4))
        || (b.size() >= 12 && b.mid(4, 4) == "ftyp"
            && QByteArrayList{"heic", "heix", "mif1", "msf1", "avif", "heis"}.contains(b.mid(8, 4)))
        || b.trimmed().startsWith("<svg") || b.trimmed().startsWith("<?xml");
}

// One fetch across its redirects, which are followed here rather than by Qt
// so that every hop is counted and checked.
struct RemoteFetcher::Transfer {
    Method method = Method::get;
    // Copied when the fetch begins, so setLimits during a transfer affects only later fetches.
    Limits limits;
    std::function<void(Response)> done;
    Response response;
    int redirects = 0;
    bool finished = false;
    TimerId deadline = 0;
    Scheduler* scheduler = nullptr;
    // Becomes null by itself when the reply is deleted, so finish cannot touch a dead one.
    QPointer<QNetworkReply> reply;

    // Ends the transfer; an empty error means success. Later calls return at once, so done runs a
    // single time even if the deadline and a reply signal both arrive.
    void finish(const QString& error)
    {
        if (finished)
            return;
        finished = true;
        scheduler->cancel(deadline);
        if (!error.isEmpty()) {
            response.ok = false;
            response.error = error;
            response.body.clear();
        }
        if (reply) {
            // Disconnecting comes first because abort emits finished itself. It also drops the
            // handlers, whose captured shared pointers keep this Transfer alive.
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
        // Comes last, since done may start another fetch straight away, as RemoteImport does after
        // its HEAD.
        done(std::move(response));
    }
};

void RemoteFetcher::fetch(const QUrl& url, Method method, std::function<void(Response)> done)
{
    // A refused address is answered before fetch returns, so callers must be ready for done to run
    // synchronously.
    if (!isWebScheme(url)) {
        Response refused;
        refused.error = QStringLiteral("only http and https addresses are fetched");
        done(std::move(refused));
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->method = method;
    transfer->limits = m_limits;
    transfer->done = std::move(done);
    transfer->scheduler = &m_scheduler;
    // The inactivity time-out alone lets a server that drips a byte now and
    // then hold the paste for ever.
    std::weak_ptr<Transfer> weak = transfer;
    // Armed once per fetch, so all redirects share the same 60 seconds by default, while the
    // inactivity time-out starts afresh with each request. The weak pointer keeps a waiting timer
    // from holding a finished Transfer in memory.
    transfer->deadline = m_scheduler.scheduleOnce(m_limits.overallDeadlineSeconds, [weak] {
        if (auto alive = weak.lock())
            alive->finish(QStringLiteral("the server took too long"));
    });
    start(transfer, url);
}

// Sends one hop. It runs again for each redirect with the same Transfer, which carries the count,
// limits and deadline along.
void RemoteFetcher::start(const std::shared_ptr<Transfer>& transfer, const QUrl& url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
    request.setTransferTimeout(transfer->limits.inactivityTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = transfer->method == Method::head ? m_network->head(request) : m_network->get(request);
    transfer->reply = reply;
    const Limits limits = transfer->limits;
    const auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    const auto isRedirect = [status] {
        const int code = status();
        return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    };

    connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, reply, limits, isRedirect] {
        if (isRedirect())
            return;
        // Pages stop after their first bytes anyway; anything else that
        // announces more than an image may hold is refused before it comes.
        const auto type = normalizedContentType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        const bool page = type && (*type == QLatin1String("text/html") || *type == QLatin1String("application/xhtml+xml"));
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // With the default cap of 134217728 bytes, a declared length of exactly that passes and
        // one more byte is refused. Without a declared length, the read handler enforces the cap.
        // A HEAD can end here too.
        if (!page && length.isValid() && length.toLongLong() > limits.maxImageBytes)
            transfer->finish(QStringLiteral("the answer is too large"));
    });
    connect(reply, &QNetworkReply::readyRead, reply, [transfer, reply, limits, status, isRedirect] {
        if (transfer->finished || isRedirect())
            return;
        Response& response = transfer->response;
        response.body += reply->readAll();
        if (response.body.size() > limits.maxImageBytes)
            return transfer->finish(QStringLiteral("the answer is too large"));
        // Too little to judge yet. A body that stays under 2048 bytes is classified in the
        // finished handler instead.
        if (response.body.size() < limits.sniffBytes)
            return;
        const QByteArray head = response.body.left(limits.sniffBytes);
        if (startsLikeImage(head))
            return; // keep streaming up to the cap
        // A page is recognised by its first bytes; the capture loads it again.
        response.status = status();
        if (response.status < 200 || response.status >= 400)
            return transfer->finish(QStringLiteral("the server answered %1").arg(response.status));
        // Any body that is not an image stops here, page or not, and only the sniffed bytes are
        // kept. finish then disconnects the reply, so the finished handler does not run for it.
        response.ok = true;
        response.contentType = normalizedContentType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        response.body = head;
        response.isImage = false;
        response.looksLikeHTML = looksLikeHTML(head);
        transfer->finish(QString());
    });
    connect(reply, &QNetworkReply::finished, this, [this, transfer, reply, status, isRedirect] {
        if (transfer->finished)
            return;
        Response& response = transfer->response;
        if (isRedirect()) {
            // Location may be relative, so it is resolved against the address of this hop, not the
            // first one.
            const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location").trimmed()));
            reply->disconnect();
            reply->deleteLater();
            transfer->reply = nullptr;
            // With a limit of 10, the tenth redirect is still followed and the eleventh fails.
            if (++transfer->redirects > transfer->limits.maxRedirects)
                return transfer->finish(QStringLiteral("too many redirects"));
            if (!isWebScheme(target))
                return transfer->finish(QStringLiteral("a redirect left the web"));
            response.body.clear();
            start(transfer, target);
            return;
        }
        response.status = status();
        response.contentType = normalizedContentType(reply->header(QNetworkRequest::ContentTypeHeader).toString());
        // Qt reports HTTP errors such as 404 here as well, so the caller gets Qt's text; the
        // status was stored before and stays in the Response.
        if (reply->error() != QNetworkReply::NoError)
            return transfer->finish(reply->errorString());
        if (response.status < 200 || response.status >= 400)
            return transfer->finish(QStringLiteral("the server answered %1").arg(response.status));
        response.body += reply->readAll();
        if (response.body.size() > transfer->limits.maxImageBytes)
            return transfer->finish(QStringLiteral("the answer is too large"));
        response.ok = true;
        response.isImage = startsLikeImage(response.body);
        // An XHTML page that opens with an XML declaration counts as an image here, so this stays
        // false and its content type has to identify it.
        response.looksLikeHTML = !response.isImage && looksLikeHTML(response.body);
        transfer->finish(QString());
    });
}

} // namespace quorvane
