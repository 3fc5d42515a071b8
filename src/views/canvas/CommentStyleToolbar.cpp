/*
 * Puts a row of styling buttons over one text note, with glyphs painted at run time from the
 * note's font, traits, colours, corner style and alignment. A choice runs through write(), which
 * changes the card, saves the board and calls refresh() to redraw the buttons, so the bar keeps no
 * copy of the style. Font, corner and alignment open a popup, one at a time, while the two colour
 * buttons run a menu that blocks until it closes. An open popup holds a ScrollBlockGuard on the
 * canvas state, and the popup's destruction, not its hiding, releases the guard through
 * popoverClosed().
 */
#include "views/canvas/CommentStyleToolbar.h"

#include "canvas/CanvasNoteLayout.h"
#include "media/color/ColorHex.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/comments/CommentMetrics.h"
#include "views/capture/ColorChipGrid.h"
#include "views/chrome/SymbolIcons.h"
#include "views/menus/MenuPresenter.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

const QColor styleBarOnColor(0xFA, 0xCC, 0x15); // a set trait shows yellow

// A bolder, slanted or other face is wider: the note grows with its text
// instead of cutting it off. A note made wider by hand keeps its width.
void widenToFitText(QorCard& note)
{
    // A note with no text or an empty one has nothing to measure and keeps its width.
    const auto text = note.stringContent();
    if (!text || text->isEmpty())
        return;
    // The measure uses the traits the card holds now, so callers must set the new font, bold or
    // italic first.
    const double size = note.commentFontSize();
    const QFont font = CommentMetrics::font(note.commentFontName(), size, note.commentIsBold(), note.commentIsItalic());
    // The larger width wins: a 200 wide note whose text needs 240 becomes 240, while one whose
    // text needs 150 stays at 200. Switching bold off again therefore does not narrow the note.
    note.setWidth(std::max(note.width(), CommentMetrics::fittedWidth(*text, font, size)));
}

// Set on the whole bar, these rules reach its child tool buttons; the push buttons in the choice
// popup carry a sheet of their own.
const QString styleBarButtonSheet = QStringLiteral(
    "QToolButton { border: none; background: transparent; color: white; padding: 2px 3px; border-radius: 5px; }"
    "QToolButton:hover { background: rgba(255,255,255,0.12); }"
    "QToolButton:pressed { background: rgba(255,255,255,0.22); }");

