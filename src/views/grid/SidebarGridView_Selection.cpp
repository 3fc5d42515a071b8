/*
 * Carries out what the selection model decides and keeps the board's selection in step with the
 * grid's. Changes arrive as an Outcome, which may close the preview, update the board, repaint or
 * open a card. Writes to the board are wrapped in m_mirroring, so a change notice raised during
 * the write is not taken for a selection made elsewhere.
 */
#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"

namespace quorvane {

void SidebarGridView::applyOutcome(const SidebarGridSelection::Outcome& outcome)
{
    if (outcome.closePreview)
        m_environment.closePreview();
    if (m_selection.selectedCardID() != m_knownSelectedCardID) {
        // Recorded even while the grid is hidden, though the board is then left alone.
        m_knownSelectedCardID = m_selection.selectedCardID();
        if (isVisible()) {
            m_mirroring = true;
            m_board.setSelectedCardID(m_knownSelectedCardID);
            m_mirroring = false;
        }
    }
    if (outcome.selectionChanged) {
        mirrorSelection();
        viewport()->update();
    }
    if (outcome.openCard && m_onSelect) {
        const int index = indexOf(*outcome.openCard);
        if (index >= 0)
            m_onSelect(m_displayCards[size_t(index)]);
    }
}

void SidebarGridView::mirrorSelection()
{
    // A grid nobody sees (canvas mode hides it) keeps its own selection but
    // never writes it over the one the shown view is making.
    if (!isVisible())
        return;
    m_mirroring = true;
    m_board.setSelectedCardIDs(m_selection.selected());
    m_mirroring = false;
}

void SidebarGridView::onBoardSelectionChanged()
{
    if (m_mirroring)
        return;
    // Only the single selected card is read back; the set never is.
    const std::optional<QUuid> current = m_board.selectedCardID();
    if (current == m_knownSelectedCardID)
        return;
    m_knownSelectedCardID = current;
    // Of this outcome only the selection change is used; a change coming from the board neither
    // opens a card nor closes the preview here.
    const auto outcome = m_selection.selectedCardIDChanged(current);
    if (outcome.selectionChanged) {
        mirrorSelection();
        viewport()->update();
    }
}

void SidebarGridView::handleDelete(const CardPtr& specificCard)
{
    if (m_board.explorerTarget().kind() == ExplorerTarget::Kind::trash)
        return;
    if (specificCard) {
        m_actions.moveToTrash({specificCard});
        // The card need not be selected; it is taken out by its id alone.
        applyOutcome(m_selection.remove(specificCard->id()));
        return;
    }
    CardList cards;
    // Walking the displayed cards gives display order and passes over selected ids that are not on
    // show.
    for (const CardPtr& card : m_displayCards) {
        if (m_selection.contains(card->id()))
            cards.push_back(card);
    }
    if (!cards.empty())
        m_actions.moveToTrash(cards);
    auto outcome = m_selection.clear();
    outcome.closePreview = true;
    applyOutcome(outcome);
}

void SidebarGridView::handleCopy()
{
    if (m_selection.selected().isEmpty())
        return;
    CardList cards;
    for (const CardPtr& card : m_displayCards) {
        if (m_selection.contains(card->id()))
            cards.push_back(card);
    }
    if (!cards.empty())
        m_actions.copy(cards);
}

} // namespace quorvane
