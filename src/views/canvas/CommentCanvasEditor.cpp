/*
 * Edits the text of one canvas note in place, in a widget laid over the note and painted with its
 * font, colours and rotation. refresh() is driven by the canvas state: it opens, moves or closes
 * the editor to match the note being edited, then serves a pending request for the caret or
 * selection. Keys, mouse and input method all act on one text cursor over a plain document; each
 * change of that document goes straight to the card and is saved, so leaving the editor has
 * nothing to commit. Text under composition is kept apart and reaches the card when it is
 * committed.
 */
#include "views/canvas/CommentCanvasEditor.h"

#include "canvas/CanvasGeometry.h"
#include "media/color/ColorHex.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// The alpha of 110 out of 255 lets the note's own background show through the selection; the ring
// around the note is derived from this colour too.
const QColor noteSelectionColor(61, 139, 255, 110);
const QColor noteCaretColor(61, 139, 255);

// One line: breaks and tabs become spaces, other control characters go.
QString singleLineText(QString text)
{
    // Runs on typed, pasted and composed text, since the note is laid out as a single line. Each
    // break character gives one space, so "a\r\nb\tc" becomes "a  b c" with two spaces after the
    // a. Text already stored in a card is loaded without passing through here.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            out += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Control)
            out += c;
    }
    return out;
}

// Ties a platform key binding to a cursor movement; the mode says whether the anchor follows the
// caret or stays behind to extend the selection.
struct NoteKeyMove {
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation operation;
    QTextCursor::MoveMode mode;
};

// Read by both ownsShortcut() and keyPressEvent(), so a row added here is at once kept from the
// window's shortcuts and acted on.
const NoteKeyMove noteKeyMoves[] = {
    {QKeySequence::MoveToNextChar, QTextCursor::Right, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToPreviousChar, QTextCursor::Left, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToNextWord, QTextCursor::WordRight, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToEndOfDocument, QTextCursor::End, QTextCursor::MoveAnchor},
    {QKeySequence::SelectNextChar, QTextCursor::Right, QTextCursor::KeepAnchor},
    {QKeySequence::SelectPreviousChar, QTextCursor::Left, QTextCursor::KeepAnchor},
    {QKeySequence::SelectNextWord, QTextCursor::WordRight, QTextCursor::KeepAnchor},
    {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, QTextCursor::KeepAnchor},
    {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, QTextCursor::KeepAnchor},
    {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, QTextCursor::KeepAnchor},
    {QKeySequence::SelectStartOfDocument, QTextCursor::Start, QTextCursor::KeepAnchor},
    {QKeySequence::SelectEndOfDocument, QTextCursor::End, QTextCursor::KeepAnchor},
};

// Fills `layout` with one unwrapped line of `text` (the preedit shown at `at`).
void layOutNoteLine(QTextLayout& layout, const QString& text, const QFont& font, int at, const QString& preedit)
{
    // Painting, hit testing and the input method's rectangles all go through this one layout, so
    // what is drawn and what is measured agree. The line starts at (0, 0); callers add the padding
    // themselves.
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // A position of -1 tells Qt there is no preedit area. Otherwise the preedit is spliced into
    // the layout at `at` while the text itself stays unchanged.
    layout.setPreeditArea(preedit.isEmpty() ? -1 : at, preedit);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // Wide enough that the line's width does not limit the text; the painter's clip cuts what
        // runs past the note.
        line.setLineWidth(1e7);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
}

} // namespace

// The text size follows the note's height: 16 units are taken off and the rest is divided by 1.2,
// so a note 40 high gives (40 - 16) / 1.2 = 20. Anything at or below 17.2 high, and a height that
// is not finite, gives 1, which keeps the font size positive.
double CommentCanvasEditor::fontPixelSize(double noteHeight)
{
    if (!std::isfinite(noteHeight))
        return 1.0;
    return std::max((noteHeight - 16.0) / 1.2, 1.0);
}

