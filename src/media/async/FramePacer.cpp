#include "media/async/FramePacer.h"

#include <utility>

namespace quorvane {

FramePacer::FramePacer(QObject* owner, std::function<void()> run, int frameMs)
    : m_run(std::move(run)), m_frameMs(frameMs)
{
    m_timer.setSingleShot(true);
    // A coarse timer may fire a little before the frame is over: its run is
    // let through, or it would wait another whole frame.
    QObject::connect(&m_timer, &QTimer::timeout, owner, [this] {
        m_continue = true;
        m_run();
    });
}

bool FramePacer::admit()
{
    if (!std::exchange(m_continue, false) && m_lastRun.isValid()) {
        const qint64 since = m_lastRun.elapsed();
        if (since < m_frameMs) {
            if (!m_timer.isActive())
                m_timer.start(int(m_frameMs - since));
            return false;
        }
    }
    m_timer.stop();
    m_lastRun.start();
    return true;
}

} // namespace quorvane
