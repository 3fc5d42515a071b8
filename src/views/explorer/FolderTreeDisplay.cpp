/*
 * Flattens the folder tree into one list of rows and drop strips, and picks from a strip the
 * target that fits a pointer position. buildList walks the sibling lists recursively through the
 * child lookup. The after-places of a list's last branch go up to the caller, which puts them in
 * its next strip or, at the top, in the final one. A strip's targets must pass through
 * sortedInsertionTargets before resolvedInsertionTarget reads them.
 */
#include "views/explorer/FolderTreeDisplay.h"

#include "models/QorCard.h"

#include <QStringList>

#include <algorithm>

namespace quorvane {

namespace {

QString placementWord(FolderDropPlacement placement)
{
    switch (placement) {
    case FolderDropPlacement::before:
        return QStringLiteral("before");
    case FolderDropPlacement::into:
        return QStringLiteral("into");
    case FolderDropPlacement::after:
        return QStringLiteral("after");
    }
    return QString();
}

} // namespace

QString FolderInsertionTarget::id() const
{
    return QStringLiteral("%1-%2-%3").arg(targetFolder->numericID()).arg(depth).arg(placementWord(placement));
}

QString FolderDisplayFolder::id() const
{
    return QStringLiteral("folder-%1-%2").arg(folder->numericID()).arg(depth);
}

QString FolderDisplayItem::id() const
{
    if (isFolder())
        return folder().id();
    QStringList ids;
    for (const auto& target : targets())
        ids << target.id();
    return QStringLiteral("insertion-") + ids.join(QLatin1Char('|'));
}

FolderTreeDisplayBuilder::FolderTreeDisplayBuilder(ChildFolders childFolders, QSet<qint64> collapsedFolderIDs)
    : m_childFolders(std::move(childFolders)), m_collapsedFolderIDs(std::move(collapsedFolderIDs))
{
}

FolderTreeDisplayBuilder::Result FolderTreeDisplayBuilder::buildDisplayItems(const FolderTree::FolderList& folders,
                                                                             int depth) const
{
    QSet<qint64> path;
    return build(folders, depth, path);
}

FolderTreeDisplayBuilder::Result FolderTreeDisplayBuilder::build(const FolderTree::FolderList& folders, int depth,
                                                                 QSet<qint64>& path) const
{
    Result result;
    if (folders.empty())
        return result;
    // Only the first sibling needs a strip of its own. In a child list it lies between the
    // parent's row and the first child's row.
    result.items.push_back({FolderInsertionTargets{{folders.front(), depth, FolderDropPlacement::before}}});
    for (size_t i = 0; i < folders.size(); ++i) {
        const auto& folder = folders[i];
        const qint64 number = folder->numericID();
        const FolderTree::FolderList children = m_childFolders(number);
        result.items.push_back({FolderDisplayFolder{folder, depth, !children.empty()}});

        // A damaged table (a folder under itself, one number twice on a
        // branch) would otherwise recurse without end: such folders are
        // shown once and not opened again below themselves.
        Result childResult;
        if (!children.empty() && !m_collapsedFolderIDs.contains(number) && !path.contains(number)) {
            path.insert(number);
            childResult = build(children, depth + 1, path);
            // The path holds only the ancestors of the current row, so the same number can still
            // open on another branch.
            path.remove(number);
        }
        std::move(childResult.items.begin(), childResult.items.end(), std::back_inserter(result.items));

        // With folder 12 holding 13 and followed by 14, the strip after 13 becomes "13-1-after",
        // "14-0-before". Without 14 it is "13-1-after", "12-0-after" and goes up to the caller
        // unplaced.
        FolderInsertionTargets strip = std::move(childResult.trailingTargets);
        if (i + 1 == folders.size()) {
            strip.push_back({folder, depth, FolderDropPlacement::after});
            result.trailingTargets = std::move(strip);
            return result;
        }
        strip.push_back({folders[i + 1], depth, FolderDropPlacement::before});
        result.items.push_back({std::move(strip)});
    }
    return result;
}

FolderDisplayItems FolderTreeDisplayBuilder::buildList() const
{
    Result result = buildDisplayItems(m_childFolders(std::nullopt), 0);
    if (!result.trailingTargets.empty())
        result.items.push_back({std::move(result.trailingTargets)});
    return std::move(result.items);
}

FolderInsertionTargets sortedInsertionTargets(FolderInsertionTargets targets)
{
    // Ids compare as text, so at equal depth "10-0-before" comes ahead of "9-0-before".
    std::stable_sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
        if (a.depth != b.depth)
            return a.depth < b.depth;
        return a.id() < b.id();
    });
    return targets;
}

std::optional<FolderInsertionTarget> resolvedInsertionTarget(const FolderInsertionTargets& sortedTargets, double x)
{
    if (sortedTargets.empty())
        return std::nullopt;
    // Lines start at 16, 34 and 52 for depths 0 to 2. A pointer at 40 therefore gets depth 1, and
    // one at 10 falls through to the front target. Among equal depths the last in sorted order
    // wins.
    for (auto it = sortedTargets.rbegin(); it != sortedTargets.rend(); ++it) {
        if (it->leadingX() <= x)
            return *it;
    }
    return sortedTargets.front();
}

QHash<qint64, int> directCardCounts(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    QHash<qint64, int> counts;
    for (const auto& card : cards) {
        // Cards with a negative folder number are left out, and a folder without counted cards
        // gets no entry.
        if (card && !card->trashedAt().has_value() && card->folderID() >= 0)
            ++counts[card->folderID()];
    }
    return counts;
}

} // namespace quorvane
