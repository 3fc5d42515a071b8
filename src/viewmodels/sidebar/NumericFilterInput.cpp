/*
 * Cleans typed range text down to ASCII digits and reads such text as a number. Both directions
 * set leading zeros aside before applying maximumDigits, so cleaned text is either empty or short
 * enough for filterBound to accept.
 */
#include "viewmodels/sidebar/NumericFilterInput.h"

#include <QChar>
#include <QStringView>

namespace quorvane::NumericFilterInput {

namespace {

QString limitedDigits(QString digits)
{
    // Within the limit, leading zeros stay as typed: "007" remains "007".
    if (digits.size() <= maximumDigits)
        return digits;
    qsizetype firstSignificant = 0;
    // Stops before the last digit, so thirteen zeros become "0" and not an empty text.
    while (firstSignificant < digits.size() - 1 && digits.at(firstSignificant) == QLatin1Char('0'))
        ++firstSignificant;
    digits.remove(0, firstSignificant);
    digits.truncate(maximumDigits);
    return digits;
}

} // namespace

QString sanitizedNumericFilterInput(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    // Walk code points, not UTF-16 units, so digits outside the BMP
    // (mathematical digits and the like) are mapped too.
    for (const char32_t codePoint : QStringView(text).toUcs4()) {
        if (QChar::category(codePoint) != QChar::Number_DecimalDigit)
            continue;
        const int value = QChar::digitValue(codePoint);
        if (value < 0 || value > 9)
            continue;
        digits.append(QLatin1Char(static_cast<char>('0' + value)));
    }
    return limitedDigits(std::move(digits));
}

std::optional<double> filterBound(const QString& text)
{
    const QStringView trimmed = QStringView(text).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype firstSignificant = 0;
    while (firstSignificant < trimmed.size() - 1 && trimmed.at(firstSignificant) == QLatin1Char('0'))
        ++firstSignificant;
    // Only what follows the zeros counts toward the limit: eleven zeros and "42" make thirteen
    // characters, yet give 42.
    const QStringView significant = trimmed.mid(firstSignificant);
    if (significant.size() > maximumDigits)
        return std::nullopt;
    // Twelve digits fit a 64-bit integer with room to spare: no overflow.
    qint64 value = 0;
    for (const QChar ch : significant) {
        // A plain range check, because QChar::isDigit also accepts other scripts' digits, which
        // the subtraction below would misread.
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (ch.unicode() - u'0');
    }
    return static_cast<double>(value);
}

} // namespace quorvane::NumericFilterInput
