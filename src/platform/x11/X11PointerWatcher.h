#pragma once

#include "platform/time/Scheduler.h"
#include "platform/x11/PointerWatcher.h"
#include "platform/x11/XConnection.h"

#include <QObject>

#include <map>
#include <optional>

class QSocketNotifier;

namespace quorvane {

// Pointer state from XInput 2 raw events, selected on the root window of a
// private connection: raw events arrive whoever has the pointer, and a
// connection of our own keeps them out of Qt's event stream. A burst of
// events between two turns of the event loop ends in one query and one call
// of each handler.
class X11PointerWatcher final : public QObject, public PointerWatcher {
    Q_OBJECT
public:
    // nullptr scheduler: the shared one.
    explicit X11PointerWatcher(Scheduler* scheduler = nullptr, const QByteArray& display = {},
                               QObject* parent = nullptr);
    ~X11PointerWatcher() override;

    // Whether raw events are selected (XInput 2.2 present).
    bool isAvailable() const { return m_selected; }

    PointerState current() const override;
    // The buttons held at the server now, asked over the application's own
    // X connection (no new one per call); none off X11 or without an answer.
    static std::optional<Qt::MouseButtons> buttonsHeldNow();
    Subscription subscribe(Handler handler) override;
    void unsubscribe(Subscription subscription) override;

    // How many times the handlers were called and how many raw events arrived.
    quint64 deliveries() const { return m_deliveries; }
    quint64 rawEvents() const { return m_rawEvents; }

private:
    // Counts the raw events waiting (read from the socket too, or only those
    // xcb has queued already) and schedules one delivery for them.
    void takeEvents(bool readSocket);
    void deliver();

    XConnection m_x;
    QSocketNotifier* m_notifier = nullptr;
    ScheduledTimer m_pending;
    bool m_selected = false;
    Subscription m_nextSubscription = 1;
    std::map<Subscription, Handler> m_handlers;
    quint64 m_deliveries = 0;
    quint64 m_rawEvents = 0;
};

} // namespace quorvane
