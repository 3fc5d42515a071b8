/*
 * Builds the annotation bar and keeps it in step with the AnnotationState it was given. Clicks and
 * slider moves go one way, into the state; when the state emits changed, sync() sets the checked
 * buttons, slider, label and enabled history buttons from it. The controls are created once, in
 * four groups, and arrange() only moves those groups and the dividers between two lines. The
 * buttons and the plate behind them are painted by hand. The state is held by reference, so it
 * must live as long as the bar can be used.
 */
#include "views/preview/AnnotationToolbar.h"

#include "models/annotation/AnnotationState.h"
#include "views/chrome/ChromeTooltip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include <cmath>

namespace quorvane {

namespace {

// The pen colour of the checked tool. The slider's stylesheet repeats the same RGB for its filled
// part, so change both to keep them alike.
const QColor toolbarSelectedBlue(0, 122, 255);

// Draws each tool's glyph in a 28x28 button.
void paintToolGlyph(QPainter& p, AnnotationType type, const QRectF& box)
{
    // In a 28x28 button this leaves a 12x12 square from 8 to 20 on both axes. The glyphs are drawn
    // in it with the caller's pen, except the letter, which is centred in the whole box.
    const QRectF r = box.adjusted(8, 8, -8, -8);
    switch (type) {
    case AnnotationType::rectangle:
        p.drawRoundedRect(r.adjusted(0, 2, 0, -2), 1.5, 1.5);
        break;
    case AnnotationType::circle:
        p.drawEllipse(r);
        break;
    case AnnotationType::line:
        p.drawLine(r.bottomLeft(), r.topRight());
        break;
    case AnnotationType::arrow: {
        p.drawLine(r.bottomLeft(), r.topRight());
        // Both head strokes start at the tip, one going 6 left and one 6 down (y grows downward),
        // so they lie on either side of the rising shaft.
        p.drawLine(r.topRight(), r.topRight() + QPointF(-6, 0));
        p.drawLine(r.topRight(), r.topRight() + QPointF(0, 6));
        break;
    }
    case AnnotationType::freehand: {
        QPainterPath path(r.bottomLeft());
        path.cubicTo(r.left() + 4, r.top(), r.right() - 4, r.bottom(), r.right(), r.top());
        p.drawPath(path);
        break;
    }
    case AnnotationType::text: {
        QFont font = p.font();
        // The font stays set on the painter after this call. That does no harm while the glyph is
        // the last thing the button paints.
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("T"));
        break;
    }
    case AnnotationType::mosaic:
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const QRectF cell(r.left() + i * r.width() / 3, r.top() + j * r.height() / 3, r.width() / 3,
                                  r.height() / 3);
                // Fills the four corner cells and the centre, where i + j is even. Each cell is
                // 4x4 here, and the half-pixel inset leaves a 3x3 fill with gaps around it.
                if ((i + j) % 2 == 0)
                    p.fillRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), p.pen().color());
            }
        p.drawRect(r);
        break;
    }
}

// Paints one tool's glyph and stores only its type. Which button is checked is decided by the
// bar's sync(), as no button group makes the tools exclusive.
class ToolButton final : public QAbstractButton {
public:
    ToolButton(AnnotationType type, QWidget* parent) : QAbstractButton(parent), m_type(type)
    {
        setFixedSize(28, 28);
        setCheckable(true);
        // A click must not take the keyboard focus from the widget that has it, such as a text
        // field being typed in. The other buttons and the slider do the same.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(AnnotationTypes::name(type));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 26));
            p.drawRoundedRect(rect(), 6, 6);
        }
        p.setPen(QPen(isChecked() ? toolbarSelectedBlue : QColor(Qt::white), 1.8, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        paintToolGlyph(p, m_type, rect());
    }

private:
    AnnotationType m_type;
};

class SwatchButton final : public QAbstractButton {
public:
    SwatchButton(QColor color, QWidget* parent) : QAbstractButton(parent), m_color(color)
    {
        setFixedSize(16, 16);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(color.name());
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(rect(), 4, 4);
        if (isChecked()) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole ring
            // inside the 16x16 button instead of clipping its outer half.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3.5, 3.5);
        }
    }

private:
    QColor m_color;
};

