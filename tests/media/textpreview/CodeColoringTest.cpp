/*
 * Pins how source text is coloured: the language key taken from a file name, the word tables and
 * comment tokens behind that key, and the colour each character ends up with. The tests of the
 * final colours build a StyledText through colour() and look pieces of it up by their text with
 * colourOf() and isBold(). Passes paint over one another, so a character shows the colour of the
 * last pass that matched it, and several expectations depend on that order.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <gtest/gtest.h>

using quorvane::StyledText;
using quorvane::TextFontFamily;
using quorvane::TextFontWeight;
using quorvane::TextPreviewCache;

namespace {

// QColor compares its stored channels exactly, so the expected colours are built from fractions
// with fromRgbF; a slightly different fraction in the styled text can fail a test.
const QColor kDefault = QColor::fromRgbF(0.85f, 0.85f, 0.87f);
const QColor kComment = QColor::fromRgbF(0.45f, 0.5f, 0.55f);
const QColor kString = QColor::fromRgbF(0.9f, 0.56f, 0.4f);
const QColor kNumber = QColor::fromRgbF(0.82f, 0.75f, 0.45f);
const QColor kKeyword = QColor::fromRgbF(0.78f, 0.46f, 0.85f);
const QColor kType = QColor::fromRgbF(0.35f, 0.78f, 0.85f);
const QColor kFunction = QColor::fromRgbF(0.4f, 0.72f, 0.95f);

// A null fileName stands for a card without a name and becomes nullopt; an empty string would
// still be passed on as a name.
StyledText colour(const QString& text, const char* fileName)
{
    return TextPreviewCache::buildSyntaxHighlightedString(
        text, 26.0, fileName ? std::optional<QString>(QString::fromUtf8(fileName)) : std::nullopt);
}

// Colour of every character of the first occurrence of `part` (after `from`);
// invalid when the characters disagree.
QColor colourOf(const StyledText& styled, const QString& part, qsizetype from = 0)
{
    const qsizetype at = styled.text().indexOf(part, from);
    EXPECT_GE(at, 0) << part.toStdString();
    const QColor first = styled.styleAt(at)->color;
    for (qsizetype i = at; i < at + part.size(); ++i) {
        // An invalid colour equals none of the constants above, so a piece of mixed colours fails
        // a normal check, and a test can also expect QColor() to show that a colour ends inside
        // the piece.
        if (styled.styleAt(i)->color != first)
            return QColor();
    }
    return first;
}

// Looks at the first character only, and expects `part` to be present: there is no check for an
// index of -1.
bool isBold(const StyledText& styled, const QString& part, qsizetype from = 0)
{
    const qsizetype at = styled.text().indexOf(part, from);
    return styled.styleAt(at)->font.weight == TextFontWeight::Bold;
}

} // namespace

TEST(CodeColoring, LanguageKeyIsTheLastNonEmptyExtensionLowerCased)
{
    // Empty parts between dots are skipped, so "name.py." still gives "py" and "..." gives
    // nothing. A name without a dot is its own key: "Makefile" becomes "makefile", which simply
    // has no language behind it.
    const std::vector<std::pair<std::optional<QString>, QString>> cases = {
        {std::nullopt, ""},         {QString("main.SWIFT"), "swift"}, {QString("archive.tar.GZ"), "gz"},
        {QString("Makefile"), "makefile"}, {QString("..."), ""},         {QString("name.py."), "py"},
        {QString(""), ""},
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(TextPreviewCache::languageKey(name), key) << name.value_or("<none>").toStdString();
}

TEST(CodeColoring, WordTablesHaveTheirSizesAndKeysTakeTheirRow)
{
    // Aliases such as "py" and "python" must give tables of equal size. Lookup is by exact key:
    // "SWIFT" finds nothing here, because lower-casing is the job of languageKey.
    const std::vector<std::pair<const char*, int>> keywordCounts = {
        {"swift", 65}, {"py", 34}, {"python", 34}, {"js", 48}, {"jsx", 48}, {"ts", 48}, {"tsx", 48},
        {"rs", 35},    {"go", 27}, {"java", 44},   {"kt", 44}, {"kts", 44}, {"c", 51},  {"h", 51},
        {"cpp", 51},   {"hpp", 51}, {"cc", 51},    {"cxx", 51}, {"rb", 31}, {"sh", 23}, {"bash", 23},
        {"zsh", 23},   {"json", 3}, {"yaml", 5},   {"yml", 5},  {"css", 20}, {"scss", 20}, {"less", 20},
        {"html", 21},  {"xml", 21}, {"svg", 21},   {"sql", 40}, {"txt", 0}, {"", 0},     {"SWIFT", 0},
    };
    for (const auto& [key, count] : keywordCounts)
        EXPECT_EQ(TextPreviewCache::keywords(key).size(), count) << key;

    // Having keywords does not imply having types: "c" has 51 keywords and "js" 48, yet both have
    // an empty type table.
    const std::vector<std::pair<const char*, int>> typeCounts = {
        {"swift", 38}, {"ts", 20}, {"tsx", 20}, {"js", 0}, {"jsx", 0}, {"java", 15}, {"kt", 15},
        {"kts", 15},   {"py", 21}, {"python", 21}, {"rs", 27}, {"go", 20}, {"c", 0}, {"sql", 0},
    };
    for (const auto& [key, count] : typeCounts)
        EXPECT_EQ(TextPreviewCache::typeKeywords(key).size(), count) << key;

    // Table order and exact spelling matter: the first and last entries.
    EXPECT_EQ(TextPreviewCache::keywords("swift").first(), "import");
    EXPECT_EQ(TextPreviewCache::keywords("swift").last(), "@Environment");
    EXPECT_EQ(TextPreviewCache::keywords("html").first(), "<!DOCTYPE");
    EXPECT_EQ(TextPreviewCache::typeKeywords("rs").last(), "Self");
}

TEST(CodeColoring, CommentTokensPerKey)
{
    // An absent token means the language has no comment of that form. Python opens and closes its
    // block with the same three quotes.
    struct Row {
        const char* key;
        std::optional<QString> line;
        std::optional<QString> open;
        std::optional<QString> close;
    };
    const std::vector<Row> rows = {
        {"swift", "//", "/*", "*/"}, {"go", "//", "/*", "*/"},       {"scss", "//", "/*", "*/"},
        {"py", "#", "\"\"\"", "\"\"\""}, {"python", "#", "\"\"\"", "\"\"\""},
        {"rb", "#", {}, {}},         {"zsh", "#", {}, {}},          {"yml", "#", {}, {}},
        {"sql", "--", {}, {}},       {"xml", {}, "<!--", "-->"},    {"json", {}, {}, {}},
        {"", {}, {}, {}},            {"txt", {}, {}, {}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TextPreviewCache::singleLineComment(row.key), row.line) << row.key;
        EXPECT_EQ(TextPreviewCache::multiLineCommentStart(row.key), row.open) << row.key;
        EXPECT_EQ(TextPreviewCache::multiLineCommentEnd(row.key), row.close) << row.key;
    }
}

