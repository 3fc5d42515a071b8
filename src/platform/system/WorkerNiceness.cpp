#include "platform/system/WorkerNiceness.h"

#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace quorvane::WorkerNiceness {

namespace {

// A pool thread runs thousands of jobs: the system is asked once per thread
// and value, not per job.
thread_local int t_lowered = 0;

} // namespace

int currentThread()
{
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    return errno == 0 ? nice : 0;
}

void lowerCurrentThread(int niceness)
{
    if (niceness <= t_lowered)
        return;
    t_lowered = niceness;
    // Lowering the value again would need a privilege the application lacks
    // (and must not use when it has it): a thread at or below it stays.
    if (currentThread() >= niceness)
        return;
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), niceness);
}

} // namespace quorvane::WorkerNiceness
