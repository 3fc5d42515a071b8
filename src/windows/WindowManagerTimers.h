#pragma once

#include "platform/time/Scheduler.h"
#include "windows/WindowManager.h"

namespace quorvane {

// Every deferred step of the window manager, one slot each: starting a slot
// again replaces its pending step, and the manager's destruction cancels all.
struct WindowManager::Timers {
    explicit Timers(Scheduler* s)
        : dockSizeUpdate(s), anchorStage(s), debounce(s), hideToolbar(s), screenRestore(s), dragCheck(s),
          resizingUpdate(s), screenCheck(s), monitorRestart(s), fadeDone(s), zoomWrite(s), ghostIndicator(s), presentationReveal(s), positionMenu(s), resizeCheck(s), spareCanvas(s)
    {
    }
    ScheduledTimer dockSizeUpdate;
    ScheduledTimer anchorStage;
    ScheduledTimer debounce;
    ScheduledTimer hideToolbar;
    ScheduledTimer screenRestore;
    ScheduledTimer dragCheck;
    ScheduledTimer resizingUpdate;
    ScheduledTimer screenCheck;
    ScheduledTimer monitorRestart;
    ScheduledTimer fadeDone;
    ScheduledTimer zoomWrite;
    ScheduledTimer ghostIndicator;
    ScheduledTimer presentationReveal;
    ScheduledTimer positionMenu;
    ScheduledTimer resizeCheck;
    ScheduledTimer spareCanvas;
};

} // namespace quorvane
