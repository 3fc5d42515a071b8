#pragma once

#include "platform/time/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace quorvane {

// A clock that stands still until advanced. Starts at a fixed, recognisable
// date so that tests do not depend on today's date.
class ManualClock final : public Clock {
public:
    ManualClock() : ManualClock(QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC)) {}
    explicit ManualClock(const QDateTime& start) : m_start(start.toUTC()) {}

    QDateTime now() const override
    {
        return m_start.addMSecs(static_cast<qint64>(std::llround(m_wallOffset * 1000.0)));
    }
    double monotonicSeconds() const override { return m_monotonic; }

    // Moves both the wall clock and the monotonic clock forward.
    void advance(double seconds)
    {
        if (!(seconds > 0.0))
            return;
        m_wallOffset += seconds;
        m_monotonic += seconds;
    }
    // Sets the wall clock only; the monotonic clock never jumps backwards.
    void setNow(const QDateTime& now)
    {
        m_start = now.toUTC();
        m_wallOffset = 0.0;
    }

private:
    QDateTime m_start;
    double m_wallOffset = 0.0;
    double m_monotonic = 0.0;
};

} // namespace quorvane
