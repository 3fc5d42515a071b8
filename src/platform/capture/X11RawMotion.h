#pragma once

#include "platform/x11/XConnection.h"

#include <QObject>
#include <QPointF>

#include <memory>

class QSocketNotifier;

namespace quorvane {

// The mouse's own motion (XInput 2 raw events on the root window, from a
// private connection): what the precision pointer moves by, since the
// pointer itself is warped and its position says nothing of the mouse.
// Motions of one event-loop turn arrive summed in one signal.
class X11RawMotion : public QObject {
    Q_OBJECT
public:
    explicit X11RawMotion(const QByteArray& display = {}, QObject* parent = nullptr);
    ~X11RawMotion() override;

    // False without an X server or XInput 2.
    bool isListening() const { return m_listening; }
    void setListening(bool on);

signals:
    void moved(QPointF delta);

private:
    void readEvents();

    XConnection m_x;
    int m_opcode = -1;
    bool m_listening = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace quorvane
