#pragma once

#include "platform/time/Scheduler.h"
#include "views/chrome/SpringCurve.h"

#include <functional>

namespace quorvane {

class Clock;

// A value carried along a spring towards its target, about once per display
// frame. Each step reads the clock, so a late frame lands where the spring
// is by then. A new target while moving starts from where the value is, so a
// reversal never jumps.
class SpringTransition {
public:
    // `scheduler` and `clock`: nullptr takes the shared ones.
    SpringTransition(SpringCurve curve, Scheduler* scheduler, Clock* clock, std::function<void()> stepped);

    // Springs from the current value to `target`; the same target again
    // changes nothing.
    void setTarget(double target);

    double value() const { return m_value; }
    double target() const { return m_target; }
    bool isMoving() const { return m_timer.isActive(); }
    const SpringCurve& curve() const { return m_curve; }

private:
    double now() const;
    void step();

    SpringCurve m_curve;
    Clock* m_clock;
    std::function<void()> m_stepped;
    ScheduledTimer m_timer;
    double m_value = 0;
    double m_from = 0;
    double m_target = 0;
    double m_start = 0;
};

} // namespace quorvane
