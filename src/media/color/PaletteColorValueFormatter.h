#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace quorvane {

// The notations a palette colour is shown and copied in.
enum class PaletteColorValueFormat { hex, rgb, hsl };

// "HEX", "RGB", "HSL".
QString rawValue(PaletteColorValueFormat format);

namespace PaletteColorValueFormatter {

// The text of a hex colour text in `format`: "#RRGGBB", "R, G, B" or
// "H, S%, L%". Text that is no colour comes back unchanged.
QString string(const QString& hex, PaletteColorValueFormat format);

// Hue in degrees (360 can occur: it is not wrapped after rounding),
// saturation and lightness in percent, of an sRGB colour.
std::array<int, 3> hslComponents(const QColor& color);

} // namespace PaletteColorValueFormatter

// Colours of a palette in rows of at most six cells; the last row is filled
// up with empty cells.
struct PaletteSmartViewLayout {
    int colorCount = 0;
    int rowCount = 1;
    int columnCount = 0;
    std::vector<std::vector<std::optional<int>>> rows;

    explicit PaletteSmartViewLayout(int count);
};

} // namespace quorvane
