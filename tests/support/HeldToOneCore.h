#pragma once

#include <sched.h>

namespace quorvane::test {

// Holds the calling thread (and the threads it starts meanwhile) to the one
// core it runs on now, as `taskset` holds a process; the cores it had come
// back at the end of the scope.
class HeldToOneCore {
public:
    HeldToOneCore()
    {
        CPU_ZERO(&m_before);
        m_held = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        if (!m_held)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        const int core = sched_getcpu();
        CPU_SET(core >= 0 ? core : 0, &one);
        m_held = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~HeldToOneCore()
    {
        if (m_held)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    HeldToOneCore(const HeldToOneCore&) = delete;
    HeldToOneCore& operator=(const HeldToOneCore&) = delete;

    // False when the system refused: the caller runs on its usual cores.
    bool held() const { return m_held; }
    // How many cores the thread had before.
    int coresBefore() const { return CPU_COUNT(&m_before); }

private:
    cpu_set_t m_before;
    bool m_held = false;
};

} // namespace quorvane::test
