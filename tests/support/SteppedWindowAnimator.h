/*
 * Replaces window animation by a single timer per key: when it fires, the end value is applied and
 * the completion is called. Starting an animation for a key stops the one already running there,
 * whose completion is then never called.
 */
#pragma once

#include "platform/time/Scheduler.h"
#include "platform/x11/WindowAnimator.h"

#include <map>
#include <memory>

namespace quorvane {

// Jumps to the end value when the duration has passed on a scheduler: no
// frames in between, so tests drive fades with a manual scheduler.
class SteppedWindowAnimator final : public WindowAnimator {
public:
    explicit SteppedWindowAnimator(Scheduler* scheduler = nullptr) : m_scheduler(scheduler) {}
    ~SteppedWindowAnimator() override
    {
        *m_alive = false;
        for (auto& [key, timer] : m_running)
            scheduler().cancel(timer);
    }

    void animate(const void* key, double, double to, double seconds, Curve, Apply apply, Done done) override
    {
        stop(key);
        // No time to pass: both callbacks run before animate() returns.
        if (seconds <= 0) {
            apply(to);
            if (done)
                done();
            return;
        }
        // A weak reference, so a timer that fires after the animator is gone finds it expired and
        // returns before touching this.
        std::weak_ptr<bool> alive = m_alive;
        m_running[key] = scheduler().scheduleOnce(seconds, [this, alive, key, to, apply, done] {
            if (alive.expired())
                return;
            // Removed first: the callbacks may start a new animation on this key, and erasing
            // afterwards would lose its timer.
            m_running.erase(key);
            apply(to);
            if (done)
                done();
        });
    }
    void stop(const void* key) override
    {
        auto it = m_running.find(key);
        if (it == m_running.end())
            return;
        scheduler().cancel(it->second);
        m_running.erase(it);
    }
    bool isAnimating(const void* key) const override { return m_running.count(key) > 0; }

private:
    Scheduler& scheduler() const { return m_scheduler ? *m_scheduler : Scheduler::shared(); }

    Scheduler* m_scheduler = nullptr;
    std::map<const void*, quint64> m_running;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace quorvane
