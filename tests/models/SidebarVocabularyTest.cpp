/*
 * Fixes the texts and the ordering that the sidebar's sorting and filtering depend on. Enum values
 * are turned into text and back, which must match exactly for a stored choice to be read again.
 * Aspect ratio keys are sorted with compareAspectRatioKeys, first over ordinary keys and then over
 * awkward ones that could break std::sort. The last test checks that filter facets compare by
 * value, counts included.
 */
#include "models/SidebarFilterFacets.h"
#include "models/SidebarVocabulary.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvane::test {
namespace {

TEST(SidebarVocabulary, StoredTextsReadExactly)
{
    EXPECT_EQ(sidebarSortFieldFromString(QStringLiteral("name")), SidebarSortField::name);
    // Case and surrounding spaces matter: a near match gives nullopt, and choosing a fallback is
    // up to the caller.
    for (const char* text : {"Name", "NAME", " name", "name "})
        EXPECT_FALSE(sidebarSortFieldFromString(QLatin1String(text)).has_value()) << text;
    // The enum value is kb but its text is "KB", so the C++ name can't be used as the stored text.
    EXPECT_EQ(filterSizeUnitFromString(QStringLiteral("KB")), FilterSizeUnit::kb);
    EXPECT_FALSE(filterSizeUnitFromString(QStringLiteral("kb")).has_value());
    EXPECT_EQ(toString(FilterSizeUnit::mb), QStringLiteral("MB"));
    EXPECT_EQ(sidebarSortDirectionFromString(QStringLiteral("descending")), SidebarSortDirection::descending);
    EXPECT_EQ(sidebarCardInfoFieldFromString(QStringLiteral("fileSize")), SidebarCardInfoField::fileSize);
    EXPECT_EQ(filterPresenceSelectionFromString(QStringLiteral("no")), FilterPresenceSelection::no);

    // Every case reads back from its own text.
    for (auto v : SidebarVocabulary<SidebarSortField>::allCases)
        EXPECT_EQ(sidebarSortFieldFromString(toString(v)), v);
    for (auto v : SidebarVocabulary<SidebarCardInfoField>::allCases)
        EXPECT_EQ(sidebarCardInfoFieldFromString(toString(v)), v);
    for (auto v : SidebarVocabulary<FilterPresenceSelection>::allCases)
        EXPECT_EQ(filterPresenceSelectionFromString(toString(v)), v);
}

TEST(SidebarVocabulary, SortFieldsInOrderWithTitlesAndSymbols)
{
    QStringList texts;
    for (auto v : SidebarVocabulary<SidebarSortField>::allCases)
        texts << toString(v);
    // Both the order and the spelling are fixed here. Changing a spelling would leave values
    // already stored under the old text unreadable.
    EXPECT_EQ(texts, (QStringList{"name", "fileName", "fileExtension", "dimensions", "size", "accessedDate",
                                  "importedDate", "createdDate", "modifiedDate", "manual"}));
    // The title is separate from the stored text: "fileExtension" is stored while "Extension" is
    // shown.
    EXPECT_EQ(title(SidebarSortField::fileExtension), QStringLiteral("Extension"));
    EXPECT_EQ(title(SidebarSortField::accessedDate), QStringLiteral("Accessed Date"));
}

TEST(AspectRatioKeys, ListedFromNarrowestToWidestWithOtherLast)
{
    QStringList keys{"21:9", "Other", "1:1", "9:16", "4:3"};
    std::sort(keys.begin(), keys.end(), compareAspectRatioKeys);
    // By width over height the keys are 0.56, 1, 1.33 and 2.33. Text order would have put "21:9"
    // before "4:3".
    EXPECT_EQ(keys, (QStringList{"9:16", "1:1", "4:3", "21:9", "Other"}));

    // A key must not come before itself, and the special place of "Other" has to respect that too.
    EXPECT_FALSE(compareAspectRatioKeys(QStringLiteral("Other"), QStringLiteral("Other")));
    EXPECT_TRUE(compareAspectRatioKeys(QStringLiteral("1:1"), QStringLiteral("Other")));
    EXPECT_FALSE(compareAspectRatioKeys(QStringLiteral("Other"), QStringLiteral("1:1")));
    // Both ratios are 0.625, so a tie-break decides and puts 5:8 first. Plain text order would
    // choose "10:16", so the tie is not settled by text.
    EXPECT_TRUE(compareAspectRatioKeys(QStringLiteral("5:8"), QStringLiteral("10:16")));
    EXPECT_FALSE(compareAspectRatioKeys(QStringLiteral("10:16"), QStringLiteral("5:8")));
    // An empty piece is dropped: 16::9 reads as 16:9.
    EXPECT_TRUE(compareAspectRatioKeys(QStringLiteral("4:3"), QStringLiteral("16::9")));
    // 16::9 counts as 1.78, which lies between the 1.33 of 4:3 and the 2.33 of 21:9.
    EXPECT_TRUE(compareAspectRatioKeys(QStringLiteral("16::9"), QStringLiteral("21:9")));
    // Three pieces do not read: after every readable key, in text order.
    EXPECT_TRUE(compareAspectRatioKeys(QStringLiteral("21:9"), QStringLiteral("1:2:3")));
    EXPECT_TRUE(compareAspectRatioKeys(QStringLiteral("1:2:3"), QStringLiteral("abc")));
}

// Sorting must never be undefined: over awkward keys (zero sides, signs,
// text, huge numbers, duplicates) the comparison is a strict weak ordering.
TEST(AspectRatioKeys, IsAStrictWeakOrderingOverAwkwardKeys)
{
    const QStringList keys{"16:9", "0:0", "0:5", "5:0", "-4:3", "4:-3", "+16:9", "16::9", "1:2:3", "", ":",
                           "abc", "Other", "1:1", "99999999999999999999:1", "9223372036854775807:1", "2:2",
                           "10:16", "5:8", "x:y", "é:1", "e\u0301:1"};
    auto less = compareAspectRatioKeys;
    // With 22 keys the three loops try 10648 triples, so a rule that fails for just one odd
    // combination is still found.
    for (const QString& a : keys) {
        EXPECT_FALSE(less(a, a)) << a.toStdString();
        for (const QString& b : keys) {
            if (less(a, b)) {
                EXPECT_FALSE(less(b, a)) << a.toStdString() << " / " << b.toStdString();
            }
            for (const QString& c : keys) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a.toStdString() << " < " << b.toStdString() << " < " << c.toStdString();
                }
                // Two keys are equivalent when neither comes before the other. Equivalence has to
                // carry over as well: if a ties with b and b with c, then a must tie with c, or a
                // sort could not group them consistently.
                const bool abEqual = !less(a, b) && !less(b, a);
                const bool bcEqual = !less(b, c) && !less(c, b);
                if (abEqual && bcEqual) {
                    EXPECT_TRUE(!less(a, c) && !less(c, a))
                        << a.toStdString() << " ~ " << b.toStdString() << " ~ " << c.toStdString();
                }
            }
        }
    }
    QStringList sorted = keys;
    std::sort(sorted.begin(), sorted.end(), less);
    // "Other" comes after the unreadable keys too, such as "abc" and "1:2:3".
    EXPECT_EQ(sorted.back(), QStringLiteral("Other"));
}

TEST(SidebarFilterFacets, EqualWhenEveryFieldIsEqual)
{
    EXPECT_EQ(SidebarFilterFacets{}, SidebarFilterFacets{});
    EXPECT_TRUE(SidebarFilterFacets{}.isEmpty());
    SidebarFilterFacets a;
    a.aspectRatioCounts.insert(QStringLiteral("16:9"), 2);
    // The key is above 4294967296, so sizes need 64 bits to stay distinct.
    a.fileSizeCounts.insert(5000000000LL, 1);
    SidebarFilterFacets b = a;
    EXPECT_EQ(a, b);
    b.urlEmptyCount = 1;
    EXPECT_NE(a, b);
    // Starting again from a copy isolates the next difference: the same key with another count.
    b = a;
    b.aspectRatioCounts[QStringLiteral("16:9")] = 3;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace quorvane::test