// Takes the size in logical units and allocates device pixels: 14 x 14 at a ratio of 2 gives 28 x
// 28. With the ratio set on the pixmap, painters keep drawing in logical coordinates. The fill is
// needed because a new pixmap's contents are undefined.
QPixmap styleBarCanvas(QSizeF size, qreal dpr)
{
    QPixmap pixmap((size * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A letter glyph (bold "B", italic "I", underlined "U", the text colour's "A").
QPixmap letterGlyph(const QString& letter, double px, const QColor& color, bool bold, bool italic, bool underline,
                    qreal dpr)
{
    // The box is a fifth larger than the letter on each side length, the same factor refresh()
    // uses for the icon size of these buttons.
    QPixmap pixmap = styleBarCanvas(QSizeF(px * 1.2, px * 1.2), dpr);
    QPainter p(&pixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QFont font;
    // QFont accepts only pixel sizes above zero, so a tiny scale still yields 1.
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(QPointF(0, 0), QSizeF(px * 1.2, px * 1.2)), Qt::AlignCenter, letter);
    return pixmap;
}

// Three or four lines set left, centred or right.
QPixmap alignmentGlyph(const QString& alignment, double size, const QColor& color, qreal dpr)
{
    QPixmap pixmap = styleBarCanvas(QSizeF(size, size), dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.2, size / 10));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Fractions of the glyph's side. The longest, 0.8, exactly fills the space between the 0.1
    // margins, so those lines stay put in all three alignments and only the short ones shift.
    const double lengths[] = {0.8, 0.55, 0.8, 0.45};
    for (int i = 0; i < 4; ++i) {
        const double y = size * (0.2 + 0.2 * i);
        const double length = size * lengths[i];
        // Left is the fallback for any value other than "center" and "trailing". For a size of 10
        // the second line is 5.5 long and runs from 1 to 6.5 when left, 2.25 to 7.75 when centred
        // and 3.5 to 9 when right.
        double x = size * 0.1;
        if (alignment == QLatin1String("center"))
            x = (size - length) / 2;
        else if (alignment == QLatin1String("trailing"))
            x = size * 0.9 - length;
        p.drawLine(QPointF(x, y), QPointF(x + length, y));
    }
    return pixmap;
}

QPixmap chevronGlyph(double size, const QColor& color, qreal dpr)
{
    QPixmap pixmap = styleBarCanvas(QSizeF(size, size), dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, std::max(1.2, size / 7));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // The y axis grows downwards, so the middle point at 0.66 is the lowest and the chevron points
    // down.
    p.drawPolyline(QPolygonF({QPointF(size * 0.2, size * 0.38), QPointF(size * 0.5, size * 0.66),
                              QPointF(size * 0.8, size * 0.38)}));
    return pixmap;
}

// A glyph over a thin colour bar: the colour buttons.
QPixmap swatchGlyph(bool bucket, double s, const QColor& swatch, bool outlined, qreal dpr)
{
    const double side = 14 * s;
    // Height is the glyph's side, a gap of 3, the bar's 3 and 2 spare below; width leaves 2 on
    // either side of the bar. At scale 1 that is 18 x 22, with the bar from y 17 to 20. The gap
    // and the bar do not grow with the scale.
    QPixmap pixmap = styleBarCanvas(QSizeF(side + 4, side + 3 + 3 + 2), dpr);
    QPainter p(&pixmap);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    if (bucket) {
        // A tipped pail with a drop beside it.
        p.save();
        // The origin moves to the pail's centre before the turn, and the rectangle below is
        // centred on that origin, so the pail tips about its own middle. restore() then brings
        // back upright coordinates for the drop.
        p.translate(2 + side * 0.45, side * 0.55);
        p.rotate(-35);
        QPen pen(Qt::white, std::max(1.2, side / 11));
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawRoundedRect(QRectF(-side * 0.28, -side * 0.3, side * 0.56, side * 0.6), side * 0.08, side * 0.08);
        p.restore();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(2 + side * 0.88, side * 0.72), side * 0.09, side * 0.12);
    } else {
        QFont font;
        font.setPixelSize(std::max(1, int(std::lround(side))));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, side + 4, side), Qt::AlignCenter, QStringLiteral("A"));
    }
    const QRectF bar(2, side + 3, side, 3);
    // An invalid colour leaves the bar unfilled; refresh() passes one when the note has no
    // background.
    if (swatch.isValid())
        p.fillRect(bar, swatch);
    // The faint outline keeps the empty bar visible when no background is set.
    if (outlined) {
        p.setPen(QPen(QColor(255, 255, 255, 77), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar);
    }
    return pixmap;
}

} // namespace

// Raises a plain flag, not a count. Two guards alive together would not nest: the first one
// destroyed clears the flag for both.
ScrollBlockGuard::ScrollBlockGuard(CanvasState& state) : m_state(&state)
{
    state.setIsUIBlockingScroll(true);
}

ScrollBlockGuard::~ScrollBlockGuard()
{
    if (m_state)
        m_state->setIsUIBlockingScroll(false);
}

