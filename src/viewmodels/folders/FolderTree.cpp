/*
 * Derives the tree from flat folder records linked by parent number. buildFolderCaches makes the
 * lookup and the sorted child lists; descendants and subtreeHeight walk down those lists, while
 * levelOf walks up through the lookup. Each walk remembers the numbers it has visited, so a loop
 * of parents cannot keep it running.
 */
#include "viewmodels/folders/FolderTree.h"

#include "viewmodels/sidebar/SidebarOrdering.h"

#include <algorithm>

namespace quorvane::FolderTree {

qint64 nextFolderNumber(const FolderList& allFolders, const std::vector<qint64>& referencedNumbers)
{
    // Starting at -1 makes an empty list give 0 and leaves negative numbers without effect.
    // Folders 2 and 5 with a referenced 9 give 10.
    qint64 largest = -1;
    for (const auto& folder : allFolders)
        largest = std::max(largest, folder->numericID());
    for (qint64 number : referencedNumbers)
        largest = std::max(largest, number);
    // Adding one here would overflow a signed integer, so callers must check whether the returned
    // number is already in use.
    if (largest == std::numeric_limits<qint64>::max())
        return largest;
    return largest + 1;
}

FolderCaches buildFolderCaches(const FolderList& allFolders, const std::vector<qint64>& referencedNumbers)
{
    FolderCaches caches;
    caches.folderLookup.reserve(qsizetype(allFolders.size()));
    for (const auto& folder : allFolders) {
        // Inserting into a QHash replaces an existing entry, so this test is what keeps the first
        // record of a number.
        if (!caches.folderLookup.contains(folder->numericID()))
            caches.folderLookup.insert(folder->numericID(), folder);
        caches.folderChildrenLookup[childrenKey(folder->parentFolderID())].push_back(folder);
    }
    for (auto& siblings : caches.folderChildrenLookup) {
        std::stable_sort(siblings.begin(), siblings.end(), [](const auto& lhs, const auto& rhs) {
            return SidebarOrdering::folderSort(*lhs, *rhs);
        });
    }
    caches.folders = allFolders;
    std::stable_sort(caches.folders.begin(), caches.folders.end(), [](const auto& lhs, const auto& rhs) {
        return SidebarOrdering::folderFlatSort(*lhs, *rhs);
    });
    caches.nextFolderNumericID = nextFolderNumber(allFolders, referencedNumbers);
    return caches;
}

QSet<qint64> descendants(qint64 folderID, const FolderChildrenLookup& children)
{
    QSet<qint64> result;
    std::vector<qint64> stack{folderID};
    while (!stack.empty()) {
        const qint64 current = stack.back();
        stack.pop_back();
        const auto found = children.constFind(current);
        if (found == children.constEnd())
            continue;
        for (const auto& child : *found) {
            const qint64 number = child->numericID();
            // The result doubles as the visited set. The starting number is not put in beforehand,
            // so it appears only when a child list leads back to it.
            if (!result.contains(number)) {
                result.insert(number);
                stack.push_back(number);
            }
        }
    }
    return result;
}

int levelOf(qint64 folderID, const FolderLookup& lookup)
{
    auto current = lookup.value(folderID);
    if (!current)
        return 0;
    QSet<qint64> seen{folderID};
    int level = 1;
    while (const auto parent = current->parentFolderID()) {
        // Two folders naming each other as parent give level 2 from either one: the other is
        // counted, then the walk meets its start and stops.
        if (seen.contains(*parent))
            break;
        const auto next = lookup.value(*parent);
        if (!next)
            break;
        seen.insert(*parent);
        current = next;
        ++level;
    }
    return level;
}

int subtreeHeight(qint64 folderID, const FolderChildrenLookup& children)
{
    // Breadth-first by levels, each folder visited once, so a damaged store
    // with a cycle still ends.
    QSet<qint64> seen{folderID};
    std::vector<qint64> level{folderID};
    int height = 0;
    while (!level.empty()) {
        // Each pass handles one level, so a folder with a child and a grandchild takes three
        // passes and has height 3.
        ++height;
        std::vector<qint64> next;
        for (qint64 number : level) {
            const auto found = children.constFind(number);
            if (found == children.constEnd())
                continue;
            for (const auto& child : *found) {
                if (!seen.contains(child->numericID())) {
                    seen.insert(child->numericID());
                    next.push_back(child->numericID());
                }
            }
        }
        level = std::move(next);
    }
    return height;
}

} // namespace quorvane::FolderTree
