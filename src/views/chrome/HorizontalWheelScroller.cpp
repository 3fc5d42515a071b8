/*
 * Filters wheel events on a scroll area's viewport and turns mainly vertical ones into movement of
 * the horizontal scroll bar. eventFilter() hands the event to scroll(), whose result decides
 * whether it is consumed.
 */
#include "views/chrome/HorizontalWheelScroller.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorvane {

HorizontalWheelScroller::HorizontalWheelScroller(QAbstractScrollArea* area) : QObject(area), m_area(area)
{
    area->viewport()->installEventFilter(this);
}

double HorizontalWheelScroller::notchStep(const QAbstractScrollArea& area)
{
    // At least one line per notch, so a system setting of 0 cannot stop the list from moving.
    return double(area.horizontalScrollBar()->singleStep()) * std::max(1, QApplication::wheelScrollLines());
}

bool HorizontalWheelScroller::scroll(const QWheelEvent& event)
{
    if (!m_area || event.modifiers().testFlag(Qt::ShiftModifier))
        return false;
    // Trackpads give pixels; wheel mice only angles.
    const bool precise = !event.pixelDelta().isNull();
    const double step = notchStep(*m_area);
    const double dy = precise ? event.pixelDelta().y() : event.angleDelta().y() / 120.0 * step;
    const double dx = precise ? event.pixelDelta().x() : event.angleDelta().x() / 120.0 * step;
    if (dy == 0 || std::abs(dx) >= std::abs(dy))
        return false;
    QScrollBar* bar = m_area->horizontalScrollBar();
    const int current = bar->value();
    // A wheel turned up has a positive dy and moves towards the start: with a single step of 20
    // and 3 wheel lines, one notch takes the bar from 100 to 40.
    const int target = std::clamp(int(std::lround(current - dy)), bar->minimum(), bar->maximum());
    if (target == current)
        return false;
    bar->setValue(target);
    return true;
}

bool HorizontalWheelScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && m_area && watched == m_area->viewport())
        return scroll(*static_cast<QWheelEvent*>(event));
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