// Draws either the undo or the redo arrow. It is not checkable; its only state is enabled or not,
// shown by a fainter pen.
class HistoryButton final : public QAbstractButton {
public:
    HistoryButton(bool undo, QWidget* parent) : QAbstractButton(parent), m_undo(undo)
    {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 77), 1.8, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        // A U-turn arrow: a half loop with a head at its open end.
        const QRectF loop(8, 9, 12, 10);
        QPainterPath path;
        if (m_undo) {
            path.moveTo(loop.left() + 2, loop.top());
            path.lineTo(loop.center().x() + 1, loop.top());
            // The angles are in degrees from three o'clock, counter-clockwise when positive.
            // Starting at 90 (the top) and sweeping -180 runs through the right side to the
            // bottom: from (15, 9) round to (15, 19), where the tail goes on left to (12, 19).
            path.arcTo(QRectF(loop.center().x() - 4, loop.top(), 10, loop.height()), 90, -180);
            path.lineTo(loop.left() + 4, loop.bottom());
            p.drawPath(path);
            p.drawLine(QPointF(loop.left() + 2, loop.top()), QPointF(loop.left() + 6, loop.top() - 4));
            p.drawLine(QPointF(loop.left() + 2, loop.top()), QPointF(loop.left() + 6, loop.top() + 4));
        } else {
            path.moveTo(loop.right() - 2, loop.top());
            path.lineTo(loop.center().x() - 1, loop.top());
            // The undo path mirrored about x = 14, so the sweep is +180, through the left side. A
            // change to one branch needs its mirror image in the other.
            path.arcTo(QRectF(loop.center().x() - 6, loop.top(), 10, loop.height()), 90, 180);
            path.lineTo(loop.right() - 4, loop.bottom());
            p.drawPath(path);
            p.drawLine(QPointF(loop.right() - 2, loop.top()), QPointF(loop.right() - 6, loop.top() - 4));
            p.drawLine(QPointF(loop.right() - 2, loop.top()), QPointF(loop.right() - 6, loop.top() + 4));
        }
    }

private:
    bool m_undo;
};

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedSize(1, 20);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 77);"));
    return line;
}

} // namespace

// The order is an index shared by the constructor, sync() and swatch(), so m_swatches[i] has to
// stay the button for colour i.
QList<QColor> AnnotationToolbar::swatchColors()
{
    return {QColor(255, 59, 48),  QColor(255, 149, 0),   QColor(255, 204, 0),
            QColor(52, 199, 89),  QColor(0, 122, 255),   QColor(175, 82, 222),
            QColor(142, 142, 147), QColor(255, 255, 255), QColor(0, 0, 0)};
}

// The order of the last steps matters: the groups must exist before the dividers are counted, both
// before arrange(), and every control before sync() touches it.
AnnotationToolbar::AnnotationToolbar(AnnotationState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral(
        "QLabel { background: transparent; }"
        "QSlider { background: transparent; }"
        "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: rgba(255, 255, 255, 60); }"
        "QSlider::sub-page:horizontal { border-radius: 2px; background: rgb(0, 122, 255); }"
        "QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0; border-radius: 6px;"
        " background: white; }"));
    // Each group sits in a box of its own, so that a narrow window can put
    // the stroke width and history on a second line.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);
    m_firstLine = new QHBoxLayout;
    m_firstLine->setSpacing(8);
    m_secondLine = new QHBoxLayout;
    m_secondLine->setSpacing(8);
    outer->addLayout(m_firstLine);
    outer->addLayout(m_secondLine);
    // Installing the layout on the box makes the box the parent of the widgets in it, though they
    // were created as children of the bar. Moving the box then moves the whole group.
    const auto group = [this](QLayout* content) {
        auto* box = new QWidget(this);
        box->setAttribute(Qt::WA_TranslucentBackground);
        content->setContentsMargins(0, 0, 0, 0);
        box->setLayout(content);
        return box;
    };

    auto* tools = new QHBoxLayout;
    tools->setSpacing(4);
    // sync() pairs m_tools[i] with AnnotationTypes::all[i], while toolButton() looks up by the
    // enum's number. Both hold only if the array lists the types in enum order, starting at 0.
    for (AnnotationType type : AnnotationTypes::all) {
        auto* button = new ToolButton(type, this);
        connect(button, &QAbstractButton::clicked, this, [this, type] { m_state.setSelectedTool(type); });
        tools->addWidget(button);
        m_tools.append(button);
    }
    m_groups.append(group(tools));

    auto* colors = new QHBoxLayout;
    colors->setSpacing(6);
    for (const QColor& color : swatchColors()) {
        auto* swatchButton = new SwatchButton(color, this);
        connect(swatchButton, &QAbstractButton::clicked, this, [this, color] { m_state.setSelectedColor(color); });
        colors->addWidget(swatchButton);
        m_swatches.append(swatchButton);
    }
    m_groups.append(group(colors));

    auto* widthRow = new QHBoxLayout;
    widthRow->setSpacing(6);
    auto* widthIcon = new QLabel(QStringLiteral("\u2261"), this);
    widthIcon->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 153); font-size: 12px; }"));
    widthRow->addWidget(widthIcon);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(1, 15);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setFixedWidth(70);
    m_slider->setFocusPolicy(Qt::NoFocus);
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (m_state.lineWidth() != value)
            m_state.setLineWidth(value);
    });
    widthRow->addWidget(m_slider);
    m_widthLabel = new QLabel(this);
    // A fixed width keeps the bar from changing size when the text goes from "9px" to "10px", and
    // so keeps m_wideWidth valid.
    m_widthLabel->setFixedWidth(30);
    m_widthLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_widthLabel->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 10px; font-weight: bold; }"));
    widthRow->addWidget(m_widthLabel);
    m_groups.append(group(widthRow));

    auto* history = new QHBoxLayout;
    history->setSpacing(2);
    m_undo = new HistoryButton(true, this);
    ChromeTooltip::set(m_undo, QStringLiteral("Undo (Ctrl+Z)"));
    connect(m_undo, &QAbstractButton::clicked, this, [this] { m_state.undo(); });
    m_redo = new HistoryButton(false, this);
    ChromeTooltip::set(m_redo, QStringLiteral("Redo (Ctrl+Shift+Z)"));
    connect(m_redo, &QAbstractButton::clicked, this, [this] { m_state.redo(); });
    history->addWidget(m_undo);
    history->addWidget(m_redo);
    m_groups.append(group(history));
    // One divider fewer than groups: divider i - 1 belongs before group i, which arrange() relies
    // on.
    for (int i = 0; i + 1 < m_groups.size(); ++i)
        m_dividers.append(divider(this));
    arrange();
    // Measured while m_compact is still false, so this stays the one-line width even after the bar
    // turns compact.
    m_wideWidth = sizeHint().width();

    connect(&m_state, &AnnotationState::changed, this, &AnnotationToolbar::sync);
    // The signal reports only later changes, so the first state has to be read by hand.
    sync();
}

