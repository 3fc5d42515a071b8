/*
 * Runs callbacks after a delay or at an interval, each on its own QTimer. Both schedule methods go
 * through start(), which files an Entry in m_entries under a fresh id; the timeout passes only
 * that id to fire(), which looks the entry up again. Presence in the map is what counts as
 * scheduled, so erasing an entry stops its timer and drops its callback. shared() prefers an
 * installed scheduler and otherwise makes one QtScheduler on first need.
 */
#include "platform/time/Scheduler.h"

#include "platform/Log.h"

#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace quorvane {
namespace {

std::atomic<Scheduler*>& installedScheduler()
{
    static std::atomic<Scheduler*> scheduler{nullptr};
    return scheduler;
}

// Rounds up, so that a short positive delay does not become zero: 0.0004 s is 0.4 ms and gives 1.
int toMilliseconds(double seconds)
{
    // Written as a negation so that NaN gives 0 too, like zero and negative delays.
    if (!(seconds > 0.0))
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    // Clamped to the largest int, since casting a larger double is undefined.
    return ms > 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

} // namespace

Scheduler& Scheduler::shared()
{
    if (Scheduler* scheduler = installedScheduler().load())
        return *scheduler;
    static QtScheduler* qtScheduler = new QtScheduler; // lives for the process
    return *qtScheduler;
}

void Scheduler::setShared(Scheduler* scheduler) { installedScheduler().store(scheduler); }

struct QtScheduler::Entry {
    QTimer* timer = nullptr; // deleted later: it may be inside its own timeout
    std::function<void()> fn;
    bool repeating = false;

    ~Entry()
    {
        if (timer) {
            timer->stop();
            timer->disconnect();
            timer->deleteLater();
        }
    }
};

QtScheduler::QtScheduler(QObject* parent) : QObject(parent) {}

QtScheduler::~QtScheduler() = default;

TimerId QtScheduler::scheduleOnce(double seconds, std::function<void()> fn)
{
    return start(seconds, false, std::move(fn));
}

TimerId QtScheduler::scheduleRepeating(double interval, std::function<void()> fn)
{
    // A zero interval would spin the event loop; one millisecond is the floor.
    return start(interval > 0.0 ? interval : 0.001, true, std::move(fn));
}

TimerId QtScheduler::start(double seconds, bool repeating, std::function<void()> fn)
{
    QV_CHECK(QThread::currentThread() == thread());
    const TimerId id = m_nextId++;
    auto entry = std::make_unique<Entry>();
    entry->fn = std::move(fn);
    entry->repeating = repeating;
    entry->timer = new QTimer;
    entry->timer->setSingleShot(!repeating);
    entry->timer->setTimerType(Qt::PreciseTimer);
    entry->timer->setInterval(std::max(repeating ? 1 : 0, toMilliseconds(seconds)));
    connect(entry->timer, &QTimer::timeout, this, [this, id] { fire(id); });
    entry->timer->start();
    m_entries.emplace(id, std::move(entry));
    return id;
}

void QtScheduler::fire(TimerId id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (it->second->repeating) {
        // Copy: the callback may cancel its own timer.
        const std::function<void()> fn = it->second->fn;
        if (fn)
            fn();
        return;
    }
    // Moved out first because erasing destroys the Entry. With the entry gone before the call,
    // isScheduled(id) is already false inside the callback.
    std::function<void()> fn = std::move(it->second->fn);
    m_entries.erase(it);
    if (fn)
        fn();
}

void QtScheduler::cancel(TimerId id) { m_entries.erase(id); }

bool QtScheduler::isScheduled(TimerId id) const { return m_entries.count(id) != 0; }

} // namespace quorvane
