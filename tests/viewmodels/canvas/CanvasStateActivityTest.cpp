/*
 * Checks how long the zoom, pan, opacity and slider flags of CanvasState outlive their last
 * trigger, and when the settings are written meanwhile. While a zoom, a pan or an opacity
 * interaction is active, setters change the state at once but the save is held; it is written when
 * the last of these ends, on a flush or on quit. The slider flag has a longer delay and holds no
 * save. The tests trigger activity, move manual time to either side of a delay and compare the
 * flags with saveCount().
 */
#include "CanvasStateFixture.h"

#include <QCoreApplication>

namespace quorvane::test {
namespace {

using CanvasStateActivity = CanvasStateTest;

TEST_F(CanvasStateActivity, ActivityFlagsClearAfterTheLastMark)
{
    struct Case {
        const char* name;
        std::function<void(CanvasState&)> mark;
        std::function<bool(const CanvasState&)> flag;
    };
    const std::vector<Case> cases = {
        {"zoom", [](CanvasState& s) { s.markZoomActivity(); }, [](const CanvasState& s) { return s.isZooming(); }},
        {"pan", [](CanvasState& s) { s.markPanningActivity(); }, [](const CanvasState& s) { return s.isPanning(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state per case drops the timers of the case before, which the pending count at the
        // end of the loop relies on.
        makeState();
        // Ten steps 0.1 s apart keep the flag up throughout.
        for (int i = 0; i < 10; ++i) {
            c.mark(*state);
            EXPECT_TRUE(c.flag(*state));
            advance(0.1);
            EXPECT_TRUE(c.flag(*state));
        }
        // The loop ends 0.1 s after the last mark, so these steps probe 0.14 s and 0.16 s, on
        // either side of the 0.15 s delay.
        advance(0.04);
        EXPECT_TRUE(c.flag(*state));
        advance(0.02);
        EXPECT_FALSE(c.flag(*state));
        // Ten marks must not leave ten timers behind: once the flag is down, nothing may be
        // waiting.
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

TEST_F(CanvasStateActivity, OpacityInteractionWritesOnceAfterTheLastCall)
{
    state->beginOpacityInteraction();
    EXPECT_TRUE(state->isOpacityInteractionActive());
    // The scale is set as well as the opacity because the hold covers the whole viewport, not just
    // the value being dragged.
    state->setCanvasScale(3.0);
    state->setCanvasOpacity(0.4);
    EXPECT_EQ(saveCount(), 0);

    advance(0.15);
    // This restarts the 0.2 s delay. The next check comes 0.30 s after the first call but only
    // 0.15 s after this one, so the save is still held; 0.06 s later it is due.
    state->beginOpacityInteraction();
    advance(0.15);
    EXPECT_EQ(saveCount(), 0);
    advance(0.06);
    EXPECT_FALSE(state->isOpacityInteractionActive());
    EXPECT_EQ(saveCount(), 1);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), 3.0);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasOpacity")), 0.4);
}

TEST_F(CanvasStateActivity, ZoomAndPanStepsWriteTheViewportOnceWhenBothStop)
{
    // Wheel zoom steps, then a pan that starts while zooming is still on.
    for (int i = 0; i < 5; ++i) {
        state->markZoomActivity();
        state->setCanvasOffset(QSizeF(10.0 * i, 0));
        state->setCanvasScale(1.0 + 0.1 * i);
        advance(0.05);
    }
    // The last zoom mark was 0.05 s ago, so zooming ends first. After the next 0.12 s it is 0.17 s
    // old and over, while the pan is 0.12 s old and still holds the save.
    state->markPanningActivity();
    state->setCanvasOffset(QSizeF(77, 33));
    EXPECT_EQ(saveCount(), 0);
    EXPECT_TRUE(state->hasDeferredSave());
    advance(0.12); // zooming stops, panning goes on
    EXPECT_FALSE(state->isZooming());
    EXPECT_EQ(saveCount(), 0);
    advance(0.05);
    EXPECT_FALSE(state->isPanning());
    EXPECT_EQ(saveCount(), 1);
    EXPECT_FALSE(state->hasDeferredSave());
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), 1.4);
    const auto offset = defaults->dictionaryValue(QStringLiteral("CanvasOffset"));
    ASSERT_TRUE(offset.has_value());
    // The pan's offset is stored, not the 40 of the last zoom step: a held save writes the values
    // current when it runs.
    EXPECT_DOUBLE_EQ(offset->value(QStringLiteral("width")).toDouble(), 77);

    // Activity that ends with nothing to save writes nothing.
    state->markZoomActivity();
    advance(0.2);
    EXPECT_EQ(saveCount(), 1);
}

TEST_F(CanvasStateActivity, AFlushWritesAHeldSaveAtOnceAndOnlyOnce)
{
    state->markZoomActivity();
    state->setCanvasScale(2.5);
    EXPECT_EQ(saveCount(), 0);
    // The flush does not wait for the zoom to end, although its flag is still up.
    state->flushDeferredSave();
    EXPECT_EQ(saveCount(), 1);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), 2.5);
    // Neither a second flush nor the end of the zoom may write again, since the first flush used
    // up the held save.
    state->flushDeferredSave();
    advance(0.2);
    EXPECT_EQ(saveCount(), 1);

