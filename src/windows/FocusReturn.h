#pragma once

#include "platform/time/Scheduler.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <vector>

class QWindow;

namespace quorvane {

class WindowSystem;

// Gives the keys back to the window of ours a person was in when a window
// that took them from it closes: a dialog, an alert, the capture toolbar or
// overlay, a preview. The window manager's own choice cannot be trusted with
// it: openbox passes the focus on to no window left out of the taskbar, so
// with the taskbar rule on the keys would go nowhere. One rule for every
// window of the application, watched through the application's events.
class FocusReturn : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application while it lives.
    // `system` asks the window manager for the keys; none: Qt asks.
    explicit FocusReturn(WindowSystem* system = nullptr, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~FocusReturn() override;

    // The shown window the keys go back to when `window` closes while it has
    // them: the one it took them from, or the nearest shown one before that.
    QWindow* returnsTo(const QWindow* window) const;
    // The shown window of ours the person is in: the one the keys are on
    // their way back to, else the one that has them; none while another
    // program has them.
    QWindow* personsWindow() const;
    // Gives the keys to `window` as to one a closed window hands them back
    // to: asked for until they arrive, unless a window shown since takes them.
    // For windows that come back together (after a capture that hid them),
    // where the window manager would give them to the last one mapped.
    void returnKeysTo(QWindow* window);

    // How long after a close the keys are given back, unless a window shown
    // since has taken them (seconds). Each window shown meanwhile starts it
    // again: a window that asks for the keys gets them first.
    static constexpr double settleDelay = 0.12;
    // How long the keys are watched once they are back (seconds): openbox at
    // times passes them on to its own window once more after they arrived.
    static constexpr double holdAfterReturn = 0.9;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Link {
        QPointer<QWindow> window;
        QPointer<QWindow> from;
    };

    QWindow* keysWindow() const;
    void focusChanged(QWindow* focus);
    void visibilityChanging(bool visible);
    void windowHidden(QWindow* window);
    void windowShown(QWindow* window);
    void giveBack();
    void askAgain();
    void endReturn();
    void hold();
    void checkHeld();
    QWindow* cameFrom(const QWindow* window) const;
    void link(QWindow* window, QWindow* from);
    bool isNewSinceClose(const QWindow* window) const;

    WindowSystem* m_system = nullptr;
    std::vector<Link> m_links;
    // The last window of ours that had the keys; when they left us altogether.
    QPointer<QWindow> m_focus;
    QElapsedTimer m_lostAt;
    // A window being closed now: it hands the keys back before it is
    // unmapped, so the window manager never passes them to another program.
    QPointer<QWindow> m_closing;
    // A window that closed with the keys, where they go back to, and the
    // windows shown since (which may take them instead).
    QPointer<QWindow> m_closed;
    QPointer<QWindow> m_returnTo;
    // From a close with the keys until they are given back.
    bool m_settling = false;
    QList<QPointer<QWindow>> m_shownSinceClose;
    int m_asked = 0;
    // The window the keys came back to, while they are watched there.
    QPointer<QWindow> m_held;
    int m_holdChecks = 0;
    ScheduledTimer m_timer;
};

} // namespace quorvane
