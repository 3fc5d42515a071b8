#pragma once

#include "platform/time/Scheduler.h"

#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

// One byte budget shared by the media memory caches (thumbnails, full and
// cropped images, video posters and frames, text previews, animation frames).
// Each cache keeps its own cap as well; when the caches together cost more
// than the budget, the least recently used entry among all of them leaves
// first, so that a cache in use keeps its entries while idle ones give way.
// The default keeps a board of 5,000 images well under 400 MB (see
// bench/media_memory_bench.cpp).
// Given a steady size below the budget, the caches settle back to it once
// things stop moving: past it, entries nobody used for a settle period
// leave, oldest first. A scroll or a zoom may fill the whole budget, but what
// stays afterwards is about what was last shown, not whatever decodes
// happened to finish before the motion stopped. Main thread only, like the
// caches.
class MemoryBudget {
public:
    // 5,000 tiny (64-pixel) thumbnails cost at most 80 MB; the rest is for the
    // larger levels on screen and a few full images.
    static constexpr qint64 defaultBytes = 160LL * 1024 * 1024;
    // What the shared caches settle back to: a few screens of grid cells
    // and canvas cards at their usual sizes.
    static constexpr qint64 defaultSteadyBytes = 32LL * 1024 * 1024;
    // An entry past the steady size leaves after one to two of these unused.
    static constexpr double settleSeconds = 1.0;

    // What a cache shows the budget. Members detach themselves before they go.
    class Member {
    public:
        virtual qint64 budgetedBytes() const = 0;
        // The use stamp (from nextUse()) of its least recently used entry;
        // none when it holds nothing.
        virtual std::optional<quint64> oldestUse() const = 0;
        virtual void evictOldest() = 0;

    protected:
        ~Member() = default;
    };

    // No steady size (or one at the budget): nothing settles. The scheduler
    // (none: the shared one) times the settling.
    explicit MemoryBudget(qint64 maxBytes = defaultBytes, std::optional<qint64> steadyBytes = std::nullopt,
                          Scheduler* scheduler = nullptr);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The application's budget, which its shared caches use.
    static MemoryBudget& shared();

    qint64 maxBytes() const { return m_maxBytes; }
    qint64 steadyBytes() const { return m_steadyBytes; }
    qint64 usedBytes() const;
    int memberCount() const { return int(m_members.size()); }

    void attach(Member* member);
    void detach(Member* member);

    // A stamp for an entry's latest use; later uses get larger stamps.
    quint64 nextUse() { return ++m_clock; }
    // Evicts the oldest entries of all members until they fit. Members call
    // it after they grew.
    void trim();
    // Past the steady size, evicts the oldest entries not used since the
    // last settle (or since the budget went past it), until within it; runs
    // again a settle period later while still past it. Called by the timer.
    void settle();
    bool isSettling() const { return m_settleTimer.isActive(); }
    // Runs after a settle that evicted entries, with the bytes they cost.
    void setAfterSettle(std::function<void(qint64 freedBytes)> fn) { m_afterSettle = std::move(fn); }

private:
    // The member holding the least recently used entry; none when all are empty.
    Member* oldestMember(quint64* stamp) const;
    void armSettle();

    qint64 m_maxBytes;
    qint64 m_steadyBytes;
    quint64 m_clock = 0;
    // Entries used after this stamp were in use during the settle period.
    quint64 m_settleMark = 0;
    std::vector<Member*> m_members;
    std::function<void(qint64)> m_afterSettle;
    ScheduledTimer m_settleTimer;
};

} // namespace quorvane
