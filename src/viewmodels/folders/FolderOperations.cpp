/*
 * Edits the flat list of folder records and the folder numbers held by cards. The tree edits find
 * folders through caches built before the edit and never update them, so the caller must rebuild
 * the caches before an edit that depends on an earlier one. Deleting and moving may finish with
 * normalizeOrder, which reads parent numbers from the records themselves and therefore sees
 * changes the caches do not show yet.
 */
#include "viewmodels/folders/FolderOperations.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/folders/FolderDialogs.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include <algorithm>

namespace quorvane::FolderOperations {

namespace {

// Returns a copy in cached folder order, so callers can erase from it or re-parent its folders
// while looping without disturbing the caches. A parent with no list gives an empty one.
FolderList childrenOf(const FolderTree::FolderCaches& caches, std::optional<qint64> parent)
{
    return caches.folderChildrenLookup.value(FolderTree::childrenKey(parent));
}

// Matches the pointer rather than the number, so a second record with the same number stays in the
// list.
void removeFromList(FolderList& folders, const ExplorerFolderPtr& folder)
{
    std::erase(folders, folder);
}

} // namespace

ExplorerFolderPtr createFolder(FolderTreeEdit& edit, std::optional<qint64> parentFolderID, ModalAlertRunner* alerts)
{
    if (!edit.context)
        return nullptr;
    const auto& lookup = edit.caches.folderLookup;
    std::optional<qint64> parent;
    if (parentFolderID && lookup.contains(*parentFolderID))
        parent = parentFolderID;
    // A child sits one level below its parent: a parent at level 5 still takes a child at level 6,
    // while one at level 6 is refused.
    if (parent && FolderTree::levelOf(*parent, lookup) >= FolderTree::maximumLevel) {
        if (alerts)
            FolderDialogs::presentMaxFolderDepthAlert(*alerts);
        return nullptr;
    }
    // The caches may lag behind the list by an edit; never hand out a number
    // the list already holds.
    const qint64 number = std::max(edit.caches.nextFolderNumericID, FolderTree::nextFolderNumber(edit.allFolders));
    // The number is normally above every number in the list. It can be taken only when numbering
    // has saturated at the largest qint64, where nextFolderNumber returns that same value again.
    const bool taken = std::any_of(edit.allFolders.begin(), edit.allFolders.end(),
                                   [&](const auto& folder) { return folder->numericID() == number; });
    if (taken || number < 0) {
        logFailure(QStringLiteral("create a folder"), QStringLiteral("no folder number is free"));
        return nullptr;
    }
    // With siblings numbered 0, 1 and 2 the count is 3, which puts the new folder last.
    const auto orderIndex = qint64(childrenOf(edit.caches, parent).size());
    auto folder = ExplorerFolder::create(number, newFolderName, newFolderColorHex, newFolderIconName, parent, orderIndex);
    folder->setCreatedAt(edit.now);
    folder->setUpdatedAt(edit.now);
    edit.context->insert(folder);
    edit.allFolders.push_back(folder);
    return folder;
}

bool renameFolder(FolderTreeEdit& edit, qint64 folderID, const QString& name)
{
    const auto folder = edit.caches.folderLookup.value(folderID);
    if (!folder)
        return false;
    // Trimming comes before the comparison, so " Work " for a folder named "Work" counts as no
    // change and updatedAt stays as it is.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == folder->name())
        return false;
    folder->setName(trimmed);
    folder->setUpdatedAt(edit.now);
    return true;
}

bool updateFolderColor(FolderTreeEdit& edit, qint64 folderID, const QString& colorHex)
{
    const auto folder = edit.caches.folderLookup.value(folderID);
    // The comparison is exact: "#ef4444" over a stored "#EF4444" is a change and moves updatedAt.
    if (!folder || folder->colorHex() == colorHex)
        return false;
    folder->setColorHex(colorHex);
    folder->setUpdatedAt(edit.now);
    return true;
}

bool updateFolderIcon(FolderTreeEdit& edit, qint64 folderID, const QString& iconName)
{
    const auto folder = edit.caches.folderLookup.value(folderID);
    if (!folder || folder->iconName() == iconName)
        return false;
    folder->setIconName(iconName);
    folder->setUpdatedAt(edit.now);
    return true;
}

// Handles cards first, then surviving children, then the folder records. Take folder 3 with child
// 5 and grandchild 7: with deleteDescendants all three go and their cards are affected; without it
// only 3 goes, 5 moves to the top level and 7 stays under 5.
DeleteFolderOutcome deleteFolder(FolderTreeEdit& edit, const CardList& allCards, qint64 folderID, bool deleteCards,
                                 bool deleteDescendants,
                                 const std::function<void(const CardList&)>& permanentlyRemoveCards)
{
    DeleteFolderOutcome outcome;
    const auto folder = edit.caches.folderLookup.value(folderID);
    if (!folder)
        return outcome;
    const QSet<qint64> below = FolderTree::descendants(folderID, edit.caches.folderChildrenLookup);
    QSet<qint64> affected{folderID};
    if (deleteDescendants)
        affected.unite(below);

    CardList filed;
    for (const auto& card : allCards) {
        if (affected.contains(card->folderID()))
            filed.push_back(card);
    }
    if (deleteCards) {
        // The callback receives all affected cards in one list and is not called when there are
        // none.
        if (!filed.empty() && QV_CHECK(permanentlyRemoveCards))
            permanentlyRemoveCards(filed);
    } else {
        for (const auto& card : filed)
            card->setFolderID(-1);
    }

    if (!deleteDescendants) {
        for (const auto& child : childrenOf(edit.caches, folderID)) {
            // A folder that names itself as parent appears among its own children. It is about to
            // be removed, so it is not re-parented.
            if (child == folder)
                continue;
            child->setParentFolderID(std::nullopt);
            child->setUpdatedAt(edit.now);
        }
        // Must follow the loop above: top-level folders are picked by the parent number in the
        // record, which that loop has just cleared.
        normalizeOrder(edit.allFolders, std::nullopt, edit.now);
    }

    if (edit.context)
        edit.context->remove(folder);
    removeFromList(edit.allFolders, folder);

    if (deleteDescendants && !below.isEmpty()) {
        // Gathered into a separate list first, because removing from allFolders while looping over
        // it would invalidate the loop's iterators.
        FolderList removed;
        for (const auto& other : edit.allFolders) {
            if (below.contains(other->numericID()))
                removed.push_back(other);
        }
        for (const auto& other : removed) {
            if (edit.context)
                edit.context->remove(other);
            removeFromList(edit.allFolders, other);
        }
    }

    outcome.changed = true;
    outcome.removedFolders = affected;
    return outcome;
}

// Finds the new parent and position, checks the depth, and only then writes, so every early return
// leaves the records untouched.
MoveFolderOutcome moveFolder(FolderTreeEdit& edit, qint64 folderID, std::optional<qint64> targetFolderID,
                             FolderDropPlacement placement)
{
    const auto& lookup = edit.caches.folderLookup;
    const auto& children = edit.caches.folderChildrenLookup;
    const auto moved = lookup.value(folderID);
    if (!moved || !targetFolderID)
        return MoveFolderOutcome::unchanged;
    const auto target = lookup.value(*targetFolderID);
    if (!target)
        return MoveFolderOutcome::unchanged;
    const QSet<qint64> below = FolderTree::descendants(folderID, children);
    // Placing a folder beside or inside its own descendant could make it its own ancestor and cut
    // the subtree off from the top level.
    if (*targetFolderID == folderID || below.contains(*targetFolderID))
        return MoveFolderOutcome::unchanged;

    std::optional<qint64> newParent;
    qsizetype insertionIndex = 0;
    if (placement == FolderDropPlacement::into) {
        newParent = *targetFolderID;
        insertionIndex = qsizetype(childrenOf(edit.caches, newParent).size());
    } else {
        newParent = target->parentFolderID();
        FolderList siblings = childrenOf(edit.caches, newParent);
        // The moved folder is taken out before the target's position is read, so the index fits
        // the list it will be inserted into. In A, B, C, moving A after C leaves B, C; C is at 1,
        // the index becomes 2 and the result is B, C, A.
        removeFromList(siblings, moved);
        const auto found = std::find(siblings.begin(), siblings.end(), target);
        if (found == siblings.end())
            return MoveFolderOutcome::unchanged;
        insertionIndex = (found - siblings.begin()) + (placement == FolderDropPlacement::after ? 1 : 0);
    }

    // The nesting limit that creating folders keeps holds for moves too,
    // counting the moved folder's own subtree. A tree that is already deeper
    // (older data) may still be rearranged as long as it gets no deeper.
    const int height = FolderTree::subtreeHeight(folderID, children);
    const int newLevel = (newParent ? FolderTree::levelOf(*newParent, lookup) : 0) + 1;
    // Moving a folder with one level of children (height 2) into a level 5 folder gives newLevel 6
    // and newDeepest 7. That is refused unless the subtree already reaches level 7 or deeper.
    const int newDeepest = newLevel + height - 1;
    const int currentDeepest = FolderTree::levelOf(folderID, lookup) + height - 1;
    if (newDeepest > FolderTree::maximumLevel && newDeepest > currentDeepest)
        return MoveFolderOutcome::refusedTooDeep;

    // Kept before the parent is overwritten, since the list the folder leaves is renumbered at the
    // end.
    const std::optional<qint64> oldParent = moved->parentFolderID();
    moved->setParentFolderID(newParent);
    moved->setUpdatedAt(edit.now);

    FolderList siblings = childrenOf(edit.caches, newParent);
    removeFromList(siblings, moved);
    // For a drop into its present parent the index still counts the moved folder: with three
    // children it is 3, but two remain after the removal, so it becomes 2 and the folder goes
    // last.
    insertionIndex = std::clamp<qsizetype>(insertionIndex, 0, qsizetype(siblings.size()));
    siblings.insert(siblings.begin() + insertionIndex, moved);
    for (size_t i = 0; i < siblings.size(); ++i) {
        siblings[i]->setParentFolderID(newParent);
        siblings[i]->setOrderIndex(qint64(i));
        siblings[i]->setUpdatedAt(edit.now);
    }
    // Within one parent the loop above has already numbered the list. After a change of parent the
    // old list may have a gap, so 0, 2 becomes 0, 1.
    if (oldParent != newParent)
        normalizeOrder(edit.allFolders, oldParent, edit.now);
    return MoveFolderOutcome::moved;
}

void normalizeOrder(FolderList& allFolders, std::optional<qint64> parentFolderID, const QDateTime& now)
{
    FolderList siblings;
    for (const auto& folder : allFolders) {
        // No parent selects only records without a parent number; a folder naming a parent that
        // does not exist is not treated as top level.
        if (folder->parentFolderID() == parentFolderID)
            siblings.push_back(folder);
    }
    std::stable_sort(siblings.begin(), siblings.end(),
                     [](const auto& lhs, const auto& rhs) { return SidebarOrdering::folderSort(*lhs, *rhs); });
    for (size_t i = 0; i < siblings.size(); ++i) {
        siblings[i]->setParentFolderID(parentFolderID);
        siblings[i]->setOrderIndex(qint64(i));
        siblings[i]->setUpdatedAt(now);
    }
}

MoveCardsOutcome moveCards(const CardList& allCards, const QSet<QUuid>& cardIDs,
                           std::optional<qint64> destinationFolderID, bool restoringTrashedCards,
                           const FolderTree::FolderLookup& lookup, const QDateTime& now)
{
    if (cardIDs.isEmpty())
        return MoveCardsOutcome::refused;
    qint64 destination = -1;
    // None and -1 both leave the destination at -1, the number of an unfiled card. An unknown
    // folder is refused before any card is touched.
    if (destinationFolderID && *destinationFolderID != -1) {
        if (!lookup.contains(*destinationFolderID))
            return MoveCardsOutcome::refused;
        destination = *destinationFolderID;
    }
    bool changed = false;
    for (const auto& card : allCards) {
        if (!cardIDs.contains(card->id()))
            continue;
        if (card->folderID() != destination) {
            card->setFolderID(destination);
            changed = true;
        }
        // Checked apart from the folder number, so a trashed card already filed in the destination
        // is still restored and counts as a change.
        if (restoringTrashedCards && card->trashedAt()) {
            card->setTrashedAt(std::nullopt);
            card->setUpdatedAt(now);
            changed = true;
        }
    }
    return changed ? MoveCardsOutcome::changed : MoveCardsOutcome::unchanged;
}

} // namespace quorvane::FolderOperations
