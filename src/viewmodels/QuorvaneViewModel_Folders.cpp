/*
 * Carries out folder commands for the view model: creating, renaming, styling, moving and deleting
 * folders, and moving cards between them. Each folder edit bundles the model context, the folder
 * caches and the current time into a FolderTreeEdit and lets FolderOperations do the work. Only
 * when that reports a change are the folder caches rebuilt and the result saved, in that order.
 * The dialog methods look the folder up, ask the user, and call the matching command with the
 * answer.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "viewmodels/folders/FolderDialogs.h"
#include "viewmodels/folders/FolderOperations.h"
#include "viewmodels/presentation/PresentationCardList.h"
#include "viewmodels/services/WindowManagerService.h"

namespace quorvane {

QuorvaneViewModel::FolderPtr QuorvaneViewModel::createFolder(std::optional<qint64> parentFolderID)
{
    FolderOperations::FolderTreeEdit edit{m_modelContext, m_allFoldersCache, m_folderCaches, m_clock.now()};
    auto created = FolderOperations::createFolder(edit, parentFolderID, &alerts());
    // Null means no folder was made, so caches and store are left as they were.
    if (!created)
        return nullptr;
    rebuildFolderCaches();
    saveChanges();
    return created;
}

void QuorvaneViewModel::renameFolder(qint64 folderID, const QString& name)
{
    FolderOperations::FolderTreeEdit edit{m_modelContext, m_allFoldersCache, m_folderCaches, m_clock.now()};
    if (!FolderOperations::renameFolder(edit, folderID, name))
        return;
    rebuildFolderCaches();
    // A successful rename also ends any folder drag in progress; a rejected one returns above and
    // leaves the drag state alone.
    setDraggingFolderID(std::nullopt);
    saveChanges();
}

void QuorvaneViewModel::updateFolderColor(qint64 folderID, const QString& colorHex)
{
    FolderOperations::FolderTreeEdit edit{m_modelContext, m_allFoldersCache, m_folderCaches, m_clock.now()};
    if (!FolderOperations::updateFolderColor(edit, folderID, colorHex))
        return;
    rebuildFolderCaches();
    saveChanges();
}

void QuorvaneViewModel::updateFolderIcon(qint64 folderID, const QString& iconName)
{
    FolderOperations::FolderTreeEdit edit{m_modelContext, m_allFoldersCache, m_folderCaches, m_clock.now()};
    if (!FolderOperations::updateFolderIcon(edit, folderID, iconName))
        return;
    rebuildFolderCaches();
    saveChanges();
}

void QuorvaneViewModel::deleteFolder(qint64 folderID, bool deleteCards, bool deleteDescendants)
{
    // The edit holds references to the caches it was given; the card removal
    // below rebuilds the lists, not the folder caches, so they stay valid.
    FolderOperations::FolderTreeEdit edit{m_modelContext, m_allFoldersCache, m_folderCaches, m_clock.now()};
    // Card removal is passed in as a callback, so FolderOperations decides which cards go while
    // the view model's own permanentlyRemoveCards does the removing. It runs during this call,
    // while the edit is still in use.
    const auto outcome = FolderOperations::deleteFolder(
        edit, m_allCardsCache, folderID, deleteCards, deleteDescendants,
        [this](const CardList& cards) { permanentlyRemoveCards(cards, std::nullopt, true); });
    if (!outcome.changed)
        return;
    rebuildFolderCaches();
    // If the explorer was showing one of the removed folders, it switches to all cards. This comes
    // before the visible lists are rebuilt, which would otherwise still be built for a folder that
    // is gone. With descendants deleted too, the open folder may be a child of the one named in
    // the call.
    if (m_explorerTarget.isFolder() && outcome.removedFolders.contains(m_explorerTarget.folderID()))
        assignExplorerTarget(ExplorerTarget::all());
    rebuildVisibleCardCaches();
    saveChanges();
}

void QuorvaneViewModel::moveFolder(qint64 folderID, std::optional<qint64> targetFolderID,
                                   FolderDropPlacement placement)
{
    FolderOperations::FolderTreeEdit edit{m_modelContext, m_allFoldersCache, m_folderCaches, m_clock.now()};
    // Any outcome other than moved counts as no change and skips both the rebuild and the save.
    if (FolderOperations::moveFolder(edit, folderID, targetFolderID, placement)
        != FolderOperations::MoveFolderOutcome::moved)
        return;
    rebuildFolderCaches();
    saveChanges();
}

void QuorvaneViewModel::presentFolderMove(const QSet<QUuid>& cardIDs)
{
    // An empty set opens no request, so a request set here always has at least one card.
    if (cardIDs.isEmpty())
        return;
    setFolderMoveRequest(FolderMoveRequest(cardIDs));
}

void QuorvaneViewModel::moveCards(const QSet<QUuid>& cardIDs, std::optional<qint64> folderID,
                                  bool restoringTrashedCards)
{
    // Three results matter here: refused keeps the move request open, changed closes it and
    // refreshes the lists, and anything else closes it without a rebuild or save.
    const auto outcome = FolderOperations::moveCards(m_allCardsCache, cardIDs, folderID, restoringTrashedCards,
                                                     m_folderCaches.folderLookup, m_clock.now());
    if (outcome == FolderOperations::MoveCardsOutcome::refused)
        return;
    setFolderMoveRequest(std::nullopt);
    if (outcome != FolderOperations::MoveCardsOutcome::changed)
        return;
    // Facets are recounted from all cards, as a move can change which folder a card is counted
    // under even when it is not currently visible.
    rebuildSidebarFilterFacets(m_allCardsCache);
    rebuildVisibleCardCaches();
    saveChanges();
}

void QuorvaneViewModel::presentRenameFolderDialog(qint64 folderID)
{
    const auto found = folder(folderID);
    if (!found)
        return;
    // No name back from the dialog means no rename, and the folder stays untouched.
    if (const auto name = FolderDialogs::askFolderName(alerts(), found->name()))
        renameFolder(folderID, *name);
}

void QuorvaneViewModel::presentDeleteFolderDialog(qint64 folderID)
{
    const auto found = folder(folderID);
    if (!found)
        return;
    // The choice carries two separate answers, one for the cards and one for the subfolders, and
    // both go to deleteFolder unchanged.
    if (const auto choice = FolderDialogs::askDeleteFolder(alerts(), found->name()))
        deleteFolder(folderID, choice->deleteCards, choice->deleteDescendants);
}

std::vector<QUuid> QuorvaneViewModel::presentationImageCardIDs(qint64 folderID) const
{
    // The children lookup lets the list reach into subfolders, and the sort context supplies the
    // view model's current ordering.
    return PresentationCardList::presentationImageCardIDs(folderID, m_allCardsCache,
                                                          m_folderCaches.folderChildrenLookup, sortContext());
}

} // namespace quorvane