// Style 0 is a small radius, 1 a larger one and 2 a capsule; 3 and every other value give square
// corners. The numbers must agree with the list in buildChoicePopover(), which draws its rows with
// this function.
QPixmap CommentStyleToolbar::cornerIcon(qint64 style, double size, const QColor& color, qreal dpr)
{
    QPixmap pixmap = styleBarCanvas(QSizeF(size, size), dpr);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    constexpr double stroke = 1.5;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // The whole outline, its stroke inside the square; the radii are of the
    // outline drawn, so that Rounded keeps a straight stretch and reads
    // apart from a circle.
    const QRectF square = QRectF(0, 0, size, size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // At size 14 the stroke takes 0.75 from each edge, leaving a side of 12.5. The radii are then
    // 2.5 and 5, and a circle would need 6.25.
    const double side = square.width();
    switch (style) {
    case 0: p.drawRoundedRect(square, 0.2 * side, 0.2 * side); break;
    case 1: p.drawRoundedRect(square, 0.4 * side, 0.4 * side); break;
    case 2: {
        // A pill lying down: in the whole square it would be a circle, hardly
        // told from the rounded square beside it at this size.
        const double height = std::round(0.6 * size);
        const QRectF pill(square.left(), (size - height) / 2, square.width(), height);
        p.drawRoundedRect(pill, height / 2, height / 2);
        break;
    }
    default: p.drawRect(square); break;
    }
    return pixmap;
}

// A scale that is zero, negative, infinite or not a number falls back to 1, since the sizes below
// are multiplied by it. A null note is accepted: the buttons are built, but refresh() and write()
// then do nothing.
CommentStyleToolbar::CommentStyleToolbar(std::shared_ptr<QorCard> note, QuorvaneViewModel& board, CanvasState& state,
                                         QStringList fontFamilies, double uiScale, QWidget* parent)
    : QFrame(parent), m_note(std::move(note)), m_board(board), m_state(state),
      m_families(CanvasNoteLayout::plainFamilies(fontFamilies)),
      m_scale(uiScale > 0 && std::isfinite(uiScale) ? uiScale : 1.0)
{
    // Lets the area outside the rounded box drawn in paintEvent() show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(styleBarButtonSheet);
    const double s = m_scale;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(std::lround(12 * s)), int(std::lround(6 * s)), int(std::lround(12 * s)),
                            int(std::lround(6 * s)));
    row->setSpacing(int(std::lround(10 * s)));

    m_font = makeButton();
    m_font->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_font->setLayoutDirection(Qt::RightToLeft); // the chevron after the name
    QFont labelFont = m_font->font();
    labelFont.setPixelSize(std::max(1, int(std::lround(12 * s))));
    m_font->setFont(labelFont);
    connect(m_font, &QToolButton::clicked, this, [this] { togglePopover(Popover::font); });
    row->addWidget(m_font);
    addDivider(row);

    m_bold = makeButton();
    // The toggle flips the value read from the card, as the button holds no checked state. The
    // setter comes before widenToFitText() so that the new weight is what gets measured.
    connect(m_bold, &QToolButton::clicked, this, [this] {
        write([](QorCard& card) {
            card.setCommentIsBold(!card.commentIsBold());
            widenToFitText(card);
        });
    });
    m_italic = makeButton();
    connect(m_italic, &QToolButton::clicked, this, [this] {
        write([](QorCard& card) {
            card.setCommentIsItalic(!card.commentIsItalic());
            widenToFitText(card);
        });
    });
    m_underline = makeButton();
    // No refit here: the font that widenToFitText() measures does not take underlining into
    // account.
    connect(m_underline, &QToolButton::clicked, this,
            [this] { write([](QorCard& card) { card.setCommentIsUnderline(!card.commentIsUnderline()); }); });
    row->addWidget(m_bold);
    row->addWidget(m_italic);
    row->addWidget(m_underline);
    addDivider(row);

    m_textColor = makeButton();
    m_background = makeButton();
    for (auto [button, background] : {std::pair{m_textColor, false}, std::pair{m_background, true}}) {
        // The capture is written with an initialiser because a structured binding cannot be
        // captured by name before C++20.
        connect(button, &QToolButton::clicked, this, [this, background = background] {
            // The menu has no parent and is owned by this local pointer, which outlasts the
            // blocking exec() and frees it afterwards.
            auto menu = buildColorMenu(background);
            menu->exec(QCursor::pos());
        });
        row->addWidget(button);
    }
    addDivider(row);

    m_corner = makeButton();
    connect(m_corner, &QToolButton::clicked, this, [this] { togglePopover(Popover::corner); });
    m_alignment = makeButton();
    connect(m_alignment, &QToolButton::clicked, this, [this] { togglePopover(Popover::alignment); });
    row->addWidget(m_corner);
    row->addWidget(m_alignment);
    refresh();
    // refresh() returns before its own adjustSize() when there is no note, so the bar is sized
    // here as well.
    adjustSize();
}

