/*
 * Builds the side panels' pull-down from a self-painted button and a menu that draws its own
 * checkmarks, plus the font, ink and chevron helpers they use. The button does not call the base
 * painting, so its well, symbol, text and chevron all come from here. The menu leaves its rows to
 * the style but hides their checked state from it, then paints the marks on top. Its owner adds
 * the entries first and calls reserveCheckRoom afterwards.
 */
#include "views/panels/PanelPullDown.h"

#include "views/chrome/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace quorvane {

QFont panelFont(int px, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(px);
    font.setWeight(weight);
    return font;
}

QColor panelSecondaryInk(const SidePanelTheme& theme)
{
    return theme.dark ? QColor(255, 255, 255, 158) : QColor(0, 0, 0, 143);
}

// Changes the painter's pen and brush without restoring them, so a caller that draws on afterwards
// must set its own.
void paintPanelChevronDown(QPainter& painter, const QPointF& c, const QColor& color)
{
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(c + QPointF(-3.5, -1.5));
    path.lineTo(c + QPointF(0, 2));
    path.lineTo(c + QPointF(3.5, -1.5));
    painter.drawPath(path);
}

PanelPullDownButton::PanelPullDownButton(const SidePanelTheme& theme, QWidget* parent)
    : QToolButton(parent), m_theme(theme)
{
    setPopupMode(QToolButton::InstantPopup);
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelPullDownButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_theme.sheetBorder(), 1));
    painter.setBrush(m_theme.dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 11));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const QString symbol = property("symbol").toString();
    double textLeft = 12;
    if (!symbol.isEmpty()) {
        SymbolIcons::paint(painter, QRectF(12, 0, 14, height()), symbol, 14, m_theme.primaryText());
        textLeft = 34;
    }
    painter.setFont(panelFont(13));
    painter.setPen(m_theme.primaryText());
    // The 22 pixels kept free at the right hold the chevron. At a width of 200 without a symbol,
    // the text may run from 12 to 178 and the chevron is centred at 186.
    const QRectF textBox(textLeft, 0, width() - textLeft - 22, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
    paintPanelChevronDown(painter, QPointF(width() - 14, height() / 2.0), panelSecondaryInk(m_theme));
}

QRect PanelChoiceMenu::checkBox(QAction* action) const
{
    const QRect row = actionGeometry(action);
    // Whole pixels, so the thin strokes stay sharp.
    return QRect(row.right() - 10 - checkSide, row.top() + (row.height() - checkSide) / 2, checkSide, checkSide);
}

void PanelChoiceMenu::reserveCheckRoom()
{
    // Drops the minimum set by an earlier call, so that the entries are measured and not the menu
    // already widened for its marks.
    setMinimumWidth(0);
    setMinimumWidth(sizeHint().width() + checkRoom);
}

void PanelChoiceMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // Changes just the style's copy of the state; the action stays checked, which is what
    // paintEvent looks at.
    option->checkType = QStyleOptionMenuItem::NotCheckable;
    option->checked = false;
}

void PanelChoiceMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    for (QAction* action : actions()) {
        if (!action->isChecked())
            continue;
        // The active row has the highlight behind it, so its mark takes the highlighted text's
        // colour.
        const QColor ink = palette().color(action == activeAction() ? QPalette::HighlightedText : QPalette::Text);
        SymbolIcons::paint(painter, QRectF(checkBox(action)), QStringLiteral("checkmark"), checkSide, ink);
    }
}

} // namespace quorvane
