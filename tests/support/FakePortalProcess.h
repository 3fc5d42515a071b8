#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>

namespace quorvane::test {

// The fake desktop portal (tests/helpers/FakeDesktopPortal.cpp) running on
// the test's own session bus, and the calls it has answered.
class FakePortalProcess {
public:
    static inline const QString name = QStringLiteral("org.freedesktop.portal.Desktop");

    ~FakePortalProcess() { stop(); }

    // Starts it and waits until its name is on the bus.
    bool start(const QString& program, const QStringList& arguments)
    {
        stop();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        return waitFor([this] { return m_output.contains(QStringLiteral("ready")); });
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(10000);
        m_output.clear();
        // The bus lets go of the name when it sees the connection close.
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        waitFor([bus] { return !bus || !bus->isServiceRegistered(name).value(); });
    }

    // "Screenshot interactive=0", "PickColor interactive=0", … in order.
    QStringList calls()
    {
        read();
        QStringList lines = m_output;
        lines.removeAll(QStringLiteral("ready"));
        return lines;
    }

    // Runs the event loop (the answers arrive through it) until `done`.
    template <typename Predicate>
    bool waitFor(Predicate done, int boundMs = 20000)
    {
        QDeadlineTimer deadline(boundMs);
        while (true) {
            read();
            if (done())
                return true;
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5); // another process answers; nothing of ours is timed
        }
    }

private:
    void read()
    {
        while (m_process.canReadLine() || m_process.waitForReadyRead(0)) {
            if (!m_process.canReadLine())
                break;
            m_output << QString::fromUtf8(m_process.readLine()).trimmed();
        }
    }

    QProcess m_process;
    QStringList m_output;
};

} // namespace quorvane::test
