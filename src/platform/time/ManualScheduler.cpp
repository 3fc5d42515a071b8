/*
 * Runs timers on simulated time that moves only when a caller advances it. Entries wait in a map
 * by id, and runUntil picks the earliest due one, moves the clock to its time and calls it, until
 * nothing is due by the target. The scheduler keeps its own time from zero and moves the clock by
 * the same steps.
 */
#include "platform/time/Scheduler.h"

#include "platform/time/Clock.h"

#include <limits>

namespace quorvane {

ManualScheduler::ManualScheduler(ManualClock* clock)
{
    if (!clock) {
        m_ownClock = std::make_unique<ManualClock>();
        clock = m_ownClock.get();
    }
    m_clock = clock;
}

ManualScheduler::~ManualScheduler() = default;

TimerId ManualScheduler::scheduleOnce(double seconds, std::function<void()> fn)
{
    const TimerId id = m_nextId++;
    Entry entry;
    // A negative delay counts as zero: the entry is due now but runs only in the next run.
    entry.due = m_now + (seconds > 0.0 ? seconds : 0.0);
    entry.order = m_nextOrder++;
    entry.fn = std::move(fn);
    m_entries.emplace(id, std::move(entry));
    return id;
}

TimerId ManualScheduler::scheduleRepeating(double interval, std::function<void()> fn)
{
    // A repeating timer without a period would fire forever within one advance.
    const double period = interval > 0.0 ? interval : 0.001;
    const TimerId id = m_nextId++;
    Entry entry;
    entry.due = m_now + period;
    entry.interval = period;
    entry.repeating = true;
    entry.order = m_nextOrder++;
    entry.fn = std::move(fn);
    m_entries.emplace(id, std::move(entry));
    return id;
}

void ManualScheduler::cancel(TimerId id) { m_entries.erase(id); }

bool ManualScheduler::isScheduled(TimerId id) const { return m_entries.count(id) != 0; }

int ManualScheduler::advance(double seconds)
{
    return runUntil(m_now + (seconds > 0.0 ? seconds : 0.0));
}

int ManualScheduler::runPending() { return runUntil(m_now); }

double ManualScheduler::nextDueIn() const
{
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [id, entry] : m_entries)
        best = std::min(best, entry.due);
    // Returns -1 when nothing is scheduled; 0 means an entry is due now.
    return m_entries.empty() ? -1.0 : best - m_now;
}

int ManualScheduler::runUntil(double target)
{
    int ran = 0;
    for (;;) {
        // The earliest due entry, ties in the order they were scheduled.
        auto next = m_entries.end();
        // Searched afresh each round, because a callback may add or cancel entries.
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->second.due > target)
                continue;
            if (next == m_entries.end() || it->second.due < next->second.due
                || (it->second.due == next->second.due && it->second.order < next->second.order))
                next = it;
        }
        if (next == m_entries.end())
            break;

        const TimerId id = next->first;
        Entry& entry = next->second;
        // Time moves before the call, so the callback sees its own due time, not the target.
        if (entry.due > m_now) {
            m_clock->advance(entry.due - m_now);
            m_now = entry.due;
        }
        std::function<void()> fn;
        if (entry.repeating) {
            // The copy also keeps the function alive if the callback cancels its own timer.
            fn = entry.fn; // stays scheduled; the callback may cancel it
            // Counts from the due time: with a period of 1, advancing 2.5 from zero runs it at 1
            // and 2.
            entry.due += entry.interval;
            entry.order = m_nextOrder++;
        } else {
            fn = std::move(entry.fn);
            m_entries.erase(id);
        }
        ++ran;
        if (fn)
            fn();
    }
    // Covers the rest after the last entry, here from 2 to 2.5.
    if (target > m_now) {
        m_clock->advance(target - m_now);
        m_now = target;
    }
    return ran;
}

} // namespace quorvane
