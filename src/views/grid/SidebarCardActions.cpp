#include "views/grid/SidebarCardActions.h"

#include "models/QorCard.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QClipboard>
#include <QFileInfo>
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

void BoardCardActions::copy(const CardList& cards)
{
    QList<QUrl> urls;
    for (const CardPtr& card : cards) {
        const QString path = card->sourceFilePath().value_or(QString());
        if (!path.isEmpty() && QFileInfo(path).isFile())
            urls << QUrl::fromLocalFile(path);
        else if (const auto image = card->imageURL())
            urls << *image;
        else if (const auto video = card->videoURL())
            urls << *video;
    }
    if (urls.isEmpty())
        return;
    auto* data = new QMimeData;
    data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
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

} // namespace quorvane
