/*
 * Gives the sidebar's choices their texts and orders aspect ratio keys. Each enumeration has a
 * toString(), and the matching FromString function searches for the case whose toString() equals
 * the text, so a spelling is written once. Titles and symbol names are separate switches that play
 * no part in reading text back. Key ordering stands apart: parseKey() reads a key as two integers
 * and a ratio, and compareAspectRatioKeys() sorts on those, falling back to text order.
 */
#include "models/SidebarVocabulary.h"

#include <QStringList>

#include <cmath>

namespace quorvane {

namespace {

// Matches exactly and by case, so "Name" does not read as "name". A case left out of allCases
// still converts to text but never reads back.
template <typename E>
std::optional<E> fromText(const QString& text)
{
    for (E value : SidebarVocabulary<E>::allCases)
        if (toString(value) == text)
            return value;
    return std::nullopt;
}

// A key read as width and height: two pieces that are decimal integers
// (optional sign) with a finite, non-NaN ratio. Anything else does not read.
struct ParsedKey {
    qint64 width = 0;
    qint64 height = 0;
    double ratio = 0;
};

std::optional<qint64> parseInteger(const QString& piece)
{
    qsizetype i = 0;
    if (piece.startsWith(QLatin1Char('+')) || piece.startsWith(QLatin1Char('-')))
        i = 1;
    // Stops an empty piece and a lone sign, which the digit loop would let through.
    if (i >= piece.size())
        return std::nullopt;
    // toLongLong() by itself tolerates surrounding blanks; this check refuses " 16" and any digit
    // outside 0 to 9.
    for (qsizetype j = i; j < piece.size(); ++j)
        if (piece[j] < QLatin1Char('0') || piece[j] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // Digits alone can still overflow: 9223372036854775808 is one above the largest qint64, so ok
    // turns false and the piece does not read.
    const qint64 value = piece.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<ParsedKey> parseKey(const QString& key)
{
    // Empty pieces are dropped, so "16::9" reads like "16:9", while "16:" leaves one piece and
    // "16:9:1" three, and both are refused.
    const QStringList pieces = key.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    const auto width = parseInteger(pieces[0]);
    const auto height = parseInteger(pieces[1]);
    if (!width || !height)
        return std::nullopt;
    // Dividing as doubles lets a zero height through as infinity, or NaN for "0:0", and the next
    // check refuses both. "0:9" does read, with ratio 0.
    const double ratio = double(*width) / double(*height);
    if (!std::isfinite(ratio))
        return std::nullopt;
    return ParsedKey{*width, *height, ratio};
}

// Plain text order: code points of the canonically composed texts.
bool textLess(const QString& lhs, const QString& rhs)
{
    // Composing first makes an accented letter compare equal to its base letter plus combining
    // mark. UCS-4 is needed because UTF-16 surrogates would sort characters above U+FFFF before
    // those from U+E000 to U+FFFF.
    const QList<uint> a = lhs.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> b = rhs.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

QString toString(SidebarSortField value)
{
    switch (value) {
    case SidebarSortField::name:
        return QStringLiteral("name");
    case SidebarSortField::fileName:
        return QStringLiteral("fileName");
    case SidebarSortField::fileExtension:
        return QStringLiteral("fileExtension");
    case SidebarSortField::dimensions:
        return QStringLiteral("dimensions");
    case SidebarSortField::size:
        return QStringLiteral("size");
    case SidebarSortField::accessedDate:
        return QStringLiteral("accessedDate");
    case SidebarSortField::importedDate:
        return QStringLiteral("importedDate");
    case SidebarSortField::createdDate:
        return QStringLiteral("createdDate");
    case SidebarSortField::modifiedDate:
        return QStringLiteral("modifiedDate");
    case SidebarSortField::manual:
        return QStringLiteral("manual");
    }
    // A value outside the enumeration gives an empty text, which matches no case when read back.
    return {};
}

QString toString(SidebarSortDirection value)
{
    return value == SidebarSortDirection::ascending ? QStringLiteral("ascending") : QStringLiteral("descending");
}

QString toString(SidebarCardInfoField value)
{
    switch (value) {
    case SidebarCardInfoField::dimensions:
        return QStringLiteral("dimensions");
    case SidebarCardInfoField::fileSize:
        return QStringLiteral("fileSize");
    case SidebarCardInfoField::fileExtension:
        return QStringLiteral("fileExtension");
    case SidebarCardInfoField::importedDate:
        return QStringLiteral("importedDate");
    case SidebarCardInfoField::createdDate:
        return QStringLiteral("createdDate");
    case SidebarCardInfoField::modifiedDate:
        return QStringLiteral("modifiedDate");
    }
    return {};
}

QString toString(FilterSizeUnit value)
{
    // The upper-case spelling is also what reading expects, so "kb" gives none.
    return value == FilterSizeUnit::kb ? QStringLiteral("KB") : QStringLiteral("MB");
}

QString toString(FilterPresenceSelection value)
{
    switch (value) {
    case FilterPresenceSelection::any:
        return QStringLiteral("any");
    case FilterPresenceSelection::yes:
        return QStringLiteral("yes");
    case FilterPresenceSelection::no:
        return QStringLiteral("no");
    }
    return {};
}

std::optional<SidebarSortField> sidebarSortFieldFromString(const QString& text)
{
    return fromText<SidebarSortField>(text);
}
std::optional<SidebarSortDirection> sidebarSortDirectionFromString(const QString& text)
{
    return fromText<SidebarSortDirection>(text);
}
std::optional<SidebarCardInfoField> sidebarCardInfoFieldFromString(const QString& text)
{
    return fromText<SidebarCardInfoField>(text);
}
std::optional<FilterSizeUnit> filterSizeUnitFromString(const QString& text)
{
    return fromText<FilterSizeUnit>(text);
}
std::optional<FilterPresenceSelection> filterPresenceSelectionFromString(const QString& text)
{
    return fromText<FilterPresenceSelection>(text);
}

// Display wording only; changing a title leaves the texts that sidebarSortFieldFromString()
// accepts as they are.
QString title(SidebarSortField value)
{
    switch (value) {
    case SidebarSortField::name:
        return QStringLiteral("Name");
    case SidebarSortField::fileName:
        return QStringLiteral("File Name");
    case SidebarSortField::fileExtension:
        return QStringLiteral("Extension");
    case SidebarSortField::dimensions:
        return QStringLiteral("Dimensions");
    case SidebarSortField::size:
        return QStringLiteral("Size");
    case SidebarSortField::accessedDate:
        return QStringLiteral("Accessed Date");
    case SidebarSortField::importedDate:
        return QStringLiteral("Imported Date");
    case SidebarSortField::createdDate:
        return QStringLiteral("Created Date");
    case SidebarSortField::modifiedDate:
        return QStringLiteral("Modified Date");
    case SidebarSortField::manual:
        return QStringLiteral("Manual");
    }
    return {};
}

// Like title(), this needs an entry for each new sort field; without one the name comes back
// empty.
QString symbolName(SidebarSortField value)
{
    switch (value) {
    case SidebarSortField::name:
        return QStringLiteral("character.textbox");
    case SidebarSortField::fileName:
        return QStringLiteral("textformat");
    case SidebarSortField::fileExtension:
        return QStringLiteral("doc.badge.gearshape");
    case SidebarSortField::dimensions:
        return QStringLiteral("aspectratio");
    case SidebarSortField::size:
        return QStringLiteral("externaldrive");
    case SidebarSortField::accessedDate:
        return QStringLiteral("clock");
    case SidebarSortField::importedDate:
        return QStringLiteral("tray.and.arrow.down");
    case SidebarSortField::createdDate:
        return QStringLiteral("calendar.badge.plus");
    case SidebarSortField::modifiedDate:
        return QStringLiteral("calendar.badge.clock");
    case SidebarSortField::manual:
        return QStringLiteral("line.3.horizontal");
    }
    return {};
}

// A strict less-than, as sorting requires: equal keys give false both ways round. For example
// "4:3" (about 1.33) comes before "16:9" (about 1.78), and both come before an unreadable key such
// as "wide".
bool compareAspectRatioKeys(const QString& lhs, const QString& rhs)
{
    // Ranks: readable keys, then unreadable ones, then "Other". Within a rank
    // the order is total, so sorting with this is always well defined.
    const bool lhsOther = lhs == kOtherAspectRatioKey;
    const bool rhsOther = rhs == kOtherAspectRatioKey;
    // Testing the left side first matters when both are the "Other" key: the answer must be false,
    // not true.
    if (lhsOther)
        return false;
    if (rhsOther)
        return true;
    const auto l = parseKey(lhs);
    const auto r = parseKey(rhs);
    if (l && r) {
        if (l->ratio != r->ratio)
            return l->ratio < r->ratio;
        // "16:9" and "32:18" have the same ratio, so the smaller width puts "16:9" first.
        if (l->width != r->width)
            return l->width < r->width;
        // Reached with differing heights when the width is 0, as in "0:1" and "0:2", or when huge
        // numbers round to the same ratio.
        if (l->height != r->height)
            return l->height < r->height;
        // Same numbers written differently ("16::9", "+16:9"): text order.
        return lhs != rhs && textLess(lhs, rhs);
    }
    if (bool(l) != bool(r)) // exactly one reads: it comes first
        return bool(l);
    // Neither key reads here. The cheap inequality test spares identical texts the normalising in
    // textLess().
    return lhs != rhs && textLess(lhs, rhs);
}

} // namespace quorvane
