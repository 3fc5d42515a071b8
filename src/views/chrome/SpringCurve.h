#pragma once

namespace quorvane {

// The path of a spring released from 0 towards 1 (unit mass, at rest at the
// start), given the way designers state springs: the response (the period of
// the undamped oscillation, in seconds) and the damping fraction (1 is
// critically damped; below 1 it overshoots a little before settling).
class SpringCurve {
public:
    constexpr SpringCurve(double response, double dampingFraction)
        : m_response(response), m_damping(dampingFraction)
    {
    }

    // Position at `seconds` after the release: 0 at the start, then 1 for good.
    double value(double seconds) const;
    // When the spring stays within `tolerance` of 1 from then on.
    double settleTime(double tolerance = 0.001) const;

    double response() const { return m_response; }
    double dampingFraction() const { return m_damping; }

private:
    double m_response;
    double m_damping;
};

} // namespace quorvane
