/*
 * Checks a pointer that slows down while Shift is held: real motion is divided by 50, the result
 * becomes the reported location, and the warp callback is asked to put the real pointer there.
 * Tracker records the requested warps and readies the pointer with screens, then the gate, then a
 * start at (500, 500). The tests cover plain slowing, a closed gate, stopping with Shift down and
 * the screen edge.
 */
#include "platform/capture/PrecisionPointer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvane;

namespace {

struct Tracker {
    std::vector<QPointF> warps;
    // The callback captures this, so a Tracker must stay where it was built; warps is declared
    // first so that it exists before the callback can run.
    PrecisionPointer pointer{[this](QPointF p) { warps.push_back(p); }};
    Tracker()
    {
        pointer.setScreens({CaptureScreen{QRectF(0, 0, 1920, 1080), 1.0, QPoint()}});
        pointer.setGateOpen(true);
        pointer.start(QPointF(500, 500));
    }
};

TEST(PrecisionPointer, ShiftSlowsMotionFiftyFoldAndWarpsTheRealPointer)
{
    Tracker t;
    t.pointer.shiftChanged(true);
    EXPECT_TRUE(t.pointer.isPrecisionModeActive());
    // The delta counts, not the position: 100 / 50 = 2 takes x from 500 to 502 although the real
    // pointer is at 600.
    t.pointer.pointerMoved(QPointF(600, 500), QPointF(100, 0), true);
    EXPECT_EQ(t.pointer.location(), QPointF(502, 500));
    t.pointer.pointerMoved(QPointF(502, 550), QPointF(0, 50), true); // y grows downward
    EXPECT_EQ(t.pointer.location(), QPointF(502, 501));
    EXPECT_EQ(t.warps, (std::vector<QPointF>{{502, 500}, {502, 501}}));
    t.pointer.pointerMoved(QPointF(502, 501), QPointF(0, 0), true); // no motion: nothing
    EXPECT_EQ(t.warps.size(), 2u);

    // Releasing Shift puts the real pointer where the slowed one was shown.
    t.pointer.shiftChanged(false);
    EXPECT_FALSE(t.pointer.isPrecisionModeActive());
    EXPECT_EQ(t.warps.back(), QPointF(502, 501));
    t.pointer.pointerMoved(QPointF(700, 700), QPointF(198, 199), false);
    EXPECT_EQ(t.pointer.location(), QPointF(700, 700));
}

TEST(PrecisionPointer, AClosedGateAndStoppingWithShiftHeldNeverWarp)
{
    Tracker closed;
    closed.pointer.setGateOpen(false); // window or full-screen mode
    closed.pointer.shiftChanged(true);
    closed.pointer.pointerMoved(QPointF(600, 500), QPointF(100, 0), true);
    EXPECT_FALSE(closed.pointer.isPrecisionModeActive());
    EXPECT_EQ(closed.pointer.location(), QPointF(600, 500));
    EXPECT_TRUE(closed.warps.empty());

    Tracker held;
    held.pointer.shiftChanged(true);
    held.pointer.pointerMoved(QPointF(600, 500), QPointF(100, 0), true);
    // Drops the warp made by the slowed move, leaving only those from stop() onward to be counted.
    held.warps.clear();
    held.pointer.stop();
    EXPECT_FALSE(held.pointer.isPrecisionModeActive());
    EXPECT_TRUE(held.warps.empty());
    held.pointer.pointerMoved(QPointF(10, 10), QPointF(1, 1), true); // not tracking
    EXPECT_TRUE(held.warps.empty());
}

TEST(PrecisionPointer, TheSlowedPointerStopsAtTheScreenEdge)
{
    Tracker t;
    t.pointer.start(QPointF(1, 1));
    t.pointer.shiftChanged(true);
    // Unclamped, 1 - 1000 / 50 would give -19 on both axes.
    t.pointer.pointerMoved(QPointF(0, 0), QPointF(-1000, -1000), true);
    EXPECT_EQ(t.pointer.location(), QPointF(0, 0));
    // A real pointer reported past the screens is brought back too.
    t.pointer.pointerMoved(QPointF(5000, 20), QPointF(0, 0), false);
    EXPECT_LT(t.pointer.location().x(), 1920);
    EXPECT_EQ(t.pointer.location().y(), 20);
}

} // namespace
