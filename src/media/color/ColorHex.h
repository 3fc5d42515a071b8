#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace quorvane {

// A colour from a hex text: six digits RRGGBB (opaque) or eight digits
// AARRGGBB (alpha first), case-insensitive, with any non-alphanumeric
// characters (such as "#", blanks, line breaks) trimmed from both ends.
// None for any other text. The colour is sRGB.
std::optional<QColor> colorFromHex(const QString& text);

// "#RRGGBB" in upper case of the colour in sRGB; alpha is dropped. None when the
// colour is invalid.
std::optional<QString> hexString(const QColor& color);

} // namespace quorvane
