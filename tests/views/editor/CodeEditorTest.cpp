/*
 * Checks how file paths map to languages, how the code editor treats text, focus, undo and
 * colours, and what the highlight.js colorizer returns. The editor tests pass in a colorizer that
 * only stores each request with its callback, so a test can count requests and answer them in
 * whatever order it likes. Time comes from a manual scheduler, so a pause in typing takes no real
 * waiting. The highlight.js test at the end uses the real colorizer and has to let the event loop
 * run until the answer arrives.
 */
#include "views/editor/CodeEditor.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "views/editor/CodeLanguages.h"

#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

// One row of the table: a path, the language it must give, and the name the colorizer is asked
// for. The two differ for HTML, whose highlight name is "xml".
struct LanguageCase {
    const char* path;
    CodeLanguage language;
    const char* name;
};

class LanguageDetectionTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageDetectionTest, ByExtension)
{
    const CodeLanguage language = CodeLanguages::detect(QString::fromLatin1(GetParam().path));
    EXPECT_EQ(language, GetParam().language) << GetParam().path;
    EXPECT_EQ(CodeLanguages::highlightName(language), QString::fromLatin1(GetParam().name));
}

// The rows hold the edge cases. "/a/NOTES.MD" needs a match that ignores case, "x.h" counts as C
// while "x.hpp" is C++, and the dot in "dir.d/file" belongs to the directory, so that file has no
// extension and stays plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageDetectionTest,
    ::testing::Values(LanguageCase{"/a/NOTES.MD", CodeLanguage::markdown, "markdown"},
                      LanguageCase{"page.htm", CodeLanguage::html, "xml"},
                      LanguageCase{"app.ts", CodeLanguage::javascript, "javascript"},
                      LanguageCase{"x.hpp", CodeLanguage::cpp, "cpp"}, LanguageCase{"x.cc", CodeLanguage::cpp, "cpp"},
                      LanguageCase{"x.h", CodeLanguage::c, "c"}, LanguageCase{"run.zsh", CodeLanguage::bash, "bash"},
                      LanguageCase{"Makefile", CodeLanguage::plainText, "plaintext"},
                      LanguageCase{"dir.d/file", CodeLanguage::plainText, "plaintext"}));

// Answers when the test says so, recording what it was asked.
class ScriptedColorizer final : public CodeColorizer {
public:
    struct Call {
        QString text;
        QString language;
        bool dark;
        Done done;
    };
    std::vector<Call> calls;
    void colorize(const QString& text, const QString& language, bool dark, Done done) override
    {
        // Keeping the callback instead of calling it leaves the request open, so several can be
        // pending at once.
        calls.push_back({text, language, dark, std::move(done)});
    }
};

class CodeEditorTest : public ::testing::Test {
protected:
    EditorConfig editable(CodeLanguage language = CodeLanguage::cpp) const
    {
        EditorConfig config;
        config.isEditable = true;
        config.language = language;
        return config;
    }

    // The clock is declared before the scheduler that is given its address, so it is built first
    // and destroyed last.
    ScriptedColorizer colorizer;
    ManualClock clock;
    ManualScheduler scheduler{&clock};
};

// Two requests are open at once, one from the bound text and one from the key press, and they are
// answered in reverse order. The older answer must not replace the newer one.
TEST_F(CodeEditorTest, NewestColouringWins)
{
    CodeEditor editor(colorizer, scheduler);
    editor.applyConfig(editable());
    editor.setBoundText(QStringLiteral("int a;"));
    ASSERT_EQ(colorizer.calls.size(), 1u);
    EXPECT_EQ(colorizer.calls[0].language, QStringLiteral("cpp"));
    editor.show();
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_X);
    ASSERT_EQ(colorizer.calls.size(), 2u);

    colorizer.calls[1].done(std::vector<ColorSpan>{{0, 3, QColor(Qt::red)}});
    colorizer.calls[0].done(std::vector<ColorSpan>{{0, 3, QColor(Qt::blue)}}); // late, stale
    ASSERT_EQ(editor.highlighter()->spans().size(), 1u);
    EXPECT_EQ(editor.highlighter()->spans()[0].color, QColor(Qt::red));
    // The colour must also reach the layout of the text block, which is what gets drawn, and not
    // just the highlighter's own list.
    const auto formats = editor.document()->firstBlock().layout()->formats();
    ASSERT_FALSE(formats.isEmpty());
    EXPECT_EQ(formats.first().format.foreground().color(), QColor(Qt::red));
}

TEST_F(CodeEditorTest, EmptyTextIsNeverColoured)
{
    CodeEditor editor(colorizer, scheduler);
    editor.setBoundText(QString());
    EXPECT_TRUE(colorizer.calls.empty());
}

