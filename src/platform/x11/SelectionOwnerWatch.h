#pragma once

#include "platform/x11/XConnection.h"

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace quorvane {

// Follows whether a selection of the screen (`<prefix><screen number>`) has an
// owner, through XFixes on a private connection: the owner coming, going or
// dying is told by the server, never asked again.
class SelectionOwnerWatch final : public QObject {
    Q_OBJECT
public:
    // `purpose` names the watch in the log when it cannot start.
    SelectionOwnerWatch(const QByteArray& display, const QByteArray& selectionPrefix, const QString& purpose,
                        QObject* parent = nullptr);

    bool isAvailable() const { return m_notifier != nullptr; }
    // As last seen: no round trip.
    bool isOwned() const { return m_owned; }

signals:
    void ownerChanged(bool owned);

private:
    bool readOwner() const;
    void readEvents();

    XConnection m_x;
    quint32 m_selection = 0;
    quint8 m_firstEvent = 0;
    bool m_owned = false;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvane
