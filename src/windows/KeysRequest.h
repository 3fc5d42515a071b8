#pragma once

#include "platform/time/Scheduler.h"

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace quorvane {

class WindowSystem;

// Gives the keys to a window a person just opened, and takes them back for it
// while the window manager hands them to the window the person opened it from.
// On a loaded machine openbox may handle the click focus of the gesture that
// opened the window (the second click of a double click) after the window's
// own request: the keys would stay in the window clicked into.
class KeysRequest : public QObject {
    Q_OBJECT
public:
    // `system` asks the window manager for the keys; none: Qt asks.
    explicit KeysRequest(WindowSystem* system = nullptr, Scheduler* scheduler = nullptr, QObject* parent = nullptr);
    ~KeysRequest() override;

    // Asks for the keys for `window` after `delay` seconds, then watches.
    void start(QWidget* window, double delay);
    // The same, watching `from` as the window the person opened it from
    // rather than the one under the pointer (a drop lands anywhere).
    void start(QWidget* window, QWindow* from, double delay);
    void cancel();
    bool isWatching() const { return !m_window.isNull(); }

    // How often the keys are looked at, and for how long after the request
    // (seconds): the window manager's late focus comes within that time.
    static constexpr double checkEvery = 0.3;
    static constexpr double watchFor = 2.1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ask();
    void check();
    void watchFrom(QWindow* from);

    WindowSystem* m_system = nullptr;
    QPointer<QWidget> m_window;
    // The window the keys were in when the person asked: a press there since
    // is the person going back to it.
    QPointer<QWindow> m_from;
    int m_checksLeft = 0;
    bool m_gestureOver = false;
    ScheduledTimer m_timer;
};

} // namespace quorvane