QAbstractButton* AnnotationToolbar::toolButton(AnnotationType type) const
{
    // Gives null for a number outside the list instead of asserting.
    return m_tools.value(int(type));
}

void AnnotationToolbar::sync()
{
    for (int i = 0; i < m_tools.size(); ++i)
        m_tools[i]->setChecked(AnnotationTypes::all[i] == m_state.selectedTool());
    const QList<QColor> colors = swatchColors();
    // rgb() leaves alpha out of the comparison. A colour that is not among the nine leaves every
    // swatch unchecked.
    for (int i = 0; i < m_swatches.size(); ++i)
        m_swatches[i]->setChecked(colors[i].rgb() == m_state.selectedColor().rgb());
    const int width = int(std::trunc(m_state.lineWidth()));
    {
        // Without the blocker, setValue() would run the valueChanged handler and write the
        // slider's rounded, clamped number back: a width of 2.6 would become 3 in the state merely
        // by being shown.
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(std::clamp(int(std::lround(m_state.lineWidth())), 1, 15));
    }
    m_widthLabel->setText(QStringLiteral("%1px").arg(width));
    m_undo->setEnabled(m_state.canUndo());
    m_redo->setEnabled(m_state.canRedo());
    update();
}

void AnnotationToolbar::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    arrange();
}

void AnnotationToolbar::arrange()
{
    // Emptying both lines first also drops the stretches of an earlier compact layout, which would
    // otherwise pile up.
    for (QHBoxLayout* line : {m_firstLine, m_secondLine})
        while (QLayoutItem* item = line->takeAt(0))
            delete item; // the group's widget stays

    // Wide: one line of tools | colours | width | history. Compact: tools and
    // colours, then width and history.
    const int firstLineGroups = m_compact ? 2 : int(m_groups.size());
    for (int i = 0; i < m_groups.size(); ++i) {
        QHBoxLayout* line = i < firstLineGroups ? m_firstLine : m_secondLine;
        // Compact, groups 0 and 1 share the first line with divider 0, divider 1 is hidden at the
        // line break, and divider 2 stands between groups 2 and 3. Wide, firstLineGroups is 4,
        // which i never reaches, so all three dividers show.
        if (i > 0 && i != firstLineGroups) {
            line->addWidget(m_dividers[i - 1]);
            m_dividers[i - 1]->show();
        } else if (i > 0) {
            m_dividers[i - 1]->hide();
        }
        line->addWidget(m_groups[i]);
    }
    if (m_compact) {
        // Equal stretches at both ends centre the shorter second line under the first.
        m_secondLine->insertStretch(0);
        m_secondLine->addStretch();
    }
    m_firstLine->invalidate();
    m_secondLine->invalidate();
    // Redoes the layout now rather than at the next event, so that adjustSize() and a caller
    // placing the bar get the new size.
    layout()->activate();
    adjustSize();
}

void AnnotationToolbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(QColor(0, 0, 0, 217));
    p.drawRoundedRect(box, 12, 12);
}

} // namespace quorvane