// The cursor stays bound to m_document for the editor's whole life; begin() swaps the text, not
// the document. The widget starts hidden and is shown by begin().
CommentCanvasEditor::CommentCanvasEditor(QuorvaneViewModel& board, CanvasState& state,
                                   std::function<CanvasViewport()> viewport, QWidget* parent)
    : QWidget(parent), m_board(board), m_state(state), m_viewport(std::move(viewport)),
      m_cursor(std::make_unique<QTextCursor>(&m_document))
{
    // Without this attribute Qt sends the widget no composition events, and inputMethodEvent()
    // would not run.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held too, so that mouseMoveEvent() can switch the pointer
    // shape over the note.
    setMouseTracking(true);
    m_document.setUndoRedoEnabled(true);
    connect(&m_document, &QTextDocument::contentsChanged, this, [this] { textChanged(); });
    hide();
}

// Looks the card up afresh by id instead of keeping a pointer, so a card that is gone, or is no
// comment, gives null and callers must check.
std::shared_ptr<QorCard> CommentCanvasEditor::note() const
{
    if (!m_noteID)
        return nullptr;
    auto card = m_board.currentCard(*m_noteID);
    return card && card->type() == CardType::comment ? card : nullptr;
}

int CommentCanvasEditor::cursorPosition() const { return m_cursor->position(); }
int CommentCanvasEditor::anchorPosition() const { return m_cursor->anchor(); }

// Brings the editor in line with the state and may be called repeatedly: a note already open is
// placed again but its text, caret and undo stack are left alone. begin() must come first, as
// applyRequest() compares the request with m_noteID and moves the caret in the loaded text.
void CommentCanvasEditor::refresh()
{
    const auto id = m_state.editingCommentID();
    std::shared_ptr<QorCard> card;
    if (id) {
        // Only a note on the canvas: a deleted or trashed one closes the editor.
        const auto& cards = m_board.canvasCards();
        const auto found = std::find_if(cards.begin(), cards.end(), [&id](const auto& c) { return c->id() == *id; });
        if (found != cards.end() && (*found)->type() == CardType::comment)
            card = *found;
        // The Trash shown on the canvas still lists its notes, but a trashed
        // card can only be restored: an edit of one is refused as it begins,
        // and the state let go so the note is not hidden as edited. (A note
        // trashed while edited closes as it leaves the canvas, as before.)
        if (card && card->trashedAt() && m_noteID != card->id()) {
            card.reset();
            m_state.setEditingCommentID(std::nullopt); // first: the refresh it sets off finds nothing to edit
            m_state.setCommentEditRequest(std::nullopt);
        }
    }
    if (!card) {
        if (m_noteID)
            end();
        return;
    }
    if (m_noteID != card->id())
        begin(card);
    place(*card);
    applyRequest();
}

void CommentCanvasEditor::begin(const std::shared_ptr<QorCard>& card)
{
    m_noteID = card->id();
    // setPlainText() emits contentsChanged; the flag makes textChanged() ignore it, so opening a
    // note does not write it back or save the board.
    m_loading = true;
    const QString text = card->stringContent().value_or(QString());
    // Switching undo off clears the document's stack, so undo cannot reach back into the note
    // edited before or to the state before loading.
    m_document.setUndoRedoEnabled(false);
    m_document.setPlainText(text);
    m_document.setUndoRedoEnabled(true); // a fresh undo stack per edit
    m_loading = false;
    // The baseline for textChanged(): a signal that leaves the text equal to this is not written.
    m_written = text;
    m_preedit.clear();
    m_cursor->movePosition(QTextCursor::End);
    m_caretVisible = true;
    // A flash time of zero means the platform wants no blinking: no timer is started and the caret
    // stays solid. Otherwise each tick toggles it, so a flash time of 1000 ms gives a tick every
    // 500 ms.
    if (m_blinkTimer == 0 && QApplication::cursorFlashTime() > 0)
        m_blinkTimer = startTimer(QApplication::cursorFlashTime() / 2);
    show();
    setFocus(Qt::OtherFocusReason);
}

void CommentCanvasEditor::end()
{
    m_noteID.reset();
    m_preedit.clear();
    m_selecting = false;
    if (m_blinkTimer != 0) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
    }
    // Read before hide(), because hiding a widget takes its focus away. Handing the focus to the
    // parent lets the canvas's keys work again, but only if the editor had it, so focus the user
    // moved elsewhere is not pulled back.
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus && parentWidget())
        parentWidget()->setFocus(Qt::OtherFocusReason);
}

