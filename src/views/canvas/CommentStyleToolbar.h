#pragma once

#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class QHBoxLayout;
class QListWidget;
class QMenu;
class QToolButton;

namespace quorvane {

class CanvasState;
class QorCard;
class QuorvaneViewModel;

// Holds CanvasState's isUIBlockingScroll on while it lives, so a popover that
// goes away by any path (closed, or its toolbar removed) lets scrolling back.
class ScrollBlockGuard {
public:
    explicit ScrollBlockGuard(CanvasState& state);
    ~ScrollBlockGuard();
    ScrollBlockGuard(const ScrollBlockGuard&) = delete;
    ScrollBlockGuard& operator=(const ScrollBlockGuard&) = delete;

private:
    QPointer<CanvasState> m_state;
};

// The small dark bar beside the single selected text note: font family, bold,
// italic, underline, text and background colour, corner style and alignment.
// Each choice is written straight into the note and saved later by the
// board's autosave; no undo entry. The bar keeps its size at any zoom.
class CommentStyleToolbar final : public QFrame {
    Q_OBJECT

public:
    enum class Popover { none, font, corner, alignment };

    CommentStyleToolbar(std::shared_ptr<QorCard> note, QuorvaneViewModel& board, CanvasState& state,
                        QStringList fontFamilies, double uiScale = 1.2, QWidget* parent = nullptr);
    ~CommentStyleToolbar() override;

    const std::shared_ptr<QorCard>& note() const { return m_note; }
    // Re-reads the note's fields into the buttons.
    void refresh();

    // Opens (or, when it is open, closes) a popover below its button.
    void togglePopover(Popover popover);
    Popover openPopover() const { return m_open; }
    QWidget* popoverWidget() const { return m_popover; }

    // The colour menus (built, not shown): the text's and the background's.
    std::unique_ptr<QMenu> buildColorMenu(bool background);

    QToolButton* fontButton() const { return m_font; }
    QToolButton* boldButton() const { return m_bold; }
    QToolButton* italicButton() const { return m_italic; }
    QToolButton* underlineButton() const { return m_underline; }
    QToolButton* textColorButton() const { return m_textColor; }
    QToolButton* backgroundButton() const { return m_background; }
    QToolButton* cornerButton() const { return m_corner; }
    QToolButton* alignmentButton() const { return m_alignment; }

    // Where a popover of `popover` size opens for a button at `anchorTopLeft`:
    // centred below it, above it when the screen has no room below, kept on the screen.
    static QPoint popoverPosition(QPoint anchorTopLeft, QSize anchorSize, QSize popover, const QRect& screen);

    // The glyph of a corner style, an outline in `color` inside a square.
    static QPixmap cornerIcon(qint64 style, double size, const QColor& color, qreal dpr = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* makeButton();
    void addDivider(QHBoxLayout* row);
    void write(const std::function<void(QorCard&)>& change);
    void popoverClosed(QWidget* popover);
    QWidget* buildFontPopover();
    QWidget* buildChoicePopover(Popover which);

    std::shared_ptr<QorCard> m_note;
    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    QStringList m_families;
    double m_scale;
    Popover m_open = Popover::none;
    QPointer<QWidget> m_popover;
    std::unique_ptr<ScrollBlockGuard> m_scrollBlock;
    QToolButton* m_font = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QToolButton* m_underline = nullptr;
    QToolButton* m_textColor = nullptr;
    QToolButton* m_background = nullptr;
    QToolButton* m_corner = nullptr;
    QToolButton* m_alignment = nullptr;
};

} // namespace quorvane
