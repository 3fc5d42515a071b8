#pragma once

#include "platform/x11/SelectionOwnerWatch.h"

#include <QObject>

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
// X11 system tray): the host coming, going or dying is told by the server.
class TrayHostWatcher final : public TrayHost {
    Q_OBJECT
public:
    explicit TrayHostWatcher(const QByteArray& display = {}, QObject* parent = nullptr);

    bool isAvailable() const { return m_watch->isAvailable(); }
    bool hasHost() const override { return m_watch->isOwned(); }

private:
    SelectionOwnerWatch* m_watch;
};

} // namespace quorvane
