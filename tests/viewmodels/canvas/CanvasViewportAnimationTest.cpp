/*
 * Tests the two motions that move the canvas viewport frame by frame: a timed animation to a
 * target and a continuous zoom that runs until it is finished. During either, frames post ticks
 * and change only the in-flight scale and offset; the published viewport and the settings wait for
 * the commit, which saves once. Cancelling, or starting a motion over another, decides whether the
 * in-flight values are kept or dropped. The tests step manual time at 120 frames a second, often
 * with half a millisecond extra so that rounding cannot leave out the last frame.
 */
#include "CanvasStateFixture.h"

#include "platform/Log.h"

#include <cmath>
#include <limits>

namespace quorvane::test {
namespace {

using Curve = CanvasState::ViewportAnimationCurve;
using Direction = CanvasState::ContinuousZoomDirection;

class CanvasViewportAnimation : public CanvasStateTest {
protected:
    void SetUp() override
    {
        CanvasStateTest::SetUp();
        // The sink captures this fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        setLogSink([this](const QString& line) { logLines.push_back(line); });
    }
    void TearDown() override
    {
        setLogSink({});
        CanvasStateTest::TearDown();
    }

    // Not the opposite of isRunning(): each requires all of its five conditions, so a motion that
    // was only partly cleaned up fails both checks.
    bool isIdle() const
    {
        return !state->isProgrammaticViewportAnimating() && !state->isSuspendingViewportPersistence()
            && !state->isZooming() && !state->programmaticCurrentScale() && !state->programmaticCurrentOffset();
    }
    bool isRunning() const
    {
        return state->isProgrammaticViewportAnimating() && state->isSuspendingViewportPersistence()
            && state->isZooming() && state->programmaticCurrentScale() && state->programmaticCurrentOffset();
    }

    QStringList logLines;
};

TEST_F(CanvasViewportAnimation, EasingCurves)
{
    struct Case {
        Curve curve;
        double progress;
        double eased;
    };
    // Ease-out is 1 - (1 - p)^3, so 0.5 gives 1 - 0.125 = 0.875. Ease-in-out is 4p^3 up to the
    // middle and mirrored after it, so 0.25 gives 0.0625 and 0.75 gives 0.9375. Progress outside 0
    // to 1 is clamped first: 1.5 gives 1 and -1 gives 0.
    const std::vector<Case> cases = {
        {Curve::easeOutCubic, 0.0, 0.0},      {Curve::easeOutCubic, 0.5, 0.875},
        {Curve::easeOutCubic, 1.0, 1.0},      {Curve::easeInOutCubic, 0.0, 0.0},
        {Curve::easeInOutCubic, 0.25, 0.0625}, {Curve::easeInOutCubic, 0.5, 0.5},
        {Curve::easeInOutCubic, 0.75, 0.9375}, {Curve::easeInOutCubic, 1.0, 1.0},
        {Curve::easeOutCubic, 1.5, 1.0},      {Curve::easeOutCubic, -1.0, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CanvasState::easedProgress(c.curve, c.progress), c.eased, 1e-12) << c.progress;
}

TEST_F(CanvasViewportAnimation, TargetWithinThresholdsIsAssignedAtOnce)
{
    // The target is 0.00005 in scale and 0.05 in each offset direction away, too near to be worth
    // frames. It is still applied exactly, through the ordinary setters.
    state->animateViewport(1.00005, QSizeF(0.05, -0.05), 0.3, Curve::easeOutCubic);
    EXPECT_TRUE(ticks.empty());
    EXPECT_TRUE(isIdle());
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.00005);
    EXPECT_EQ(state->canvasOffset(), QSizeF(0.05, -0.05));
    EXPECT_EQ(saveCount(), 2); // each assignment saves
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CanvasViewportAnimation, RunsFramesWithoutTouchingThePublishedViewportThenCommitsOnce)
{
    state->setCanvasOffset(QSizeF(10, 20));
    writtenKeys.clear();
    state->animateViewport(3.0, QSizeF(110, -80), 1.0, Curve::easeInOutCubic);
    ASSERT_TRUE(isRunning());
    // The start posts a tick with the unchanged viewport before any time has passed, so later tick
    // counts are one higher than the number of frames.
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_DOUBLE_EQ(ticks[0].scale, 1.0);
    EXPECT_EQ(ticks[0].offset, QSizeF(10, 20));

    changedCount = 0;
    advance(0.5005);
    // Halfway in time is halfway in the eased value for this curve: the
    // scale moves linearly in it, so 1 -> 3 passes 2.
    EXPECT_NEAR(*state->programmaticCurrentScale(), 2.0, 1e-6);
    // The offset follows the same eased value: halfway from 10 to 110 is 60, and halfway from 20
    // to -80 is -30.
    EXPECT_NEAR(state->programmaticCurrentOffset()->width(), 60.0, 1e-4);
    EXPECT_NEAR(state->programmaticCurrentOffset()->height(), -30.0, 1e-4);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.0);
    EXPECT_EQ(state->canvasOffset(), QSizeF(10, 20));
    EXPECT_EQ(changedCount, 0); // frames wake tick observers only
    // Sixty frames in half a second, plus the start tick.
    EXPECT_EQ(ticks.size(), 61u);
    EXPECT_EQ(saveCount(), 0);

