/*
 * Paints a fixed-size symbol button with a hover fill and runs an action on click. The click may
 * first dismiss the toolbar through the host. The symbol's colour is worked out at each paint, so
 * a theme change needs only a repaint to show.
 */
#include "views/chrome/ToolbarButton.h"

#include "views/chrome/ChromeTypes.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/SymbolIcons.h"

#include <QEvent>
#include <QPainter>

namespace quorvane {

ToolbarButton::ToolbarButton(QString symbol, std::function<void()> action, ToolbarHost* host, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_action(std::move(action)), m_host(host)
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    // Makes Qt repaint the widget when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &ToolbarButton::trigger);
}

void ToolbarButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

// An empty optional returns the symbol to the colours symbolColor() picks by itself.
void ToolbarButton::setCustomColor(std::optional<QColor> color)
{
    m_customColor = color;
    update();
}

void ToolbarButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

// The custom colour is tested first, so a button that has one keeps it even while disabled; the
// grey applies only without one.
QColor ToolbarButton::symbolColor() const
{
    if (m_customColor)
        return *m_customColor;
    if (!isEnabled())
        return QColor(142, 142, 147);
    return PanelTheme::color(PanelTheme::Role::primaryText);
}

// The toolbar is dismissed before the action runs, so whatever the action opens comes after the
// dismissal. Both the host and the action may be missing. A disabled button never gets here from
// the mouse, as Qt emits no click for it.
void ToolbarButton::trigger()
{
    if (m_dismissToolbarOnClick && m_host)
        m_host->dismissToolbarImmediately();
    if (m_action)
        m_action();
}

void ToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill follows the pointer only, disabled or not.
    if (m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelTheme::color(PanelTheme::Role::hoverFill));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // The symbol goes on last, so the hover fill lies beneath it.
    SymbolIcons::paint(painter, QRectF(rect()), m_symbol, symbolSide, symbolColor());
}

void ToolbarButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void ToolbarButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void ToolbarButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // symbolColor() depends on the enabled state, so a switch has to repaint the symbol.
    if (event->type() == QEvent::EnabledChange)
        update();
}

} // namespace quorvane
