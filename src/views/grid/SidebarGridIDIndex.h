#pragma once

#include <QUuid>

#include <vector>

namespace quorvane {

// The place of each identifier in the grid's list. Made anew for every list
// the board publishes, so it is one flat table of places probed in turn: for
// 100,000 cards it is made in a fraction of what a QHash of them takes. With
// an identifier listed twice, the last place counts.
class SidebarGridIDIndex {
public:
    // Copies `ids` into the memory of the last ones.
    void assign(const std::vector<QUuid>& ids);
    // -1 when not listed.
    int indexOf(const QUuid& id) const;
    bool contains(const QUuid& id) const { return indexOf(id) >= 0; }
    const std::vector<QUuid>& ids() const { return m_ids; }

private:
    size_t slotOf(const QUuid& id) const;

    std::vector<QUuid> m_ids;
    std::vector<int> m_slots; // -1 for a free slot, else a place in m_ids
    size_t m_mask = 0;
};

} // namespace quorvane