TEST(CodeColoring, UnknownOrMissingKeyGivesPlainMonospacedText)
{
    // Holds something for every pass to catch: a comment, a string, a number, a keyword and a
    // call. A single run in the result therefore shows that no pass touched it.
    const QString text = "// comment \"string\" 42 return foo(1)";
    for (const char* name : {static_cast<const char*>(nullptr), "notes.txt", "Makefile"}) {
        const StyledText styled = colour(text, name);
        EXPECT_EQ(styled.text(), text);
        ASSERT_EQ(styled.runs().size(), 1u) << (name ? name : "<none>");
        const auto& style = styled.runs().front().style;
        EXPECT_EQ(style.font.family, TextFontFamily::Monospaced);
        EXPECT_EQ(style.font.weight, TextFontWeight::Regular);
        EXPECT_DOUBLE_EQ(style.font.pixelSize, 26.0);
        EXPECT_EQ(style.color, kDefault);
        ASSERT_TRUE(style.paragraph.has_value());
        // A quarter of the font size: 0.25 * 26 = 6.5.
        EXPECT_DOUBLE_EQ(style.paragraph->lineSpacing, 6.5);
        EXPECT_DOUBLE_EQ(style.paragraph->spacingBefore, 0.0);
    }
}

TEST(CodeColoring, JsonColoursItsThreeWordsStringsAndNumbersButHasNoComments)
{
    const StyledText styled = colour("{\"a\": true, \"b\": 12.5, \"c\": nullish, // x\n\"d\": null}", "data.json");
    EXPECT_EQ(colourOf(styled, "true"), kKeyword);
    EXPECT_EQ(colourOf(styled, "null}"), QColor()); // "null" and "}" differ
    // The search starts at "d" because the first "null" in the text is the beginning of "nullish",
    // which is a different word and stays plain.
    EXPECT_EQ(colourOf(styled, "null", styled.text().indexOf("\"d\"")), kKeyword);
    EXPECT_EQ(colourOf(styled, "nullish"), kDefault);
    EXPECT_EQ(colourOf(styled, "\"a\""), kString);
    EXPECT_EQ(colourOf(styled, "12.5"), kNumber);
    EXPECT_EQ(colourOf(styled, "// x"), kDefault);
}

