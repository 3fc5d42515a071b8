/*
 * Turns clicks and outside changes into a new selection and returns an `Outcome` telling the
 * caller what to do next. `tap` picks the range, toggle or plain step by modifier; the other steps
 * are called directly. They share three pieces of state: the selected set, the single current
 * card, and the last selected card, which serves as the anchor for ranges. Selecting several cards
 * by toggle, range or select all clears the current card.
 */
#include "views/grid/SidebarGridSelection.h"

#include <algorithm>

namespace quorvane {

SidebarGridSelection::Outcome SidebarGridSelection::tap(const QUuid& card, Qt::KeyboardModifiers modifiers,
                                                        const std::vector<QUuid>& displayOrder,
                                                        std::optional<QUuid> previewed)
{
    if (modifiers & Qt::ShiftModifier)
        return range(card, displayOrder);
    if (modifiers & Qt::ControlModifier)
        return toggle(card);
    return single(card, previewed);
}

void SidebarGridSelection::setSelectedCardID(std::optional<QUuid> id)
{
    m_selectedCardID = id;
}

SidebarGridSelection::Outcome SidebarGridSelection::single(const QUuid& card, std::optional<QUuid> previewed)
{
    Outcome outcome;
    outcome.selectionChanged = true;
    // The card left selected after its preview was closed opens again: a
    // click that only took the ring away would look like one that was lost.
    if (m_selected.size() == 1 && m_selected.contains(card) && previewed == card) {
        m_selected.clear();
        setSelectedCardID(std::nullopt);
        m_lastSelectedID.reset();
        outcome.closePreview = true;
        return outcome;
    }
    m_selected = {card};
    setSelectedCardID(card);
    m_lastSelectedID = card;
    outcome.openCard = card;
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::selectAlone(const QUuid& card)
{
    Outcome outcome;
    outcome.selectionChanged = true;
    m_selected = {card};
    setSelectedCardID(card);
    m_lastSelectedID = card;
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::selectAll(const std::vector<QUuid>& displayOrder)
{
    if (displayOrder.size() == 1)
        return selectAlone(displayOrder.front());
    Outcome outcome;
    outcome.selectionChanged = true;
    m_selected = QSet<QUuid>(displayOrder.begin(), displayOrder.end());
    // With nothing shown, the anchor goes too, and no preview close is requested.
    if (m_selected.isEmpty()) {
        m_lastSelectedID.reset();
    } else {
        // A later Shift-click extends from the card clicked last, if shown.
        if (!m_lastSelectedID || !m_selected.contains(*m_lastSelectedID))
            m_lastSelectedID = displayOrder.front();
        outcome.closePreview = true;
    }
    setSelectedCardID(std::nullopt);
    return outcome;
}

// Adding a card makes it the anchor. Removing one leaves the anchor alone unless the set becomes
// empty.
SidebarGridSelection::Outcome SidebarGridSelection::toggle(const QUuid& card)
{
    Outcome outcome;
    outcome.selectionChanged = true;
    if (m_selected.contains(card)) {
        m_selected.remove(card);
        if (m_selected.isEmpty()) {
            setSelectedCardID(std::nullopt);
            m_lastSelectedID.reset();
        }
    } else {
        m_selected.insert(card);
        m_lastSelectedID = card;
    }
    if (m_selected.size() != 1) {
        setSelectedCardID(std::nullopt);
        outcome.closePreview = true;
    }
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::range(const QUuid& card, const std::vector<QUuid>& displayOrder)
{
    Outcome outcome;
    outcome.selectionChanged = true;
    const auto anchor = m_lastSelectedID
        ? std::find(displayOrder.begin(), displayOrder.end(), *m_lastSelectedID)
        : displayOrder.end();
    const auto clicked = std::find(displayOrder.begin(), displayOrder.end(), card);
    // Without an anchor among the shown cards there is no span to fill, so the clicked card alone
    // is selected and anchors the next range.
    if (anchor == displayOrder.end() || clicked == displayOrder.end()) {
        m_selected = {card};
        m_lastSelectedID = card;
        return outcome;
    }
    // Orders the two ends so a range works in both directions: in A B C D with anchor D, clicking
    // B selects B, C and D. The anchor is not moved, so a following Shift-click on A selects A to
    // D.
    const auto [from, to] = std::minmax(anchor, clicked);
    m_selected.clear();
    for (auto it = from; it <= to; ++it)
        m_selected.insert(*it);
    setSelectedCardID(std::nullopt);
    outcome.closePreview = true;
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::selectedCardIDChanged(std::optional<QUuid> id)
{
    m_selectedCardID = id;
    Outcome outcome;
    if (!id) {
        // Having no current card is the normal state while several are selected, so a null id must
        // not wipe that set.
        if (m_selected.size() > 1)
            return outcome;
        m_selected.clear();
        m_lastSelectedID.reset();
        outcome.selectionChanged = true;
        return outcome;
    }
    // A current card already inside a larger selection leaves both the set and the anchor as they
    // are.
    if (m_selected.size() >= 2 && m_selected.contains(*id))
        return outcome;
    m_selected = {*id};
    m_lastSelectedID = id;
    outcome.selectionChanged = true;
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::selectCanvasCards(const std::vector<QUuid>& ids, bool isCanvasMode)
{
    Outcome outcome;
    if (isCanvasMode)
        return outcome;
    m_selected = QSet<QUuid>(ids.begin(), ids.end());
    outcome.selectionChanged = true;
    // Only a lone id can name the current card and the anchor.
    if (ids.size() == 1) {
        m_selectedCardID = ids.front();
        m_lastSelectedID = ids.front();
    }
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::clear()
{
    Outcome outcome;
    outcome.selectionChanged = true;
    m_selected.clear();
    m_selectedCardID.reset();
    m_lastSelectedID.reset();
    return outcome;
}

SidebarGridSelection::Outcome SidebarGridSelection::remove(const QUuid& card)
{
    Outcome outcome;
    outcome.selectionChanged = true;
    m_selected.remove(card);
    // The preview is asked to close only when the removed card was the current one; an empty
    // optional never equals a card.
    if (m_selectedCardID == card) {
        m_selectedCardID.reset();
        outcome.closePreview = true;
    }
    // Otherwise a later range would look for its start at a card that has left. An anchor on
    // another card stays.
    if (m_lastSelectedID == card)
        m_lastSelectedID.reset();
    return outcome;
}

QSet<QUuid> SidebarGridSelection::draggedCardIDs(const QUuid& card) const
{
    // Dragging a card outside the selection does not change the selection.
    return m_selected.contains(card) ? m_selected : QSet<QUuid>{card};
}

} // namespace quorvane
