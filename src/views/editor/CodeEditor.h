#pragma once

#include "viewmodels/services/EditorConfig.h"
#include "views/editor/CodeColorizer.h"

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

#include <vector>

namespace quorvane {

class Scheduler;

// Applies the coloured runs of the whole text to the blocks they cover.
class SpanHighlighter final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    void setSpans(std::vector<ColorSpan> spans);
    const std::vector<ColorSpan>& spans() const { return m_spans; }

protected:
    void highlightBlock(const QString& text) override;

private:
    std::vector<ColorSpan> m_spans;
};

// The text and code editor of previews: a monospaced plain-text editor bound
// to a text, coloured as a whole by the colorizer after each change (the
// newest answer wins), dark or light with the window, read-only but
// selectable when not editable. Typing after a pause of 0.5 s starts a new
// undo step. A text replaced from outside while the editor has the focus is
// not applied; otherwise it replaces the text and clears the undo history,
// so no undo can bring back stale text.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr double undoPause = 0.5;

    CodeEditor(CodeColorizer& colorizer, Scheduler& scheduler, QWidget* parent = nullptr);
    ~CodeEditor() override;

    void setBoundText(const QString& text);
    void applyConfig(const EditorConfig& config);
    void setDark(bool dark);
    bool isDark() const { return m_dark; }
    CodeLanguage language() const { return m_language; }
    SpanHighlighter* highlighter() const { return m_highlighter; }
    quint64 revision() const { return m_revision; }

signals:
    // Every change the user makes, with the whole text.
    void textEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void recolor();
    void onContentsChanged();

    CodeColorizer& m_colorizer;
    Scheduler& m_scheduler;
    SpanHighlighter* m_highlighter = nullptr;
    CodeLanguage m_language = CodeLanguage::plainText;
    bool m_dark = false;
    bool m_applyingOutside = false;
    bool m_breakUndo = false;
    quint64 m_undoTimer = 0;
    quint64 m_revision = 0;
};

} // namespace quorvane