TEST(CodeColoring, PythonKeysDifferOnlyInSingleQuotedStrings)
{
    const QString text = "# note\nx = 'single' + \"double\"\n\"\"\"doc\nstring\"\"\"\n";
    for (const char* name : {"script.py", "script.python"}) {
        const StyledText styled = colour(text, name);
        EXPECT_EQ(colourOf(styled, "# note"), kComment) << name;
        EXPECT_EQ(colourOf(styled, "\"double\""), kString) << name;
        // The block comment runs after the line comment but before strings:
        // a double-quoted pass over `"""doc ... """` recolours its quotes.
        EXPECT_EQ(colourOf(styled, "doc\nstring"), kString) << name;
    }
    // The two names lead to keys with the same tables and comment tokens, but only "py" treats
    // single quotes as string marks.
    EXPECT_EQ(colourOf(colour(text, "script.py"), "'single'"), kString);
    EXPECT_EQ(colourOf(colour(text, "script.python"), "'single'"), kDefault);
}

TEST(CodeColoring, BlockCommentSpansLinesAndNeedsItsCloser)
{
    const StyledText closed = colour("int a; /* one\ntwo */ int b;", "x.c");
    EXPECT_EQ(colourOf(closed, "/* one\ntwo */"), kComment);
    // Searching from index 10, inside the comment, skips the "int" at 0 and finds the one after
    // the closer, so colouring resumes there.
    EXPECT_EQ(colourOf(closed, "int", 10), kKeyword);

    const StyledText open = colour("int a; /* never closed\nint b;", "x.c");
    EXPECT_EQ(colourOf(open, "/* never closed"), kDefault);
}

TEST(CodeColoring, KeywordInsideCommentStaysAKeyword)
{
    // Keywords are painted after comments, so "return" takes both the colour and the bold weight
    // of a keyword, while the words around it stay comment-coloured.
    const StyledText styled = colour("let x = 1 // we return early\n", "a.swift");
    EXPECT_EQ(colourOf(styled, "// we "), kComment);
    EXPECT_EQ(colourOf(styled, "return"), kKeyword);
    EXPECT_TRUE(isBold(styled, "return"));
    EXPECT_EQ(colourOf(styled, " early"), kComment);
    EXPECT_FALSE(isBold(styled, " early"));
    EXPECT_EQ(colourOf(styled, "1"), kNumber);
}

