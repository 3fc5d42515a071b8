#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorvane {

// How a palette colour's value is written: "#3366CC", "51, 102, 204" or
// "220, 60%, 50%".
enum class PaletteColorValueFormat { hex, rgb, hsl };

namespace PaletteColorValueFormatter {
inline constexpr PaletteColorValueFormat allFormats[] = {PaletteColorValueFormat::hex, PaletteColorValueFormat::rgb,
                                                         PaletteColorValueFormat::hsl};
QString formatName(PaletteColorValueFormat format); // "hex", "rgb", "hsl"
std::optional<PaletteColorValueFormat> formatFromName(const QString& name);

// The colour text in the format; a text that is not a colour comes back as it is.
QString string(const QString& colorText, PaletteColorValueFormat format);
} // namespace PaletteColorValueFormatter

// The grid of a palette card's colours in the preview: up to six columns,
// rows filled left to right, the last row padded with empty cells.
struct PaletteSmartViewLayout {
    explicit PaletteSmartViewLayout(int colorCount);
    int colorCount = 0;
    int rowCount = 1;
    int columnCount = 0;
    std::vector<std::vector<std::optional<int>>> rows;
};

} // namespace quorvane