    advance(0.6);
    EXPECT_TRUE(isIdle());
    EXPECT_DOUBLE_EQ(state->canvasScale(), 3.0);
    EXPECT_EQ(state->canvasOffset(), QSizeF(110, -80));
    EXPECT_NEAR(ticks.back().scale, 3.0, 1e-9);
    EXPECT_NEAR(ticks.back().offset.width(), 110.0, 1e-9);
    // The commit writes scale and offset together, unlike the direct assignment of a near target,
    // which saves twice.
    EXPECT_EQ(saveCount(), 1);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), 3.0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CanvasViewportAnimation, DurationBelowTheMinimumRunsOverFiftyMilliseconds)
{
    // Zero, negative, too short and NaN durations all run for 0.05 s: still going at 0.045 s and
    // over by 0.065 s.
    for (double duration : {0.0, -4.0, 0.01, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(duration);
        makeState();
        // A default QSizeF is (-1, -1), not (0, 0), so this target moves the offset by one unit
        // each way as well.
        state->animateViewport(2.0, QSizeF(), duration, Curve::easeOutCubic);
        advance(0.045);
        EXPECT_TRUE(state->isProgrammaticViewportAnimating());
        advance(0.02);
        EXPECT_FALSE(state->isProgrammaticViewportAnimating());
        EXPECT_DOUBLE_EQ(state->canvasScale(), 2.0);
    }
}

TEST_F(CanvasViewportAnimation, CancelKeepsTheViewportShownNotTheTarget)
{
    state->animateViewport(5.0, QSizeF(400, 400), 1.0, Curve::easeOutCubic);
    advance(0.25);
    // Copied before the cancel, which empties the in-flight values.
    const double shownScale = *state->programmaticCurrentScale();
    const QSizeF shownOffset = *state->programmaticCurrentOffset();
    ASSERT_GT(shownScale, 1.0);
    ASSERT_LT(shownScale, 5.0);

    state->cancelProgrammaticViewportAnimation();
    EXPECT_TRUE(isIdle());
    // The cancel publishes what was on screen and saves it, so the view does not jump to the
    // target or back to the start.
    EXPECT_DOUBLE_EQ(state->canvasScale(), shownScale);
    EXPECT_EQ(state->canvasOffset(), shownOffset);
    EXPECT_EQ(saveCount(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // Cancelling again, with nothing running, changes nothing.
    state->cancelProgrammaticViewportAnimation();
    EXPECT_EQ(saveCount(), 1);
}

TEST_F(CanvasViewportAnimation, NewAnimationRestartsFromThePublishedViewport)
{
    state->animateViewport(3.0, QSizeF(100, 0), 1.0, Curve::easeOutCubic);
    advance(0.5);
    // Leaves the second animation's start tick at the front of the list.
    ticks.clear();
    state->animateViewport(0.5, QSizeF(-50, 0), 0.2, Curve::easeOutCubic);
    ASSERT_FALSE(ticks.empty());
    EXPECT_DOUBLE_EQ(ticks.front().scale, 1.0); // the first one was dropped uncommitted
    advance(0.3);
    EXPECT_TRUE(isIdle());
    EXPECT_DOUBLE_EQ(state->canvasScale(), 0.5);
    EXPECT_EQ(state->canvasOffset(), QSizeF(-50, 0));
    // Only the second animation commits. Had the first one been committed when it was replaced,
    // there would be two saves.
    EXPECT_EQ(saveCount(), 1);
}

TEST_F(CanvasViewportAnimation, ZoomEndTimerDoesNotCutAnAnimationShort)
{
    // Both this mark and the animation raise the zooming flag. The mark's timer falls due inside
    // the 0.5 s run and must not lower a flag the animation still needs.
    state->markZoomActivity();
    state->animateViewport(2.0, QSizeF(), 0.5, Curve::easeOutCubic);
    advance(0.2); // past the 0.15 s zoom-end delay
    EXPECT_TRUE(state->isZooming());
}

TEST_F(CanvasViewportAnimation, TargetsAreFiniteAndClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
        double scale;
        QSizeF offset;
    };
    // Each is refused before the start tick, with a single log line. A bad offset also refuses the
    // valid 2.0 beside it, while restoreViewport() would have applied that scale.
    for (const Bad& bad : {Bad{nan, QSizeF()}, Bad{inf, QSizeF()}, Bad{2.0, QSizeF(nan, 0)}, Bad{2.0, QSizeF(0, -inf)}}) {
        logLines.clear();
        state->animateViewport(bad.scale, bad.offset, 0.2, Curve::easeOutCubic);
        EXPECT_TRUE(isIdle());
        EXPECT_TRUE(ticks.empty());
        ASSERT_EQ(logLines.size(), 1);
        EXPECT_TRUE(logLines[0].startsWith(QStringLiteral("Failed to animate the canvas viewport")));
    }
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.0);

    state->animateViewport(1e9, QSizeF(), 0.1, Curve::easeOutCubic);
    advance(0.2);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 200.0);
    // The target is clamped before the run, so no frame on the way passes the limit either.
    for (const Tick& tick : ticks)
        EXPECT_LE(tick.scale, 200.0);

    // A finite negative scale is not refused but clamped to the minimum.
    state->animateViewport(-3.0, QSizeF(), 0.1, Curve::easeOutCubic);
    advance(0.2);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 0.001);
}

