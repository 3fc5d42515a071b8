/*
 * Collects the usage signals delivered to it so that a test can look at them afterwards. One mutex
 * guards the list, so signals may be delivered on one thread while another reads.
 */
#pragma once

#include "platform/analytics/UsageSignals.h"

#include <QMutex>
#include <QMutexLocker>

#include <vector>

namespace quorvane {

// Keeps every signal in memory.
class RecordingUsageSignalSink final : public UsageSignalSink {
public:
    void deliver(const UsageSignal& signal) override
    {
        QMutexLocker lock(&m_mutex);
        m_signals.push_back(signal);
    }
    // Returns a copy made under the lock: signals that come later neither show up in it nor
    // invalidate it.
    std::vector<UsageSignal> signalsSent() const
    {
        QMutexLocker lock(&m_mutex);
        return m_signals;
    }
    std::vector<UsageSignal> signalsNamed(const QString& name) const
    {
        QMutexLocker lock(&m_mutex);
        std::vector<UsageSignal> named;
        for (const UsageSignal& s : m_signals) {
            if (s.name == name)
                named.push_back(s);
        }
        return named;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_signals.clear();
    }

private:
    mutable QMutex m_mutex;
    std::vector<UsageSignal> m_signals;
};

} // namespace quorvane
