/*
 * Pins how Markdown becomes styled text: which characters remain once the markers are gone, and
 * which font, colour and paragraph style they carry. Most tests run whole documents through
 * buildMarkdownAttributedString by way of markdown(); one calls processInlineStyles directly for a
 * single line. Styles are looked up by character index in the shown text, not in the source, so
 * any change to the shown text shifts the indexes that follow it.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <gtest/gtest.h>

using quorvane::ParagraphStyle;
using quorvane::StyledText;
using quorvane::TextFont;
using quorvane::TextFontFamily;
using quorvane::TextFontWeight;
using quorvane::TextPreviewCache;

namespace {

// Base size given to the builder. Expected sizes and spacings are written as multiples of it, for
// example 1.6 * 26 = 41.6 for a top heading.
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
    // Heading sizes fall from 1.6 to 1.3 to 1.1 times the base and reach the base size at level
    // four, where only the weight and colour still mark a heading. Without a blank after the "#"
    // the line is ordinary text.
    const std::vector<Row> rows = {
        {"# Title", "Title\n", {TextFontFamily::Proportional, 1.6 * f, TextFontWeight::Bold}, kWhite,
         ParagraphStyle{0.2 * f, 0.4 * f}},
        {"  ## Sub ", "Sub\n", {TextFontFamily::Proportional, 1.3 * f, TextFontWeight::Bold}, kWhite,
         ParagraphStyle{0.2 * f, 0.35 * f}},
        {"### Third", "Third\n", {TextFontFamily::Proportional, 1.1 * f, TextFontWeight::Semibold}, kWhite,
         ParagraphStyle{0.2 * f, 0.3 * f}},
        {"  - item", "  \u2022  item\n", body, kBody, bodyParagraph},
        {"* star", "  \u2022  star\n", body, kBody, bodyParagraph},
        {"`a`", "a\n", {TextFontFamily::Monospaced, 0.9 * f, TextFontWeight::Regular}, kCode,
         ParagraphStyle{0.25 * f, 0.15 * f}},
        // Ordinary lines: shown as typed.
        {"#Title", "#Title\n", body, kBody, bodyParagraph},
        {"#### Deep", "Deep\n", {TextFontFamily::Proportional, f, TextFontWeight::Semibold}, kWhite,
         ParagraphStyle{0.2 * f, 0.3 * f}},
        {"``", "``\n", body, kBody, bodyParagraph},
        {" **open", "**open\n", body, kBody, bodyParagraph},
        {"- ", "  \u2022  \n", body, kBody, bodyParagraph}, // an empty item
    };
    for (const Row& row : rows) {
        const StyledText styled = markdown(row.line);
        EXPECT_EQ(styled.text(), row.shown) << row.line.toStdString();
        // Index 0 is the first shown character. For a list item that is the blank before the
        // bullet, so this checks that the marker shares the body style.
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
    // Index 5 is the line break after the five letters of "plain". It keeps the body colour but
    // carries no paragraph style.
    EXPECT_FALSE(styled.styleAt(5)->paragraph.has_value());
    EXPECT_EQ(styled.styleAt(5)->color, kBody);

    // A heading's break belongs to the heading.
    const StyledText heading = markdown("# H");
    EXPECT_EQ(heading.styleAt(1)->font.pixelSize, 1.6 * f);
}

TEST(MarkdownStyling, FencesAreDroppedAndInnerLinesAreCode)
{
    // The language word after the opening fence goes away with the fence, and neither fence line
    // leaves an empty line behind.
    const StyledText styled = markdown("```swift\nlet x = 1\n```");
    EXPECT_EQ(styled.text(), "let x = 1\n");
    EXPECT_EQ(styled.styleAt(0)->font.family, TextFontFamily::Monospaced);
    EXPECT_EQ(styled.styleAt(0)->color, kCode);
}

TEST(MarkdownStyling, EveryNewlineCharacterEndsALine)
{
    EXPECT_EQ(markdown("a\r\nb").text(), "a\nb\n"); // one line end, as the preview reads it
    // The literal is split before "d" because a hex escape takes every hex digit that follows:
    // "\x0bd" would be read as one character.
    EXPECT_EQ(markdown(QString("a\u2028b\u2029c\x0b" "d")).text(), "a\nb\nc\nd\n");
    EXPECT_EQ(markdown("").text(), "\n");
    // Every line gets a break, including the empty one after a final newline, so "a\n" shows two
    // breaks and an empty text shows one.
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
    // Indexes 6 to 8 are the unclosed "**d". Without a closing pair the markers stay visible and
    // the text stays plain.
    for (qsizetype i = 6; i < 9; ++i) {
        EXPECT_EQ(styled.styleAt(i)->color, kBody);
        EXPECT_EQ(styled.styleAt(i)->font.weight, TextFontWeight::Regular);
    }
}

TEST(MarkdownStyling, InlineStylesOfOneLine)
{
    const TextFont body{TextFontFamily::Proportional, 20, TextFontWeight::Regular};
    // Values unlike those the builder uses, so finding them on each run shows that they came from
    // the argument. No line break is added at this level: "**x**" gives just "x".
    const ParagraphStyle paragraph{1, 2};
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""}, {"****", ""}, {"**x**", "x"}, {"a*b*_c_", "abc"}, {"**a** **", "a **"}, {"[l](u) `c`", "l c"},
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
        // The link text in every row that has one is four characters long, which the check below
        // relies on.
        qsizetype linkAt; // -1: no link shown
    };
    // The link colour wins over the white of bold text and headings. An image shows its
    // alternative text without becoming a link, an unfinished link stays as typed, and inside code
    // the brackets are literal.
    const std::vector<Row> rows = {
        {"see [link](https://example.com) here", "see link here\n", 4},
        {"**[bold](u)**", "bold\n", 0},
        {"- [item](https://example.com/a)", "  \u2022  item\n", 5},
        {"# [Head](u \"t\")", "Head\n", 0},
        {"![alt](pic.png)", "alt\n", -1},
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

TEST(MarkdownStyling, BlocksAndInlinesFollowTheMarkdownParse)
{
    const QColor link = QColor::fromRgbF(0.45f, 0.7f, 1.0f);
    struct Row {
        QString markdown;
        QString shown;
        // Found by its first occurrence, so it must not appear earlier in the shown text with
        // another style.
        QString probe; // a piece of the shown text whose style is checked
        TextFontFamily family;
        bool italic;
        TextFontWeight weight;
        QColor color;
        bool strikeOut = false;
    };
    const auto mono = TextFontFamily::Monospaced;
    const auto prop = TextFontFamily::Proportional;
    const auto regular = TextFontWeight::Regular;
    const auto bold = TextFontWeight::Bold;
    const std::vector<Row> rows = {
        {"a *italic* b", "a italic b\n", "italic", prop, true, regular, kBody},
        {"_under_ b", "under b\n", "under", prop, true, regular, kBody},
        {"a *italic* b", "a italic b\n", " b", prop, false, regular, kBody},
        {"***both***", "both\n", "both", prop, true, bold, kWhite},
        {"[*it*](u)", "it\n", "it", prop, true, regular, link},
        {"~~gone~~ kept", "gone kept\n", "gone", prop, false, regular, kBody, true},
        {"a `code` b", "a code b\n", "code", mono, false, regular, kCode},
        {"- a\n  - b\n    - c\n- d", "  \u2022  a\n       \u2022  b\n            \u2022  c\n  \u2022  d\n", "c", prop,
         false, regular, kBody},
        {"1. one\n2. two\n   1. inner\n", "  1.  one\n  2.  two\n        1.  inner\n\n", "inner", prop, false, regular,
         kBody},
        {"3) three", "  3)  three\n", "three", prop, false, regular, kBody},
        {"- item\n  more", "  \u2022  item\n     more\n", "more", prop, false, regular, kBody},
        {"- [ ] todo\n- [x] done", "  \u2610  todo\n  \u2611  done\n", "done", prop, false, regular, kBody},
        {"> quoted *x*", "\u2502  quoted x\n", "quoted", prop, false, regular, kBody},
        {"```\nint a;\n\n  b();\n```", "int a;\n\n  b();\n", "  b();", mono, false, regular, kCode},
        {"```\nint a;\n\n  b();\n```", "int a;\n\n  b();\n", "\n\n", mono, false, regular, kCode},
        {"    x = 1\n    y = 2", "x = 1\ny = 2\n", "y = 2", mono, false, regular, kCode},
        {"- list\n\n  ```\n  code\n  ```", "  \u2022  list\n\n     code\n", "code", mono, false, regular, kCode},
        {"# T\n\ntext\n\n\nmore", "T\n\ntext\n\n\nmore\n", "more", prop, false, regular, kBody},
        {"| a | b |\n|---|---|\n| 1 | 2 |", "a   b\n1   2\n", "1", prop, false, regular, kBody},
        {"<!-- note -->\nvisible", "visible\n", "visible", prop, false, regular, kBody},
    };
    for (const Row& row : rows) {
        const std::string name = row.markdown.toStdString() + " / " + row.probe.toStdString();
        const StyledText styled = markdown(row.markdown);
        EXPECT_EQ(styled.text(), row.shown) << name;
        const qsizetype at = styled.text().indexOf(row.probe);
        // Stops here when the probe is missing, since the loop below would otherwise start at
        // index -1.
        ASSERT_GE(at, 0) << name;
        // Checks each character of the probe, so a style that covers only part of it fails. With
        // the probe "\n\n" this also covers an empty line inside a code block.
        for (qsizetype i = at; i < at + row.probe.size(); ++i) {
            const auto style = styled.styleAt(i);
            ASSERT_TRUE(style) << name;
            EXPECT_EQ(style->font.family, row.family) << name << " at " << i;
            EXPECT_EQ(style->font.italic, row.italic) << name << " at " << i;
            EXPECT_EQ(style->font.weight, row.weight) << name << " at " << i;
            EXPECT_EQ(style->font.strikeOut, row.strikeOut) << name << " at " << i;
            EXPECT_EQ(style->color, row.color) << name << " at " << i;
        }
    }
}

TEST(MarkdownStyling, CodeKeepsTheCodeSizeAndBodySpacing)
{
    const StyledText styled = markdown("```\nx\n```\n`y` z");
    ASSERT_EQ(styled.text(), "x\ny z\n");
    // Index 0 is the "x" from the fenced block and index 2 the inline "y". Both come out at 0.9 *
    // 26 = 23.4, with the line spacing of body text.
    for (qsizetype at : {0, 2}) {
        EXPECT_EQ(styled.styleAt(at)->font.pixelSize, 0.9 * f);
        EXPECT_EQ(styled.styleAt(at)->paragraph, (ParagraphStyle{0.25 * f, 0.15 * f}));
    }
}
