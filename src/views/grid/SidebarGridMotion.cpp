/*
 * Computes a smoothstep curve and a number that follows it between two values, purely from the
 * times the caller passes in.
 */
#include "views/grid/SidebarGridMotion.h"

#include <algorithm>

namespace quorvane {

double easeInOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

EasedValue::EasedValue(double value, double duration)
    : m_from(value), m_to(value), m_duration(std::max(duration, 0.0))
{
}

void EasedValue::setTarget(double target, double now)
{
    if (target == m_to)
        return;
    // Must be read before `m_to` and `m_start` change, since `value` uses both.
    m_from = value(now);
    m_to = target;
    m_start = now;
}

double EasedValue::value(double now) const
{
    if (m_duration <= 0.0 || now >= m_start + m_duration)
        return m_to;
    return m_from + (m_to - m_from) * easeInOut((now - m_start) / m_duration);
}

bool EasedValue::isSettled(double now) const
{
    return m_from == m_to || m_duration <= 0.0 || now >= m_start + m_duration;
}

} // namespace quorvane
