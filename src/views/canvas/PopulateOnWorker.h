#pragma once

#include "platform/system/WorkerNiceness.h"

#include <QThreadPool>

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace quorvane {

// Faults a block of fresh memory in on `pool`, its contents untouched: the
// first touch of each page on the main thread was most of some turns (a
// fault is dear in a virtual machine). From the end back, to meet the main
// thread filling it from the start.
inline void populateOnWorker(QThreadPool& pool, const void* data, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    if (end <= first || end - first < 16 * page)
        return;
    pool.start([first, end, page] {
        WorkerNiceness::lowerCurrentThread(WorkerNiceness::viewWork);
        const uintptr_t chunk = 64 * page;
        for (uintptr_t to = end; to > first;) {
            const uintptr_t from = to - first > chunk ? to - chunk : first;
            // Whatever it answers, the first touch faults in what is left.
            if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
                return;
            to = from;
        }
    });
#else
    (void)pool;
    (void)data;
    (void)bytes;
#endif
}

} // namespace quorvane
