#pragma once

#include "models/ExplorerFolder.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

// The folder tree as the view model caches it, and the reads over it.
// Folders name their parent by number; everything here is computed from the
// flat list of folder records.
namespace FolderTree {

using FolderList = std::vector<ExplorerFolderPtr>;
using FolderLookup = QHash<qint64, ExplorerFolderPtr>;
using FolderChildrenLookup = QHash<qint64, FolderList>;

// The key of the top-level list in FolderChildrenLookup.
inline constexpr qint64 topLevelKey = std::numeric_limits<qint64>::min();

// Created folders are nested at most this deep (a top-level folder is level 1).
inline constexpr int maximumLevel = 6;

struct FolderCaches {
    FolderLookup folderLookup;                 // number -> folder
    FolderChildrenLookup folderChildrenLookup; // parent number (topLevelKey for none) -> children in folder order
    FolderList folders;                        // every folder, in flat folder order
    qint64 nextFolderNumericID = 0;
};

// The number the next new folder takes: one above every folder number and
// every number in `referencedNumbers` (card folder numbers, numbers held by
// views or pending requests), 0 when there is none. So a number that
// something still refers to is never given to a new folder. Negative
// numbers are ignored; saturates at the largest number.
qint64 nextFolderNumber(const FolderList& allFolders, const std::vector<qint64>& referencedNumbers = {});

// Builds the caches. With two records of one number (a damaged store) the
// first in `allFolders` is looked up; both stay listed.
FolderCaches buildFolderCaches(const FolderList& allFolders, const std::vector<qint64>& referencedNumbers = {});

// The key of a folder's list in FolderChildrenLookup.
inline qint64 childrenKey(std::optional<qint64> parentFolderID)
{
    return parentFolderID.value_or(topLevelKey);
}

// Every folder below the given one (not the folder itself unless a damaged
// store loops back to it). Ends on any data.
QSet<qint64> descendants(qint64 folderID, const FolderChildrenLookup& children);

// The level of a folder: 1 at the top, one more per ancestor found in the
// lookup. Stops at an unknown parent, and at a cycle (counted up to the
// folders on it). 0 for an unknown folder.
int levelOf(qint64 folderID, const FolderLookup& lookup);

// The number of levels of the subtree rooted at the folder: 1 for a folder
// without children.
int subtreeHeight(qint64 folderID, const FolderChildrenLookup& children);

} // namespace FolderTree

} // namespace quorvane
