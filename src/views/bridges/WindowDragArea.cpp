#include "views/bridges/WindowDragArea.h"

#include <QMouseEvent>
#include <QWindow>

namespace quorvane {

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WindowDragArea"));
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QWindow* handle = window()->windowHandle();
    // Without a window manager there is nobody to carry out a system move.
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    m_manualGrab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_manualGrab || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    window()->move(event->globalPosition().toPoint() - *m_manualGrab);
    event->accept();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_manualGrab.reset();
    event->ignore();
}

} // namespace quorvane
