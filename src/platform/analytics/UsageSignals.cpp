/*
 * Stamps named signals with the time and passes them to a sink: an installed one, or else a local
 * log file created on first need. The client picks the sink under its own lock and delivers after
 * releasing it, while each sink here guards its own state with a separate mutex. The file sink
 * turns a signal into one JSON line and rotates the file by size; the recording sink keeps copies
 * in memory.
 */
#include "platform/analytics/UsageSignals.h"

#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/time/Clock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

namespace quorvane {

FileUsageSignalSink::FileUsageSignalSink(QString filePath, QString appId, qint64 maxBytes)
    : m_path(std::move(filePath)), m_appId(std::move(appId)), m_maxBytes(maxBytes)
{
}

void FileUsageSignalSink::deliver(const UsageSignal& signal)
{
    QJsonObject parameters;
    for (auto it = signal.parameters.begin(); it != signal.parameters.end(); ++it)
        parameters.insert(it.key(), it.value());
    QJsonObject line{
        {QStringLiteral("name"), signal.name},
        {QStringLiteral("parameters"), parameters},
        {QStringLiteral("sentAt"), signal.sentAt.toUTC().toString(Qt::ISODateWithMs)},
    };
    if (!m_appId.isEmpty())
        line.insert(QStringLiteral("appId"), m_appId);
    // Compact JSON escapes line breaks inside strings, so the appended newline is the only one and
    // each line holds one object.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';

    // Held through rotation and append, so two threads using this sink cannot both rotate the
    // file.
    QMutexLocker lock(&m_mutex);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // A missing file has size 0. The size is checked before writing, so with a limit of 1000 a
    // file of 999 bytes still takes one whole line, and the next signal rotates it.
    if (QFileInfo(m_path).size() >= m_maxBytes) {
        const QString previous = m_path + QStringLiteral(".1");
        // QFile::rename does not overwrite, so the older file has to go first. If renaming still
        // fails, the current log is deleted to keep its size bounded.
        QFile::remove(previous);
        if (!QFile::rename(m_path, previous))
            QFile::remove(m_path);
    }
    QFile file(m_path);
    // One write per line in append mode, so concurrent writers never interleave a line.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size()) {
        logFailure(QStringLiteral("record usage signal %1").arg(signal.name), file.errorString());
    }
}

void RecordingUsageSignalSink::deliver(const UsageSignal& signal)
{
    QMutexLocker lock(&m_mutex);
    m_signals.push_back(signal);
}

std::vector<UsageSignal> RecordingUsageSignalSink::signalsSent() const
{
    QMutexLocker lock(&m_mutex);
    return m_signals;
}

std::vector<UsageSignal> RecordingUsageSignalSink::signalsNamed(const QString& name) const
{
    // Filters the list directly: calling signalsSent() with this non-recursive lock held would
    // deadlock.
    QMutexLocker lock(&m_mutex);
    std::vector<UsageSignal> named;
    for (const UsageSignal& s : m_signals) {
        if (s.name == name)
            named.push_back(s);
    }
    return named;
}

void RecordingUsageSignalSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_signals.clear();
}

UsageSignals& UsageSignals::shared()
{
    static UsageSignals signals_;
    return signals_;
}

void UsageSignals::configure(const QString& appId)
{
    QMutexLocker lock(&m_mutex);
    m_appId = appId;
    m_localLog.reset(); // rebuilt with the new identifier
}

QString UsageSignals::appId() const
{
    QMutexLocker lock(&m_mutex);
    return m_appId;
}

void UsageSignals::setSink(std::shared_ptr<UsageSignalSink> sink)
{
    QMutexLocker lock(&m_mutex);
    m_sink = std::move(sink);
}

std::shared_ptr<UsageSignalSink> UsageSignals::sink()
{
    QMutexLocker lock(&m_mutex);
    if (m_sink)
        return m_sink;
    // The local log follows the data folder (tests move it).
    const QString path = AppPaths::usageLogFile();
    // Rebuilt when the path changes or configure() has dropped it, since a file sink keeps the
    // path and identifier it was built with.
    if (!m_localLog || m_localLog->filePath() != path)
        m_localLog = std::make_shared<FileUsageSignalSink>(path, m_appId);
    return m_localLog;
}

void UsageSignals::send(const QString& name, const QMap<QString, QString>& parameters)
{
    if (name.isEmpty()) {
        // Always fails here, which logs the empty name, or aborts under strict checking; otherwise
        // the signal is dropped.
        QV_CHECK(!name.isEmpty());
        return;
    }
    UsageSignal signal{name, parameters, Clock::shared().now()};
    // The shared pointer keeps the sink alive during delivery even if setSink() replaces it
    // meanwhile.
    if (const std::shared_ptr<UsageSignalSink> target = sink())
        target->deliver(signal);
}

} // namespace quorvane
