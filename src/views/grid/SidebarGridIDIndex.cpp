/*
 * Maps identifiers to list positions with an open-addressing hash table that stores only indexes
 * and is rebuilt as a whole by each assignment.
 */
#include "views/grid/SidebarGridIDIndex.h"

#include <QHashFunctions>

namespace quorvane {

size_t SidebarGridIDIndex::slotOf(const QUuid& id) const
{
    // The mask replaces a modulo, which works because the capacity is a power of two.
    return size_t(qHash(id)) & m_mask;
}

void SidebarGridIDIndex::assign(const std::vector<QUuid>& ids)
{
    m_ids.assign(ids.begin(), ids.end());
    // At most half full, so that probes stay short.
    size_t capacity = 16;
    // 100 identifiers give 256 slots.
    while (capacity < m_ids.size() * 2)
        capacity *= 2;
    m_mask = capacity - 1;
    m_slots.assign(capacity, -1);
    for (size_t i = 0; i < m_ids.size(); ++i) {
        size_t slot = slotOf(m_ids[i]);
        // Stops at a free slot or at the same identifier, whose earlier place is then overwritten.
        while (m_slots[slot] >= 0 && m_ids[size_t(m_slots[slot])] != m_ids[i])
            slot = (slot + 1) & m_mask;
        m_slots[slot] = int(i);
    }
}

int SidebarGridIDIndex::indexOf(const QUuid& id) const
{
    if (m_slots.empty())
        return -1;
    // Ends because at least half the slots are free.
    for (size_t slot = slotOf(id);; slot = (slot + 1) & m_mask) {
        const int place = m_slots[slot];
        if (place < 0)
            return -1;
        if (m_ids[size_t(place)] == id)
            return place;
    }
}

} // namespace quorvane
