#pragma once

#include <deque>
#include <functional>
#include <vector>

namespace quorvane {

// The undo and redo history of canvas edits, in memory only. Edits are applied
// live and recorded afterwards as a pair of actions, so unlike QUndoStack
// nothing runs when an entry is recorded. Main thread only.
class CanvasHistory {
public:
    using Action = std::function<void()>;
    static constexpr int maxEntries = 100;

    // Adds an entry (the oldest goes past maxEntries) and empties the redo side.
    void record(Action undo, Action redo);
    // Run the newest entry's action; the entry changes sides once it returns.
    void undo();
    void redo();
    void clear();

    int undoCount() const { return static_cast<int>(m_undo.size()); }
    int redoCount() const { return static_cast<int>(m_redo.size()); }
    // True while an undo or redo action runs; record, undo and redo are then
    // ignored (an action may open a modal alert that lets events through).
    bool isRunning() const { return m_running; }

private:
    struct Entry {
        Action undo;
        Action redo;
    };
    enum class Side { undo, redo };
    void run(Side side);

    std::deque<Entry> m_undo; // oldest first
    std::vector<Entry> m_redo; // most recently undone last
    bool m_running = false;
    unsigned m_generation = 0; // moves on every clear
};

} // namespace quorvane
