#pragma once

#include <QSet>
#include <QUuid>
#include <Qt>

#include <optional>
#include <vector>

namespace quorvane {

// The sidebar grid's selection as a pure state machine: plain, Ctrl and
// Shift clicks, the single selected card (the creator's current card),
// selections from the canvas. The grid mirrors `selected()` into the board
// after every change and never reads it back.
class SidebarGridSelection {
public:
    // What the grid must do after a step.
    struct Outcome {
        bool selectionChanged = false;
        bool closePreview = false;
        std::optional<QUuid> openCard; // call onSelect with this card
    };

    const QSet<QUuid>& selected() const { return m_selected; }
    std::optional<QUuid> selectedCardID() const { return m_selectedCardID; }
    std::optional<QUuid> lastSelectedID() const { return m_lastSelectedID; }
    bool contains(const QUuid& id) const { return m_selected.contains(id); }

    // A click on a shown card; Shift wins over Ctrl. `displayOrder` is the
    // sidebar order of the shown cards; `previewed` the card the preview
    // shows, if any.
    Outcome tap(const QUuid& card, Qt::KeyboardModifiers modifiers, const std::vector<QUuid>& displayOrder,
                std::optional<QUuid> previewed);
    Outcome single(const QUuid& card, std::optional<QUuid> previewed);
    Outcome toggle(const QUuid& card);
    Outcome range(const QUuid& card, const std::vector<QUuid>& displayOrder);
    // A menu action on a card outside the selection makes it the selection.
    Outcome selectAlone(const QUuid& card);
    // Select All: every shown card. A single card becomes the current card;
    // several close the preview, as a range does.
    Outcome selectAll(const std::vector<QUuid>& displayOrder);

    // The creator's current card changed from outside.
    Outcome selectedCardIDChanged(std::optional<QUuid> id);
    // "SelectCanvasCards": ignored in canvas mode.
    Outcome selectCanvasCards(const std::vector<QUuid>& ids, bool isCanvasMode);

    // The card list became empty, or the selection was trashed.
    Outcome clear();
    // One card left the selection (trashed through its own button).
    Outcome remove(const QUuid& card);

    // What a drag of this card carries: the selection when it holds the card,
    // else the card alone.
    QSet<QUuid> draggedCardIDs(const QUuid& card) const;

private:
    void setSelectedCardID(std::optional<QUuid> id);

    QSet<QUuid> m_selected;
    std::optional<QUuid> m_selectedCardID;
    std::optional<QUuid> m_lastSelectedID;
};

} // namespace quorvane
