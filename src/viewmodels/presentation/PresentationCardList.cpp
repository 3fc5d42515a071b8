/*
 * Collects the image cards of one folder tree and returns their ids in presentation order, leaving
 * the card list it was given untouched.
 */
#include "viewmodels/presentation/PresentationCardList.h"

#include "models/QorCard.h"

namespace quorvane::PresentationCardList {

std::vector<QUuid> presentationImageCardIDs(qint64 folderID, const std::vector<std::shared_ptr<QorCard>>& allCards,
                                            const FolderTree::FolderChildrenLookup& children,
                                            const SidebarSortContext& sortContext)
{
    QSet<qint64> folders = FolderTree::descendants(folderID, children);
    // The starting folder is added explicitly so that its own cards count. The set makes this
    // harmless if it is already there.
    folders.insert(folderID);
    SidebarOrdering::CardList images;
    for (const auto& card : allCards) {
        if (!card->trashedAt() && card->typeString() == QLatin1String("image") && folders.contains(card->folderID()))
            images.push_back(card);
    }
    // Sorting needs the cards themselves, so the ids are taken only afterwards.
    SidebarOrdering::sortSidebarCards(images, sortContext, true);
    std::vector<QUuid> ids;
    ids.reserve(images.size());
    for (const auto& card : images)
        ids.push_back(card->id());
    return ids;
}

} // namespace quorvane::PresentationCardList