    // Quitting writes what a zoom still holds.
    state->markZoomActivity();
    state->setCanvasScale(3.5);
    // Invoking the signal by name emits it without ending the test process, and the direct
    // connection type finishes the call before the checks below.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(saveCount(), 2);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), 3.5);
}

TEST_F(CanvasStateActivity, UpdateOpacitySteps)
{
    struct Case {
        double start;
        double delta;
        double expected;
    };
    // The result is clamped to 0.1 to 1.0: 1.0 - 5.0 gives 0.1 and 0.5 + 0.8 gives 1.0. A step as
    // small as 0.0005 leaves 0.5 as it is.
    const std::vector<Case> cases = {
        {1.0, -5.0, 0.1},   {1.0, -0.25, 0.75}, {0.5, 0.8, 1.0},
        {0.5, 0.0005, 0.5}, {0.1, -0.1, 0.1},   {0.2, -0.1, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " + " << c.delta);
        makeState();
        state->setCanvasOpacity(c.start);
        // Setting the start value saved at once, so that write is removed before counting.
        writtenKeys.clear();
        state->updateOpacity(c.delta);
        EXPECT_NEAR(state->canvasOpacity(), c.expected, 1e-12);
        EXPECT_TRUE(state->showOpacitySlider());
        EXPECT_TRUE(state->isOpacityInteractionActive());
        EXPECT_EQ(saveCount(), 0);
        // Just past the 0.2 s interaction delay. One save follows in each case, also where the
        // opacity did not move.
        advance(0.201);
        EXPECT_EQ(saveCount(), 1);
        // This brings the total to 1.511 s, just past the slider's 1.5 s.
        advance(1.31);
        EXPECT_FALSE(state->showOpacitySlider());
    }
}

TEST_F(CanvasStateActivity, TinyOpacityStepStillRestartsTheInteractionAndSlider)
{
    state->setCanvasOpacity(0.5);
    state->updateOpacity(0.2);
    advance(0.15);
    changedCount = 0;
    state->updateOpacity(0.0005);
    EXPECT_DOUBLE_EQ(state->canvasOpacity(), 0.7);
    EXPECT_GE(changedCount, 1); // the slider was shown again
    // Now 0.30 s after the first step, the interaction would be over had the tiny step not
    // restarted it.
    advance(0.15);
    EXPECT_TRUE(state->isOpacityInteractionActive());
    advance(0.06);
    EXPECT_FALSE(state->isOpacityInteractionActive());
}

TEST_F(CanvasStateActivity, OpacitySliderHidesOneAndAHalfSecondsAfterTheLastTrigger)
{
    state->triggerOpacitySlider();
    advance(1.0);
    state->triggerOpacitySlider();
    // 2.4 s after the first trigger but 1.4 s after the second, so the slider stays up only if the
    // second trigger restarted the delay.
    advance(1.4);
    EXPECT_TRUE(state->showOpacitySlider());
    advance(0.11);
    EXPECT_FALSE(state->showOpacitySlider());
}

TEST_F(CanvasStateActivity, DestroyingTheStateCancelsItsTimers)
{
    state->markZoomActivity();
    state->markPanningActivity();
    state->updateOpacity(-0.3);
    EXPECT_GT(scheduler.pendingCount(), 0);
    // The scheduler outlives the state, so a timer left in it would still come due in the advance
    // below.
    state.reset();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    advance(5.0); // nothing left to fire into a destroyed state
}

} // namespace
} // namespace quorvane::test
