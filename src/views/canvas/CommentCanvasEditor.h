#pragma once

#include "views/canvas/CanvasRenderer.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class CanvasState;
class QorCard;
class QuorvaneViewModel;

// The in-place editor of a text note while CanvasState's editingCommentID
// names one: a single line of text painted by the canvas in the note's own
// transform (position, rotation, zoom), so a rotated note is edited where it
// lies. The widget only covers the note's bounds on screen; clicks, the caret
// and the input method's cursor rectangle go through the inverse transform.
//
// Every change writes the note's content at once (without moving its update
// time), refits its width and saves; Return and Escape end the edit. Typing
// keeps its own undo inside the session (Ctrl+Z) and records no board entry.
class CommentCanvasEditor final : public QWidget {
    Q_OBJECT

public:
    static constexpr double padding = 8.0; // canvas points, both axes

    CommentCanvasEditor(QuorvaneViewModel& board, CanvasState& state, std::function<CanvasViewport()> viewport,
                     QWidget* parent = nullptr);

    // Follows editingCommentID, the note's fields and the viewport.
    void refresh();

    std::optional<QUuid> noteID() const { return m_noteID; }
    bool isEditing() const { return m_noteID.has_value(); }
    QString text() const { return m_document.toPlainText(); }
    int cursorPosition() const;
    int anchorPosition() const;
    QString preeditText() const { return m_preedit; }
    // The note's font at the zoom, in canvas units: the size follows the
    // note's height, not its stored font size.
    QFont noteFont() const;
    // Card coordinates (unrotated, canvas units) to this widget's coordinates.
    QTransform cardToWidget() const { return m_cardToWidget; }
    // The caret position for a point in this widget (through the inverse transform).
    int cursorAt(QPointF widgetPoint) const;
    // Ends the edit the way Return and Escape do.
    void exitEditing();

    // The keys the editor takes before window shortcuts see them.
    static bool ownsShortcut(const QKeyEvent& event);
    // Font pixel size for a note of this height, in canvas units.
    static double fontPixelSize(double noteHeight);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::shared_ptr<QorCard> note() const;
    void begin(const std::shared_ptr<QorCard>& card);
    void end();
    void place(const QorCard& card);
    void applyRequest();
    void textChanged();
    void insertText(QString text);
    bool insideNote(QPointF widgetPoint) const;
    QPointF toLayout(QPointF widgetPoint) const;
    void caretMoved();

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    std::function<CanvasViewport()> m_viewport;
    std::optional<QUuid> m_noteID;
    QTextDocument m_document;
    std::unique_ptr<class QTextCursor> m_cursor;
    QString m_preedit;
    int m_preeditCursor = 0;
    QString m_written; // the text last written into the card
    bool m_loading = false;
    bool m_selecting = false;
    bool m_caretVisible = true;
    int m_blinkTimer = 0;
    QSizeF m_noteSize;
    QTransform m_cardToWidget;
    QColor m_textColor{Qt::white};
    QColor m_background;
    bool m_underline = false;
    QString m_fontName;
    bool m_bold = false;
    bool m_italic = false;
};

} // namespace quorvane
