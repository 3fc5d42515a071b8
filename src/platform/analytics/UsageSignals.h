#pragma once

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

namespace quorvane {

// One usage signal: a name and text parameters.
struct UsageSignal {
    QString name;
    QMap<QString, QString> parameters;
    QDateTime sentAt; // UTC
};

// Where usage signals go.
class UsageSignalSink {
public:
    virtual ~UsageSignalSink() = default;
    virtual void deliver(const UsageSignal& signal) = 0;
};

// Appends one JSON object per line to a local file:
// {"name": ..., "parameters": {...}, "sentAt": "<ISO 8601 UTC>", "appId": ...}.
// A file that reached maxBytes becomes "<file>.1" (replacing the one
// before) and a new file is started, so the log never holds much more
// than twice that.
class FileUsageSignalSink final : public UsageSignalSink {
public:
    static constexpr qint64 defaultMaxBytes = 1024 * 1024;

    explicit FileUsageSignalSink(QString filePath, QString appId = {}, qint64 maxBytes = defaultMaxBytes);
    void deliver(const UsageSignal& signal) override;
    QString filePath() const { return m_path; }

private:
    QString m_path;
    QString m_appId;
    qint64 m_maxBytes;
    QMutex m_mutex;
};

// Keeps every signal in memory (tests).
class RecordingUsageSignalSink final : public UsageSignalSink {
public:
    void deliver(const UsageSignal& signal) override;
    std::vector<UsageSignal> signalsSent() const;
    std::vector<UsageSignal> signalsNamed(const QString& name) const;
    void clear();

private:
    mutable QMutex m_mutex;
    std::vector<UsageSignal> m_signals;
};

// The usage-signal client. Until a sink is configured the signals go to the
// local log file under the data folder; no signal ever leaves the machine.
class UsageSignals {
public:
    static UsageSignals& shared();

    // The application identifier written with every signal.
    void configure(const QString& appId);
    QString appId() const;

    void send(const QString& name, const QMap<QString, QString>& parameters = {});

    // Replaces the sink; nullptr goes back to the local log file.
    void setSink(std::shared_ptr<UsageSignalSink> sink);

private:
    std::shared_ptr<UsageSignalSink> sink();

    mutable QMutex m_mutex;
    QString m_appId;
    std::shared_ptr<UsageSignalSink> m_sink;            // installed; none: the local log
    std::shared_ptr<FileUsageSignalSink> m_localLog;
};

// The names of the usage signals.
namespace UsageSignalNames {
inline const QString appLaunched = QStringLiteral("app_launched");
inline const QString appFirstLaunch = QStringLiteral("app_first_launch");
inline const QString sessionEnded = QStringLiteral("session_ended");
inline const QString cardAdded = QStringLiteral("card_added");
inline const QString captureDone = QStringLiteral("capture_done");
inline const QString ghostModeToggled = QStringLiteral("ghost_mode_toggled");
inline const QString canvasModeEntered = QStringLiteral("canvas_mode_entered");
inline const QString errorOccurred = QStringLiteral("error_occurred");
} // namespace UsageSignalNames

} // namespace quorvane
