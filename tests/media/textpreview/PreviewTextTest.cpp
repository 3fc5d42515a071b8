/*
 * Checks how raw card bytes become the text a preview page draws, and when that text is treated as
 * Markdown. Decoding is strict about UTF-8 but looks just at a prefix limited by bytes, characters
 * and lines, so damage beyond it does not matter. A refusal is an empty optional, which callers
 * must tell apart from an empty string.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <gtest/gtest.h>

using quorvane::TextPreviewCache;

TEST(PreviewText, InvalidUtf8GivesNoText)
{
    // The last row ends inside a character because the input itself ends there, which is an error;
    // a character split by the byte cap is not, as the next test shows.
    const std::vector<QByteArray> invalid = {
        QByteArray("caf\xe9", 4),             // Latin-1
        QByteArray("\xc3\x28", 2),            // broken sequence
        QByteArray("ok\xed\xa0\x80", 5),      // encoded surrogate
        QByteArray("\xc0\xaf", 2),            // overlong
        QByteArray(100, 'a') + QByteArray("\xff", 1) + QByteArray(5 * 1024 * 1024, 'a'), // bad byte in the shown part
        QByteArray("ab\xe2\x82", 4),          // ends inside a character
    };
    for (const QByteArray& bytes : invalid)
        EXPECT_FALSE(TextPreviewCache::previewText(bytes).has_value()) << bytes.left(8).toHex().toStdString();
}

TEST(PreviewText, OnlyTheShownPrefixMustBeUtf8)
{
    // A 5 MB log with one stray byte far past the part the page shows, and
    // broken bytes right where the prefix is cut.
    const qsizetype cap = TextPreviewCache::maxPreviewBytes;
    QByteArray log;
    while (log.size() < 5 * 1024 * 1024)
        log += "12:00:01 request served\n";
    log[4 * 1024 * 1024] = '\xff';
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // In the second row the byte at index cap - 1 is \xe2, so the cut leaves one byte of a longer
    // character. That incomplete tail has to be dropped rather than refused or turned into a
    // replacement character.
    const std::vector<Row> rows = {
        {"stray byte deep in a log", log},
        {"character cut short at the cap", QByteArray(cap - 1, 'a') + "\xe2\x82" + "\xff\xff"},
        {"stray continuation bytes at the cap", QByteArray(cap, 'a') + QByteArray(10, '\x80')},
    };
    for (const Row& row : rows) {
        const auto text = TextPreviewCache::previewText(row.bytes);
        ASSERT_TRUE(text.has_value()) << row.name;
        EXPECT_FALSE(text->isEmpty()) << row.name;
        EXPECT_FALSE(text->contains(QChar(QChar::ReplacementCharacter))) << row.name;
    }
    EXPECT_TRUE(TextPreviewCache::previewText(log)->startsWith("12:00:01 request served\n"));
}

TEST(PreviewText, ValidTextIsDecodedWithoutItsByteOrderMark)
{
    EXPECT_EQ(TextPreviewCache::previewText(QByteArray("\xef\xbb\xbfhi \xc3\xa9", 8)), QString("hi \u00e9"));
    // Empty input gives an optional that holds an empty string, since an empty optional would not
    // compare equal here.
    EXPECT_EQ(TextPreviewCache::previewText(QByteArray()), QString());
}

TEST(PreviewText, LongTextsAreCutToWhatThePageCanShow)
{
    // A multi-megabyte single line, many short lines, and multi-byte text
    // whose byte cap falls inside a character.
    const QByteArray oneLine(5 * 1024 * 1024, 'x');
    const auto line = TextPreviewCache::previewText(oneLine);
    ASSERT_TRUE(line);
    // One byte is one character here and there is no line break, so the character limit decides
    // the length exactly.
    EXPECT_EQ(line->size(), TextPreviewCache::maxPreviewCharacters);

    QByteArray manyLines;
    for (int i = 0; i < 100000; ++i)
        manyLines += "line\n";
    const auto lines = TextPreviewCache::previewText(manyLines);
    ASSERT_TRUE(lines);
    // N lines are separated by N - 1 breaks, so the cut also drops the break after the last line
    // kept.
    EXPECT_EQ(lines->count(u'\n'), TextPreviewCache::maxPreviewLines - 1);
    EXPECT_TRUE(lines->startsWith("line\nline\n"));

    QByteArray wide;
    while (wide.size() < 3 * TextPreviewCache::maxPreviewBytes)
        wide += "\xe2\x82\xac"; // the euro sign, three bytes
    const auto euros = TextPreviewCache::previewText(wide);
    ASSERT_TRUE(euros);
    EXPECT_FALSE(euros->contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_EQ(euros->count(QChar(0x20AC)), euros->size());

    QByteArray emoji;
    while (emoji.size() < 3 * TextPreviewCache::maxPreviewBytes)
        emoji += "\xf0\x9f\x98\x80"; // outside the basic plane: a surrogate pair
    const auto faces = TextPreviewCache::previewText(emoji);
    ASSERT_TRUE(faces);
    ASSERT_FALSE(faces->isEmpty());
    // A cut between the two halves of a surrogate pair would leave a lone high surrogate at the
    // end.
    EXPECT_FALSE(faces->back().isHighSurrogate());
    EXPECT_FALSE(faces->contains(QChar(QChar::ReplacementCharacter)));
}

TEST(PreviewText, MarkdownDecision)
{
    struct Row {
        std::optional<QString> name;
        QString text;
        bool markdown;
    };
    // When a name is given, its extension alone decides, in any letter case: "README.MD" is
    // Markdown with plain words, "notes.txt" is not even with a heading. Without a name, the text
    // must open with "# " after optional blank lines and spaces; "## Title" and a heading further
    // down do not count.
    const std::vector<Row> rows = {
        {std::nullopt, "\n\n   # Title\nbody", true},
        {std::nullopt, "#Title", false},
        {std::nullopt, "## Title", false},
        {std::nullopt, "text\n# Title", false},
        {QString("notes.txt"), "# Title", false},
        {QString("README"), "# Title", false},
        {QString("README.MD"), "plain words", true},
        {QString("a.Markdown"), "", true},
        {QString("a.mdx"), "# Title", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(TextPreviewCache::isMarkdown(row.text, row.name), row.markdown)
            << row.name.value_or("<none>").toStdString() << " / " << row.text.toStdString();
}