TEST_F(CanvasViewportAnimation, DestroyingTheStateStopsTheFrames)
{
    state->animateViewport(4.0, QSizeF(), 1.0, Curve::easeOutCubic);
    advance(0.1);
    state.reset();
    // The fixture's observer is still registered, so a frame that ran after this point would add
    // to the count.
    const size_t before = ticks.size();
    EXPECT_EQ(scheduler.pendingCount(), 0);
    advance(1.0);
    EXPECT_EQ(ticks.size(), before);
}

// ---- Continuous zoom ----------------------------------------------------------------

TEST_F(CanvasViewportAnimation, OneSecondOfZoomInMultipliesTheScaleByTheRate)
{
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    ASSERT_TRUE(isRunning());
    ASSERT_EQ(ticks.size(), 1u);
    // 120 frames of 1/120 s, each multiplying the scale by 1.8^(1/120), make 1.8 in all.
    advance(1.0005);
    EXPECT_EQ(ticks.size(), 121u);
    EXPECT_NEAR(*state->programmaticCurrentScale(), 1.8, 1e-9);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.0);

    state->finishContinuousZoom(true);
    EXPECT_TRUE(isIdle());
    EXPECT_NEAR(state->canvasScale(), 1.8, 1e-9);
    EXPECT_EQ(saveCount(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CanvasViewportAnimation, ZoomOutDividesByTheRate)
{
    state->setCanvasScale(3.6);
    state->startContinuousZoom(Direction::zoomOut, QPointF(0, 0));
    advance(1.0005);
    state->finishContinuousZoom(true);
    // 3.6 / 1.8 = 2.0 after one second.
    EXPECT_NEAR(state->canvasScale(), 2.0, 1e-9);
}

TEST_F(CanvasViewportAnimation, OneFrameAboutAnAnchorKeepsTheAnchoredPointStill)
{
    state->setCanvasScale(2.0);
    state->setCanvasOffset(QSizeF(100, 50));
    state->startContinuousZoom(Direction::zoomIn, QPointF(400, 300));
    advance(1.0 / 120.0);
    ASSERT_EQ(ticks.size(), 2u);
    // One frame multiplies the scale by 1.8^(1/120), about 1.00491. The distance from offset to
    // anchor grows by the same factor: 400 - 300 * 1.00491 = 98.527 and 300 - 250 * 1.00491 =
    // 48.772.
    EXPECT_NEAR(ticks[1].scale, 2.00982, 1e-5);
    EXPECT_NEAR(ticks[1].offset.width(), 98.527, 1e-3);
    EXPECT_NEAR(ticks[1].offset.height(), 48.772, 1e-3);
    // The canvas point under the anchor is the same before and after.
    EXPECT_NEAR((400 - 100) / 2.0, (400 - ticks[1].offset.width()) / ticks[1].scale, 1e-9);
}

TEST_F(CanvasViewportAnimation, ALateFrameAdvancesAtMostAThirtiethOfASecond)
{
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    // Moves the clock without running timers, so the next frame finds about 0.508 s gone by.
    // Uncapped it would zoom by about 1.35 in one jump; capped at 1/30 s it zooms by 1.0198.
    clock.advance(0.5); // the main thread was busy
    advance(1.0 / 120.0);
    EXPECT_NEAR(*state->programmaticCurrentScale(), std::pow(1.8, 1.0 / 30.0), 1e-12);
    EXPECT_NEAR(*state->programmaticCurrentScale(), 1.0198, 1e-4);
}

TEST_F(CanvasViewportAnimation, ZoomStepClampsAndReportsNoChangeAtTheLimits)
{
    // A full second gives the full 1.8, so the cap of 1/30 s is not applied in this function but
    // to the time the frames pass in.
    auto step = state->continuousZoomStep(Direction::zoomIn, QPointF(), 1.0);
    ASSERT_TRUE(step.has_value());
    EXPECT_NEAR(step->first, 1.8, 1e-12);
    // A tiny step below the minimum frame time would still change the scale.
    EXPECT_TRUE(state->continuousZoomStep(Direction::zoomOut, QPointF(), 1.0 / 240.0).has_value());

    // At a limit the clamped result equals the current scale, which is reported as no value.
    state->setCanvasScale(200.0);
    EXPECT_FALSE(state->continuousZoomStep(Direction::zoomIn, QPointF(), 1.0 / 30.0).has_value());
    state->setCanvasScale(0.001);
    EXPECT_FALSE(state->continuousZoomStep(Direction::zoomOut, QPointF(), 1.0 / 30.0).has_value());
    // 199.9 * 1.8 is well over the maximum, but the clamped 200 still differs from 199.9, so the
    // step counts.
    state->setCanvasScale(199.9);
    step = state->continuousZoomStep(Direction::zoomIn, QPointF(), 1.0);
    ASSERT_TRUE(step.has_value());
    EXPECT_DOUBLE_EQ(step->first, 200.0);
}

TEST_F(CanvasViewportAnimation, AHeldZoomFarOutMovesAsFastAsAnywhere)
{
    // Each frame a sixtieth of a second: held for 4.5 s from the far end.
    state->setCanvasScale(0.001);
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    for (int frame = 0; frame < 270; ++frame)
        advance(1.0 / 60.0);
    // 1.8^4.5 is about 14.1, allowed to be 5 percent off. At 0.001 a frame of 1/120 s adds only
    // about 0.000005, so a fixed smallest change would stall the zoom here; the ratio shows it
    // does not.
    EXPECT_NEAR(*state->programmaticCurrentScale() / 0.001, std::pow(1.8, 4.5), 0.05 * std::pow(1.8, 4.5));
}

TEST_F(CanvasViewportAnimation, ZoomingInAtTheMaximumPostsNothingAndKeepsTheScale)
{
    state->setCanvasScale(200.0);
    state->startContinuousZoom(Direction::zoomIn, QPointF(300, 200));
    advance(0.5);
    EXPECT_EQ(ticks.size(), 1u); // only the start tick
    // Reaching the limit does not end the zoom; it goes on without ticks until it is finished.
    EXPECT_TRUE(state->isContinuousZoomRunning());
    state->finishContinuousZoom(true);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 200.0);
}