// The popover must go while the members still exist. Left to QWidget's destructor, which deletes
// children after this class's members are gone, its destroyed signal would run popoverClosed() on
// dead members.
CommentStyleToolbar::~CommentStyleToolbar()
{
    // The popover first: its going lets scrolling back through the guard.
    delete m_popover.data();
    m_scrollBlock.reset();
}

QToolButton* CommentStyleToolbar::makeButton()
{
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    // A click on the bar leaves keyboard focus with the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void CommentStyleToolbar::addDivider(QHBoxLayout* row)
{
    auto* line = new QFrame(this);
    // Only the height follows the scale: at 2 the divider is 36 high and still 1 wide.
    line->setFixedSize(1, int(std::lround(18 * m_scale)));
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.22);"));
    row->addWidget(line);
}

// Rereads the note and repaints every glyph, at the device pixel ratio in force at the time of the
// call. It must run after a change to the note for the buttons to show it; write() sees to that
// for changes made here.
void CommentStyleToolbar::refresh()
{
    if (!m_note)
        return;
    const double s = m_scale;
    const qreal dpr = devicePixelRatioF();
    const QString name = CanvasNoteLayout::plainFamily(m_note->commentFontName());
    m_font->setText(name.isEmpty() ? tr("System") : name);
    m_font->setIcon(QIcon(chevronGlyph(10 * s, Qt::white, dpr)));
    m_font->setIconSize(QSize(int(10 * s), int(10 * s)));

    const double glyph = 12 * s;
    // Rounded up so the letters are not scaled down: at scale 1 the glyph box is 14.4 and the icon
    // size 15.
    const QSize glyphSize(int(std::ceil(glyph * 1.2)), int(std::ceil(glyph * 1.2)));
    const auto traitColor = [](bool on) { return on ? styleBarOnColor : QColor(Qt::white); };
    m_bold->setIcon(QIcon(letterGlyph(QStringLiteral("B"), glyph, traitColor(m_note->commentIsBold()), true, false,
                                      false, dpr)));
    m_italic->setIcon(QIcon(letterGlyph(QStringLiteral("I"), glyph, traitColor(m_note->commentIsItalic()), false,
                                        true, false, dpr)));
    m_underline->setIcon(QIcon(letterGlyph(QStringLiteral("U"), glyph, traitColor(m_note->commentIsUnderline()),
                                           false, false, true, dpr)));
    for (QToolButton* b : {m_bold, m_italic, m_underline})
        b->setIconSize(glyphSize);

    // A text colour that cannot be parsed is shown as white.
    const QColor text = colorFromHex(m_note->commentTextColorHex()).value_or(QColor(Qt::white));
    const auto background = m_note->commentBackgroundColorHex();
    // The fill and the outline are decided separately: a colour that parses fills the bar, while
    // the outline depends only on whether the note has a background value at all.
    const QColor fill = background ? colorFromHex(*background).value_or(QColor()) : QColor();
    const QPixmap textGlyph = swatchGlyph(false, s, text, false, dpr);
    const QPixmap fillGlyph = swatchGlyph(true, s, fill, !background.has_value(), dpr);
    m_textColor->setIcon(QIcon(textGlyph));
    // The logical size is used because the pixmap's raw size is multiplied by the device pixel
    // ratio.
    m_textColor->setIconSize(textGlyph.deviceIndependentSize().toSize());
    m_background->setIcon(QIcon(fillGlyph));
    m_background->setIconSize(fillGlyph.deviceIndependentSize().toSize());

    const double iconSide = 14 * s;
    m_corner->setIcon(QIcon(cornerIcon(m_note->commentCornerStyle(), iconSide, Qt::white, dpr)));
    m_corner->setIconSize(QSize(int(iconSide), int(iconSide)));
    m_alignment->setIcon(QIcon(alignmentGlyph(m_note->commentAlignment(), glyph, Qt::white, dpr)));
    m_alignment->setIconSize(QSize(int(glyph), int(glyph)));
    adjustSize();
}

