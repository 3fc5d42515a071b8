/*
 * Keeps a plain-text editor coloured and separates the user's edits from changes the code makes
 * itself. A contents change raises a revision number, and a colouring answer is applied only while
 * that number is still the one it was requested for. A flag set around the editor's own changes
 * stops them from being announced as edits. User edits also restart a pause timer; once it fires,
 * the next key press opens a new undo step.
 */
#include "views/editor/CodeEditor.h"

#include "platform/time/Scheduler.h"
#include "views/editor/CodeLanguages.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

namespace quorvane {

void SpanHighlighter::setSpans(std::vector<ColorSpan> spans)
{
    m_spans = std::move(spans);
    // highlightBlock() searches the spans by binary search, which needs them in text order.
    std::sort(m_spans.begin(), m_spans.end(), [](const ColorSpan& a, const ColorSpan& b) { return a.start < b.start; });
    rehighlight();
}

void SpanHighlighter::highlightBlock(const QString& text)
{
    // Block positions count one character for each line break, as toPlainText() does, so they can
    // be compared with span offsets directly.
    const int blockStart = currentBlock().position();
    const int blockEnd = blockStart + int(text.size());
    // Finds the first span that ends after the block's start, which may have begun in an earlier
    // block. This needs spans that do not overlap, so that their ends ascend along with their
    // starts.
    auto it = std::lower_bound(m_spans.begin(), m_spans.end(), blockStart,
                               [](const ColorSpan& span, int position) { return span.start + span.length <= position; });
    for (; it != m_spans.end() && it->start < blockEnd; ++it) {
        // Clips the span to the block. For a block covering 10 to 15 and a span of start 8 and
        // length 4, this gives 10 to 12, so two characters from the block's offset 0 are
        // formatted.
        const int from = std::max(it->start, blockStart);
        const int to = std::min(it->start + it->length, blockEnd);
        // Reached for an empty line inside a longer span, where the clipped range has no
        // characters.
        if (to <= from)
            continue;
        QTextCharFormat format;
        format.setForeground(it->color);
        if (it->bold)
            format.setFontWeight(QFont::Bold);
        if (it->italic)
            format.setFontItalic(true);
        setFormat(from - blockStart, to - from, format);
    }
}

CodeEditor::CodeEditor(CodeColorizer& colorizer, Scheduler& scheduler, QWidget* parent)
    : QPlainTextEdit(parent), m_colorizer(colorizer), m_scheduler(scheduler),
      m_highlighter(new SpanHighlighter(document()))
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    connect(document(), &QTextDocument::contentsChanged, this, &CodeEditor::onContentsChanged);
    applyConfig(EditorConfig{});
    setDark(false);
}

CodeEditor::~CodeEditor()
{
    // The timer's callback captures this, so it must not fire after the editor is gone.
    m_scheduler.cancel(m_undoTimer);
}

void CodeEditor::applyConfig(const EditorConfig& config)
{
    // setReadOnly() sets interaction flags of its own, so it must come before the explicit flags
    // below.
    setReadOnly(!config.isEditable);
    // Read-only text stays selectable and copyable.
    setTextInteractionFlags(config.isEditable ? Qt::TextEditorInteraction
                                              : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(config.isEditable ? Qt::StrongFocus : Qt::ClickFocus);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Qt requires a positive point size; a configured 0 becomes 1.
    font.setPointSizeF(std::max(1.0, config.fontSize));
    if (font != this->font())
        setFont(font);
    document()->setDocumentMargin(0);
    setViewportMargins(int(config.textInsetHorizontal), int(config.textInsetVertical), int(config.textInsetHorizontal),
                       int(config.textInsetVertical));
    m_language = config.language;
}

void CodeEditor::setDark(bool dark)
{
    m_dark = dark;
    QPalette pal = palette();
    const QColor background = dark ? QColor::fromRgbF(0.1, 0.1, 0.1) : QColor(Qt::white);
    const QColor text = dark ? QColor(Qt::white) : QColor(Qt::black);
    pal.setColor(QPalette::Base, background);
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Text, text);
    setPalette(pal);
}

void CodeEditor::setBoundText(const QString& text)
{
    // Equal text is left alone, which keeps the cursor and the undo history.
    if (text == toPlainText())
        return;
    // Never overwrite what the user is typing.
    if (hasFocus())
        return;
    m_applyingOutside = true;
    setPlainText(text); // also clears the undo history
    m_applyingOutside = false;
    // Needed here because onContentsChanged() returns before its own recolor() while the flag is
    // set.
    recolor();
}

void CodeEditor::onContentsChanged()
{
    // Raised before the early return, so a replacement from outside also outdates answers still
    // under way.
    ++m_revision;
    if (m_applyingOutside)
        return;
    // Each user edit restarts the wait: edits at 0 s and 0.3 s let the timer fire at 0.8 s.
    m_scheduler.cancel(m_undoTimer);
    m_undoTimer = m_scheduler.scheduleOnce(undoPause, [this] {
        m_undoTimer = 0;
        m_breakUndo = true;
    });
    emit textEdited(toPlainText());
    recolor();
}

void CodeEditor::keyPressEvent(QKeyEvent* event)
{
    if (!m_breakUndo || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // The first key after a pause goes into an edit block of its own, which
    // the document never merges with the typing before it.
    m_breakUndo = false;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    QPlainTextEdit::keyPressEvent(event);
    cursor.endEditBlock();
}

void CodeEditor::recolor()
{
    const QString text = toPlainText();
    if (text.isEmpty())
        return;
    const quint64 revision = m_revision;
    // The colorizer answers later and may outlive the editor, so the guard is tested before any
    // member is touched.
    m_colorizer.colorize(text, CodeLanguages::highlightName(m_language), m_dark,
                         [this, revision, guard = QPointer<CodeEditor>(this)](std::optional<std::vector<ColorSpan>> spans) {
                             // Only the answer for the text shown now is applied.
                             if (!guard || revision != m_revision || !spans)
                                 return;
                             // Reformatting must not count as a user edit, which would request
                             // colours again. The earlier value is restored, not cleared, in case
                             // the flag was already set.
                             const bool wasApplying = m_applyingOutside;
                             m_applyingOutside = true;
                             m_highlighter->setSpans(std::move(*spans));
                             m_applyingOutside = wasApplying;
                         });
}

} // namespace quorvane
