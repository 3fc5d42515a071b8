#pragma once

#include "platform/x11/XConnection.h"

#include <QObject>

#include <optional>

class QSocketNotifier;

namespace quorvane {

// Tells when the desktop shown changes (_NET_CURRENT_DESKTOP on the root
// window), through a private connection that watches the root's properties.
class DesktopWatcher final : public QObject {
    Q_OBJECT
public:
    explicit DesktopWatcher(const QByteArray& display = {}, QObject* parent = nullptr);

    bool isAvailable() const { return m_notifier != nullptr; }
    // The desktop shown now; none without desktops.
    std::optional<quint32> currentDesktop() const;

signals:
    void currentDesktopChanged();

private:
    void readEvents();

    XConnection m_x;
    quint32 m_currentDesktopAtom = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvane
