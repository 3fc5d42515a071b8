#include "views/bridges/WindowDragArea.h"

#include "platform/x11/X11PointerWatcher.h"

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
    // The window manager's move takes the pointer away from us. Some accept
    // the request and do nothing (a window whose Motif hints deny the move):
    // then the motion keeps coming here, and the window is moved by hand.
    m_manualGrab = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    // A quick click may be let go before its press is handled: the window
    // manager would then take the pointer after the release and drag the
    // window about with no button held. Only a button still down asks.
    const auto held = X11PointerWatcher::buttonsHeldNow();
    QWindow* handle = window()->windowHandle();
    if (handle && (!held || held->testFlag(Qt::LeftButton)))
        handle->startSystemMove();
    event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_manualGrab || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // Ours until the release: a quick hand runs ahead of the window.
    if (!m_grabbed) {
        grabMouse();
        m_grabbed = true;
    }
    window()->move(event->globalPosition().toPoint() - *m_manualGrab);
    event->accept();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_manualGrab.reset();
    if (m_grabbed) {
        releaseMouse();
        m_grabbed = false;
    }
    event->ignore();
}

} // namespace quorvane
