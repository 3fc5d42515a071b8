/*
 * Converts between hex text and colours. Reading trims both ends, insists on 6 or 8 ASCII hex
 * digits and packs them into one 32-bit number with alpha on top; writing goes through sRGB and
 * rounds each channel to a byte.
 */
#include "media/color/ColorHex.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// Letters, marks and numbers (general categories L, M and N).
bool isAlphanumeric(char32_t codePoint)
{
    const auto category = QChar::category(codePoint);
    switch (category) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

bool isAsciiHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

} // namespace

std::optional<QColor> colorFromHex(const QString& text)
{
    // Whole code points, so a character outside the 16-bit range counts once and is classified
    // correctly.
    const QList<uint> codePoints = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codePoints.size();
    // Only the ends are trimmed: "12 34 56" keeps its blanks, has length 8 and fails at the first
    // blank.
    while (begin < end && !isAlphanumeric(codePoints[begin]))
        ++begin;
    while (end > begin && !isAlphanumeric(codePoints[end - 1]))
        --end;
    const qsizetype length = end - begin;
    // Only ASCII hex digits read as a number; anything else (marks, other
    // digits, letters past F) makes the text no colour, whatever its length.
    if (length != 6 && length != 8)
        return std::nullopt;
    quint32 value = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t c = codePoints[i];
        if (!isAsciiHexDigit(c))
            return std::nullopt;
        // Setting bit 0x20 turns upper case into lower: 'F' (0x46) becomes 'f' (0x66), which gives
        // 5 + 10 = 15.
        const quint32 digit = c <= U'9' ? quint32(c - U'0') : quint32((c | 0x20) - U'a' + 10);
        value = value * 16 + digit;
    }
    // Six digits leave the top byte 0, which would read as fully transparent. With eight,
    // "80FF0000" is red at alpha 128.
    if (length == 6)
        value |= 0xFF000000u;
    QColor color = QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF),
                                   int(value & 0xFF), int((value >> 24) & 0xFF));
    return color;
}

std::optional<QString> hexString(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    const auto channel = [](float component) {
        // A component of 0.5 gives 127.5, rounds to 128 and prints as 80. The clamp keeps each
        // channel to two digits.
        const double scaled = std::round(double(component) * 255.0); // halves away from zero
        return int(std::clamp(scaled, 0.0, 255.0));
    };
    return QString::asprintf("#%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()),
                             channel(rgb.blueF()));
}

} // namespace quorvane
