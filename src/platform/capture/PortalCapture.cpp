/*
 * Sends screenshot and colour requests to the desktop portal over D-Bus and turns its answers into
 * callbacks. Both public calls go through request(), which subscribes to the Response signal
 * first, then makes the call and counts it as pending until it is answered or refused. A
 * PortalResponse object holds each request's handler and lets only one answer through. Colours are
 * unpacked at once, while a screenshot file is decoded on a worker thread and handed back through
 * the application's event loop.
 */
#include "platform/capture/PortalCapture.h"

#include "platform/Log.h"
#include "platform/system/PortalColorSchemeSource.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <memory>

namespace quorvane {

namespace {

// Receives one Response signal of one request object, then goes.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    // request() passes the PortalCapture as parent, so destroying that drops the requests still
    // open without calling their handlers.
    PortalResponse(std::function<void(uint, const QVariantMap&)> handler, QObject* parent)
        : QObject(parent), m_handler(std::move(handler))
    {
    }

    // Can be called again with another path. The earlier subscription then stays and `m_path`
    // keeps the newest; `m_answered` stops a signal on either path from answering twice.
    bool listen(const QString& requestPath)
    {
        m_path = requestPath;
        return QDBusConnection::sessionBus().connect(PortalCapture::service, requestPath,
                                                     PortalCapture::requestInterface, QStringLiteral("Response"), this,
                                                     SLOT(onResponse(uint, QVariantMap)));
    }
    // The way out when the call itself is refused and no Response will come. It shares
    // `m_answered` with onResponse, so whichever comes first is the only answer.
    void fail(const QString& error, const std::function<void(const QString&)>& onError)
    {
        if (m_answered)
            return;
        m_answered = true;
        stop();
        onError(error);
        deleteLater();
    }

public slots:
    void onResponse(uint response, const QVariantMap& results)
    {
        if (m_answered)
            return;
        // Set before the handler runs, so that a second signal arriving while it works is ignored.
        m_answered = true;
        stop();
        m_handler(response, results);
        // Deleted later, not here, because the object is still inside its own slot.
        deleteLater();
    }

private:
    // The SLOT text must match the signature of onResponse and the arguments used in listen(), or
    // nothing is disconnected.
    void stop()
    {
        QDBusConnection::sessionBus().disconnect(PortalCapture::service, m_path, PortalCapture::requestInterface,
                                                 QStringLiteral("Response"), this,
                                                 SLOT(onResponse(uint, QVariantMap)));
    }

    std::function<void(uint, const QVariantMap&)> m_handler;
    QString m_path;
    bool m_answered = false;
};

PortalCapture::Outcome outcomeOf(uint response)
{
    // 0: done; 1: the user cancelled; anything else: the portal failed.
    return response == 0 ? PortalCapture::Outcome::done
         : response == 1 ? PortalCapture::Outcome::cancelled
                         : PortalCapture::Outcome::failed;
}

} // namespace

PortalCapture::PortalCapture(QObject* parent) : QObject(parent) {}

// Asks only whether the name has an owner now. It starts nothing, so a portal that the bus would
// launch on demand reads as absent until it runs.
bool PortalCapture::isAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

bool PortalCapture::hasScreenshot()
{
    // Without a bus, asking for one would only cost time.
    if (!PortalColorSchemeSource::sessionBusReachable())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // Any reply proves the interface exists; the version number itself is not looked at. An error
    // or no answer within 3000 ms counts as no. The calling thread blocks meanwhile.
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << screenshotInterface << QStringLiteral("version");
    // The portal starts on demand; a desktop without a screenshot back end
    // has no such interface and answers with an error at once.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Exactly one of the two callbacks runs for a request, unless this object is destroyed first.
// `m_pending` goes up once here and down once, just before that callback, so a callback already
// sees its own request as finished.
void PortalCapture::request(const QString& method, const QVariantMap& extraOptions,
                            std::function<void(uint, const QVariantMap&)> onResponse,
                            std::function<void(const QString&)> onError)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Called before request() returns and before anything is counted, so callers must be ready
        // for an answer inside their own call.
        onError(QStringLiteral("no session bus"));
        return;
    }
    // The request's path is known before the call (from our name and the
    // token), so the answer cannot arrive before we listen for it.
    const QString token = QStringLiteral("quorvane%1").arg(m_nextToken++);
    // Follows the portal's rule for request paths: the unique name ":1.42" becomes "1_42", and the
    // first token gives a path ending in "/request/1_42/quorvane1".
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    const QString requestPath = path + QStringLiteral("/request/") + sender + u'/' + token;
    ++m_pending;
    // Weak, so that a callback running after this object is gone does not touch the counter.
    QPointer<PortalCapture> self(this);
    const auto answered = [self] {
        if (self)
            --self->m_pending;
    };
    auto* response = new PortalResponse(
        [answered, onResponse = std::move(onResponse)](uint code, const QVariantMap& results) {
            answered();
            onResponse(code, results);
        },
        this);
    // Must stay ahead of asyncCall; a quick answer could otherwise be missed.
    response->listen(requestPath);

    QDBusMessage call = QDBusMessage::createMethodCall(service, path, screenshotInterface, method);
    QVariantMap options = extraOptions;
    // Inserted last so that an entry in `extraOptions` cannot replace it. The path listened on
    // depends on this token.
    options.insert(QStringLiteral("handle_token"), token);
    call << QString() << options;
    // This reply only says that the portal took the request and names its path. The result itself
    // comes later as the Response signal.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QPointer<PortalResponse> guard(response);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [guard, requestPath, onError, answered](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // The Response may have been handled before this reply, and its object is then
                // already gone.
                if (!guard)
                    return;
                if (reply.isError()) {
                    guard->fail(reply.error().message(), [answered, onError](const QString& error) {
                        answered();
                        onError(error);
                    });
                    return;
                }
                // An older portal picks its own path: listen there too.
                if (reply.value().path() != requestPath)
                    guard->listen(reply.value().path());
            });
}

