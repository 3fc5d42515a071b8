#pragma once

#include <QDateTime>

namespace quorvane {

// Source of the current time. Production code asks the shared clock; tests
// install a ManualClock so that time only moves when the test says so.
class Clock {
public:
    virtual ~Clock() = default;

    // Wall-clock time, in UTC.
    virtual QDateTime now() const = 0;
    // Seconds on a clock that never goes backwards (for intervals and timeouts).
    virtual double monotonicSeconds() const = 0;

    // The clock production code uses; the system clock unless a test installed another.
    static Clock& shared();
    // Installs a clock (not owned); nullptr puts the system clock back.
    static void setShared(Clock* clock);
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    double monotonicSeconds() const override;
};

} // namespace quorvane
