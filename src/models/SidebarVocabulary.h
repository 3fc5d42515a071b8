#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quorvane {

// The words in which the sidebar's sort, information line and filters are
// held and stored. Each case's stored text is also its identity; reading a
// text matches it exactly (case-sensitive, no trimming) or gives none.

enum class SidebarSortField {
    name,
    fileName,
    fileExtension,
    dimensions,
    size,
    accessedDate,
    importedDate,
    createdDate,
    modifiedDate,
    manual
};

enum class SidebarSortDirection { ascending, descending };

enum class SidebarCardInfoField { dimensions, fileSize, fileExtension, importedDate, createdDate, modifiedDate };

enum class FilterSizeUnit { kb, mb };

enum class FilterPresenceSelection { any, yes, no };

// All cases, in declaration order.
template <typename E>
struct SidebarVocabulary;

template <>
struct SidebarVocabulary<SidebarSortField> {
    static constexpr std::array<SidebarSortField, 10> allCases = {
        SidebarSortField::name,         SidebarSortField::fileName,    SidebarSortField::fileExtension,
        SidebarSortField::dimensions,   SidebarSortField::size,        SidebarSortField::accessedDate,
        SidebarSortField::importedDate, SidebarSortField::createdDate, SidebarSortField::modifiedDate,
        SidebarSortField::manual};
};
template <>
struct SidebarVocabulary<SidebarSortDirection> {
    static constexpr std::array<SidebarSortDirection, 2> allCases = {SidebarSortDirection::ascending,
                                                                     SidebarSortDirection::descending};
};
template <>
struct SidebarVocabulary<SidebarCardInfoField> {
    static constexpr std::array<SidebarCardInfoField, 6> allCases = {
        SidebarCardInfoField::dimensions,   SidebarCardInfoField::fileSize,    SidebarCardInfoField::fileExtension,
        SidebarCardInfoField::importedDate, SidebarCardInfoField::createdDate, SidebarCardInfoField::modifiedDate};
};
template <>
struct SidebarVocabulary<FilterSizeUnit> {
    static constexpr std::array<FilterSizeUnit, 2> allCases = {FilterSizeUnit::kb, FilterSizeUnit::mb};
};
template <>
struct SidebarVocabulary<FilterPresenceSelection> {
    static constexpr std::array<FilterPresenceSelection, 3> allCases = {
        FilterPresenceSelection::any, FilterPresenceSelection::yes, FilterPresenceSelection::no};
};

// Stored texts (rawValue).
QString toString(SidebarSortField value);
QString toString(SidebarSortDirection value);
QString toString(SidebarCardInfoField value);
QString toString(FilterSizeUnit value);
QString toString(FilterPresenceSelection value);

// Reading a stored text (init(rawValue:)).
std::optional<SidebarSortField> sidebarSortFieldFromString(const QString& text);
std::optional<SidebarSortDirection> sidebarSortDirectionFromString(const QString& text);
std::optional<SidebarCardInfoField> sidebarCardInfoFieldFromString(const QString& text);
std::optional<FilterSizeUnit> filterSizeUnitFromString(const QString& text);
std::optional<FilterPresenceSelection> filterPresenceSelectionFromString(const QString& text);

// Label of the sort menu entry and the name of the symbol shown beside it.
QString title(SidebarSortField value);
QString symbolName(SidebarSortField value);

inline size_t qHash(SidebarSortField v, size_t seed = 0) noexcept { return ::qHash(toString(v), seed); }
inline size_t qHash(SidebarSortDirection v, size_t seed = 0) noexcept { return ::qHash(toString(v), seed); }
inline size_t qHash(SidebarCardInfoField v, size_t seed = 0) noexcept { return ::qHash(toString(v), seed); }
inline size_t qHash(FilterSizeUnit v, size_t seed = 0) noexcept { return ::qHash(toString(v), seed); }
inline size_t qHash(FilterPresenceSelection v, size_t seed = 0) noexcept { return ::qHash(toString(v), seed); }

// The key of cards whose proportions fit no standard ratio.
inline const QString kOtherAspectRatioKey = QStringLiteral("Other");

// Order of aspect-ratio keys ("16:9", "Other"): narrowest proportion first,
// "Other" last. A strict weak ordering over all texts: keys that do not read
// as two non-zero numbers sort after every readable key, among themselves in
// plain text order.
bool compareAspectRatioKeys(const QString& lhs, const QString& rhs);

} // namespace quorvane
