#pragma once

#include "viewmodels/explorer/FolderDropPlacement.h"
#include "viewmodels/folders/FolderTree.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class ModelContext;
class ModalAlertRunner;
class QorCard;

// The edits of the folder tree. Each changes the records (and the store
// context's pending changes) only; the view model then rebuilds its folder
// caches, rebuilds its visible lists where said, and restarts its autosave.
namespace FolderOperations {

using FolderList = FolderTree::FolderList;
using CardList = std::vector<std::shared_ptr<QorCard>>;

// The state an edit works on: the store context (may be null), the list of
// every folder record (changed in place), and the caches as they were built
// from that list before the edit.
struct FolderTreeEdit {
    ModelContext* context = nullptr;
    FolderList& allFolders;
    const FolderTree::FolderCaches& caches;
    QDateTime now = QDateTime::currentDateTimeUtc();
};

inline const QString newFolderName = QStringLiteral("New Folder");
inline const QString newFolderColorHex = QStringLiteral("#EF4444");
inline const QString newFolderIconName = QStringLiteral("folder");

// A new folder last among the parent's children (top level for none or an
// unknown parent), numbered `caches.nextFolderNumericID`, inserted into the
// context and appended to `allFolders`. None without a context, when the
// parent is already at the sixth level (then the depth alert is shown through
// `alerts` when given), or when the number is somehow taken.
ExplorerFolderPtr createFolder(FolderTreeEdit& edit, std::optional<qint64> parentFolderID,
                               ModalAlertRunner* alerts);

// The trimmed name; false (nothing changed) for an unknown folder, a blank
// name or the current name.
bool renameFolder(FolderTreeEdit& edit, qint64 folderID, const QString& name);
// false for an unknown folder or the stored value.
bool updateFolderColor(FolderTreeEdit& edit, qint64 folderID, const QString& colorHex);
bool updateFolderIcon(FolderTreeEdit& edit, qint64 folderID, const QString& iconName);

struct DeleteFolderOutcome {
    bool changed = false;
    QSet<qint64> removedFolders; // the folder, plus its descendants when they went too
};

// Deletes a folder. Its cards (trashed ones too), and with deleteDescendants
// those of every folder below, are handed to `permanentlyRemoveCards` when
// deleteCards is set, else unfiled. Without deleteDescendants the direct
// children move to the top level (keeping their order index) and the top
// level is renumbered. Folder records are removed from the context and from
// `allFolders`.
DeleteFolderOutcome deleteFolder(FolderTreeEdit& edit, const CardList& allCards, qint64 folderID, bool deleteCards,
                                 bool deleteDescendants,
                                 const std::function<void(const CardList&)>& permanentlyRemoveCards);

enum class MoveFolderOutcome {
    moved,
    unchanged,     // unknown folder or target, or a target inside the moved subtree
    refusedTooDeep // the subtree would reach below the sixth level
};

// Moves a folder before, into or after the target. A folder never moves into
// itself or below itself, and the move keeps the nesting limit that creating
// folders has, counting the moved folder's own subfolders (a tree already
// deeper than the limit may still be reordered as long as it gets no deeper).
MoveFolderOutcome moveFolder(FolderTreeEdit& edit, qint64 folderID, std::optional<qint64> targetFolderID,
                             FolderDropPlacement placement);

// Renumbers the children of one parent (none = top level) 0, 1, 2, ... in
// folder order. The caches are not rebuilt here.
void normalizeOrder(FolderList& allFolders, std::optional<qint64> parentFolderID, const QDateTime& now);

enum class MoveCardsOutcome {
    refused,   // empty set or unknown destination: nothing changed, the request stays
    unchanged, // done, but no card needed a change
    changed
};

// Files the given cards into a folder (none or -1: unfiled); with
// restoringTrashedCards, trashed ones come back from the trash. `updatedAt`
// moves only for restored cards.
MoveCardsOutcome moveCards(const CardList& allCards, const QSet<QUuid>& cardIDs,
                           std::optional<qint64> destinationFolderID, bool restoringTrashedCards,
                           const FolderTree::FolderLookup& lookup, const QDateTime& now);

} // namespace FolderOperations

} // namespace quorvane
