#include "windows/KeysRequest.h"

#include "platform/x11/WindowSystem.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace quorvane {

namespace {

// The keys are in `window` or in a window it holds (a dialog it opened).
bool hasKeys(QWindow* window)
{
    QWindow* focus = QGuiApplication::focusWindow();
    for (QWindow* w = focus; w; w = w->parent(QWindow::IncludeTransients)) {
        if (w == window)
            return true;
    }
    return false;
}

} // namespace

KeysRequest::KeysRequest(WindowSystem* system, Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_system(system), m_timer(scheduler)
{
}

KeysRequest::~KeysRequest()
{
    watchFrom(nullptr);
}

void KeysRequest::start(QWidget* window, double delay)
{
    // The window manager's late focus goes to the window clicked into, which
    // is under the pointer: the focus may still be in the window the person
    // was in before (Settings, with a card clicked on the band), and that
    // window taking the keys later is the person's choice.
    QWindow* from = QGuiApplication::topLevelAt(QCursor::pos());
    if (!from)
        from = QGuiApplication::focusWindow();
    start(window, from, delay);
}

void KeysRequest::start(QWidget* window, QWindow* from, double delay)
{
    cancel();
    if (!window)
        return;
    m_window = window;
    watchFrom(from && from != window->windowHandle() ? from : nullptr);
    m_checksLeft = int(std::lround(watchFor / checkEvery));
    m_gestureOver = false;
    m_timer.startOnce(delay, [this] { ask(); });
}

void KeysRequest::cancel()
{
    m_timer.cancel();
    m_window.clear();
    watchFrom(nullptr);
}

void KeysRequest::watchFrom(QWindow* from)
{
    if (m_from)
        m_from->removeEventFilter(this);
    m_from = from;
    if (m_from)
        m_from->installEventFilter(this);
}

void KeysRequest::ask()
{
    if (!m_window || !m_window->isVisible()) {
        cancel();
        return;
    }
    QWindow* handle = m_window->windowHandle();
    if (!hasKeys(handle)) {
        // Asked as the application would, openbox passes the request on with
        // the application's last event time, which the X server refuses when
        // openbox focused the window clicked into later than that. As a
        // pager's request it focuses the window at the server's time.
        if (m_system && handle && handle->handle())
            m_system->activate(quint32(handle->winId()));
        else
            m_window->activateWindow();
    }
    m_timer.startOnce(checkEvery, [this] { check(); });
}

void KeysRequest::check()
{
    if (!m_window || !m_window->isVisible() || m_checksLeft-- <= 0) {
        cancel();
        return;
    }
    m_gestureOver = true;
    QWindow* focus = QGuiApplication::focusWindow();
    // Back in the window the person came from: the window manager's late
    // focus, since the person did not press there. Anywhere else (another
    // program included) the person chose, and the keys stay there.
    if (!hasKeys(m_window->windowHandle()) && (!m_from || focus != m_from)) {
        cancel();
        return;
    }
    ask();
}

bool KeysRequest::eventFilter(QObject* watched, QEvent* event)
{
    // The press of the gesture that opened the window may come late: openbox
    // hands it on once it is done with it.
    if (watched == m_from && m_gestureOver && event->type() == QEvent::MouseButtonPress)
        cancel();
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
