#pragma once

#include "viewmodels/folders/FolderTree.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include <QUuid>

#include <memory>
#include <vector>

namespace quorvane {

class QorCard;

namespace PresentationCardList {

// The image cards (stored kind exactly "image") of a folder and every folder
// below it, untrashed, in sidebar order with pinned cards first. The
// sidebar's target, filters and search do not apply.
std::vector<QUuid> presentationImageCardIDs(qint64 folderID, const std::vector<std::shared_ptr<QorCard>>& allCards,
                                            const FolderTree::FolderChildrenLookup& children,
                                            const SidebarSortContext& sortContext);

} // namespace PresentationCardList

} // namespace quorvane
