#pragma once

namespace quorvane {

// Ease-in-out over 0...1 (smoothstep); values outside are clamped.
double easeInOut(double t);

// A number that moves to its target over a fixed time with ease-in-out. A new
// target starts from wherever the value stands, so a reversal never jumps.
class EasedValue {
public:
    explicit EasedValue(double value = 0.0, double duration = 0.2);

    void setTarget(double target, double now);
    double value(double now) const;
    double target() const { return m_to; }
    bool isSettled(double now) const;

private:
    double m_from = 0.0;
    double m_to = 0.0;
    double m_start = 0.0;
    double m_duration = 0.2;
};

} // namespace quorvane
