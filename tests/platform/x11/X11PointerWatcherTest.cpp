#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/XConnection.h"

#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace quorvane;

// Runs on an X server of its own (see tests/CMakeLists.txt); XTest fakes the
// pointer, which produces raw events as a real mouse does.
namespace {

class X11PointerWatcherTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(watcher.isAvailable()); }

    void fake(quint8 type, quint8 detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(input.get(), type, detail, XCB_CURRENT_TIME, input.root(), int16_t(x), int16_t(y), 0);
    }
    void flush() { xcb_flush(input.get()); }

    X11PointerWatcher watcher;
    XConnection input;
};

} // namespace

TEST_F(X11PointerWatcherTest, ABurstOfMotionEndsInFewerCallsWithTheLastPosition)
{
    int calls = 0;
    PointerState last;
    watcher.subscribe([&](const PointerState& s) {
        ++calls;
        last = s;
    });
    constexpr int kMotions = 200;
    for (int i = 0; i < kMotions; ++i)
        fake(XCB_MOTION_NOTIFY, 0, 10 + i, 20 + i);
    flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.position == QPoint(10 + kMotions - 1, 20 + kMotions - 1); }, 15000));
    EXPECT_TRUE(last.valid);
    // However the server spreads the burst over reads, events read in one
    // turn end in one call.
    EXPECT_LT(calls, kMotions) << "one call per turn, not per event";
    EXPECT_LE(watcher.deliveries(), watcher.rawEvents());
}

TEST_F(X11PointerWatcherTest, ButtonsHeldAreReadFromTheServer)
{
    PointerState last;
    watcher.subscribe([&](const PointerState& s) { last = s; });
    fake(XCB_MOTION_NOTIFY, 0, 300, 300);
    fake(XCB_BUTTON_PRESS, 1);
    flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.buttons == Qt::LeftButton; }, 15000));
    EXPECT_EQ(watcher.current().buttons, Qt::LeftButton);
    fake(XCB_BUTTON_RELEASE, 1);
    flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.buttons == Qt::NoButton; }, 15000));
}

TEST_F(X11PointerWatcherTest, AnUnsubscribedHandlerIsNotCalled)
{
    int calls = 0;
    int other = 0;
    const auto id = watcher.subscribe([&](const PointerState&) { ++calls; });
    watcher.subscribe([&](const PointerState&) { ++other; });
    watcher.unsubscribe(id);
    fake(XCB_MOTION_NOTIFY, 0, 50, 60);
    flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other > 0; }, 15000));
    EXPECT_EQ(calls, 0);
}

TEST_F(X11PointerWatcherTest, MotionReadWhileAskingWhereThePointerIsStillReachesTheHandlers)
{
    PointerState last;
    watcher.subscribe([&](const PointerState& s) { last = s; });
    fake(XCB_MOTION_NOTIFY, 0, 400, 410);
    // A round trip on the faking connection: the server has made the raw
    // event, so it comes before the reply to the next query.
    std::free(xcb_get_input_focus_reply(input.get(), xcb_get_input_focus(input.get()), nullptr));
    // Someone asks before the event loop turns: the query's reply drains the
    // socket, and the event waits in xcb's queue.
    EXPECT_EQ(watcher.current().position, QPoint(400, 410));
    EXPECT_TRUE(QTest::qWaitFor([&] { return last.position == QPoint(400, 410); }, 15000))
        << "the motion read during the query never reached the handlers";
}
