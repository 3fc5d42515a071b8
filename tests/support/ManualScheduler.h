#pragma once

#include "platform/time/Scheduler.h"
#include "support/ManualClock.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace quorvane {

// Test scheduler: nothing fires until advance() or runPending() is called.
class ManualScheduler final : public Scheduler {
public:
    // Uses the given clock (not owned), or a clock of its own when none is given.
    explicit ManualScheduler(ManualClock* clock = nullptr)
    {
        if (!clock) {
            m_ownClock = std::make_unique<ManualClock>();
            clock = m_ownClock.get();
        }
        m_clock = clock;
    }

    TimerId scheduleOnce(double seconds, std::function<void()> fn) override
    {
        const TimerId id = m_nextId++;
        Entry entry;
        entry.due = m_now + (seconds > 0.0 ? seconds : 0.0);
        entry.order = m_nextOrder++;
        entry.fn = std::move(fn);
        m_entries.emplace(id, std::move(entry));
        return id;
    }
    TimerId scheduleRepeating(double interval, std::function<void()> fn) override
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
    void cancel(TimerId id) override { m_entries.erase(id); }
    bool isScheduled(TimerId id) const override { return m_entries.count(id) != 0; }

    // Moves time forward by `seconds`, firing every timer that falls due on
    // the way, in due-time order (ties in scheduling order), with the clock
    // set to each timer's due time while it runs. Timers scheduled by a
    // callback fire in the same advance when they fall due within it; a
    // repeating timer fires once per period crossed. Returns how many ran.
    int advance(double seconds) { return runUntil(m_now + (seconds > 0.0 ? seconds : 0.0)); }
    // Runs what is due now (zero-delay tasks included) without moving time.
    int runPending() { return runUntil(m_now); }

    ManualClock& clock() { return *m_clock; }
    double elapsed() const { return m_now; }
    // Timers still waiting to fire.
    int pendingCount() const { return static_cast<int>(m_entries.size()); }
    // Seconds until the next timer falls due, or a negative number when none waits.
    double nextDueIn() const
    {
        double best = std::numeric_limits<double>::infinity();
        for (const auto& [id, entry] : m_entries)
            best = std::min(best, entry.due);
        return m_entries.empty() ? -1.0 : best - m_now;
    }

private:
    struct Entry {
        double due = 0.0;
        double interval = 0.0;
        bool repeating = false;
        quint64 order = 0;
        std::function<void()> fn;
    };

    int runUntil(double target)
    {
        int ran = 0;
        for (;;) {
            // The earliest due entry, ties in the order they were scheduled.
            auto next = m_entries.end();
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
            if (entry.due > m_now) {
                m_clock->advance(entry.due - m_now);
                m_now = entry.due;
            }
            std::function<void()> fn;
            if (entry.repeating) {
                fn = entry.fn; // stays scheduled; the callback may cancel it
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
        if (target > m_now) {
            m_clock->advance(target - m_now);
            m_now = target;
        }
        return ran;
    }

    std::unique_ptr<ManualClock> m_ownClock;
    ManualClock* m_clock = nullptr;
    double m_now = 0.0;
    TimerId m_nextId = 1;
    quint64 m_nextOrder = 1;
    std::map<TimerId, Entry> m_entries;
};

} // namespace quorvane
