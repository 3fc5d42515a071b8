#include "views/bridges/WindowDragArea.h"

#include "platform/x11/X11PointerWatcher.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

namespace quorvane {

QEvent::Type windowMoveStartedEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void WindowDragGesture::press(QWidget* widget, const QMouseEvent* event)
{
    // The window manager's move takes the pointer away from us. Some accept
    // the request and do nothing (a window whose Motif hints deny the move):
    // then the motion keeps coming here, and the window is moved by hand.
    m_manualGrab = event->globalPosition().toPoint() - widget->window()->frameGeometry().topLeft();
    // A quick click may be let go before its press is handled: the window
    // manager would then take the pointer after the release and drag the
    // window about with no button held. Only a button still down asks.
    const auto held = X11PointerWatcher::buttonsHeldNow();
    QWindow* handle = widget->window()->windowHandle();
    if (handle && (!held || held->testFlag(Qt::LeftButton)) && handle->startSystemMove()) {
        QEvent started(windowMoveStartedEvent());
        QCoreApplication::sendEvent(widget->window(), &started);
    }
}

bool WindowDragGesture::move(QWidget* widget, const QMouseEvent* event)
{
    if (!m_manualGrab)
        return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went to the window manager's move.
        release(widget);
        return false;
    }
    // Ours until the release: a quick hand runs ahead of the window.
    if (!m_grabbed) {
        widget->grabMouse();
        m_grabbed = true;
    }
    widget->window()->move(event->globalPosition().toPoint() - *m_manualGrab);
    return true;
}

bool WindowDragGesture::release(QWidget* widget)
{
    const bool wasActive = m_manualGrab.has_value();
    m_manualGrab.reset();
    if (m_grabbed) {
        widget->releaseMouse();
        m_grabbed = false;
    }
    return wasActive;
}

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
    m_gesture.press(this, event);
    event->accept();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_gesture.move(this, event))
        event->accept();
    else
        event->ignore();
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_gesture.release(this);
    event->ignore();
}

} // namespace quorvane
