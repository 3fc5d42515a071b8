#include "views/capture/FrozenScreenStore.h"

namespace quorvane {

FrozenScreenStore::FrozenScreenStore(QObject* parent) : QObject(parent) {}

void FrozenScreenStore::beginSession(quint64 session)
{
    m_session = session;
    m_pictures.clear();
    m_pending = 0;
    // Grabs still running for the old session deliver nothing.
    m_delivery.advanceGeneration();
}

void FrozenScreenStore::freezeAll(const ScreenCapturer& capturer, QThreadPool& pool)
{
    const quint64 session = m_session;
    // The workers read a copy of the screen list: a newer flow may set
    // another one while they still run.
    const ScreenCapturer snapshot = capturer;
    for (int i = 0; i < snapshot.screens().size(); ++i) {
        ++m_pending;
        m_delivery.run(
            pool, [snapshot, i] { return snapshot.captureScreen(i); },
            [this, session, i](const std::optional<CapturedImage>& picture) {
                --m_pending;
                if (picture)
                    setPicture(session, i, *picture);
                if (m_pending == 0)
                    emit allFrozen();
            });
    }
}

bool FrozenScreenStore::setPicture(quint64 session, int screenIndex, const CapturedImage& picture)
{
    if (session != m_session)
        return false;
    m_pictures.insert(screenIndex, picture);
    emit pictureChanged(screenIndex);
    return true;
}

std::optional<CapturedImage> FrozenScreenStore::picture(int screenIndex) const
{
    const auto found = m_pictures.constFind(screenIndex);
    if (found == m_pictures.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace quorvane