TEST_F(CodeEditorTest, OutsideTextWaitsForTheFocusAndClearsUndo)
{
    CodeEditor editor(colorizer, scheduler);
    editor.applyConfig(editable());
    editor.show();
    // Qt gives a widget the keyboard focus only while its window is active, and the rest of the
    // test depends on that focus.
    QApplication::setActiveWindow(&editor);
    editor.setFocus();
    QTest::keyClicks(&editor, QStringLiteral("mine"));
    editor.setBoundText(QStringLiteral("theirs"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("mine")); // typing is never overwritten

    editor.clearFocus();
    ASSERT_FALSE(editor.hasFocus());
    // The same call that was held back a moment ago now replaces "mine", because the editor has
    // lost the focus.
    editor.setBoundText(QStringLiteral("theirs"));
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("theirs"));
    // With a history left over, undo would bring "mine" back over the outside text.
    EXPECT_FALSE(editor.document()->isUndoAvailable());
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("theirs"));
}

TEST_F(CodeEditorTest, APauseSplitsTypingIntoTwoUndoSteps)
{
    CodeEditor editor(colorizer, scheduler);
    editor.applyConfig(editable());
    editor.show();
    editor.setFocus();
    std::vector<QString> edits;
    // The signal carries the whole text after each edit, not the typed letter, so the last entry
    // is "abcdefgh".
    QObject::connect(&editor, &CodeEditor::textEdited, [&](const QString& text) { edits.push_back(text); });
    QTest::keyClicks(&editor, QStringLiteral("abcde"));
    // The 0.6 second gap closes the first undo step. The first undo then removes only "fgh" and
    // the second removes "abcde".
    scheduler.advance(0.6);
    QTest::keyClicks(&editor, QStringLiteral("fgh"));
    EXPECT_EQ(edits.back(), QStringLiteral("abcdefgh"));
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("abcde"));
    editor.undo();
    EXPECT_EQ(editor.toPlainText(), QString());
}

TEST_F(CodeEditorTest, ReadOnlyTextIsSelectableButNotEditable)
{
    CodeEditor editor(colorizer, scheduler);
    EditorConfig config;
    config.isEditable = false;
    editor.applyConfig(config);
    // Read-only stops the user's keys, not the program: bound text still gets in, and the key
    // press below changes nothing.
    editor.setBoundText(QStringLiteral("fixed"));
    editor.show();
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_X);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("fixed"));
    editor.selectAll();
    EXPECT_EQ(editor.textCursor().selectedText(), QStringLiteral("fixed"));
    // The selection above was made from code, so selecting by mouse is checked separately through
    // its flag.
    EXPECT_TRUE(editor.textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST_F(CodeEditorTest, DarkAppearanceAndMonospacedSize)
{
    CodeEditor editor(colorizer, scheduler);
    EditorConfig config = editable();
    config.fontSize = 18;
    editor.applyConfig(config);
    editor.setDark(true);
    EXPECT_EQ(editor.palette().color(QPalette::Base), QColor::fromRgbF(0.1, 0.1, 0.1));
    EXPECT_EQ(editor.palette().color(QPalette::Text), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(editor.font().pointSizeF(), 18);
    // QFontInfo describes the font the system really matched, so this fails if the requested
    // family fell back to a proportional one.
    EXPECT_TRUE(QFontInfo(editor.font()).fixedPitch());
    editor.setBoundText(QStringLiteral("x = 1"));
    ASSERT_FALSE(colorizer.calls.empty());
    // Dark mode was set before the text, so the request for that text must already ask for dark
    // colours.
    EXPECT_TRUE(colorizer.calls.back().dark);
}

TEST(HighlightJsColorizerTest, ColoursKeywords)
{
    if (!HighlightJsColorizer::isAvailable())
        GTEST_SKIP() << "highlight.js is not bundled";
    HighlightJsColorizer colorizer;
    std::optional<std::vector<ColorSpan>> result;
    bool answered = false;
    colorizer.colorize(QStringLiteral("int main() { return 0; }"), QStringLiteral("cpp"), false,
                       [&](std::optional<std::vector<ColorSpan>> spans) {
                           result = std::move(spans);
                           answered = true;
                       });
    // The answer arrives through the event loop, which qWaitFor keeps running for up to 20
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 20000));
    // An absent result and an empty list of spans are different outcomes, and both must be ruled
    // out before front() is read.
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->empty());
    EXPECT_EQ(result->front().start, 0); // "int"
    EXPECT_EQ(result->front().length, 3);
    EXPECT_TRUE(result->front().color.isValid());
}

} // namespace
