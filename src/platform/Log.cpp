/*
 * Builds one-line messages and hands them to an installed sink, or to stderr when there is none.
 * The sink and its mutex are function-local statics, so they exist from their first use, even
 * during static initialisation.
 */
#include "platform/Log.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace quorvane {
namespace {

QMutex& sinkMutex()
{
    static QMutex mutex;
    return mutex;
}

LogSink& sinkSlot()
{
    static LogSink sink;
    return sink;
}

void emitLine(const QString& line)
{
    // The sink is copied under the lock but called after it is released, so a sink that itself
    // logs or replaces the sink cannot deadlock on this non-recursive mutex.
    LogSink sink;
    {
        QMutexLocker lock(&sinkMutex());
        sink = sinkSlot();
    }
    if (sink) {
        sink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

} // namespace

void logFailure(const QString& what, const QString& error)
{
    QString line = QStringLiteral("Failed to ") + what;
    if (!error.isEmpty())
        line += QStringLiteral(": ") + error;
    emitLine(line);
}

void logInfo(const QString& message) { emitLine(message); }

void setLogSink(LogSink sink)
{
    QMutexLocker lock(&sinkMutex());
    sinkSlot() = std::move(sink);
}

bool softAssert(bool condition, const char* expression, const char* file, int line)
{
    if (condition)
        return true;
    emitLine(QStringLiteral("Check failed: %1 (%2:%3)")
                 .arg(QString::fromUtf8(expression), QString::fromUtf8(file))
                 .arg(line));
    // The line is written first, so the failed expression is known even when the process aborts.
    if (qEnvironmentVariableIsSet("QUORVANE_STRICT_ASSERT"))
        std::abort();
    return false;
}

} // namespace quorvane