// Copies the card's style and works out the geometry afresh, so a restyle, resize, pan or zoom
// shows after the next refresh(). An unreadable text colour falls back to white; an absent or
// unreadable background becomes an invalid colour, which paintEvent() does not fill.
void CommentCanvasEditor::place(const QorCard& card)
{
    m_fontName = card.commentFontName();
    m_bold = card.commentIsBold();
    m_italic = card.commentIsItalic();
    m_underline = card.commentIsUnderline();
    m_textColor = colorFromHex(card.commentTextColorHex()).value_or(QColor(Qt::white));
    m_background = card.commentBackgroundColorHex() ? colorFromHex(*card.commentBackgroundColorHex()).value_or(QColor())
                                                    : QColor();
    // A single NaN or infinity would spoil the whole transform, so each number has a fallback, and
    // the sides are held at 1 or more to keep the note's rectangle from being empty.
    const auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
    const QRectF frame(finite(card.positionX(), 0), finite(card.positionY(), 0), std::max(finite(card.width(), 1), 1.0),
                       std::max(finite(card.height(), 1), 1.0));
    m_noteSize = frame.size();
    const CanvasViewport vp = m_viewport ? m_viewport() : CanvasViewport{};
    const QTransform toView = CanvasGeometry::cardToCanvas(frame, finite(card.rotation(), 0))
        * QTransform(vp.scale, 0, 0, vp.scale, vp.offset.x(), vp.offset.y());
    // A pixel of slack each side for antialiased edges and the caret.
    QRect bounds = toView.mapRect(QRectF(QPointF(0, 0), m_noteSize)).toAlignedRect().adjusted(-2, -2, 2, 2);
    // Far off-screen notes keep a bounded widget; clipping hides the rest.
    if (parentWidget())
        bounds = bounds.intersected(parentWidget()->rect().adjusted(-4, -4, 4, 4));
    // With nothing in view the widget is parked as one pixel outside the parent rather than
    // hidden, since hiding would drop the keyboard focus in the middle of an edit.
    if (bounds.isEmpty())
        bounds = QRect(-10, -10, 1, 1);
    setGeometry(bounds);
    // Maps note coordinates to widget pixels: first to the view, then back by the widget's corner.
    // If the note's bounds start at view (120, 90), the slack puts the widget at (118, 88), and
    // that corner falls at (2, 2) inside it. Painting uses this transform and hit testing its
    // inverse, so it must be set together with the geometry.
    m_cardToWidget = toView * QTransform::fromTranslate(-bounds.x(), -bounds.y());
    update();
}

void CommentCanvasEditor::applyRequest()
{
    const auto request = m_state.commentEditRequest();
    if (!request || !m_noteID || request->id != *m_noteID)
        return; // a request for another note is left alone
    if (request->mode.isSelectAll()) {
        m_cursor->movePosition(QTextCursor::Start);
        m_cursor->movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        m_cursor->movePosition(QTextCursor::End);
    }
    setFocus(Qt::OtherFocusReason);
    caretMoved();
    // The request is used up here; left in place, every later refresh() would move the caret or
    // select everything again while the user types.
    m_state.setCommentEditRequest(std::nullopt);
}

QFont CommentCanvasEditor::noteFont() const
{
    QFont font;
    // A family that is not installed is skipped, leaving the application's default font with the
    // note's weight, slant and underline.
    if (!m_fontName.isEmpty() && QFontDatabase::hasFamily(m_fontName))
        font.setFamily(m_fontName);
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    // Fractional sizes in canvas units: the painter's transform does the zoom,
    // so no huge fonts at high zoom and no whole-pixel steps.
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96.0;
    // Points are used because QFont takes fractional sizes only in points. At 96 dpi a size of 20
    // becomes 20 * 72 / 96 = 15 points, which renders as 20 units again before the zoom.
    font.setPointSizeF(fontPixelSize(m_noteSize.height()) * 72.0 / dpi);
    return font;
}

QPointF CommentCanvasEditor::toLayout(QPointF widgetPoint) const
{
    bool invertible = false;
    const QTransform inverse = m_cardToWidget.inverted(&invertible);
    if (!invertible)
        return {-1, -1};
    // Undoes rotation, zoom and widget offset, then the padding, giving a point in the coordinates
    // of layOutNoteLine().
    return inverse.map(widgetPoint) - QPointF(padding, padding);
}

