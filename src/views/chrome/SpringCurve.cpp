/*
 * Evaluates the closed-form motion of a damped spring, so any time can be asked for directly and
 * no state is carried between calls.
 */
#include "views/chrome/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

double SpringCurve::value(double seconds) const
{
    // The negated tests also catch NaN: a NaN time gives 0. A response that is not positive jumps
    // to 1 as soon as time has passed.
    if (!(seconds > 0.0) || !(m_response > 0.0))
        return seconds > 0.0 ? 1.0 : 0.0;
    if (!std::isfinite(seconds))
        return 1.0;
    const double omega = 2.0 * M_PI / m_response;
    const double zeta = std::max(m_damping, 0.0);
    const double decay = std::exp(-zeta * omega * seconds);
    // Each damping range needs its own formula, since the other two divide by a term that is zero
    // at exactly 1.
    if (zeta < 1.0) {
        const double damped = omega * std::sqrt(1.0 - zeta * zeta);
        return 1.0 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
    }
    if (zeta == 1.0)
        return 1.0 - decay * (1.0 + omega * seconds);
    const double root = omega * std::sqrt(zeta * zeta - 1.0);
    const double r1 = -zeta * omega + root;
    const double r2 = -zeta * omega - root;
    return 1.0 - (r2 * std::exp(r1 * seconds) - r1 * std::exp(r2 * seconds)) / (r2 - r1);
}

double SpringCurve::settleTime(double tolerance) const
{
    if (!(m_response > 0.0))
        return 0.0;
    // The envelope of the motion bounds it: past the time the envelope falls
    // under the tolerance, the spring never leaves the band again.
    const double omega = 2.0 * M_PI / m_response;
    const double zeta = std::clamp(m_damping, 0.05, 1.0);
    // The floor keeps the envelope finite at damping 1, where it becomes 1000. With response 0.5
    // and tolerance 0.001 that gives ln(1000000) / 12.57, about 1.1 seconds.
    const double envelope = 1.0 / std::sqrt(std::max(1.0 - zeta * zeta, 1e-6));
    const double t = std::log(envelope / tolerance) / (zeta * omega);
    // Above 1 the slower root decays at roughly omega / (2 * damping), hence the longer time.
    return std::max(t, 0.0) * (m_damping > 1.0 ? m_damping * 2.0 : 1.0);
}

} // namespace quorvane
