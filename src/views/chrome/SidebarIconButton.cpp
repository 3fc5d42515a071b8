/*
 * Paints a fixed-size symbol button whose rounded fill appears while it is active or hovered.
 * Clicks run the action given at construction and leave the active flag alone; the owner sets that
 * through setActive(). The setters repaint only on a real change.
 */
#include "views/chrome/SidebarIconButton.h"

#include "views/chrome/PanelTheme.h"
#include "views/chrome/SymbolIcons.h"
#include "views/chrome/ToolbarButton.h"

#include <QPainter>

namespace quorvane {

SidebarIconButton::SidebarIconButton(QString symbol, QString label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_label(std::move(label)), m_action(std::move(action))
{
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    setToolTip(m_label);
    setAccessibleName(m_label);
    // The action may be empty, in which case a click does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void SidebarIconButton::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void SidebarIconButton::setIconColor(const QColor& color)
{
    if (m_iconColor == color)
        return;
    m_iconColor = color;
    update();
}

// Enter and leave events come through here, and callers may set the hover directly. The early
// return keeps hoveredChanged to real changes, and m_hovered is stored before the signal, so a
// slot that reads isHovered() gets the new value.
void SidebarIconButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
    emit hoveredChanged(hovered);
}

void SidebarIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Active and hovered share one fill, so hovering an active button changes nothing on screen.
    if (showsFill()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PanelTheme::color(PanelTheme::Role::hoverFill));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    SymbolIcons::paint(painter, QRectF(rect()), m_symbol, ToolbarButton::symbolSide, m_iconColor);
}

void SidebarIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void SidebarIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

} // namespace quorvane
