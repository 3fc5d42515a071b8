/*
 * Checks the way from typed text to a numeric filter. Cleaning keeps what can be a whole number,
 * reading turns the cleaned text into a bound, and the criteria count a filter as active only when
 * a bound can be read. The two steps must agree on the limit of twelve digits, or a field could
 * show a number that filters nothing.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/sidebar/NumericFilterInput.h"
#include "viewmodels/sidebar/SidebarFilterCriteria.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct CleanCase {
    const char* label;
    QString typed;
    QString kept;
};

TEST(NumericFilterInput, KeepsDecimalDigitsOnlyAsAscii)
{
    const std::vector<CleanCase> cases = {
        {"space and unit dropped", QStringLiteral("1 200px"), QStringLiteral("1200")},
        {"leading minus dropped", QStringLiteral("-5"), QStringLiteral("5")},
        {"decimal point dropped", QStringLiteral("3.5"), QStringLiteral("35")},
        {"letters only", QStringLiteral("abc"), QString()},
        {"empty", QString(), QString()},
        {"arabic-indic digits mapped", QString::fromUtf8("١٢٣"), QStringLiteral("123")},
        {"fullwidth digits mapped", QString::fromUtf8("１２"), QStringLiteral("12")},
        {"devanagari digits mapped", QString::fromUtf8("४२"), QStringLiteral("42")},
        {"digits outside the BMP mapped", QString::fromUtf8("\U0001D7D9\U0001D7DA"), QStringLiteral("12")},
        {"vulgar fraction dropped", QString::fromUtf8("1½"), QStringLiteral("1")},
        {"superscript dropped", QString::fromUtf8("2²"), QStringLiteral("2")},
        {"roman numeral dropped", QString::fromUtf8("Ⅻ7"), QStringLiteral("7")},
        {"leading zeros kept while short", QStringLiteral("007"), QStringLiteral("007")},
        {"long input cut to twelve digits", QStringLiteral("12345678901234567890"), QStringLiteral("123456789012")},
        {"leading zeros go before digits are cut", QStringLiteral("00000000000000000042"), QStringLiteral("42")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumericFilterInput::sanitizedNumericFilterInput(c.typed), c.kept) << c.label;
        // Cleaning twice changes nothing more.
        EXPECT_EQ(NumericFilterInput::sanitizedNumericFilterInput(c.kept), c.kept) << c.label;
    }
}

// Ties the two functions together: cleaned text is either empty or readable. For example, 1e400
// becomes 1400 and not a number beyond the range of a double, and -0 becomes 0, which is a bound
// and not an empty field.
TEST(NumericFilterInput, EveryCleanedTextReadsAsABoundOrIsEmpty)
{
    const QStringList typed = {QStringLiteral("99999999999999999999999999"), QString::fromUtf8("٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩"),
                               QStringLiteral("1e400"), QStringLiteral("-0"), QStringLiteral("  12  ")};
    for (const QString& text : typed) {
        const QString cleaned = NumericFilterInput::sanitizedNumericFilterInput(text);
        EXPECT_EQ(cleaned.isEmpty(), !NumericFilterInput::filterBound(cleaned).has_value()) << text.toStdString();
    }
}

struct BoundCase {
    const char* label;
    QString text;
    std::optional<double> bound;
};

// Reading is stricter than cleaning: it trims spaces at the ends but drops nothing inside, so 4a
// gives no bound instead of 4. The limit counts digits after the leading zeros, which is why
// nineteen digits ending in 5 are read and 1000000000000 is not.
TEST(NumericFilterInput, ReadsBoundsWithoutOverflow)
{
    const std::vector<BoundCase> cases = {
        {"blank", QStringLiteral("   "), std::nullopt},
        {"plain", QStringLiteral("42"), 42.0},
        {"trimmed", QStringLiteral(" 42\n"), 42.0},
        {"zero", QStringLiteral("0"), 0.0},
        {"leading zeros", QStringLiteral("0000000000000000005"), 5.0},
        {"twelve digits", QStringLiteral("999999999999"), 999999999999.0},
        {"thirteen digits", QStringLiteral("1000000000000"), std::nullopt},
        {"huge", QStringLiteral("184467440737095516161844674407370955161"), std::nullopt},
        {"letter inside", QStringLiteral("4a"), std::nullopt},
        {"decimal", QStringLiteral("3.5"), std::nullopt},
        {"sign", QStringLiteral("-5"), std::nullopt},
        {"non-ascii digits", QString::fromUtf8("١٢"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumericFilterInput::filterBound(c.text), c.bound) << c.label;
}

// Text without a readable bound must count as no filter, or a half-typed field would mark the
// filters as active while limiting nothing. Here letters and a twenty-digit number leave the
// filter off, and a 10 with spaces around it turns it on.
TEST(SidebarFilterCriteria, AFilterIsActiveOnlyWithAReadableBound)
{
    SidebarFilterCriteria criteria;
    EXPECT_FALSE(criteria.hasResolutionFilter());
    EXPECT_FALSE(criteria.hasActiveFilters());

    criteria.widthMaxText = QStringLiteral("abc");
    EXPECT_FALSE(criteria.hasResolutionFilter());
    criteria.heightMinText = QStringLiteral("99999999999999999999");
    EXPECT_FALSE(criteria.hasResolutionFilter());
    criteria.heightMinText = QStringLiteral(" 10 ");
    EXPECT_TRUE(criteria.hasResolutionFilter());
    EXPECT_TRUE(criteria.hasActiveFilters());

    criteria = {};
    criteria.sizeMinText = QStringLiteral("x");
    EXPECT_FALSE(criteria.hasFileSizeFilter());
    criteria.sizeMaxText = QStringLiteral("3");
    EXPECT_TRUE(criteria.hasFileSizeFilter());

    // The unit alone filters nothing.
    criteria = {};
    // The unit only says how a size bound is read, so without a bound it leaves the criteria
    // inactive. A presence choice filters by itself and needs no text.
    criteria.sizeUnit = FilterSizeUnit::kb;
    EXPECT_FALSE(criteria.hasActiveFilters());
    criteria.notePresence = FilterPresenceSelection::no;
    EXPECT_TRUE(criteria.hasActiveFilters());
}

} // namespace
} // namespace quorvane
