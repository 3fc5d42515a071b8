/*
 * Moves the canvas viewport over time in two ways: a timed animation towards a target, and a zoom
 * held around an anchor point. Both go through beginViewportMotion, which suspends saving and
 * seeds the in-flight scale and offset; a repeating timer then computes frames and posts them as
 * ticks, and endViewportMotion clears the in-flight values and saves. Those values stay apart from
 * m_canvasScale and m_canvasOffset until commitViewport writes them there, so they must be
 * committed before the motion ends or they are lost. Starting one kind of motion first ends the
 * other.
 */
#include "viewmodels/canvas/CanvasState.h"

#include "platform/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/time/Clock.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// In seconds. It also keeps the division by the duration in advanceProgrammaticAnimation away from
// zero.
constexpr double minimumAnimationDuration = 0.05;
// One continuous-zoom frame advances at least this much and at most
// maxZoomFrameTime of zoom time, whatever the real gap between frames.
constexpr double minZoomFrameTime = 1.0 / 240.0;
constexpr double maxZoomFrameTime = 1.0 / 30.0;

// Needed before clamping or arithmetic, because NaN passes through both unnoticed.
bool isFiniteSize(QSizeF size)
{
    return std::isfinite(size.width()) && std::isfinite(size.height());
}

} // namespace

// Maps 0 to 0 and 1 to 1, so an animation starts and ends exactly on its endpoints. At 0.5,
// easeOutCubic gives 1 - 0.125 = 0.875. For easeInOutCubic, 0.25 gives 0.0625, and the second
// branch starts at 0.5 with 1 - 1/2 = 0.5, where the first one leaves off.
double CanvasState::easedProgress(ViewportAnimationCurve curve, double progress)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    switch (curve) {
    case ViewportAnimationCurve::easeOutCubic:
        return 1.0 - std::pow(1.0 - p, 3.0);
    case ViewportAnimationCurve::easeInOutCubic:
        return p < 0.5 ? 4.0 * p * p * p : 1.0 - std::pow(2.0 - 2.0 * p, 3.0) / 2.0;
    }
    return p;
}

void CanvasState::notifyViewportAnimationTick(double scale, QSizeF offset)
{
    m_notifications.post(NotificationNames::canvasViewportAnimationTick, this,
                         QVariantMap{{QStringLiteral("scale"), scale},
                                     {QStringLiteral("offsetWidth"), offset.width()},
                                     {QStringLiteral("offsetHeight"), offset.height()}});
}

// ---- What animations and continuous zoom share ----------------------------------

std::pair<double, QSizeF> CanvasState::currentViewport() const
{
    // The in-flight values exist only between beginViewportMotion and endViewportMotion; outside a
    // motion the committed ones are returned.
    return {m_programmaticCurrentScale.value_or(m_canvasScale),
            m_programmaticCurrentOffset.value_or(m_canvasOffset)};
}

void CanvasState::commitViewport(double scale, QSizeF offset)
{
    setCanvasScale(scale);
    setCanvasOffset(offset);
}

// The viewport moves from where it is now; it is saved once, when the motion ends.
void CanvasState::beginViewportMotion()
{
    // A zoom-end timer left by wheel zooming must not clear isZooming mid-motion.
    m_zoomEndTimer.cancel();
    setIsProgrammaticViewportAnimating(true);
    // Set before any frame runs; endViewportMotion lifts it and does the single save.
    m_isSuspendingViewportPersistence = true;
    setIsZooming(true);

    // Seeding both values lets currentViewport, and so the first continuous zoom step, start from
    // the committed viewport.
    m_programmaticCurrentScale = m_canvasScale;
    m_programmaticCurrentOffset = m_canvasOffset;
    notifyViewportAnimationTick(m_canvasScale, m_canvasOffset);
}

void CanvasState::endViewportMotion()
{
    m_programmaticCurrentScale.reset();
    m_programmaticCurrentOffset.reset();
    setIsProgrammaticViewportAnimating(false);
    setIsZooming(false);
    // The flag is lowered before save(), and testing it first means a second call does not save
    // again.
    if (m_isSuspendingViewportPersistence) {
        m_isSuspendingViewportPersistence = false;
        save();
    }
}

// ---- Programmatic animation ------------------------------------------------------

