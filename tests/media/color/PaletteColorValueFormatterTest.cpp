/*
 * Checks how a colour's text is written in hex, rgb and hsl notation, and how a number of colours
 * is split into rows. Both tests walk a local table: the first asks for three notations of one
 * input, the second builds a layout from a count and compares its counts and cells. Text that does
 * not read as a hex colour comes back unchanged in each notation.
 */
#include "media/color/PaletteColorValueFormatter.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

TEST(PaletteColorValueFormatter, EveryNotationOfTheWorkedInputs)
{
    struct Case {
        QString input, hex, rgb, hsl;
    };
    // Hue is rounded and not wrapped: #FF0001 has a hue of about 359.8, written as 360 and not 0.
    // Alpha is dropped from all three notations, so #80FF0000 gives the same as plain red.
    const Case cases[] = {
        {"#EF4444", "#EF4444", "239, 68, 68", "0, 84%, 60%"},
        {"ff8800", "#FF8800", "255, 136, 0", "32, 100%, 50%"},
        {"#3B82F6", "#3B82F6", "59, 130, 246", "217, 91%, 60%"},
        {"#FF0001", "#FF0001", "255, 0, 1", "360, 100%, 50%"},
        {"#808080", "#808080", "128, 128, 128", "0, 0%, 50%"},
        {"#FFFFFF", "#FFFFFF", "255, 255, 255", "0, 0%, 100%"},
        {"#000000", "#000000", "0, 0, 0", "0, 0%, 0%"},
        {"#80FF0000", "#FF0000", "255, 0, 0", "0, 100%, 50%"},
        {"red", "red", "red", "red"},
        {"#12345", "#12345", "#12345", "#12345"},
        {"__clear__", "__clear__", "__clear__", "__clear__"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteColorValueFormatter::string(c.input, PaletteColorValueFormat::hex), c.hex) << c.input.toStdString();
        EXPECT_EQ(PaletteColorValueFormatter::string(c.input, PaletteColorValueFormat::rgb), c.rgb) << c.input.toStdString();
        EXPECT_EQ(PaletteColorValueFormatter::string(c.input, PaletteColorValueFormat::hsl), c.hsl) << c.input.toStdString();
    }
}

TEST(PaletteSmartViewLayout, RowsOfAtMostSix)
{
    using Row = std::vector<std::optional<int>>;
    const Row six = {0, 1, 2, 3, 4, 5};
    const Row ofTwelve = {6, 7, 8, 9, 10, 11};
    // A row that follows a full one is padded with empty cells to six, while a single short row,
    // as for five colours, is not.
    const Row lastOfSeven = {6, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const Row lastOfThirteen = {12, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    struct Case {
        int n, columns, rowCount;
        std::vector<Row> rows;
    };
    // Zero and negative counts give no columns and no rows of cells, yet rowCount stays at 1.
    const Case cases[] = {
        {0, 0, 1, {}},
        {-3, 0, 1, {}},
        {1, 1, 1, {Row{0}}},
        {5, 5, 1, {Row{0, 1, 2, 3, 4}}},
        {6, 6, 1, {six}},
        {7, 6, 2, {six, lastOfSeven}},
        {12, 6, 2, {six, ofTwelve}},
        {13, 6, 3, {six, ofTwelve, lastOfThirteen}},
    };
    for (const Case& c : cases) {
        const PaletteSmartViewLayout layout(c.n);
        EXPECT_EQ(layout.colorCount, c.n);
        EXPECT_EQ(layout.columnCount, c.columns) << c.n;
        EXPECT_EQ(layout.rowCount, c.rowCount) << c.n;
        EXPECT_EQ(layout.rows, c.rows) << c.n;
    }
}

} // namespace