bool CommentCanvasEditor::insideNote(QPointF widgetPoint) const
{
    bool invertible = false;
    const QTransform inverse = m_cardToWidget.inverted(&invertible);
    // Tested in the note's own upright coordinates, so the empty corners around a rotated note
    // count as outside.
    return invertible && QRectF(QPointF(0, 0), m_noteSize).contains(inverse.map(widgetPoint));
}

int CommentCanvasEditor::cursorAt(QPointF widgetPoint) const
{
    QTextLayout layout;
    const QString text = m_document.toPlainText();
    layOutNoteLine(layout, text, noteFont(), 0, {});
    if (layout.lineCount() == 0)
        return 0;
    // Only x matters: a drag above or below the line still moves the caret. Points before the
    // start or past the end give the first or last position.
    const int at = layout.lineAt(0).xToCursor(toLayout(widgetPoint).x());
    return std::clamp(at, 0, int(text.size()));
}

void CommentCanvasEditor::paintEvent(QPaintEvent*)
{
    if (!m_noteID)
        return;
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.setTransform(m_cardToWidget);
    const QRectF local(QPointF(0, 0), m_noteSize);
    if (m_background.isValid())
        p.fillRect(local, m_background);
    // Text longer than the note must not spill over its neighbours; the clip is set in note
    // coordinates, so it turns with the note.
    p.setClipRect(local);

    const QString text = m_document.toPlainText();
    const int cursor = m_cursor->position();
    QTextLayout layout;
    layOutNoteLine(layout, text, noteFont(), cursor, m_preedit);
    QList<QTextLayout::FormatRange> formats;
    // The selection is not painted during a composition; the preedit then gets its dashed
    // underline instead.
    if (m_cursor->hasSelection() && m_preedit.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = m_cursor->selectionStart();
        range.length = m_cursor->selectionEnd() - m_cursor->selectionStart();
        range.format.setBackground(noteSelectionColor);
        range.format.setForeground(m_textColor);
        formats.append(range);
    }
    if (!m_preedit.isEmpty()) {
        QTextLayout::FormatRange range;
        range.start = cursor;
        range.length = int(m_preedit.size());
        range.format.setFontUnderline(true);
        range.format.setUnderlineStyle(QTextCharFormat::DashUnderline);
        formats.append(range);
    }
    p.setPen(m_textColor);
    const QPointF origin(padding, padding);
    layout.draw(&p, origin, formats);
    if (m_caretVisible && hasFocus() && layout.lineCount() > 0) {
        // About 1.5 screen pixels wide whatever the zoom.
        const double zoom = std::hypot(m_cardToWidget.m11(), m_cardToWidget.m12());
        const double width = zoom > 0 ? 1.5 / zoom : 1.0;
        const QTextLine line = layout.lineAt(0);
        // The layout counts the preedit's characters as part of the line: with the caret at 5 and
        // the composition's caret at 2, position 7 is measured.
        const double x = line.cursorToX(cursor + m_preeditCursor);
        p.fillRect(QRectF(origin.x() + x - width / 2, origin.y() + line.y(), width, line.height()), noteCaretColor);
    }
    // A thin accent ring says which note takes the keys.
    p.setClipping(false);
    QPen ring(noteSelectionColor.darker(110), 1.5);
    ring.setCosmetic(true);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawRect(local);
}

// To be called after any change of caret, selection or preedit. It restarts the blink with the
// caret visible, so it does not vanish while the user types or moves, and tells the input method
// to query again, so that its candidate window follows.
void CommentCanvasEditor::caretMoved()
{
    m_caretVisible = true;
    if (m_blinkTimer != 0) {
        killTimer(m_blinkTimer);
        m_blinkTimer = startTimer(QApplication::cursorFlashTime() / 2);
    }
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImCursorPosition
                                               | Qt::ImSurroundingText | Qt::ImCurrentSelection);
    update();
}

// Runs inside each edit of the document, undo and redo included, as contentsChanged is emitted
// synchronously.
void CommentCanvasEditor::textChanged()
{
    if (m_loading || !m_noteID)
        return;
    const QString text = m_document.toPlainText();
    if (text == m_written)
        return;
    m_written = text;
    auto card = note();
    if (!card)
        return;
    // Only the content: typing does not move the card's update time.
    card->setContent(text.toUtf8());
    // The order matters: the width is fitted after the card has the new content, and the save
    // comes last so that it takes in both.
    m_board.fitCommentCardWidth(card);
    m_board.saveChanges();
    caretMoved();
}

