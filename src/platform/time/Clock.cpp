#include "platform/time/Clock.h"

#include <QElapsedTimer>

#include <atomic>
#include <cmath>

namespace quorvane {
namespace {

std::atomic<Clock*>& installedClock()
{
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

} // namespace

Clock& Clock::shared()
{
    if (Clock* clock = installedClock().load())
        return *clock;
    static SystemClock system;
    return system;
}

void Clock::setShared(Clock* clock) { installedClock().store(clock); }

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

double SystemClock::monotonicSeconds() const
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(started.nsecsElapsed()) / 1e9;
}

ManualClock::ManualClock() : ManualClock(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)) {}

ManualClock::ManualClock(const QDateTime& start) : m_start(start.toUTC()) {}

QDateTime ManualClock::now() const
{
    return m_start.addMSecs(static_cast<qint64>(std::llround(m_wallOffset * 1000.0)));
}

double ManualClock::monotonicSeconds() const { return m_monotonic; }

void ManualClock::advance(double seconds)
{
    if (!(seconds > 0.0))
        return;
    m_wallOffset += seconds;
    m_monotonic += seconds;
}

void ManualClock::setNow(const QDateTime& now)
{
    m_start = now.toUTC();
    m_wallOffset = 0.0;
}

} // namespace quorvane
