#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace quorvane {

// Keeps a delivery of results from workers to at most one turn a frame:
// asked again before a frame has passed since its last run, it runs once
// the frame is over, and whatever arrived meanwhile goes with that run.
// Owner's thread only.
class FramePacer {
public:
    static constexpr int defaultFrameMs = 16;

    FramePacer(QObject* owner, std::function<void()> run, int frameMs = defaultFrameMs);
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // True when the delivery may run now (its frame starts); false when it
    // runs later by itself, at the end of the frame. Asking again while it
    // waits changes nothing.
    bool admit();
    // The next admit() lets the delivery run at once: the rest of a run cut
    // short for time goes on at the next turn, not a frame later.
    void continueAtOnce() { m_continue = true; }
    bool isWaiting() const { return m_timer.isActive(); }

private:
    std::function<void()> m_run;
    int m_frameMs;
    QElapsedTimer m_lastRun;
    QTimer m_timer;
    bool m_continue = false;
};

} // namespace quorvane
