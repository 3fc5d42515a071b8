#include "platform/time/Scheduler.h"

namespace quorvane {

ScheduledTimer::ScheduledTimer(Scheduler* scheduler) : m_scheduler(scheduler) {}

ScheduledTimer::~ScheduledTimer() { cancel(); }

Scheduler& ScheduledTimer::scheduler() const
{
    return m_scheduler ? *m_scheduler : Scheduler::shared();
}

void ScheduledTimer::startOnce(double seconds, std::function<void()> fn)
{
    cancel();
    // The id is forgotten before the callback runs, so that the callback can
    // restart the timer and isActive() is false inside it.
    TimerId* slot = &m_id;
    m_active = &scheduler();
    m_id = m_active->scheduleOnce(seconds, [slot, fn = std::move(fn)] {
        *slot = 0;
        if (fn)
            fn();
    });
}

void ScheduledTimer::startRepeating(double interval, std::function<void()> fn)
{
    cancel();
    m_active = &scheduler();
    m_id = m_active->scheduleRepeating(interval, std::move(fn));
}

void ScheduledTimer::cancel()
{
    if (m_id != 0 && m_active)
        m_active->cancel(m_id);
    m_id = 0;
    m_active = nullptr;
}

bool ScheduledTimer::isActive() const { return m_id != 0 && m_active && m_active->isScheduled(m_id); }

} // namespace quorvane