void CanvasState::animateViewport(double toScale, QSizeF toOffset, double duration,
                                  ViewportAnimationCurve curve)
{
    // std::clamp would let a NaN scale through, so a non-finite target is refused before any
    // running motion is touched.
    if (!std::isfinite(toScale) || !isFiniteSize(toOffset)) {
        logFailure(QStringLiteral("animate the canvas viewport"),
                   QStringLiteral("the target viewport is not a finite number"));
        return;
    }
    const double targetScale = std::clamp(toScale, canvasScaleMin, canvasScaleMax);

    // The newest request wins: a continuous zoom ends where it got to, and
    // the animation starts from there.
    if (m_continuousZoomTimer.isActive() || m_continuousZoomDirection)
        finishContinuousZoom(true);

    // Read after finishContinuousZoom, which may just have committed a new scale and offset.
    const double startScale = m_canvasScale;
    const QSizeF startOffset = m_canvasOffset;
    const double dw = toOffset.width() - startOffset.width();
    const double dh = toOffset.height() - startOffset.height();

    // Both the scale and the distance must be close to skip the animation. From scale 1.0 to
    // 1.00005 with an offset change of (0.05, 0.05), the distance is about 0.07, so the target is
    // committed at once without frames.
    if (std::abs(targetScale - startScale) < 0.0001 && std::sqrt(dw * dw + dh * dh) < 0.1) {
        if (m_isProgrammaticViewportAnimating)
            endProgrammaticViewportAnimation();
        commitViewport(targetScale, toOffset);
        return;
    }

    m_programmaticViewportTimer.cancel();

    Animation animation;
    // Zero, negative and non-finite durations all become 0.05. The explicit test is needed because
    // std::max returns a NaN first argument unchanged, and an infinite duration would keep the
    // progress at 0.
    animation.duration = std::isfinite(duration) ? std::max(duration, minimumAnimationDuration)
                                                 : minimumAnimationDuration;
    animation.startTime = m_clock.monotonicSeconds();
    animation.curve = curve;
    animation.startScale = startScale;
    // Storing start and change lets each frame be computed from the start, so rounding errors do
    // not add up from frame to frame.
    animation.scaleChange = targetScale - startScale;
    animation.startOffset = startOffset;
    animation.offsetChange = QSizeF(dw, dh);
    animation.targetScale = targetScale;
    animation.targetOffset = toOffset;
    m_animation = animation;

    beginViewportMotion();
    m_programmaticViewportTimer.startRepeating(frameInterval, [this] { advanceProgrammaticAnimation(); });
}

void CanvasState::advanceProgrammaticAnimation()
{
    if (!m_animation) {
        m_programmaticViewportTimer.cancel();
        return;
    }
    // A copy, so the values stay valid even if m_animation is reset before this frame is done.
    const Animation animation = *m_animation;
    // Progress follows the clock, not a frame count: 0.1 s into a 0.4 s animation gives 0.25
    // however many ticks have run, and a late tick simply jumps ahead.
    const double progress = std::clamp((m_clock.monotonicSeconds() - animation.startTime) / animation.duration,
                                       0.0, 1.0);
    const double eased = easedProgress(animation.curve, progress);

    const double scale = animation.startScale + eased * animation.scaleChange;
    const QSizeF offset(animation.startOffset.width() + eased * animation.offsetChange.width(),
                        animation.startOffset.height() + eased * animation.offsetChange.height());
    m_programmaticCurrentScale = scale;
    m_programmaticCurrentOffset = offset;
    notifyViewportAnimationTick(scale, offset);

    // The stored target is committed rather than the last interpolated value, which may differ
    // from it by rounding.
    if (progress >= 1.0) {
        commitViewport(animation.targetScale, animation.targetOffset);
        endProgrammaticViewportAnimation();
    }
}

// Does not commit anything itself: callers choose the final viewport, and the in-flight one is
// dropped here.
void CanvasState::endProgrammaticViewportAnimation()
{
    m_programmaticViewportTimer.cancel();
    m_animation.reset();
    endViewportMotion();
}

// Stops the motion where it is, unlike completeProgrammaticViewportAnimation, which jumps to the
// target.
void CanvasState::cancelProgrammaticViewportAnimation()
{
    if (m_continuousZoomTimer.isActive())
        finishContinuousZoom(true);
    if (!m_isProgrammaticViewportAnimating)
        return;
    // Must come before the end of the motion, which resets both optionals.
    if (m_programmaticCurrentScale && m_programmaticCurrentOffset)
        commitViewport(*m_programmaticCurrentScale, *m_programmaticCurrentOffset);
    endProgrammaticViewportAnimation();
}

