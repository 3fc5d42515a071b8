/*
 * Turns a palette colour given as hex text into one chosen notation, and lays a number of colours
 * out as a grid. string() parses the text, converts it to sRGB and formats it, going through
 * hslComponents() for HSL. The grid works on indices alone and never sees a colour.
 */
#include "media/color/PaletteColorValueFormatter.h"

#include "media/color/ColorHex.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr int maxPaletteColumns = 6;

int roundedAwayFromZero(double value)
{
    return int(std::lround(value));
}

} // namespace

QString rawValue(PaletteColorValueFormat format)
{
    switch (format) {
    case PaletteColorValueFormat::hex:
        return QStringLiteral("HEX");
    case PaletteColorValueFormat::rgb:
        return QStringLiteral("RGB");
    case PaletteColorValueFormat::hsl:
        return QStringLiteral("HSL");
    }
    return {};
}

// #3366CC has channels 0.2, 0.4 and 0.8: lightness is 0.5, saturation 0.6 and hue (0.2 - 0.4) /
// 0.6 + 4 = 3.67 sixths of the circle, returned as 220, 60, 50.
std::array<int, 3> PaletteColorValueFormatter::hslComponents(const QColor& color)
{
    const QColor srgb = color.toRgb();
    const double r = srgb.redF();
    const double g = srgb.greenF();
    const double b = srgb.blueF();
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    const double lightness = (max + min) / 2;
    double hue = 0;
    double saturation = 0;
    // Greys keep hue and saturation 0; for black and white the divisor below would be zero.
    if (delta != 0) {
        saturation = delta / (1 - std::abs(2 * lightness - 1));
        if (max == r)
            hue = std::fmod((g - b) / delta, 6.0);
        else if (max == g)
            hue = (b - r) / delta + 2;
        else
            hue = (r - g) / delta + 4;
        hue *= 60;
        // Reds leaning to blue come out negative: #FF0080 gives about -30, which becomes 330.
        if (hue < 0)
            hue += 360;
    }
    return {roundedAwayFromZero(hue), roundedAwayFromZero(saturation * 100), roundedAwayFromZero(lightness * 100)};
}

QString PaletteColorValueFormatter::string(const QString& hex, PaletteColorValueFormat format)
{
    const std::optional<QColor> color = colorFromHex(hex);
    if (!color || !color->isValid())
        return hex;
    const QColor srgb = color->toRgb();
    switch (format) {
    case PaletteColorValueFormat::hex:
        return hexString(srgb).value_or(hex);
    case PaletteColorValueFormat::rgb:
        return QStringLiteral("%1, %2, %3")
            .arg(roundedAwayFromZero(srgb.redF() * 255))
            .arg(roundedAwayFromZero(srgb.greenF() * 255))
            .arg(roundedAwayFromZero(srgb.blueF() * 255));
    case PaletteColorValueFormat::hsl: {
        const auto [h, s, l] = hslComponents(srgb);
        return QStringLiteral("%1, %2%, %3%").arg(h).arg(s).arg(l);
    }
    }
    return hex;
}

PaletteSmartViewLayout::PaletteSmartViewLayout(int count) : colorCount(count)
{
    // With no colours the counts stay at one row and no columns, `rows` stays empty, and the
    // division below is never reached.
    if (count <= 0)
        return;
    columnCount = std::min(count, maxPaletteColumns);
    // Rounds up: 8 colours make 6 columns and (8 + 5) / 6 = 2 rows, the second holding indices 6
    // and 7 and four empty cells.
    rowCount = std::max(1, (count + columnCount - 1) / columnCount);
    for (int row = 0; row < rowCount; ++row) {
        std::vector<std::optional<int>> cells;
        for (int column = 0; column < columnCount; ++column) {
            const int index = row * columnCount + column;
            cells.push_back(index < count ? std::optional<int>(index) : std::nullopt);
        }
        rows.push_back(std::move(cells));
    }
}

} // namespace quorvane