TEST_F(CanvasViewportAnimation, FinishingWithoutCommitReturnsToThePublishedViewport)
{
    state->startContinuousZoom(Direction::zoomIn, QPointF(50, 50));
    advance(0.3);
    state->finishContinuousZoom(false);
    EXPECT_TRUE(isIdle());
    EXPECT_DOUBLE_EQ(state->canvasScale(), 1.0);
    EXPECT_EQ(state->canvasOffset(), QSizeF(0, 0));
    // The finish saves even without a commit, and what it writes is the unchanged published
    // viewport.
    EXPECT_EQ(saveCount(), 1);
}

TEST_F(CanvasViewportAnimation, RestartingContinuousZoomSavesAndContinuesFromTheReachedViewport)
{
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    advance(0.5);
    const double reached = *state->programmaticCurrentScale();
    // A second start finishes the first zoom with a commit. That accounts for the save and for the
    // published scale being the one reached.
    state->startContinuousZoom(Direction::zoomOut, QPointF(10, 10));
    EXPECT_EQ(saveCount(), 1);
    EXPECT_DOUBLE_EQ(state->canvasScale(), reached);
    EXPECT_DOUBLE_EQ(defaults->doubleValue(QStringLiteral("CanvasScale")), reached);
    EXPECT_TRUE(isRunning());
    EXPECT_EQ(state->continuousZoomDirection(), Direction::zoomOut);
    EXPECT_EQ(state->continuousZoomAnchor(), QPointF(10, 10));
    state->finishContinuousZoom(true);
}

