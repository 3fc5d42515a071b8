#include "windows/FocusReturn.h"

#include "platform/x11/WindowSystem.h"
#include "windows/ListedWindowType.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace quorvane {

namespace {

// Longest time the keys may have been away from us between two of our
// windows and still count as handed from one to the other: the window
// manager may take a while to focus a new window on a loaded machine.
constexpr qint64 handOverMs = 1000;
// Seconds the keys are awaited at the window they were given back to before
// they are asked for again, and how many times they are asked.
constexpr double askAgainAfter = 0.3;
constexpr int maxRequests = 3;

// A top-level window that can have the keys: not a menu, a tooltip or a
// panel that never takes the focus.
bool takesKeys(const QWindow* window)
{
    if (!window || !window->isTopLevel() || !isListedWindowType(window->type()))
        return false;
    return !window->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

} // namespace

FocusReturn::FocusReturn(WindowSystem* system, Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_system(system), m_timer(scheduler)
{
    if (!qApp)
        return;
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &FocusReturn::focusChanged);
    m_focus = keysWindow();
}

FocusReturn::~FocusReturn()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QWindow* FocusReturn::keysWindow() const
{
    // An open popup (a completer, a menu) has the keys for the window it
    // opened over, which is the one to follow.
    QWindow* focus = QGuiApplication::focusWindow();
    return focus && !takesKeys(focus) ? m_focus.data() : focus;
}

QWindow* FocusReturn::cameFrom(const QWindow* window) const
{
    for (const Link& link : m_links)
        if (link.window == window)
            return link.from;
    return nullptr;
}

void FocusReturn::link(QWindow* window, QWindow* from)
{
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                 [window](const Link& l) { return !l.window || l.window == window; }),
                  m_links.end());
    if (from && from != window)
        m_links.push_back({window, from});
}

QWindow* FocusReturn::returnsTo(const QWindow* window) const
{
    // Windows the person passed through that have closed since are skipped.
    QList<const QWindow*> seen{window};
    for (QWindow* from = cameFrom(window); from && !seen.contains(from); from = cameFrom(from)) {
        if (from->isVisible() && takesKeys(from))
            return from;
        seen << from;
    }
    return nullptr;
}

QWindow* FocusReturn::personsWindow() const
{
    if (m_returnTo && m_returnTo->isVisible())
        return m_returnTo;
    QWindow* focus = keysWindow();
    return focus && focus->isVisible() && takesKeys(focus) ? focus : nullptr;
}

void FocusReturn::returnKeysTo(QWindow* window)
{
    if (!window || !takesKeys(window))
        return;
    m_held.clear();
    m_settling = true;
    m_closed.clear();
    m_returnTo = window;
    m_shownSinceClose.clear();
    m_timer.startOnce(settleDelay, [this] { giveBack(); });
}

bool FocusReturn::isNewSinceClose(const QWindow* window) const
{
    return window && std::any_of(m_shownSinceClose.begin(), m_shownSinceClose.end(),
                                 [window](const QPointer<QWindow>& shown) { return shown == window; });
}

void FocusReturn::focusChanged(QWindow* focus)
{
    if (focus && !takesKeys(focus))
        return;
    if (!focus) {
        m_lostAt.start();
        return;
    }
    if (m_held && focus != m_held && !m_returnTo) {
        // Another window took them (the person's choice, or one shown since).
        m_held.clear();
        m_timer.cancel();
    }
    if (m_returnTo) {
        if (focus == m_returnTo) {
            hold();
        } else if (isNewSinceClose(focus) || focus == m_closed) {
            // A window shown since takes the keys: it took them from the
            // one the closed window had them from.
            link(focus, m_returnTo);
            endReturn();
        }
        // Another window of ours is the window manager's own choice (or a
        // click within the moment): the keys still go back.
        m_focus = focus;
        m_lostAt.invalidate();
        return;
    }
    QWindow* from = m_focus;
    const bool handedOver = !m_lostAt.isValid() || m_lostAt.elapsed() <= handOverMs;
    // A window with no origin known keeps the one it had; keys that come from
    // another program have no window of ours to go back to.
    if (from && from != focus && from->isVisible() && handedOver)
        link(focus, from);
    else if (from && from != focus && !handedOver)
        link(focus, nullptr);
    m_focus = focus;
    m_lostAt.invalidate();
}

void FocusReturn::visibilityChanging(bool visible)
{
    // Emitted before the native window is unmapped. Once unmapped with the
    // keys, the window manager passes them on by its own order; with the
    // taskbar rule on that skips our windows and gives them to another
    // program for a moment. Asked for first, they go straight back.
    auto* window = qobject_cast<QWindow*>(sender());
    if (visible || !window || window != m_closing || window != keysWindow() || window != m_focus)
        return;
    m_closing.clear();
    QWindow* target = returnsTo(window);
    if (!target || !target->handle())
        return;
    if (m_system)
        m_system->activate(quint32(target->winId()));
    else
        target->requestActivate();
}

