/*
 * Slows the pointer while Shift is held, for exact aiming. start() begins tracking, and without it
 * moves and Shift changes are ignored. Plain moves follow the real pointer; slowed ones add a
 * scaled delta to the shown point and warp the real pointer there. Each new location is clamped to
 * the screens.
 */
#include "platform/capture/PrecisionPointer.h"

namespace quorvane {

PrecisionPointer::PrecisionPointer(std::function<void(QPointF)> warp) : m_warp(std::move(warp)) {}

void PrecisionPointer::warpTo(QPointF point)
{
    if (m_warp)
        m_warp(point);
}

void PrecisionPointer::start(QPointF pointer)
{
    m_tracking = true;
    m_precise = false;
    m_location = CaptureGeometry::clampToScreens(m_screens, pointer);
    m_displayed = m_location;
}

void PrecisionPointer::stop()
{
    m_tracking = false;
    m_precise = false;
    m_displayed.reset();
}

void PrecisionPointer::pointerMoved(QPointF pointer, QPointF delta, bool shiftHeld)
{
    if (!m_tracking)
        return;
    if (shiftHeld && m_gateOpen) {
        m_precise = true;
        if (!m_displayed) {
            m_displayed = m_location;
            return;
        }
        if (delta.isNull())
            return;
        // Builds on the shown point and ignores `pointer`, so the slowed steps add up.
        const QPointF next = CaptureGeometry::clampToScreens(m_screens, *m_displayed + delta * slowdownFactor);
        m_displayed = next;
        m_location = next;
        warpTo(next);
        return;
    }
    m_precise = false;
    m_location = CaptureGeometry::clampToScreens(m_screens, pointer);
    m_displayed = m_location;
}

// Without the warp on release, the next plain move would jump to wherever the real pointer was.
void PrecisionPointer::shiftChanged(bool held)
{
    if (!m_tracking || !m_gateOpen)
        return;
    if (held) {
        m_precise = true;
        m_displayed = m_location;
        return;
    }
    m_precise = false;
    // The real pointer lands where the slowed one was shown.
    warpTo(m_location);
    m_displayed = m_location;
}

} // namespace quorvane
