/*
 * Lets one running instance serve a runtime folder and passes later starts on to it. claim() tries
 * a lock file: the winner listens on a local socket, while a loser connects to it, sends its file
 * list as one JSON line and waits for an acknowledgement. The primary answers each valid request
 * first and emits activationRequested afterwards, from the event loop. The lock and the server are
 * members, so the role lasts as long as this object.
 */
#include "app/SingleInstance.h"

#include "platform/Log.h"
#include "platform/files/AppPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace quorvane {

namespace {
const QByteArray kAcknowledgement = QByteArrayLiteral("ok\n");
// A request is one short JSON line; anything longer is not from us.
constexpr qint64 kMaxRequestBytes = 1 << 20;
} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QObject* parent)
    : QObject(parent), m_folder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance() = default;

// The session's runtime folder is used only if the variable is set and the folder exists;
// otherwise a folder below the private temporary one serves. Two starts find each other only if
// both arrive at the same folder.
Result<QString> SingleInstance::defaultRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return AppPaths::privateFolder(QDir(runtime).filePath(QStringLiteral("quorvane")));
    auto temp = AppPaths::privateTempFolder();
    if (!temp.ok())
        return temp.error();
    return AppPaths::privateFolder(QDir(temp.value()).filePath(QStringLiteral("runtime")));
}

QString SingleInstance::lockPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("quorvane.lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("quorvane.socket"));
}

Result<SingleInstance::Role> SingleInstance::claim(const QStringList& files, int handOverTimeoutMs)
{
    if (auto folder = AppPaths::privateFolder(m_folder); !folder.ok())
        return folder.error();
    // Kept as a member because QLockFile releases the lock when it is destroyed, which would let a
    // second start become primary.
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A lock whose process is gone is taken over at once (QLockFile checks the pid).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        if (auto listening = listen(); !listening.ok())
            return listening.error();
        return Role::primary;
    }
    // LockFailedError means another process holds the lock and can be asked to take the files.
    // With other errors, such as a folder that cannot be written, there is no known holder to
    // contact.
    if (m_lock->error() != QLockFile::LockFailedError)
        return failure(QStringLiteral("cannot create the lock file \"%1\"").arg(lockPath()));
    if (auto done = handOver(files, handOverTimeoutMs); !done.ok())
        return done.error();
    return Role::handedOver;
}

// claim() calls this only with the lock held, so the socket file removed here is not that of
// another primary using the same folder.
Result<void> SingleInstance::listen()
{
    // A socket file left by a process that died would refuse the listen.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // Must come before listen(), which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath()))
        return failure(QStringLiteral("cannot listen on \"%1\": %2").arg(socketPath(), m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            // Data that arrived before readyRead was connected may not be signalled again, so it
            // is read now.
            if (socket->bytesAvailable() > 0)
                readRequest(socket);
        }
    });
    return success();
}

// Called again as data comes in. Until a full line has arrived it returns and leaves the bytes
// buffered, so a request split over several packets is parsed once, when its newline is there.
void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        socket->abort();
        return;
    }
    if (!socket->canReadLine())
        return;
    const QByteArray line = socket->readLine(kMaxRequestBytes);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject() || document.object().value(QStringLiteral("request")).toString() != QStringLiteral("activate")) {
        logFailure(QStringLiteral("read a request of another start"), QStringLiteral("it is not an activation request"));
        socket->abort();
        return;
    }
    QStringList files;
    // Entries that are not strings, or are empty, are skipped; a request without files still
    // activates.
    for (const QJsonValue& value : document.object().value(QStringLiteral("files")).toArray())
        if (value.isString() && !value.toString().isEmpty())
            files << value.toString();
    // Confirms that the request was accepted, not that the files are open, so the other process
    // need not wait for that.
    socket->write(kAcknowledgement);
    socket->flush();
    // On a turn of its own: what it starts may run a modal dialog, which must
    // not sit inside this socket's handler.
    QMetaObject::invokeMethod(
        this, [this, files] { emit activationRequested(files); }, Qt::QueuedConnection);
}

Result<void> SingleInstance::handOver(const QStringList& files, int timeoutMs)
{
    QJsonObject request;
    request.insert(QStringLiteral("request"), QStringLiteral("activate"));
    request.insert(QStringLiteral("files"), QJsonArray::fromStringList(files));
    // Compact JSON escapes line breaks inside strings, so the newline added here is the only one
    // and marks the end of the request.
    const QByteArray message = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';

    // The running instance may be starting too: its socket appears shortly
    // after its lock.
    const QDeadlineTimer deadline(timeoutMs);
    QString lastError;
    // One deadline covers all attempts. With a timeout of 0 the body does not run and the failure
    // below is returned at once.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // The time left can reach 0 after the loop's test, so each wait is given at least 1 ms.
        if (!socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            lastError = socket.errorString();
            QThread::msleep(50);
            continue;
        }
        socket.write(message);
        socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
        QByteArray answer;
        // The answer may come in pieces, such as "o" and then "k\n", so reading goes on until the
        // newline, a failed wait or the deadline.
        while (!answer.endsWith('\n') && !deadline.hasExpired()) {
            if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                break;
            answer += socket.readAll();
        }
        if (answer == kAcknowledgement)
            return success();
        lastError = answer.isEmpty() ? socket.errorString() : QStringLiteral("an unexpected answer");
        // A dropped connection can fail at once, so a short pause keeps the retries from spinning.
        if (socket.state() != QLocalSocket::ConnectedState)
            QThread::msleep(50);
    }
    return failure(QStringLiteral("another Quorvane is running but did not answer (%1)").arg(lastError));
}

} // namespace quorvane