// The route by which all the bar's controls change the note. The order matters: the change comes
// before the save so that it is stored, and refresh() comes last so that the glyphs show the new
// values. Without a note the change is never called.
void CommentStyleToolbar::write(const std::function<void(QorCard&)>& change)
{
    if (!m_note)
        return;
    change(*m_note);
    m_board.saveChanges();
    refresh();
}

void CommentStyleToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = 10 * m_scale;
    // Half a pixel in on each side puts the 1 wide border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1.0));
    p.setBrush(QColor(0, 0, 0, 217));
    p.drawRoundedRect(box, radius, radius);
}

// Builds the menu without showing it; the caller owns and runs it. An empty selection stands for
// "no background", and is also what both kinds pass when there is no note.
std::unique_ptr<QMenu> CommentStyleToolbar::buildColorMenu(bool background)
{
    auto menu = std::make_unique<QMenu>();
    MenuPresenter::applyLook(*menu, MenuLook::canvas);
    std::optional<QString> selected;
    if (background)
        selected = m_note ? m_note->commentBackgroundColorHex() : std::nullopt;
    else
        selected = m_note ? std::optional<QString>(m_note->commentTextColorHex()) : std::nullopt;
    // The menu is not a child of the bar and runs its own event loop, so the bar may be destroyed
    // while it is open. The guarded pointer turns a late choice into a no-op.
    QPointer<CommentStyleToolbar> self(this);
    ColorChipGrid::addToMenu(*menu, groupColorHexes(), selected, [self, background](const std::optional<QString>& hex) {
        if (!self)
            return;
        // An empty choice removes the background, whereas the text always has a colour and goes to
        // white.
        self->write([background, hex](QorCard& card) {
            if (background)
                card.setCommentBackgroundColorHex(hex);
            else
                card.setCommentTextColorHex(hex.value_or(QStringLiteral("#FFFFFF")));
        });
    });
    return menu;
}

// Opens the popover, or closes it if it is the one already open. Asking for another kind replaces
// the open one, and Popover::none just closes.
void CommentStyleToolbar::togglePopover(Popover popover)
{
    // Copied before the delete, which resets m_open through popoverClosed(). Comparing m_open
    // afterwards would never match, and a second request for the same popover would reopen it.
    const Popover wasOpen = m_open;
    if (m_popover)
        delete m_popover.data(); // its destruction clears the state
    if (wasOpen == popover || popover == Popover::none)
        return;
    QWidget* frame = popover == Popover::font ? buildFontPopover() : buildChoicePopover(popover);
    m_open = popover;
    m_popover = frame;
    // The previous guard must be gone by now, as the delete above ensures. The assignment destroys
    // an old guard only after the new one has raised the flag, so a leftover would switch
    // scrolling back on under the open popover.
    m_scrollBlock = std::make_unique<ScrollBlockGuard>(m_state);
    connect(frame, &QObject::destroyed, this, [this, frame] { popoverClosed(frame); });
    QToolButton* anchor = popover == Popover::font ? m_font : popover == Popover::corner ? m_corner : m_alignment;
    // The position depends on the popover's size, so the size is settled first.
    frame->adjustSize();
    frame->move(popoverPosition(anchor->mapToGlobal(QPoint(0, 0)), anchor->size(),
                                frame->size(), anchor->screen() ? anchor->screen()->availableGeometry() : QRect()));
    frame->show();
    // Keys go to the list, so typing searches it and Return chooses.
    frame->setFocus(Qt::PopupFocusReason);
}

