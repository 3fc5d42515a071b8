#pragma once

#include "platform/time/Scheduler.h"
#include "windows/WindowManager.h"

namespace quorvane {

// Every deferred step of the window manager, one slot each: starting a slot
// again replaces its pending step, and the manager's destruction cancels all.
struct WindowManager::Timers {
    explicit Timers(Scheduler* s)
        : screenRestore(s), dragCheck(s), resizingUpdate(s), screenCheck(s), zoomWrite(s), resizeCheck(s)
    {
    }
    ScheduledTimer screenRestore;
    ScheduledTimer dragCheck;
    ScheduledTimer resizingUpdate;
    ScheduledTimer screenCheck;
    ScheduledTimer zoomWrite;
    ScheduledTimer resizeCheck;
};

} // namespace quorvane
