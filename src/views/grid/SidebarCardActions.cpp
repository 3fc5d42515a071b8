/*
 * Turns the sidebar grid's editing requests into calls on the board view model, except that
 * copying goes to the system clipboard and duplicating to the injected function. The board is held
 * by reference and must outlive this object.
 */
#include "views/grid/SidebarCardActions.h"

#include "import/CardCopy.h"
#include "models/QorCard.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quorvane {

void BoardCardActions::moveToTrash(const CardList& cards)
{
    m_board.moveCardsToTrash(cards, SoundEffect::cardDeleted, m_board.clock().now());
}

void BoardCardActions::restoreFromTrash(const CardList& cards)
{
    m_board.presentRestoreCardsFromTrashConfirmation(cards);
}

// The clipboard takes ownership of the data, which is why the pointer is released to it.
void BoardCardActions::copy(const CardList& cards)
{
    // Nothing qualifying (group cards) keeps what the clipboard holds.
    if (auto data = CardCopy::mimeData(cards))
        QGuiApplication::clipboard()->setMimeData(data.release());
}

void BoardCardActions::togglePinned(const CardList& cards)
{
    m_board.togglePinned(cards);
}

void BoardCardActions::rename(const QUuid& cardID)
{
    m_board.presentRenameCardDialog(cardID);
}

void BoardCardActions::moveToFolder(const QSet<QUuid>& cardIDs)
{
    m_board.presentFolderMove(cardIDs);
}

void BoardCardActions::duplicate(const CardList& cards)
{
    // Calling an empty std::function throws, so this test is what lets the duplicator be optional.
    if (m_duplicator && !cards.empty())
        m_duplicator(cards);
}

void BoardCardActions::saveContent(const CardPtr& card)
{
    if (card)
        m_board.saveCardContent(card);
}

} // namespace quorvane