void CommentCanvasEditor::insertText(QString text)
{
    text = singleLineText(std::move(text));
    // Empty text still goes on when there is a selection, because inserting it deletes the
    // selected text. An input method that replaces characters with nothing relies on this.
    if (text.isEmpty() && !m_cursor->hasSelection())
        return;
    m_cursor->insertText(text);
    caretMoved();
}

void CommentCanvasEditor::exitEditing()
{
    if (!m_noteID)
        return;
    // The id and card are taken first, as clearing the state can set off a refresh() that ends the
    // edit and resets m_noteID.
    const QUuid id = *m_noteID;
    auto card = note();
    m_preedit.clear();
    // If the state has already moved on to another note, that edit is left running.
    if (m_state.editingCommentID() == id)
        m_state.setEditingCommentID(std::nullopt);
    if (card && card->commentAutoAlignPending())
        m_board.alignCommentOnceIfNeeded(card);
    // Skipped when the refresh has ended the edit already or begun one on another note. A note
    // left empty is not dealt with here but in CanvasView::dropNoteLeftEmpty().
    if (m_noteID == id)
        end();
}

bool CommentCanvasEditor::ownsShortcut(const QKeyEvent& event)
{
    // Shift is left out on purpose: plain and shifted keys, such as letters, Delete and Backspace,
    // all belong to the note, while other chords must be in one of the lists below to be kept from
    // the window.
    const auto mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier)
        return true;
    if (event.key() == Qt::Key_A && (event.modifiers() & Qt::ControlModifier))
        return true;
    for (const auto& move : noteKeyMoves) {
        if (event.matches(move.key))
            return true;
    }
    for (auto key : {QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Copy, QKeySequence::Cut,
                     QKeySequence::Paste, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord}) {
        if (event.matches(key))
            return true;
    }
    return false;
}

void CommentCanvasEditor::keyPressEvent(QKeyEvent* event)
{
    event->accept(); // nothing typed here reaches the canvas keys
    if (!m_noteID)
        return;
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return finishes the note rather than adding a line, with or without modifiers.
        exitEditing();
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return;
    case Qt::Key_A:
        if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
            m_cursor->movePosition(QTextCursor::Start);
            m_cursor->movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            caretMoved();
            return;
        }
        break;
    default:
        break;
    }
    for (const auto& move : noteKeyMoves) {
        if (event->matches(move.key)) {
            m_cursor->movePosition(move.operation, move.mode);
            caretMoved();
            return;
        }
    }
    if (event->matches(QKeySequence::Undo)) {
        // Passing the cursor lets Qt put it where the change was undone or redone.
        m_document.undo(m_cursor.get());
    } else if (event->matches(QKeySequence::Redo)) {
        m_document.redo(m_cursor.get());
    } else if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        if (m_cursor->hasSelection()) {
            QGuiApplication::clipboard()->setText(m_cursor->selectedText());
            if (event->matches(QKeySequence::Cut))
                m_cursor->removeSelectedText();
        }
    } else if (event->matches(QKeySequence::Paste)) {
        insertText(QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
        // With a selection, the word commands delete just that; without one, they first select
        // from the caret to the word's boundary.
        if (!m_cursor->hasSelection())
            m_cursor->movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        m_cursor->removeSelectedText();
    } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (!m_cursor->hasSelection())
            m_cursor->movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        m_cursor->removeSelectedText();
    } else if (event->key() == Qt::Key_Backspace) {
        m_cursor->deletePreviousChar();
    } else if (event->key() == Qt::Key_Delete) {
        m_cursor->deleteChar();
    } else if (!event->text().isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))
               && event->text().at(0).isPrint()) {
        insertText(event->text());
    }
    caretMoved();
}