// `done` gets one answer, which may come inside this call when there is no bus. If this object is
// destroyed before the picture is decoded, `done` is not called.
void PortalCapture::takeScreenshot(std::function<void(const Screenshot&)> done, bool interactive)
{
    // Shared by each way of failing, from a refused call to an unreadable file, so that all are
    // logged. A cancel goes straight to `done` and is not logged.
    const auto fail = [done](const QString& error) {
        logInfo(QStringLiteral("Full screen capture failed: ") + error);
        done(Screenshot{Outcome::failed, QImage(), error});
    };
    request(
        QStringLiteral("Screenshot"), {{QStringLiteral("interactive"), interactive}},
        [this, done, fail](uint response, const QVariantMap& results) {
            const Outcome outcome = outcomeOf(response);
            if (outcome == Outcome::cancelled) {
                done(Screenshot{outcome, QImage(), QString()});
                return;
            }
            if (outcome == Outcome::failed) {
                fail(QStringLiteral("the portal answered %1").arg(response));
                return;
            }
            const QUrl uri(results.value(QStringLiteral("uri")).toString());
            // A missing "uri" entry gives an empty URL and ends here too.
            if (!uri.isLocalFile()) {
                fail(QStringLiteral("the portal gave no picture file"));
                return;
            }
            // A screen's PNG takes longer to decode than a frame lasts: a
            // worker reads it, and the answer comes back here.
            QThreadPool::globalInstance()->start([self = QPointer<PortalCapture>(this), file = uri.toLocalFile(), done,
                                                  fail] {
                // Runs on the worker, where `self` is only carried along and not used. The request
                // no longer counts as pending by now, so pendingRequests() can be 0 while a
                // picture is still being decoded.
                QImageReader reader(file);
                reader.setAutoTransform(true);
                QImage image = reader.read();
                QString error;
                if (image.isNull())
                    error = QStringLiteral("the portal's picture cannot be read: ") + reader.errorString();
                // Posted to the application object because this one may be gone by then. `self` is
                // tested only there, just before the callbacks run.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, image = std::move(image), error, done, fail] {
                        if (!self)
                            return;
                        if (!error.isEmpty())
                            fail(error);
                        else
                            done(Screenshot{Outcome::done, image, QString()});
                    },
                    Qt::QueuedConnection);
            });
        },
        fail);
}

void PortalCapture::pickColor(std::function<void(const PickedColor&)> done)
{
    request(
        QStringLiteral("PickColor"), {},
        [done](uint response, const QVariantMap& results) {
            PickedColor answer;
            answer.outcome = outcomeOf(response);
            if (answer.outcome == Outcome::done) {
                // Starts outside the valid range, so a missing colour or one of another type fails
                // the range test below.
                double r = -1, g = -1, b = -1;
                const QVariant value = results.value(QStringLiteral("color"));
                // The colour arrives as a D-Bus structure of three doubles, which Qt leaves
                // packed. They must be read in the order red, green, blue.
                if (value.canConvert<QDBusArgument>()) {
                    const QDBusArgument argument = value.value<QDBusArgument>();
                    argument.beginStructure();
                    argument >> r >> g >> b;
                    argument.endStructure();
                }
                // Both comparisons are false for NaN, so that is refused as well.
                const auto inRange = [](double c) { return c >= 0 && c <= 1; };
                if (inRange(r) && inRange(g) && inRange(b)) {
                    answer.color = QColor::fromRgbF(float(r), float(g), float(b));
                } else {
                    // The portal reported success without a usable colour. Changing the outcome
                    // here sends it through the failure log below.
                    answer.outcome = Outcome::failed;
                    answer.error = QStringLiteral("the portal gave no colour");
                }
            } else if (answer.outcome == Outcome::failed) {
                answer.error = QStringLiteral("the portal answered %1").arg(response);
            }
            if (answer.outcome == Outcome::failed)
                logFailure(QStringLiteral("pick a colour through the portal"), answer.error);
            done(answer);
        },
        [done](const QString& error) {
            // Reached without a Response: there was no bus, or the call was refused.
            logFailure(QStringLiteral("pick a colour through the portal"), error);
            done(PickedColor{Outcome::failed, QColor(), error});
        });
}

} // namespace quorvane

#include "PortalCapture.moc"
