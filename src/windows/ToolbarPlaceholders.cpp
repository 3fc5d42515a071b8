/*
 * Fixes a widget at the given size and paints it as a dark rounded box with its label centred.
 */
#include "windows/ToolbarPlaceholders.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

ToolbarPlaceholder::ToolbarPlaceholder(QSize size, QString label, QWidget* parent)
    : QWidget(parent), m_size(size), m_label(std::move(label))
{
    setFixedSize(size);
}

void ToolbarPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel outline is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The shorter side decides: 40 high gives 39 / 2.5 = 15.6, less than a half-round end.
    const double radius = std::min(r.width(), r.height()) / 2.5;
    p.setPen(QColor(255, 255, 255, 40));
    p.setBrush(QColor(28, 29, 32));
    p.drawRoundedRect(r, radius, radius);
    p.setPen(QColor(170, 173, 180));
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.drawText(r, Qt::AlignCenter, m_label);
}

} // namespace quorvane