void CommentCanvasEditor::inputMethodEvent(QInputMethodEvent* event)
{
    event->accept();
    if (!m_noteID)
        return;
    // The input method may ask to replace text near the caret, counted from it. In "hello" with
    // the caret at 5, a start of -2 and length of 2 select positions 3 to 5, so the commit
    // overwrites "lo". Both ends are clamped to the text.
    if (event->replacementLength() > 0 || event->replacementStart() != 0) {
        const int start = std::clamp(m_cursor->position() + event->replacementStart(), 0,
                                     int(m_document.toPlainText().size()));
        m_cursor->setPosition(start);
        m_cursor->setPosition(std::min(start + event->replacementLength(), int(m_document.toPlainText().size())),
                              QTextCursor::KeepAnchor);
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0)
        insertText(event->commitString());
    // Set after the commit, which belongs before the new composition. The preedit never enters
    // m_document, so it is neither saved nor undoable.
    m_preedit = singleLineText(event->preeditString());
    // The caret sits at the preedit's end unless the input method places it. Its position is
    // clamped because singleLineText() may have shortened the string.
    m_preeditCursor = int(m_preedit.size());
    for (const auto& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor)
            m_preeditCursor = std::clamp(attribute.start, 0, int(m_preedit.size()));
    }
    caretMoved();
}

QVariant CommentCanvasEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return m_noteID.has_value();
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        QTextLayout layout;
        const int at = query == Qt::ImCursorRectangle ? m_cursor->position() : m_cursor->anchor();
        layOutNoteLine(layout, m_document.toPlainText(), noteFont(), m_cursor->position(), m_preedit);
        if (layout.lineCount() == 0)
            return QRectF();
        const QTextLine line = layout.lineAt(0);
        // The preedit's caret offset is added only for an end of the selection that lies at the
        // cursor, where the composition is shown.
        const double x = line.cursorToX(at + (at == m_cursor->position() ? m_preeditCursor : 0));
        const QRectF local(padding + x, padding + line.y(), 1, line.height());
        // Answers are in widget coordinates; for a rotated note this is the upright box around the
        // slanted caret.
        return m_cardToWidget.mapRect(local);
    }
    case Qt::ImFont:
        return noteFont();
    case Qt::ImCursorPosition:
        return m_cursor->position();
    case Qt::ImAnchorPosition:
        return m_cursor->anchor();
    case Qt::ImSurroundingText:
        // The whole text is given, so the cursor and anchor positions above are plain indexes into
        // it. The preedit is left out.
        return m_document.toPlainText();
    case Qt::ImCurrentSelection:
        return m_cursor->selectedText();
    case Qt::ImHints:
        return int(Qt::ImhNone);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void CommentCanvasEditor::mousePressEvent(QMouseEvent* event)
{
    // The corners of a rotated note's bounds belong to the canvas.
    if (!m_noteID || event->button() != Qt::LeftButton || !insideNote(event->position())) {
        // An ignored mouse event travels on to the parent widget, so the canvas can handle it.
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Shift keeps the old anchor, so the click extends the selection to the clicked place.
    const auto mode = (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    m_cursor->setPosition(cursorAt(event->position()), mode);
    m_selecting = true;
    caretMoved();
}

void CommentCanvasEditor::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(m_noteID && insideNote(event->position()) ? Qt::IBeamCursor : Qt::ArrowCursor);
    // Without a drag begun by mousePressEvent() the move is passed to the canvas. Once begun, the
    // drag goes on selecting even when the pointer leaves the note.
    if (!m_selecting) {
        event->ignore();
        return;
    }
    m_cursor->setPosition(cursorAt(event->position()), QTextCursor::KeepAnchor);
    caretMoved();
}

void CommentCanvasEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_selecting) {
        event->ignore();
        return;
    }
    m_selecting = false;
}

void CommentCanvasEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_noteID || !insideNote(event->position())) {
        event->ignore();
        return;
    }
    m_cursor->setPosition(cursorAt(event->position()));
    m_cursor->select(QTextCursor::WordUnderCursor);
    // Moves before the button is released must not reshape the selected word.
    m_selecting = false;
    caretMoved();
}

bool CommentCanvasEditor::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // While editing, window shortcuts (undo, delete, select all) must not
        // steal the keys the editor uses.
        if (m_noteID && ownsShortcut(*static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which then
            // reaches keyPressEvent().
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // QWidget::event would spend Tab on moving the focus to the toolbar
        // while the note stays in edit mode.
        auto* key = static_cast<QKeyEvent*>(event);
        if (m_noteID && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    case QEvent::Timer:
        // Timers with other ids go on to QWidget.
        if (static_cast<QTimerEvent*>(event)->timerId() == m_blinkTimer) {
            m_caretVisible = !m_caretVisible;
            update();
            return true;
        }
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The caret is painted only with focus, so gaining or losing it needs a repaint.
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

} // namespace quorvane
