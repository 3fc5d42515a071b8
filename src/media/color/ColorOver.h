#pragma once

#include <QColor>

namespace quorvane {

// `top` laid over `bottom` (source-over), both with their alpha: the colour
// a painter leaves after filling with one and then the other.
inline QColor colorOver(const QColor& top, const QColor& bottom)
{
    const double topAlpha = top.alphaF();
    const double bottomAlpha = bottom.alphaF() * (1 - topAlpha);
    const double alpha = topAlpha + bottomAlpha;
    if (alpha <= 0)
        return QColor(Qt::transparent);
    const auto channel = [&](double a, double b) { return (a * topAlpha + b * bottomAlpha) / alpha; };
    return QColor::fromRgbF(float(channel(top.redF(), bottom.redF())), float(channel(top.greenF(), bottom.greenF())),
                            float(channel(top.blueF(), bottom.blueF())), float(alpha));
}

} // namespace quorvane