void CanvasState::completeProgrammaticViewportAnimation()
{
    // A continuous zoom has no m_animation and therefore no target to jump to, so it keeps
    // running.
    if (!m_animation)
        return;
    const Animation animation = *m_animation;
    commitViewport(animation.targetScale, animation.targetOffset);
    endProgrammaticViewportAnimation();
}

// ---- Continuous zoom ------------------------------------------------------------

void CanvasState::startContinuousZoom(ContinuousZoomDirection direction, QPointF anchor)
{
    // A non-finite anchor would spread into the offset of every later step.
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) {
        logFailure(QStringLiteral("start zooming the canvas"),
                   QStringLiteral("the zoom anchor is not a finite point"));
        return;
    }
    // Whatever runs now ends first, keeping (and saving) the viewport it reached.
    cancelProgrammaticViewportAnimation();

    m_continuousZoomDirection = direction;
    m_continuousZoomAnchor = anchor;
    // The first tick measures its time from here.
    m_continuousZoomLastTimestamp = m_clock.monotonicSeconds();

    beginViewportMotion();
    m_continuousZoomTimer.startRepeating(frameInterval, [this] { advanceContinuousZoom(); });
}

void CanvasState::advanceContinuousZoom()
{
    if (!m_continuousZoomDirection)
        return;
    const double now = m_clock.monotonicSeconds();
    // Without an earlier timestamp the gap counts as 0 and is then raised to minZoomFrameTime.
    double deltaTime = m_continuousZoomLastTimestamp ? now - *m_continuousZoomLastTimestamp : 0.0;
    m_continuousZoomLastTimestamp = now;
    // A stall of 0.2 s counts as 1/30 s, so the zoom does not leap after a delay.
    deltaTime = std::max(std::min(deltaTime, maxZoomFrameTime), minZoomFrameTime);

    // No step means the scale did not change noticeably, for instance at canvasScaleMin or
    // canvasScaleMax. Nothing is posted then, but the timer keeps running until
    // finishContinuousZoom is called.
    const auto step = continuousZoomStep(*m_continuousZoomDirection, m_continuousZoomAnchor, deltaTime);
    if (!step)
        return;
    m_programmaticCurrentScale = step->first;
    m_programmaticCurrentOffset = step->second;
    notifyViewportAnimationTick(step->first, step->second);
}

std::optional<std::pair<double, QSizeF>> CanvasState::continuousZoomStep(ContinuousZoomDirection direction,
                                                                         QPointF anchor,
                                                                         double deltaTime) const
{
    const auto [scale, offset] = currentViewport();

    // Exponents add up, so the speed does not depend on the frame rate: sixty steps of 1/60 s
    // multiply to one full continuousZoomRatePerSecond. Negating the exponent makes zooming out
    // the exact inverse.
    const double exponent = direction == ContinuousZoomDirection::zoomIn ? deltaTime : -deltaTime;
    const double factor = std::pow(continuousZoomRatePerSecond, exponent);
    const double newScale = std::clamp(scale * factor, canvasScaleMin, canvasScaleMax);
    // "No change" is relative: far out, at 0.001, every step is smaller
    // than any fixed amount, and a held zoom would stall there.
    if (!std::isfinite(newScale) || std::abs(newScale - scale) <= 0.00001 * scale)
        return std::nullopt;

    // Keep the canvas point under the anchor where it is on screen.
    const double ratio = newScale / std::max(scale, 0.0001);
    // With the anchor at x = 100, an offset of 20 and a ratio of 1.5, the new offset is 100 - 80 *
    // 1.5 = -20. The point that lay 80 to the right of the offset now lies 120 to the right of it,
    // still at 100.
    const QSizeF newOffset(anchor.x() - (anchor.x() - offset.width()) * ratio,
                           anchor.y() - (anchor.y() - offset.height()) * ratio);
    return std::make_pair(newScale, newOffset);
}

void CanvasState::finishContinuousZoom(bool commitCurrentViewport)
{
    // Only a running continuous zoom is finished; anything else (an
    // animation in flight, or nothing) is left alone.
    if (!m_continuousZoomTimer.isActive() && !m_continuousZoomDirection)
        return;

    m_continuousZoomTimer.cancel();
    m_continuousZoomDirection.reset();
    m_continuousZoomLastTimestamp.reset();

    if (commitCurrentViewport) {
        // Has to be read before endViewportMotion clears the in-flight values. Without a commit,
        // the viewport from before the zoom remains.
        const auto [scale, offset] = currentViewport();
        commitViewport(scale, offset);
    }
    endViewportMotion();
}

} // namespace quorvane
