#pragma once

namespace quorvane::WorkerNiceness {

// Lowers the calling thread's scheduling priority to at least `niceness`
// (Linux nice values are per thread). Bulk work on a pool calls it at the
// start of each job, so that the main thread and the display server, which
// the user waits on, get a core first when every core is busy; idle cores
// still go to the workers. Never raises a priority: a thread already as low
// or lower keeps its value, and so does one with `niceness` 0 or less.
void lowerCurrentThread(int niceness);

// The value for bulk work whose result the user does not wait on in the
// same turn (counts, saves, thumbnails).
inline constexpr int bulkWork = 5;

// The value for a view's own preparation, drawn a turn or two later (the
// canvas's images made ready to draw): below the main thread, whose turns it
// would otherwise cut into, above bulk work.
inline constexpr int viewWork = 2;

// The calling thread's nice value.
int currentThread();

} // namespace quorvane::WorkerNiceness
