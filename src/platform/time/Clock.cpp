/*
 * Hands out the installed clock, or a system clock created on first use when none is installed.
 */
#include "platform/time/Clock.h"

#include <QElapsedTimer>

#include <atomic>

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
    // Starts at the first call, so the values count from there and only their differences mean
    // anything.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return static_cast<double>(started.nsecsElapsed()) / 1e9;
}

} // namespace quorvane
