/*
 * Turns command notifications into edits of the selected cards, and selects new cards once they
 * are on the board. Every handler passes one gate, so none runs while the canvas is hidden or
 * locked. New cards go through the board's pending selection: addTextNote puts the note's id
 * there, and handlePendingSelections moves it to the real selection when the card is in the list.
 * canvasCardsChanged tries that again on each list change, then asks for a save and a thumbnail
 * pass.
 */
#include "views/canvas/CanvasView.h"

#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/actions/CardActions.h"

#include <algorithm>

namespace quorvane {

void CanvasView::observeCommands()
{
    using namespace NotificationNames;
    // The action is captured by copy, because this parameter is gone by the time a notification
    // comes.
    const auto on = [this](const QString& name, std::function<void(const Notification&)> action) {
        m_observers.emplace_back(m_notifications, name, nullptr, [this, action](const Notification& n) {
            // Commands reach the canvas only while it is shown and unlocked.
            if (!isVisible() || m_state.isCanvasLocked())
                return;
            action(n);
        });
    };
    on(groupSelectedCards, [this](const Notification&) {
        if (m_board.selectedCardIDs().size() >= 2)
            CardActions::groupCanvasCards(m_board.canvasCards(), m_board.selectedCardIDs(), m_board);
    });
    on(ungroupSelectedCards, [this](const Notification&) {
        // The ids are gathered first, since ungrouping inside this loop would change the list
        // being walked.
        const QSet<QUuid> selected = m_board.selectedCardIDs();
        std::vector<QUuid> groups;
        for (const auto& card : m_board.canvasCards()) {
            if (selected.contains(card->id()) && card->type() == CardType::group)
                groups.push_back(card->id());
        }
        // Each ungroup changes the list: read it again every time.
        for (const QUuid& id : groups) {
            if (auto group = m_board.currentCard(id))
                CardActions::ungroupCanvasCard(group, m_board.canvasCards(), m_board);
        }
    });
    // The gate drops this command on a locked canvas, so from here the canvas can be locked but
    // not unlocked.
    on(lockSelectedCardsOrCanvas, [this](const Notification&) {
        const auto cards = selectedCards();
        if (m_board.selectedCardIDs().isEmpty()) {
            m_board.setCanvasLocked(true, true);
            return;
        }
        // Each card toggles by itself: with one of three locked, that one is unlocked and the
        // other two become locked.
        for (const auto& card : cards) {
            if (card->isLocked())
                m_board.unlockCard(card);
            else
                m_board.lockCard(card);
        }
    });
    // In a mixed selection the image commands touch the images alone; with no image selected they
    // are handed an empty list.
    const auto imageCards = [this] {
        std::vector<std::shared_ptr<QorCard>> out;
        for (const auto& card : selectedCards()) {
            if (card->type() == CardType::image)
                out.push_back(card);
        }
        return out;
    };
    on(flipSelectedHorizontal, [this, imageCards](const Notification&) {
        if (!m_board.selectedCardIDs().isEmpty())
            CardActions::toggleFlip(imageCards(), m_board, CardActions::FlipOption::horizontal, true);
    });
    on(flipSelectedVertical, [this, imageCards](const Notification&) {
        if (!m_board.selectedCardIDs().isEmpty())
            CardActions::toggleFlip(imageCards(), m_board, CardActions::FlipOption::vertical, true);
    });
    on(toggleGrayscale, [this, imageCards](const Notification& n) {
        // Another window's toggle names its card: that is not the canvas's business.
        if (n.object.isValid() && !n.object.isNull())
            return;
        if (!m_board.selectedCardIDs().isEmpty())
            CardActions::toggleGrayscale(imageCards(), m_board, true);
    });
    on(addCommentCard, [this](const Notification&) { addTextNote(); });
    on(cropSelectedImage, [this](const Notification&) {
        const QSet<QUuid>& selected = m_board.selectedCardIDs();
        if (selected.size() != 1)
            return;
        auto card = m_board.currentCard(*selected.begin());
        if (card && card->type() == CardType::image)
            m_board.setCroppingCardID(card->id());
    });
    const auto menu = [this](CanvasMenuType type) {
        m_state.prepareMenu(type, m_board.canvasCards(), m_board.selectedCardIDs(), std::nullopt, &m_board);
    };
    on(showArrangeMenu, [menu](const Notification&) { menu(CanvasMenuType::arrange); });
    on(showNormalizeMenu, [menu](const Notification&) { menu(CanvasMenuType::normalize); });
    on(showAlignMenu, [menu](const Notification&) { menu(CanvasMenuType::align); });
}

void CanvasView::addTextNote()
{
    // The floor keeps the divisions below finite. A view 1000 wide at scale 0.5 shows 2000 canvas
    // units.
    const double s = m_state.canvasScale() <= 0.0001 ? 0.0001 : m_state.canvasScale();
    const double visibleWidth = width() / s;
    std::shared_ptr<QorCard> note;
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    if (selected.size() == 1) {
        auto target = m_board.currentCard(*selected.begin());
        if (target && !target->isLocked()) {
            note = m_board.createCommentCard(target, visibleWidth);
            // A failed note beside a card ends the command; it does not fall back to the centre.
            if (!note)
                return;
        }
    }
    // Reached with no selection, with several cards, or when the single card is locked or no
    // longer found.
    if (!note) {
        // Undoes the view's offset, then its scale: width 1000, offset 100 and scale 2 give x =
        // (500 - 100) / 2 = 200.
        const QPointF centre((width() * 0.5 - m_state.canvasOffset().width()) / s,
                             (height() * 0.5 - m_state.canvasOffset().height()) / s);
        note = m_board.createCommentCard(centre, visibleWidth);
        if (!note)
            return;
    }
    m_state.setEditingCommentID(note->id());
    // The note joins the ids already waiting, so cards still on their way keep their claim to be
    // selected.
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    pending.insert(note->id());
    m_board.setPendingSelectionIDs(std::move(pending));
    handlePendingSelections();
}

void CanvasView::handlePendingSelections()
{
    if (m_state.isCanvasLocked()) {
        // On a locked canvas waiting ids are dropped, not kept, so unlocking later does not
        // suddenly select them.
        if (!m_board.pendingSelectionIDs().isEmpty())
            m_board.setPendingSelectionIDs({});
        return;
    }
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    if (pending.isEmpty())
        return;
    // Ids may arrive in parts: with A and B pending and only A in the list, A is selected and B
    // goes on waiting. When B comes, it replaces A as the selection.
    QSet<QUuid> ready;
    QuorvaneViewModel::CardList arrived;
    for (const auto& card : m_board.canvasCards()) {
        if (pending.contains(card->id())) {
            ready.insert(card->id());
            arrived.push_back(card);
        }
    }
    if (ready.isEmpty())
        return;
    for (const QUuid& id : ready)
        pending.remove(id);
    m_board.setPendingSelectionIDs(pending);
    m_board.setSelectedCardIDs(ready);
    if (ready.size() == 1)
        m_board.setSelectedCardID(*ready.begin());
    m_board.bringToFront(arrived, m_board.canvasCards());
}

void CanvasView::canvasCardsChanged()
{
    // Both calls come before the visibility test, so a hidden canvas still settles its selection
    // and pastes.
    handlePendingSelections();
    recordArrivedPaste();
    if (!isVisible())
        return;
    frameFirstView();
    // In canvas mode every change of the card list goes to the store at once,
    // written off this thread when it is only field changes. Gathering the
    // rows of a large change takes a while, so in a turn of its own.
    if (!m_saveDue) {
        // Several changes before that turn share one save. The flag is cleared before saving, so a
        // change made during the save can ask for another.
        m_saveDue = true;
        inLaterTurn([this] {
            m_saveDue = false;
            m_board.saveNowInBackground();
        });
    }
    if (m_services.restartThumbnailPass) {
        // The view may be gone when the delay ends. The card list is read then, not now, so the
        // pass gets the latest one.
        QPointer<CanvasView> self(this);
        m_scheduler.scheduleOnce(thumbnailPassDelay, [self] {
            if (self)
                self->m_services.restartThumbnailPass(self->m_board.canvasCards());
        });
    }
}

} // namespace quorvane
