#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace quorvane {

class CanvasLayerTree;
class CanvasState;
class QuorvaneViewModel;

// The canvas selection as the board holds it, kept to cards that may be
// selected. Remembers a selection found selectable while nothing changed
// since (the same selection, card list, records and lock), so that a press
// or a delete on a large selection looks at no card again.
class CanvasSelectionCheck {
public:
    CanvasSelectionCheck(QuorvaneViewModel& board, CanvasState& state, const CanvasLayerTree& tree);

    // Selects `ids`, the single one as the primary card.
    void set(QSet<QUuid> ids);
    // Whether the canvas card of an identifier may be selected; each card
    // found where its node stands in the list.
    std::function<bool(const QUuid&)> selectableLookup() const;
    // Whether every selected card was found selectable with nothing changed since.
    bool isKnownSelectable() const;
    // The selection as it is now was found selectable; `everyTopLevel` when
    // it is what Select All made (every selectable card outside a group).
    void noteSelectable(bool everyTopLevel = false);
    // Whether the selection known selectable is what Select All made.
    bool isKnownEveryTopLevel() const { return isKnownSelectable() && m_checked->everyTopLevel; }
    // Drops the cards that may not be selected from the selection.
    void sanitize();

private:
    struct Checked {
        QSet<QUuid> ids;
        quint64 revision = 0;
        quint64 cardsGeneration = 0;
        bool canvasLocked = false;
        bool everyTopLevel = false;
    };

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    const CanvasLayerTree& m_tree;
    // Mutable: a check that finds no card written since moves its revision on.
    mutable std::optional<Checked> m_checked;
};

} // namespace quorvane
