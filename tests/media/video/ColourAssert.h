#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace quorvane::test {

// The pure colour a pixel is closest to ("red", "green", "blue", or "other"),
// tolerant of the small shifts of lossy video codecs.
inline QString colourName(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    const auto high = [](int v) { return v > 170; };
    const auto low = [](int v) { return v < 90; };
    if (high(c.red()) && low(c.green()) && low(c.blue()))
        return QStringLiteral("red");
    if (low(c.red()) && high(c.green()) && low(c.blue()))
        return QStringLiteral("green");
    if (low(c.red()) && low(c.green()) && high(c.blue()))
        return QStringLiteral("blue");
    return QStringLiteral("other");
}

inline QString centreColour(const QImage& image)
{
    return colourName(image, image.width() / 2, image.height() / 2);
}

} // namespace quorvane::test
