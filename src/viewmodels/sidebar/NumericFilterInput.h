#pragma once

#include <QString>

#include <optional>

namespace quorvane::NumericFilterInput {

// Longest bound kept, in digits. Twelve digits cover every pixel size and
// every byte count in KB or MB a board can hold, stay exact as a double, and
// keep a pasted wall of digits from turning into an unreadable bound.
inline constexpr int maximumDigits = 12;

// Cleans what the user typed into a range field: keeps the decimal digits of
// any script, mapped to ASCII "0"-"9", in their order; drops everything else
// (signs, separators, spaces, letters, and number characters that are not
// decimal digits such as fractions or superscripts, which have no reading as
// a bound). Past maximumDigits, leading zeros go first, then the tail is cut.
QString sanitizedNumericFilterInput(const QString& text);

// The bound a range text gives: the trimmed text when it is made only of
// ASCII digits and no longer than maximumDigits (leading zeros aside);
// otherwise none. A blank text gives none.
std::optional<double> filterBound(const QString& text);

} // namespace quorvane::NumericFilterInput
