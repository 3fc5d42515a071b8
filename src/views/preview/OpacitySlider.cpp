/*
 * Draws the slider and turns pointer heights into opacity. A left press or drag goes through
 * dragTo, which stores the value, repaints and emits valueChanged; setValue stores and repaints
 * without emitting, so a host can pass the value back without a loop.
 */
#include "views/preview/OpacitySlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quorvane {

OpacitySlider::OpacitySlider(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void OpacitySlider::setValue(double value)
{
    m_value = std::clamp(value, 0.1, 1.0);
    update();
}

double OpacitySlider::valueAt(double y)
{
    return std::clamp((trackHeight - y) / trackHeight, 0.1, 1.0);
}

void OpacitySlider::dragTo(QPointF position)
{
    // valueAt counts from the top of the track, so the padding comes off first: a pointer at 45 is
    // 30 down the track, and (120 - 30) / 120 gives 0.75.
    m_value = valueAt(position.y() - padding);
    update();
    emit valueChanged(m_value);
}

void OpacitySlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragTo(event->position());
}

void OpacitySlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position());
}

void OpacitySlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 102));
    painter.drawRoundedRect(rect(), 15, 15);

    const double x = padding + (trackWidth - 10) / 2.0;
    const QRectF track(x, padding, 10, trackHeight);
    painter.setBrush(QColor(0, 0, 0, 77));
    painter.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
    painter.drawRoundedRect(track, 5, 5);
    const double fill = trackHeight * m_value;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Anchored to the track's bottom: at 0.75 the fill is 90 tall and starts at 45.
    painter.drawRoundedRect(QRectF(x, padding + trackHeight - fill, 10, fill), 5, 5);
}

} // namespace quorvane
