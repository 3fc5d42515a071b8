#include "media/color/PaletteColorValueFormatter.h"

#include "media/color/ColorHex.h"

#include <cmath>

namespace quorvane {

namespace PaletteColorValueFormatter {

QString formatName(PaletteColorValueFormat format)
{
    switch (format) {
    case PaletteColorValueFormat::hex: return QStringLiteral("hex");
    case PaletteColorValueFormat::rgb: return QStringLiteral("rgb");
    case PaletteColorValueFormat::hsl: return QStringLiteral("hsl");
    }
    return {};
}

std::optional<PaletteColorValueFormat> formatFromName(const QString& name)
{
    for (PaletteColorValueFormat format : allFormats) {
        if (formatName(format) == name)
            return format;
    }
    return std::nullopt;
}

QString string(const QString& colorText, PaletteColorValueFormat format)
{
    const std::optional<QColor> parsed = colorFromHex(colorText);
    if (!parsed || !parsed->isValid())
        return colorText;
    const QColor color = parsed->toRgb();
    switch (format) {
    case PaletteColorValueFormat::hex:
        return hexString(color).value_or(colorText);
    case PaletteColorValueFormat::rgb:
        return QStringLiteral("%1, %2, %3")
            .arg(std::lround(color.redF() * 255))
            .arg(std::lround(color.greenF() * 255))
            .arg(std::lround(color.blueF() * 255));
    case PaletteColorValueFormat::hsl: {
        const QColor hsl = color.toHsl();
        // Grays have no hue; Qt reports -1 for it.
        const double hue = std::max(0.0, double(hsl.hslHueF())) * 360;
        return QStringLiteral("%1, %2%, %3%")
            .arg(std::lround(hue) % 360)
            .arg(std::lround(hsl.hslSaturationF() * 100))
            .arg(std::lround(hsl.lightnessF() * 100));
    }
    }
    return colorText;
}

} // namespace PaletteColorValueFormatter

PaletteSmartViewLayout::PaletteSmartViewLayout(int count) : colorCount(count)
{
    if (count <= 0)
        return;
    columnCount = std::min(count, 6);
    rowCount = std::max(1, (count + columnCount - 1) / columnCount);
    for (int r = 0; r < rowCount; ++r) {
        std::vector<std::optional<int>> row;
        for (int c = 0; c < columnCount; ++c) {
            const int index = r * columnCount + c;
            row.push_back(index < count ? std::optional<int>(index) : std::nullopt);
        }
        rows.push_back(std::move(row));
    }
}

} // namespace quorvane
