/*
 * Keeps two stacks of action pairs and moves an entry from one to the other each time its action
 * has run. Both directions share one routine, which locks out nested calls while an action is
 * running.
 */
#include "viewmodels/history/CanvasHistory.h"

#include <utility>

namespace quorvane {

void CanvasHistory::record(Action undo, Action redo)
{
    if (m_running)
        return;
    m_undo.push_back({std::move(undo), std::move(redo)});
    while (m_undo.size() > static_cast<size_t>(maxEntries))
        m_undo.pop_front();
    m_redo.clear();
}

void CanvasHistory::undo()
{
    run(Side::undo);
}

void CanvasHistory::redo()
{
    run(Side::redo);
}

void CanvasHistory::run(Side side)
{
    if (m_running)
        return;
    Entry entry;
    if (side == Side::undo) {
        if (m_undo.empty())
            return;
        entry = std::move(m_undo.back());
        m_undo.pop_back();
    } else {
        if (m_redo.empty())
            return;
        entry = std::move(m_redo.back());
        m_redo.pop_back();
    }
    const unsigned generation = m_generation;
    m_running = true;
    // An empty action is skipped, yet its entry still changes sides.
    if (const Action& action = side == Side::undo ? entry.undo : entry.redo)
        action();
    m_running = false;
    // A board swap during the action empties the history; the entry belongs
    // to the old board then and is dropped.
    if (generation != m_generation)
        return;
    // No trimming is needed: record empties the redo side, and afterwards entries only change
    // sides, so both together stay within maxEntries.
    if (side == Side::undo)
        m_redo.push_back(std::move(entry));
    else
        m_undo.push_back(std::move(entry));
}

void CanvasHistory::clear()
{
    m_undo.clear();
    m_redo.clear();
    ++m_generation;
}

} // namespace quorvane
