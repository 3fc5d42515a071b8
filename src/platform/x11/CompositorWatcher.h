#pragma once

#include "platform/x11/SelectionOwnerWatch.h"

#include <QObject>

namespace quorvane {

// Tells when a compositing manager starts or stops (the owner of
// _NET_WM_CM_S<screen> changes).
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

    bool isAvailable() const { return m_watch->isAvailable(); }
    // Whether a compositor runs, as last seen.
    bool hasCompositor() const { return m_watch->isOwned(); }

signals:
    void compositorChanged(bool composited);

private:
    QByteArray m_display;
    SelectionOwnerWatch* m_watch;
};

} // namespace quorvane
