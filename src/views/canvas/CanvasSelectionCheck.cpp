#include "views/canvas/CanvasSelectionCheck.h"

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSelection.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"

#include <memory>

namespace quorvane {

CanvasSelectionCheck::CanvasSelectionCheck(QuorvaneViewModel& board, CanvasState& state, const CanvasLayerTree& tree)
    : m_board(board), m_state(state), m_tree(tree)
{
}

void CanvasSelectionCheck::set(QSet<QUuid> ids)
{
    std::optional<QUuid> primary;
    if (ids.size() == 1)
        primary = *ids.begin();
    m_board.setSelectedCardIDs(std::move(ids));
    m_board.setSelectedCardID(primary);
}

std::function<bool(const QUuid&)> CanvasSelectionCheck::selectableLookup() const
{
    // Each card found where its node stands in the list, rather than in a
    // set made of every selectable card; a list changed since the nodes were
    // made is read whole, once.
    auto everySelectable = std::make_shared<std::optional<QSet<QUuid>>>();
    return [this, everySelectable](const QUuid& id) {
        const auto& cards = m_board.canvasCards();
        const int i = m_tree.indexOf(id);
        if (i >= 0 && size_t(i) < cards.size() && cards[size_t(i)]->id() == id)
            return CanvasSelection::isSelectable(*cards[size_t(i)], false);
        if (!*everySelectable)
            *everySelectable = CanvasSelection::selectableCardIDs(cards, false);
        return (*everySelectable)->contains(id);
    };
}

bool CanvasSelectionCheck::isKnownSelectable() const
{
    // Comparing the sets is a pointer compare while they share their data.
    if (!m_checked || m_checked->cardsGeneration != m_board.canvasCardsGeneration()
        || m_checked->canvasLocked != m_state.isCanvasLocked() || m_checked->ids != m_board.selectedCardIDs())
        return false;
    const quint64 latest = Record::latestRevision();
    if (m_checked->revision == latest)
        return true;
    // Another record was written since (the viewport's, say): whether a card
    // may be selected is its own, so the selection stands while no card of
    // the canvas was written. One look at each card, rather than each of a
    // large selection looked up again.
    const auto& cards = m_board.canvasCards();
    constexpr size_t ahead = 16;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (i + ahead < cards.size())
            __builtin_prefetch(cards[i + ahead].get());
        if (cards[i]->revision() > m_checked->revision)
            return false;
    }
    m_checked->revision = latest;
    return true;
}

void CanvasSelectionCheck::noteSelectable(bool everyTopLevel)
{
    m_checked = Checked{m_board.selectedCardIDs(), Record::latestRevision(), m_board.canvasCardsGeneration(),
                        m_state.isCanvasLocked(), everyTopLevel};
}

void CanvasSelectionCheck::sanitize()
{
    if (isKnownSelectable())
        return;
    const auto repair =
        CanvasSelection::sanitizeBy(m_board.selectedCardIDs(), selectableLookup(), m_state.isCanvasLocked());
    if (repair) {
        m_board.setSelectedCardIDs(repair->selectedIDs);
        m_board.setSelectedCardID(repair->primaryID);
    }
    noteSelectable();
}

} // namespace quorvane
