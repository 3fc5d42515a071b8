#include "media/images/MemoryBudget.h"

#include "platform/Log.h"

#include <QThreadPool>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorvane {

namespace {
// Less than this evicted is not worth a walk over the heaps.
constexpr qint64 settledBytesWorthTrimming = 4LL * 1024 * 1024;
} // namespace

MemoryBudget::MemoryBudget(qint64 maxBytes, std::optional<qint64> steadyBytes, Scheduler* scheduler)
    : m_maxBytes(std::max<qint64>(maxBytes, 0)),
      m_steadyBytes(std::clamp<qint64>(steadyBytes.value_or(m_maxBytes), 0, m_maxBytes)),
      m_settleTimer(scheduler)
{
}

MemoryBudget::~MemoryBudget()
{
    // A cache still attached would call into a budget that is gone.
    QV_CHECK(m_members.empty());
}

MemoryBudget& MemoryBudget::shared()
{
    // Never destroyed: shared caches may outlive static destruction order.
    // Its own Qt timers, not the shared scheduler: a test's stand-in for that
    // may be gone before the budget's next settle.
    static MemoryBudget* instance = [] {
        auto* budget = new MemoryBudget(defaultBytes, defaultSteadyBytes, new QtScheduler);
#ifdef __GLIBC__
        // Pictures under the mmap threshold lie in the heaps, which keep
        // their pages once freed: handed back here, or settling would move
        // them from the caches to the heaps' free lists. On a worker: the
        // walk over the heaps takes a while on a large board.
        budget->setAfterSettle([](qint64 freed) {
            if (freed >= settledBytesWorthTrimming)
                QThreadPool::globalInstance()->start([] { malloc_trim(0); });
        });
#endif
        return budget;
    }();
    return *instance;
}

qint64 MemoryBudget::usedBytes() const
{
    qint64 total = 0;
    for (const Member* member : m_members)
        total += member->budgetedBytes();
    return total;
}

void MemoryBudget::attach(Member* member)
{
    if (member && std::find(m_members.begin(), m_members.end(), member) == m_members.end())
        m_members.push_back(member);
    trim();
}

void MemoryBudget::detach(Member* member)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), member), m_members.end());
}

MemoryBudget::Member* MemoryBudget::oldestMember(quint64* stamp) const
{
    Member* oldest = nullptr;
    quint64 oldestStamp = 0;
    for (Member* member : m_members) {
        const std::optional<quint64> use = member->oldestUse();
        if (use && (!oldest || *use < oldestStamp)) {
            oldest = member;
            oldestStamp = *use;
        }
    }
    *stamp = oldestStamp;
    return oldest;
}

void MemoryBudget::trim()
{
    qint64 used = usedBytes();
    while (used > m_maxBytes) {
        quint64 stamp = 0;
        Member* oldest = oldestMember(&stamp);
        if (!oldest)
            return;
        const qint64 before = oldest->budgetedBytes();
        oldest->evictOldest();
        const qint64 freed = before - oldest->budgetedBytes();
        if (freed <= 0 && !oldest->oldestUse())
            return;
        used -= freed;
    }
    armSettle();
}

void MemoryBudget::armSettle()
{
    if (m_steadyBytes >= m_maxBytes || m_settleTimer.isActive() || usedBytes() <= m_steadyBytes)
        return;
    m_settleMark = m_clock;
    m_settleTimer.startOnce(settleSeconds, [this] { settle(); });
}

void MemoryBudget::settle()
{
    m_settleTimer.cancel();
    const qint64 held = usedBytes();
    qint64 used = held;
    while (used > m_steadyBytes) {
        quint64 stamp = 0;
        Member* oldest = oldestMember(&stamp);
        // What was used during the period stays for another.
        if (!oldest || stamp > m_settleMark)
            break;
        const qint64 before = oldest->budgetedBytes();
        oldest->evictOldest();
        const qint64 freed = before - oldest->budgetedBytes();
        if (freed <= 0 && !oldest->oldestUse())
            break;
        used -= freed;
    }
    if (m_afterSettle && used < held)
        m_afterSettle(held - used);
    armSettle();
}

} // namespace quorvane
