#pragma once

#include <QPointF>
#include <QUuid>

#include <vector>

namespace quorvane {

class QuorvaneViewModel;

// What one layout command changed, as its undo entry: for each card the
// position (align, arrange) or the size (normalize) before and after. Undo
// and redo write back only that pair, so an edit made since to another field
// (a crop, a folder move, a sidebar reorder, the name) survives; 48 bytes a
// card instead of a copy of every stored field.
struct CanvasLayoutChange {
    enum class Field { position, size };

    struct Entry {
        QUuid id;
        // (x, y) for positions, (width, height) for sizes.
        QPointF before;
        QPointF after;

        bool operator==(const Entry&) const = default;
    };

    Field field = Field::position;
    std::vector<Entry> entries;

    // Write the before (undo) or after (redo) values into the board's cards
    // with those identifiers, then restart the autosave. Nothing happens
    // without a store context; cards no longer on the board are skipped.
    void undo(QuorvaneViewModel& viewModel) const { write(viewModel, false); }
    void redo(QuorvaneViewModel& viewModel) const { write(viewModel, true); }
    // Records the change as one entry of the board's canvas history; an
    // empty change records nothing.
    void record(QuorvaneViewModel& viewModel) const;

private:
    void write(QuorvaneViewModel& viewModel, bool after) const;
};

} // namespace quorvane