TEST_F(CanvasViewportAnimation, AnimationStopsARunningContinuousZoom)
{
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    advance(0.5);
    const double reached = *state->programmaticCurrentScale();

    // Starting an animation commits a running zoom first, whereas a running animation would be
    // dropped uncommitted.
    state->animateViewport(4.0, QSizeF(20, 20), 0.2, Curve::easeOutCubic);
    EXPECT_FALSE(state->isContinuousZoomRunning());
    EXPECT_FALSE(state->continuousZoomDirection().has_value());
    EXPECT_DOUBLE_EQ(ticks.back().scale, reached); // the animation starts where the zoom got to
    advance(0.1);
    // Only the animation drives the in-flight viewport now: it lies between the two.
    EXPECT_GT(*state->programmaticCurrentScale(), reached);
    EXPECT_LT(*state->programmaticCurrentScale(), 4.0);
    advance(0.2);
    EXPECT_TRUE(isIdle());
    EXPECT_DOUBLE_EQ(state->canvasScale(), 4.0);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CanvasViewportAnimation, ContinuousZoomStopsARunningAnimationKeepingItsViewport)
{
    state->animateViewport(4.0, QSizeF(200, 0), 1.0, Curve::easeOutCubic);
    advance(0.3);
    const double shown = *state->programmaticCurrentScale();
    // The zoom commits the animation's in-flight viewport and starts from there, so the published
    // scale is already the shown one while the zoom runs.
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(state->canvasScale(), shown);
    EXPECT_EQ(saveCount(), 1);
    advance(1.0005);
    // Nothing of the old animation is left to pull the viewport to its target.
    EXPECT_NEAR(*state->programmaticCurrentScale(), std::min(shown * 1.8, 200.0), 1e-9);
    state->finishContinuousZoom(true);
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(CanvasViewportAnimation, CancelFinishesAContinuousZoomKeepingItsViewport)
{
    state->startContinuousZoom(Direction::zoomIn, QPointF(0, 0));
    advance(0.25);
    const double reached = *state->programmaticCurrentScale();
    // For a zoom, cancelling has the same result as finishing with a commit: the reached scale is
    // kept and saved once.
    state->cancelProgrammaticViewportAnimation();
    EXPECT_TRUE(isIdle());
    EXPECT_DOUBLE_EQ(state->canvasScale(), reached);
    EXPECT_EQ(saveCount(), 1);
}

TEST_F(CanvasViewportAnimation, FinishingWhenNoZoomRunsLeavesAnAnimationAlone)
{
    state->animateViewport(2.0, QSizeF(), 0.5, Curve::easeOutCubic);
    advance(0.1);
    // With no zoom running this must do nothing. Committing or clearing here would end the
    // animation a tenth of a second in, far from its target.
    state->finishContinuousZoom(true);
    EXPECT_TRUE(isRunning());
    advance(0.5);
    EXPECT_DOUBLE_EQ(state->canvasScale(), 2.0);
}

TEST_F(CanvasViewportAnimation, AnchorThatIsNotFiniteIsRefused)
{
    // The refusal happens before any flag is raised, leaving the state idle and one line in the
    // log.
    state->startContinuousZoom(Direction::zoomIn, QPointF(std::numeric_limits<double>::quiet_NaN(), 0));
    EXPECT_TRUE(isIdle());
    EXPECT_FALSE(state->isContinuousZoomRunning());
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].startsWith(QStringLiteral("Failed to start zooming the canvas")));
}

} // namespace
} // namespace quorvane::test
