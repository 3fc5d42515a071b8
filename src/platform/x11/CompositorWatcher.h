#pragma once

#include "platform/x11/XConnection.h"

#include <QObject>

class QSocketNotifier;

namespace quorvane {

// Tells when a compositing manager starts or stops (the owner of
// _NET_WM_CM_S<screen> changes), through XFixes on a private connection.
// Windows whose see-through look was chosen under the other state follow it.
class CompositorWatcher final : public QObject {
    Q_OBJECT
public:
    explicit CompositorWatcher(const QByteArray& display = {}, QObject* parent = nullptr);
    ~CompositorWatcher() override;

    // The newest working watcher of that display ($DISPLAY when empty), if
    // any: what it last saw is known without a round trip, and windows made
    // by its listeners agree with it.
    static const CompositorWatcher* watching(const QByteArray& display = {});

    bool isAvailable() const { return m_notifier != nullptr; }
    // Whether a compositor runs, as last seen.
    bool hasCompositor() const { return m_composited; }

signals:
    void compositorChanged(bool composited);

private:
    bool readOwner() const;
    void readEvents();

    XConnection m_x;
    QByteArray m_display;
    quint32 m_selection = 0;
    quint8 m_firstEvent = 0;
    bool m_composited = false;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvane
