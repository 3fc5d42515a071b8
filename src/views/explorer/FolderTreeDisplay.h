#pragma once

#include "models/ExplorerFolder.h"
#include "viewmodels/folders/FolderTree.h"
#include "viewmodels/explorer/FolderDropPlacement.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quorvane {

class QorCard;

// One place a dragged folder can land: before or after `targetFolder`.
struct FolderInsertionTarget {
    ExplorerFolderPtr targetFolder;
    int depth = 0;
    FolderDropPlacement placement = FolderDropPlacement::before;

    // "12-0-before"
    QString id() const;
    // Where the target's line starts in the list: one indent per level.
    double leadingX() const { return depth * 18.0 + 16.0; }
};

// One folder row of the explorer list.
struct FolderDisplayFolder {
    ExplorerFolderPtr folder;
    int depth = 0;
    bool hasChildren = false;

    // "folder-12-0"
    QString id() const;
};

using FolderInsertionTargets = std::vector<FolderInsertionTarget>;

// A row or the strip between two rows.
struct FolderDisplayItem {
    std::variant<FolderDisplayFolder, FolderInsertionTargets> value;

    bool isFolder() const { return std::holds_alternative<FolderDisplayFolder>(value); }
    const FolderDisplayFolder& folder() const { return std::get<FolderDisplayFolder>(value); }
    const FolderInsertionTargets& targets() const { return std::get<FolderInsertionTargets>(value); }
    // The row's id, or "insertion-" and the targets' ids joined by "|".
    QString id() const;
};

using FolderDisplayItems = std::vector<FolderDisplayItem>;

// Flattens the folder tree into rows with a strip before the first sibling
// and between any two rows; the after-places of branches that end at a strip
// are gathered into it, deepest first.
class FolderTreeDisplayBuilder {
public:
    using ChildFolders = std::function<FolderTree::FolderList(std::optional<qint64>)>;

    FolderTreeDisplayBuilder(ChildFolders childFolders, QSet<qint64> collapsedFolderIDs);

    struct Result {
        FolderDisplayItems items;
        FolderInsertionTargets trailingTargets;
    };

    // One sibling list at one depth.
    Result buildDisplayItems(const FolderTree::FolderList& folders, int depth) const;

    // The whole tree from the top level, with the final strip after the last
    // branch when there is one.
    FolderDisplayItems buildList() const;

private:
    Result build(const FolderTree::FolderList& folders, int depth, QSet<qint64>& path) const;

    ChildFolders m_childFolders;
    QSet<qint64> m_collapsedFolderIDs;
};

// Targets by depth, equal depths by id in plain text order.
FolderInsertionTargets sortedInsertionTargets(FolderInsertionTargets targets);

// The deepest target whose indentation the pointer has passed; the
// shallowest when it passed none. `sortedTargets` must be sorted.
std::optional<FolderInsertionTarget> resolvedInsertionTarget(const FolderInsertionTargets& sortedTargets, double x);

// Cards outside the trash filed directly in each folder, in one pass.
QHash<qint64, int> directCardCounts(const std::vector<std::shared_ptr<QorCard>>& cards);

} // namespace quorvane
