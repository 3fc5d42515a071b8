#include "media/images/MemoryBudget.h"

#include "platform/Log.h"

#include <algorithm>

namespace quorvane {

MemoryBudget::MemoryBudget(qint64 maxBytes) : m_maxBytes(std::max<qint64>(maxBytes, 0)) {}

MemoryBudget::~MemoryBudget()
{
    // A cache still attached would call into a budget that is gone.
    QV_CHECK(m_members.empty());
}

MemoryBudget& MemoryBudget::shared()
{
    // Never destroyed: shared caches may outlive static destruction order.
    static MemoryBudget* instance = new MemoryBudget();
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

void MemoryBudget::trim()
{
    qint64 used = usedBytes();
    while (used > m_maxBytes) {
        Member* oldest = nullptr;
        quint64 oldestStamp = 0;
        for (Member* member : m_members) {
            const std::optional<quint64> stamp = member->oldestUse();
            if (stamp && (!oldest || *stamp < oldestStamp)) {
                oldest = member;
                oldestStamp = *stamp;
            }
        }
        if (!oldest)
            return;
        const qint64 before = oldest->budgetedBytes();
        oldest->evictOldest();
        const qint64 freed = before - oldest->budgetedBytes();
        if (freed <= 0 && !oldest->oldestUse())
            return;
        used -= freed;
    }
}

} // namespace quorvane
