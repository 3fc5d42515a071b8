#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quorvane {

// Makes room for at least `count` elements in `list` and writes all of it
// once, leaving the list empty: the pages are faulted in now, at a moment the
// program is idle, rather than by the list filled there later.
template <typename T>
void writeRoom(std::vector<T>& list, size_t count)
{
    list.reserve(count);
    list.resize(list.capacity());
    list.clear();
}

// The memory of a large list kept from one rebuild to the next. The
// application maps every large allocation freshly (see ProcessSetup), and
// every page of fresh memory faults in when first written: a list of
// 100,000 cards made anew on each keystroke spends more time faulting than
// filling. A vector given back keeps its memory here, the next take()
// starts in it, with room for the longest list given so far: a list that
// grows again (a search cleared) finds its room made.
template <typename T>
class SpareVector {
public:
    // An empty vector in the kept memory; a new one when none is kept.
    std::vector<T> take()
    {
        std::vector<T> taken;
        taken.swap(m_spare);
        m_prepared = false;
        taken.reserve(m_longest);
        return taken;
    }

    // Makes room for `count` elements and writes all of it once, so that the
    // list taking it faults nothing in: for a moment the program is idle.
    // False when there was nothing to do.
    bool prepare(size_t count)
    {
        m_longest = std::max(m_longest, count);
        if (m_prepared && m_spare.capacity() >= count)
            return false;
        writeRoom(m_spare, count);
        m_prepared = true;
        return true;
    }

    // Keeps the memory of `used`, dropping its elements, unless more is
    // kept already.
    void give(std::vector<T>&& used)
    {
        m_longest = std::max(m_longest, used.size());
        used.clear();
        if (used.capacity() > m_spare.capacity()) {
            m_spare = std::move(used);
            m_prepared = false;
        }
    }

    // How many elements the kept memory holds.
    size_t room() const { return m_spare.capacity(); }

    void forget()
    {
        std::vector<T>().swap(m_spare);
        m_longest = 0;
        m_prepared = false;
    }

private:
    std::vector<T> m_spare;
    size_t m_longest = 0;
    bool m_prepared = false; // m_spare's whole room written since it came
};

} // namespace quorvane
