#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvane {

class ManualClock;

// Identifies one scheduled timer; 0 is never a valid id.
using TimerId = quint64;

// Every timer of the application goes through a Scheduler, so that tests can
// drive time with a ManualScheduler instead of waiting.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs fn once, `seconds` from now. scheduleOnce(0, fn) hands fn to the
    // main thread as a separate task, after the current one has finished.
    virtual TimerId scheduleOnce(double seconds, std::function<void()> fn) = 0;
    // Runs fn every `interval` seconds until cancelled.
    virtual TimerId scheduleRepeating(double interval, std::function<void()> fn) = 0;
    // Cancels a timer; unknown or finished ids are ignored.
    virtual void cancel(TimerId id) = 0;
    // Whether the timer will still fire (a one-shot timer stops counting once it ran).
    virtual bool isScheduled(TimerId id) const = 0;

    // The scheduler production code uses; a QtScheduler unless a test installed another.
    static Scheduler& shared();
    // Installs a scheduler (not owned); nullptr puts the Qt scheduler back.
    static void setShared(Scheduler* scheduler);
};

// Production scheduler on QTimer; main thread only.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit QtScheduler(QObject* parent = nullptr);
    ~QtScheduler() override;

    TimerId scheduleOnce(double seconds, std::function<void()> fn) override;
    TimerId scheduleRepeating(double interval, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isScheduled(TimerId id) const override;

private:
    struct Entry;
    TimerId start(double seconds, bool repeating, std::function<void()> fn);
    void fire(TimerId id);

    TimerId m_nextId = 1;
    std::map<TimerId, std::unique_ptr<Entry>> m_entries;
};

// Test scheduler: nothing fires until advance() or runPending() is called.
class ManualScheduler final : public Scheduler {
public:
    // Uses the given clock (not owned), or a clock of its own when none is given.
    explicit ManualScheduler(ManualClock* clock = nullptr);
    ~ManualScheduler() override;

    TimerId scheduleOnce(double seconds, std::function<void()> fn) override;
    TimerId scheduleRepeating(double interval, std::function<void()> fn) override;
    void cancel(TimerId id) override;
    bool isScheduled(TimerId id) const override;

    // Moves time forward by `seconds`, firing every timer that falls due on
    // the way, in due-time order (ties in scheduling order), with the clock
    // set to each timer's due time while it runs. Timers scheduled by a
    // callback fire in the same advance when they fall due within it; a
    // repeating timer fires once per period crossed. Returns how many ran.
    int advance(double seconds);
    // Runs what is due now (zero-delay tasks included) without moving time.
    int runPending();

    ManualClock& clock() { return *m_clock; }
    double elapsed() const { return m_now; }
    // Timers still waiting to fire.
    int pendingCount() const { return static_cast<int>(m_entries.size()); }
    // Seconds until the next timer falls due, or a negative number when none waits.
    double nextDueIn() const;

private:
    struct Entry {
        double due = 0.0;
        double interval = 0.0;
        bool repeating = false;
        quint64 order = 0;
        std::function<void()> fn;
    };
    int runUntil(double target);

    std::unique_ptr<ManualClock> m_ownClock;
    ManualClock* m_clock = nullptr;
    double m_now = 0.0;
    TimerId m_nextId = 1;
    quint64 m_nextOrder = 1;
    std::map<TimerId, Entry> m_entries;
};

// One timer slot owned by an object: starting it again replaces the pending
// timer, and destroying it cancels, so a callback never outlives its owner.
class ScheduledTimer {
public:
    explicit ScheduledTimer(Scheduler* scheduler = nullptr); // nullptr: the shared scheduler
    ~ScheduledTimer();
    ScheduledTimer(const ScheduledTimer&) = delete;
    ScheduledTimer& operator=(const ScheduledTimer&) = delete;

    void startOnce(double seconds, std::function<void()> fn);
    void startRepeating(double interval, std::function<void()> fn);
    void cancel();
    bool isActive() const;

private:
    Scheduler& scheduler() const;

    Scheduler* m_scheduler = nullptr;
    Scheduler* m_active = nullptr; // the one the pending timer lives in
    TimerId m_id = 0;
};

} // namespace quorvane
