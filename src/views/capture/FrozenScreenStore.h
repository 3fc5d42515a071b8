#pragma once

#include "media/async/WorkerDelivery.h"
#include "platform/capture/ScreenCapturer.h"

#include <QHash>
#include <QObject>

#include <optional>

namespace quorvane {

// The frozen picture of each screen that the region and colour-picker
// overlays show in their loupe, for one capture session at a time. Pictures
// are grabbed on a worker; one arriving for an older session is dropped, so
// a late grab never shows up in a newer flow's overlay.
class FrozenScreenStore : public QObject {
    Q_OBJECT
public:
    explicit FrozenScreenStore(QObject* parent = nullptr);

    // Forgets every picture and accepts only those of `session` from now on.
    void beginSession(quint64 session);
    quint64 session() const { return m_session; }

    // Grabs every screen of `capturer` on `pool`; allFrozen() follows. The
    // flows map their overlays only then, so that a picker samples the
    // screen and never its own veil. The grabber must outlive the grabs.
    void freezeAll(const ScreenCapturer& capturer, QThreadPool& pool);
    // Stores a picture of `session` (main thread); false when it is stale.
    bool setPicture(quint64 session, int screenIndex, const CapturedImage& picture);

    std::optional<CapturedImage> picture(int screenIndex) const;
    int pendingGrabs() const { return m_pending; }

signals:
    void pictureChanged(int screenIndex);
    // Every grab of the session's freezeAll() has ended (some may have failed).
    void allFrozen();

private:
    quint64 m_session = 0;
    int m_pending = 0;
    QHash<int, CapturedImage> m_pictures;
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
