#pragma once

#include "platform/Result.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace quorvane {

// One application per user: two processes writing one store overwrite each
// other's rows, and the second would find every hot key taken. The first
// start holds a lock file and listens on a local socket in the runtime
// folder; a later start hands its board files to it over the socket, asks it
// to show itself and ends.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,   // this process is the one instance
        handedOver // another instance runs and took the request
    };

    // `runtimeFolder` holds the lock and the socket (made with mode 0700).
    explicit SingleInstance(QString runtimeFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/quorvane, else a private temporary folder.
    static Result<QString> defaultRuntimeFolder();

    // Becomes the one instance, or passes `files` to the running one and
    // waits (up to `handOverTimeoutMs`) for it to confirm. A running instance
    // that never answers is a failure: this process must not open the store.
    Result<Role> claim(const QStringList& files, int handOverTimeoutMs = 10000);

    QString lockPath() const;
    QString socketPath() const;

signals:
    // Another start asked this instance to show itself (and open `files`).
    void activationRequested(const QStringList& files);

private:
    Result<void> listen();
    Result<void> handOver(const QStringList& files, int timeoutMs);
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace quorvane
