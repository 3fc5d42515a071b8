#pragma once

#include "platform/x11/XConnection.h"

#include <QObject>

class QSocketNotifier;

namespace quorvane {

// Whether a tray host runs, as last seen, and each time that changes.
class TrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // No round trip: the state as last reported.
    virtual bool hasHost() const = 0;

signals:
    void hostChanged(bool present);
};

// Follows the owner of _NET_SYSTEM_TRAY_S<screen> (the tray host of the
// X11 system tray) through XFixes on a private connection: the host coming,
// going or dying is told by the server, never asked again.
class TrayHostWatcher final : public TrayHost {
    Q_OBJECT
public:
    explicit TrayHostWatcher(const QByteArray& display = {}, QObject* parent = nullptr);

    bool isAvailable() const { return m_notifier != nullptr; }
    bool hasHost() const override { return m_present; }

private:
    bool readOwner() const;
    void readEvents();

    XConnection m_x;
    quint32 m_selection = 0;
    quint8 m_firstEvent = 0;
    bool m_present = false;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvane
