/*
 * Checks how FocusGrabWatcher tells keys that return when a grab ends from an ordinary focus
 * change. Hand-made XCB events go straight into nativeEventFilter(), so no X server is needed, and
 * keysCameBackFromAGrab() is read after each. The answer is kept between events: a later focus-in
 * may change it, other events may not.
 */
#include "platform/x11/FocusGrabWatcher.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace quorvane;

namespace {

// Sends one event and returns the watcher's answer after it. Calls on the same watcher build up a
// sequence, since it remembers the earlier ones.
bool afterFocusIn(FocusGrabWatcher& watcher, quint8 type, quint8 mode, quint8 detail)
{
    xcb_focus_in_event_t event{};
    event.response_type = type;
    event.mode = mode;
    event.detail = detail;
    watcher.nativeEventFilter("xcb_generic_event_t", &event, nullptr);
    return watcher.keysCameBackFromAGrab();
}

} // namespace

TEST(FocusGrabWatcherTest, OnlyKeysHandedBackAtAGrabsEndCountAsComingBackFromIt)
{
    struct Case {
        const char* what;
        quint8 type;
        quint8 mode;
        quint8 detail;
        bool fromGrab;
    };
    const Case cases[] = {
        {"a grab let go", XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB, XCB_NOTIFY_DETAIL_NONLINEAR, true},
        {"sent by the server (high bit)", XCB_FOCUS_IN | 0x80, XCB_NOTIFY_MODE_UNGRAB, XCB_NOTIFY_DETAIL_ANCESTOR, true},
        {"given by the window manager", XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR, false},
        {"given while a grab holds the keys", XCB_FOCUS_IN, XCB_NOTIFY_MODE_WHILE_GRABBED,
         XCB_NOTIFY_DETAIL_NONLINEAR, false},
    };
    for (const Case& c : cases) {
        // A new watcher for each case, so the answer to one cannot carry over into the next.
        FocusGrabWatcher watcher;
        EXPECT_EQ(afterFocusIn(watcher, c.type, c.mode, c.detail), c.fromGrab) << c.what;
    }
}

TEST(FocusGrabWatcherTest, TheLastWayTheKeysCameDecidesAndOtherEventsLeaveItAlone)
{
    FocusGrabWatcher watcher;
    ASSERT_TRUE(afterFocusIn(watcher, XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB, XCB_NOTIFY_DETAIL_NONLINEAR));
    // The pointer's window and the keys leaving say nothing about how they came.
    EXPECT_TRUE(afterFocusIn(watcher, XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_POINTER));
    EXPECT_TRUE(afterFocusIn(watcher, XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR));
    // Zeroed, so its bytes read as a focus-in with mode NORMAL (0), which would turn the answer
    // false if the filter ignored the event type's name.
    xcb_generic_event_t other{};
    other.response_type = XCB_FOCUS_IN;
    watcher.nativeEventFilter("windows_generic_MSG", &other, nullptr);
    EXPECT_TRUE(watcher.keysCameBackFromAGrab());
    // The person turning back to us: a plain focus change.
    EXPECT_FALSE(afterFocusIn(watcher, XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR));
}
