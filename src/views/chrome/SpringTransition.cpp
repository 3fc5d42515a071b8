/*
 * Drives a value along a SpringCurve with a repeating timer, calling `stepped` after each update.
 * setTarget() records the start value and time, and step() derives the value from them until the
 * curve has settled.
 */
#include "views/chrome/SpringTransition.h"

#include "platform/time/Clock.h"

namespace quorvane {

SpringTransition::SpringTransition(SpringCurve curve, Scheduler* scheduler, Clock* clock,
                                   std::function<void()> stepped)
    : m_curve(curve), m_clock(clock), m_stepped(std::move(stepped)), m_timer(scheduler)
{
}

double SpringTransition::now() const
{
    return (m_clock ? *m_clock : Clock::shared()).monotonicSeconds();
}

void SpringTransition::setTarget(double target)
{
    if (target == m_target)
        return;
    m_from = m_value;
    m_target = target;
    // The curve restarts from rest here; the speed of an interrupted motion is not carried over.
    m_start = now();
    m_timer.startRepeating(1.0 / 60.0, [this] { step(); });
}

void SpringTransition::step()
{
    const double elapsed = now() - m_start;
    if (elapsed >= m_curve.settleTime()) {
        // Cancelled before m_stepped runs, so a callback that sets a new target keeps its new
        // timer. The value then lands exactly on the target.
        m_timer.cancel();
        m_value = m_target;
    } else {
        m_value = m_from + (m_target - m_from) * m_curve.value(elapsed);
    }
    if (m_stepped)
        m_stepped();
}

} // namespace quorvane
