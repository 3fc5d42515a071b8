/*
 * Records whether the latest focus-in event came from the end of a keyboard grab, and returns
 * false throughout so that Qt still handles the events.
 */
#include "platform/x11/FocusGrabWatcher.h"

#include <xcb/xcb.h>

namespace quorvane {

bool FocusGrabWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN)
        return false;
    const auto* focusIn = static_cast<const xcb_focus_in_event_t*>(message);
    // Qt itself passes over these: the pointer's window, not the keys'.
    if (focusIn->detail == XCB_NOTIFY_DETAIL_POINTER)
        return false;
    // Assigned, not only set: a later ordinary focus-in clears the flag again.
    m_fromGrab = focusIn->mode == XCB_NOTIFY_MODE_UNGRAB;
    return false;
}

} // namespace quorvane