// Centres the popover under its button and keeps it on the screen; an invalid screen rectangle
// skips the adjustment. With a 40 x 24 button at (100, 900), a 320 x 420 popover and a 1440 x 960
// screen at the origin, x is -40 and is clamped to 0. Below there is room for 32 and above for
// 896, so y goes from 928 to 476.
QPoint CommentStyleToolbar::popoverPosition(QPoint anchorTopLeft, QSize anchorSize, QSize popover, const QRect& screen)
{
    constexpr int gap = 4;
    const QRect anchor(anchorTopLeft, anchorSize);
    int x = anchor.left() + anchor.width() / 2 - popover.width() / 2;
    // QRect's bottom() is the last row inside the rectangle, so one more reaches the edge; right()
    // needs the same below.
    int y = anchor.bottom() + 1 + gap;
    if (screen.isValid()) {
        // Above when it would leave the screen below and there is more room above;
        // the window system would otherwise push it up over its own button.
        const int roomBelow = screen.bottom() + 1 - y;
        const int roomAbove = anchor.top() - gap - screen.top();
        if (popover.height() > roomBelow && roomAbove > roomBelow)
            y = std::max(screen.top(), anchor.top() - gap - popover.height());
        // The inner maximum keeps the upper bound from falling under the lower one, which
        // std::clamp does not allow. A popover wider than the screen starts at its left edge.
        x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - popover.width()));
    }
    return {x, y};
}

// Runs from the destroyed signal, when the widget is already being torn down, so the argument may
// only be compared by address. The QPointer is null by then if it tracked this popover; if it
// holds another one, that popover is current and its state must stay.
void CommentStyleToolbar::popoverClosed(QWidget* popover)
{
    if (m_popover && m_popover != popover)
        return;
    m_open = Popover::none;
    m_scrollBlock.reset();
}

QWidget* CommentStyleToolbar::buildFontPopover()
{
    // A child of the bar, which ties its lifetime to the bar, yet a window of its own because of
    // the popup flag.
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setAttribute(Qt::WA_NoMouseReplay); // a click on the button only closes it
    MenuPresenter::applyLook(*frame, MenuLook::canvas);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new QListWidget(frame);
    list->setObjectName(QStringLiteral("fontList"));
    // Under the bar's style sheet a list and its scroll bar keep the
    // application's colours unless they are given the popup's own.
    list->setPalette(frame->palette());
    list->verticalScrollBar()->setPalette(frame->palette());
    // The list's size is fixed while its row text follows the scale.
    list->setFixedSize(320, 420);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSpacing(3);
    QFont rowFont = list->font();
    rowFont.setPixelSize(std::max(1, int(std::lround(12 * m_scale))));
    list->setFont(rowFont);
    // The note's family carries a check mark; the others keep its room, so the names line up.
    const QString current = m_note ? CanvasNoteLayout::plainFamily(m_note->commentFontName()) : QString();
    const int markSide = std::max(1, int(std::lround(12 * m_scale)));
    const QColor ink = frame->palette().color(QPalette::Text);
    // Allocated in device pixels so that the empty icon takes the same logical room as the check
    // mark.
    QPixmap blank(QSize(markSide, markSide) * devicePixelRatioF());
    blank.setDevicePixelRatio(devicePixelRatioF());
    blank.fill(Qt::transparent);
    list->setIconSize(QSize(markSide, markSide));
    QListWidgetItem* currentItem = nullptr;
    for (const QString& family : m_families) {
        auto* item = new QListWidgetItem(family, list);
        // Only the first match is marked, ignoring case, so "arial" finds "Arial". If no family
        // matches, no row is marked and the list is not scrolled.
        const bool isCurrent = !currentItem && family.compare(current, Qt::CaseInsensitive) == 0;
        item->setIcon(isCurrent ? SymbolIcons::icon(QStringLiteral("checkmark"), ink, markSide) : QIcon(blank));
        if (isCurrent)
            currentItem = item;
    }
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing a name moves to its row and highlights it; Return (or a click)
    // chooses the highlighted row.
    connect(list, &QListWidget::currentItemChanged, list, [](QListWidgetItem* item) {
        if (item)
            item->setSelected(true);
    });
    // A single action can emit both itemClicked and itemActivated. close() hides the frame at once
    // although its deletion comes later, so the visibility test stops the second signal from
    // writing and saving again.
    const auto choose = [this, frame](QListWidgetItem* item) {
        if (!item || !frame->isVisible())
            return;
        const QString family = item->text();
        write([&family](QorCard& card) {
            card.setCommentFontName(family);
            widenToFitText(card);
        });
        frame->close();
    };
    connect(list, &QListWidget::itemClicked, frame, choose);
    connect(list, &QListWidget::itemActivated, frame, choose);
    if (currentItem) {
        list->setCurrentItem(currentItem);
        list->scrollToItem(currentItem, QAbstractItemView::PositionAtCenter);
    }
    layout->addWidget(list);
    // Passes on the focus that togglePopover() gives the frame after showing it.
    frame->setFocusProxy(list);
    return frame;
}