TEST(CodeColoring, SqlKeywordsAreCaseSensitive)
{
    const StyledText styled = colour("SELECT name FROM t;\nselect name from t;", "q.sql");
    EXPECT_EQ(colourOf(styled, "SELECT"), kKeyword);
    EXPECT_EQ(colourOf(styled, "FROM"), kKeyword);
    EXPECT_EQ(colourOf(styled, "select"), kDefault);
    EXPECT_EQ(colourOf(styled, "from"), kDefault);
}

TEST(CodeColoring, FunctionCallsSkipKeywordsAndTypes)
{
    // "if (" and "Int(" have the shape of a call too, so keyword and type have to win over the
    // function colour. Blanks before the parenthesis do not stop a call: "foo  (1)" still counts.
    const StyledText styled = colour("let m = max(a, b)\nif (x) {}\nlet n = Int(x)\nfoo  (1)", "a.swift");
    EXPECT_EQ(colourOf(styled, "max"), kFunction);
    EXPECT_EQ(colourOf(styled, "(a, b)"), kDefault); // the parenthesis keeps its colour
    EXPECT_EQ(colourOf(styled, "if"), kKeyword);
    EXPECT_EQ(colourOf(styled, "Int"), kType);
    // Bold belongs to keywords; types get a colour but keep the normal weight.
    EXPECT_FALSE(isBold(styled, "Int"));
    EXPECT_EQ(colourOf(styled, "foo"), kFunction);
    EXPECT_EQ(colourOf(styled, "  (", styled.text().indexOf("foo")), kDefault);
}

TEST(CodeColoring, EntriesWithSymbolsAreColouredAsWholeWords)
{
    // These entries begin with a symbol, where an ordinary word boundary does not fit. "@State"
    // must not match just the front of "@StateObject"; the longer entry has to be coloured to its
    // end.
    const StyledText swift = colour("@MainActor final class A { @State var x: Int; @StateObject var y }", "a.swift");
    EXPECT_EQ(colourOf(swift, "@MainActor"), kKeyword);
    EXPECT_EQ(colourOf(swift, "@State "), QColor()); // the blank is not part of the keyword
    EXPECT_EQ(colourOf(swift, "@State"), kKeyword);
    EXPECT_EQ(colourOf(swift, "@StateObject"), kKeyword);

    const StyledText c = colour("#include <stdio.h>\n#define N 3\n", "main.c");
    EXPECT_EQ(colourOf(c, "#include"), kKeyword);
    EXPECT_EQ(colourOf(c, "#define"), kKeyword);

    const StyledText css = colour("a { color: red !important; }", "s.css");
    EXPECT_EQ(colourOf(css, "!important"), kKeyword);

    const StyledText html = colour("<!DOCTYPE html>\n<div class=\"x\"><divider>", "p.html");
    EXPECT_EQ(colourOf(html, "<!DOCTYPE"), kKeyword);
    EXPECT_EQ(colourOf(html, "<div"), kKeyword);
    // "<div" is an entry, but here it is followed by more letters, so the longer tag name stays
    // plain.
    EXPECT_EQ(colourOf(html, "<divider"), kDefault);
}

TEST(CodeColoring, NumbersStringsAndWordBoundaries)
{
    // The escaped quote must not end the string, or the blank after it would lose the string
    // colour. The digit in "a1" belongs to a word and is no number, and "returned" is a call, not
    // the keyword "return" with a tail.
    const StyledText styled = colour("let a1 = 3.14; let s = \"esc \\\" 7\"; returned(1)", "a.swift");
    EXPECT_EQ(colourOf(styled, "a1"), kDefault);
    EXPECT_EQ(colourOf(styled, "3.14"), kNumber);
    EXPECT_EQ(colourOf(styled, "\"esc \\\" "), kString);
    EXPECT_EQ(colourOf(styled, "7"), kNumber); // a number inside a string is shown as a number
    EXPECT_EQ(colourOf(styled, "returned"), kFunction);
}

TEST(CodeColoring, EmptyTextGivesEmptyStyledText)
{
    EXPECT_TRUE(colour("", "a.swift").isEmpty());
    EXPECT_TRUE(colour("", nullptr).isEmpty());
}