void FocusReturn::windowHidden(QWindow* window)
{
    if (window != keysWindow() || window != m_focus)
        return;
    QWindow* target = returnsTo(window);
    if (!target)
        return;
    m_held.clear();
    m_settling = true;
    m_closed = window;
    m_returnTo = target;
    m_shownSinceClose.clear();
    m_timer.startOnce(settleDelay, [this] { giveBack(); });
}

void FocusReturn::windowShown(QWindow* window)
{
    connect(window, &QWindow::visibleChanged, this, &FocusReturn::visibilityChanging, Qt::UniqueConnection);
    // The closed window may be gone already (a dialog deleted as it closes).
    if (!m_settling || window == m_closed)
        return;
    m_shownSinceClose << window;
    m_timer.startOnce(settleDelay, [this] { giveBack(); });
}

void FocusReturn::giveBack()
{
    QPointer<QWindow> target = m_returnTo;
    const QPointer<QWindow> closed = m_closed;
    // Until the keys arrive, the next window to take them links to the target.
    m_settling = false;
    m_closed.clear();
    m_shownSinceClose.removeAll(nullptr);
    if (!target || !target->isVisible() || (closed && closed->isVisible())) {
        endReturn();
        return;
    }
    QWindow* focus = keysWindow();
    if (focus == target) {
        hold();
        return;
    }
    if (focus && focus->isVisible() && isNewSinceClose(focus)) {
        endReturn();
        return;
    }
    m_asked = 0;
    askAgain();
}

void FocusReturn::askAgain()
{
    QWindow* focus = keysWindow();
    if (m_returnTo && m_returnTo->isVisible() && focus == m_returnTo) {
        hold();
        return;
    }
    // Gone, or the keys went to a shown window since they were asked for.
    // Before the first request another window of ours that has them is the
    // window manager's own choice: they still go back.
    if (!m_returnTo || !m_returnTo->isVisible() || (m_asked > 0 && focus && focus->isVisible())) {
        endReturn();
        return;
    }
    // The window manager may still be busy with the closed window and drop
    // the request (openbox passes the focus on once more after it): the keys
    // are asked for again a few times, then left where they are.
    if (m_asked++ >= maxRequests) {
        endReturn();
        return;
    }
    // Asked as the application would, openbox at times refuses the request
    // made in the wake of a closed window: it is the person's own choice.
    if (m_system && m_returnTo->handle())
        m_system->activate(quint32(m_returnTo->winId()));
    else
        m_returnTo->requestActivate();
    m_timer.startOnce(askAgainAfter, [this] { askAgain(); });
}

void FocusReturn::endReturn()
{
    m_timer.cancel();
    m_settling = false;
    m_closed.clear();
    m_returnTo.clear();
    m_shownSinceClose.clear();
}

void FocusReturn::hold()
{
    QPointer<QWindow> target = m_returnTo;
    endReturn();
    // Only the X server tells keys parked on the window manager's own window
    // from keys another program took.
    if (!m_system || !target)
        return;
    m_held = target;
    m_holdChecks = int(holdAfterReturn / askAgainAfter);
    m_timer.startOnce(askAgainAfter, [this] { checkHeld(); });
}

void FocusReturn::checkHeld()
{
    QWindow* held = m_held;
    if (!held || !held->isVisible() || m_holdChecks-- <= 0) {
        m_held.clear();
        return;
    }
    QWindow* focus = keysWindow();
    if (focus && focus != held) {
        m_held.clear();
        return;
    }
    // Passed on to no window after they came back: asked for once more.
    if (m_system->keysGoNowhere() && held->handle())
        m_system->activate(quint32(held->winId()));
    m_timer.startOnce(askAgainAfter, [this] { checkHeld(); });
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close) {
        // Closing hides the window within this call when the close is taken;
        // one refused leaves no mark behind.
        QWindow* closing = watched->isWindowType() ? static_cast<QWindow*>(watched) : nullptr;
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            closing = static_cast<QWidget*>(watched)->windowHandle();
        if (closing && takesKeys(closing)) {
            m_closing = closing;
            QMetaObject::invokeMethod(this, [this] { m_closing.clear(); }, Qt::QueuedConnection);
        }
    }
    if ((event->type() == QEvent::Hide || event->type() == QEvent::Show) && watched->isWindowType()) {
        auto* window = static_cast<QWindow*>(watched);
        if (takesKeys(window)) {
            if (event->type() == QEvent::Hide)
                windowHidden(window);
            else
                windowShown(window);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quorvane