// Serves both the corner and the alignment popover: the branches only fill the rows, and one loop
// builds the buttons. Any value other than Popover::corner gets the alignment choices.
QWidget* CommentStyleToolbar::buildChoicePopover(Popover which)
{
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setAttribute(Qt::WA_NoMouseReplay);
    MenuPresenter::applyLook(*frame, MenuLook::canvas);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFixedWidth(140);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    struct Row {
        QString title;
        QPixmap icon;
        // The change this row makes to the card; the click handler hands it to the bar's write().
        std::function<void(QorCard&)> write;
        bool current;
    };
    std::vector<Row> rows;
    const QColor ink = frame->palette().color(QPalette::WindowText);
    const qreal dpr = devicePixelRatioF();
    if (which == Popover::corner) {
        // Without a note, -1 equals none of the styles, so no row gets a check mark.
        const qint64 current = m_note ? m_note->commentCornerStyle() : -1;
        // In the order shown to the user, which is not numeric order. The values are those that
        // cornerIcon() draws.
        const std::pair<QString, qint64> styles[] = {
            {tr("None"), 3}, {tr("Small"), 0}, {tr("Rounded"), 1}, {tr("Capsule"), 2}};
        for (const auto& [title, value] : styles)
            rows.push_back({title, cornerIcon(value, 14, ink, dpr),
                            [value = value](QorCard& card) { card.setCommentCornerStyle(value); }, current == value});
    } else {
        const QString current = m_note ? m_note->commentAlignment() : QString();
        const std::pair<QString, QString> alignments[] = {{tr("Left"), QStringLiteral("leading")},
                                                          {tr("Center"), QStringLiteral("center")},
                                                          {tr("Right"), QStringLiteral("trailing")}};
        for (const auto& [title, value] : alignments)
            rows.push_back({title, alignmentGlyph(value, 14, ink, dpr),
                            [value = value](QorCard& card) { card.setCommentAlignment(value); }, current == value});
    }
    QFont titleFont = frame->font();
    titleFont.setPixelSize(std::max(1, int(std::lround(12 * m_scale))));
    for (const Row& row : rows) {
        auto* button = new QPushButton(frame);
        button->setObjectName(row.title);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 5px; text-align: left; }"
                                             "QPushButton:hover { background: palette(highlight); }"));
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(6, 2, 6, 2);
        auto* icon = new QLabel(button);
        icon->setPixmap(row.icon);
        // A fixed width, slightly more than the 14 of the icon, starts all titles at the same x.
        icon->setFixedWidth(16);
        auto* title = new QLabel(row.title, button);
        title->setFont(titleFont);
        line->addWidget(icon);
        line->addWidget(title);
        // Pushes the check mark, when there is one, to the right edge.
        line->addStretch(1);
        if (row.current) {
            auto* check = new QLabel(QStringLiteral("\u2713"), button);
            check->setObjectName(QStringLiteral("checkmark"));
            QFont checkFont = titleFont;
            checkFont.setPixelSize(std::max(1, int(std::lround(10 * m_scale))));
            check->setFont(checkFont);
            line->addWidget(check);
        }
        // QPushButton takes its size hint from its own text and icon, both empty here, and ignores
        // the layout inside it. Without this minimum the labels could be squeezed.
        button->setMinimumHeight(line->sizeHint().height());
        // The labels lie over the button, so mouse events must pass through them for its click and
        // hover to work.
        for (QLabel* label : button->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The change is copied because the rows are gone when this function returns, long before a
        // click. The captured name hides the member function, hence the explicit this->.
        connect(button, &QPushButton::clicked, frame, [this, frame, write = row.write] {
            this->write(write);
            frame->close();
        });
        column->addWidget(button);
    }
    return frame;
}

} // namespace quorvane
