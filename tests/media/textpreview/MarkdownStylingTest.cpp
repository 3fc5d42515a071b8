#include "media/textpreview/TextPreviewCache.h"

#include <gtest/gtest.h>

using quorvane::ParagraphStyle;
using quorvane::StyledText;
using quorvane::TextFont;
using quorvane::TextFontFamily;
using quorvane::TextFontWeight;
using quorvane::TextPreviewCache;

namespace {

constexpr double f = 26.0;
const QColor kBody = QColor::fromRgbF(0.85f, 0.85f, 0.87f);
const QColor kWhite = QColor::fromRgbF(1.0f, 1.0f, 1.0f);
const QColor kCode = QColor::fromRgbF(0.6f, 0.8f, 0.6f);

StyledText markdown(const QString& text)
{
    return TextPreviewCache::buildMarkdownAttributedString(text, f);
}

} // namespace

TEST(MarkdownStyling, LineRulesGiveTheirTextAndStyle)
{
    struct Row {
        QString line;
        QString shown;
        TextFont font;
        QColor color;
        std::optional<ParagraphStyle> paragraph;
    };
    const TextFont body{TextFontFamily::Proportional, f, TextFontWeight::Regular};
    const ParagraphStyle bodyParagraph{0.25 * f, 0.15 * f};
    const std::vector<Row> rows = {
        {"# Title", "Title\n", {TextFontFamily::Proportional, 1.6 * f, TextFontWeight::Bold}, kWhite,
         ParagraphStyle{0.2 * f, 0.4 * f}},
        {"  ## Sub ", "Sub\n", {TextFontFamily::Proportional, 1.3 * f, TextFontWeight::Bold}, kWhite,
         ParagraphStyle{0.2 * f, 0.35 * f}},
        {"### Third", "Third\n", {TextFontFamily::Proportional, 1.1 * f, TextFontWeight::Semibold}, kWhite,
         ParagraphStyle{0.2 * f, 0.3 * f}},
        {"\t - item", "  \u2022  item\n", body, kBody, bodyParagraph},
        {"* star", "  \u2022  star\n", body, kBody, bodyParagraph},
        {"`a`", "a\n", {TextFontFamily::Monospaced, 0.9 * f, TextFontWeight::Regular}, kCode,
         ParagraphStyle{0.25 * f, 0.15 * f}},
        // Ordinary lines: shown as typed, untrimmed.
        {"#Title", "#Title\n", body, kBody, bodyParagraph},
        {"#### Deep", "#### Deep\n", body, kBody, bodyParagraph},
        {"``", "``\n", body, kBody, bodyParagraph},
        {" **open", " **open\n", body, kBody, bodyParagraph},
        {"- ", "- \n", body, kBody, bodyParagraph}, // trimmed to "-", not a bullet
    };
    for (const Row& row : rows) {
        const StyledText styled = markdown(row.line);
        EXPECT_EQ(styled.text(), row.shown) << row.line.toStdString();
        const auto style = styled.styleAt(0);
        ASSERT_TRUE(style) << row.line.toStdString();
        EXPECT_EQ(style->font, row.font) << row.line.toStdString();
        EXPECT_EQ(style->color, row.color) << row.line.toStdString();
        EXPECT_EQ(style->paragraph, row.paragraph) << row.line.toStdString();
    }
}

TEST(MarkdownStyling, OrdinaryLinesEndWithABreakWithoutParagraphStyle)
{
    const StyledText styled = markdown("plain");
    ASSERT_EQ(styled.text(), "plain\n");
    EXPECT_TRUE(styled.styleAt(0)->paragraph.has_value());
    EXPECT_FALSE(styled.styleAt(5)->paragraph.has_value());
    EXPECT_EQ(styled.styleAt(5)->color, kBody);

    // A heading's break belongs to the heading.
    const StyledText heading = markdown("# H");
    EXPECT_EQ(heading.styleAt(1)->font.pixelSize, 1.6 * f);
}

TEST(MarkdownStyling, FencesAreDroppedAndInnerLinesAreOrdinary)
{
    const StyledText styled = markdown("```swift\nlet x = 1\n```");
    EXPECT_EQ(styled.text(), "let x = 1\n");
    EXPECT_EQ(styled.styleAt(0)->font.family, TextFontFamily::Proportional);
}

TEST(MarkdownStyling, EveryNewlineCharacterEndsALine)
{
    EXPECT_EQ(markdown("a\r\nb").text(), "a\n\nb\n");
    EXPECT_EQ(markdown(QString("a\u2028b\u2029c\x0b" "d")).text(), "a\nb\nc\nd\n");
    EXPECT_EQ(markdown("").text(), "\n");
    EXPECT_EQ(markdown("a\n").text(), "a\n\n");
}

TEST(MarkdownStyling, BoldPairsBecomeWhiteBoldWithoutMarkers)
{
    const StyledText styled = markdown("a **b** c **d");
    ASSERT_EQ(styled.text(), "a b c **d\n");
    EXPECT_EQ(styled.styleAt(0)->color, kBody);
    EXPECT_EQ(styled.styleAt(2)->color, kWhite);
    EXPECT_EQ(styled.styleAt(2)->font.weight, TextFontWeight::Bold);
    EXPECT_EQ(styled.styleAt(2)->font.family, TextFontFamily::Proportional);
    EXPECT_EQ(styled.styleAt(4)->color, kBody);
    for (qsizetype i = 6; i < 9; ++i) {
        EXPECT_EQ(styled.styleAt(i)->color, kBody);
        EXPECT_EQ(styled.styleAt(i)->font.weight, TextFontWeight::Regular);
    }
}

TEST(MarkdownStyling, InlineStylesOfOneLine)
{
    const TextFont body{TextFontFamily::Proportional, 20, TextFontWeight::Regular};
    const ParagraphStyle paragraph{1, 2};
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""}, {"****", ""}, {"**x**", "x"}, {"a*b*_c_", "a*b*_c_"}, {"**a** **", "a **"}, {"[l](u) `c`", "l `c`"},
    };
    for (const auto& [line, shown] : cases) {
        const StyledText styled = TextPreviewCache::processInlineStyles(line, body, kBody, paragraph);
        EXPECT_EQ(styled.text(), shown) << line.toStdString();
        for (const auto& run : styled.runs())
            EXPECT_EQ(run.style.paragraph, paragraph);
    }
}

TEST(MarkdownStyling, LinksShowTheirTextInTheLinkColour)
{
    const QColor link = QColor::fromRgbF(0.45f, 0.7f, 1.0f);
    struct Row {
        QString line;
        QString shown;
        qsizetype linkAt; // -1: no link shown
    };
    const std::vector<Row> rows = {
        {"see [link](https://example.com) here", "see link here\n", 4},
        {"**[bold](u)**", "bold\n", 0},
        {"- [item](https://example.com/a)", "  \u2022  item\n", 5},
        {"# [Head](u \"t\")", "Head\n", 0},
        {"![alt](pic.png)", "![alt](pic.png)\n", -1},
        {"[open](", "[open](\n", -1},
        {"`[code](u)`", "[code](u)\n", -1},
    };
    for (const Row& row : rows) {
        const StyledText styled = markdown(row.line);
        EXPECT_EQ(styled.text(), row.shown) << row.line.toStdString();
        for (qsizetype i = 0; i + 1 < styled.text().size(); ++i)
            EXPECT_EQ(styled.styleAt(i)->color == link, row.linkAt >= 0 && i >= row.linkAt && i < row.linkAt + 4)
                << row.line.toStdString() << " at " << i;
    }
}
