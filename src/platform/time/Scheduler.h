#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvane {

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
