#include "media/color/PaletteColorValueFormatter.h"

#include <gtest/gtest.h>

using namespace quorvane;

TEST(PaletteColorValueFormatterTest, FormatsByKind)
{
    using F = PaletteColorValueFormat;
    struct Case {
        QString text;
        F format;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("#3366cc"), F::hex, QStringLiteral("#3366CC")},
        {QStringLiteral("3366CC"), F::rgb, QStringLiteral("51, 102, 204")},
        {QStringLiteral("#3366CC"), F::hsl, QStringLiteral("220, 60%, 50%")},
        {QStringLiteral("#808080"), F::hsl, QStringLiteral("0, 0%, 50%")},
        {QStringLiteral("#FF0000"), F::hsl, QStringLiteral("0, 100%, 50%")},
        {QStringLiteral("not a colour"), F::rgb, QStringLiteral("not a colour")},
        {QStringLiteral("__clear__"), F::hex, QStringLiteral("__clear__")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaletteColorValueFormatter::string(c.text, c.format), c.expected) << c.text.toStdString();
    for (F format : PaletteColorValueFormatter::allFormats)
        EXPECT_EQ(PaletteColorValueFormatter::formatFromName(PaletteColorValueFormatter::formatName(format)), format);
}

TEST(PaletteSmartViewLayoutTest, RowsOfUpToSixPaddedAtTheEnd)
{
    const PaletteSmartViewLayout none(0);
    EXPECT_EQ(none.rowCount, 1);
    EXPECT_EQ(none.columnCount, 0);
    EXPECT_TRUE(none.rows.empty());

    const PaletteSmartViewLayout four(4);
    EXPECT_EQ(four.columnCount, 4);
    EXPECT_EQ(four.rowCount, 1);

    const PaletteSmartViewLayout eight(8);
    EXPECT_EQ(eight.columnCount, 6);
    EXPECT_EQ(eight.rowCount, 2);
    ASSERT_EQ(eight.rows.size(), 2u);
    EXPECT_EQ(eight.rows[1][1], 7);
    EXPECT_FALSE(eight.rows[1][2]);
    EXPECT_EQ(eight.rows[1].size(), 6u);
}
