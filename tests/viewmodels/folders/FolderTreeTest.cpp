/*
 * Checks how folder numbers are handed out and how a flat folder list becomes the lookup and child
 * caches. The tests on tree shape build those caches first and then pass in the one each question
 * needs: folderLookup for levels, folderChildrenLookup for descendants and heights. The folders
 * are built in memory by makeFolder, so a test can also state lists that no sound tree would give.
 */
#include "viewmodels/folders/FolderTree.h"
#include "viewmodels/logic/LogicTestCards.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::makeFolder;
using FolderList = FolderTree::FolderList;

TEST(FolderTree, NextNumberIsAboveEveryNumberInUseOrReferenced)
{
    EXPECT_EQ(FolderTree::nextFolderNumber({}), 0);
    const FolderList folders = {makeFolder(0), makeFolder(4), makeFolder(2)};
    EXPECT_EQ(FolderTree::nextFolderNumber(folders), 5);
    // Cards still filed under 9 (a folder lost from the list): never reuse it.
    EXPECT_EQ(FolderTree::nextFolderNumber(folders, {-1, 9, 3}), 10);
    // References such as -1, the default folder of CardFields, do not raise the number: with no
    // folders it still starts at 0.
    EXPECT_EQ(FolderTree::nextFolderNumber({}, {-1, -7}), 0);
    // The largest qint64 has no successor, so the result stays at the maximum instead of
    // overflowing.
    EXPECT_EQ(FolderTree::nextFolderNumber({makeFolder(std::numeric_limits<qint64>::max())}),
              std::numeric_limits<qint64>::max());
}

TEST(FolderTree, CachesListChildrenInFolderOrderAndTheFlatList)
{
    // Listed out of order on purpose. Under folder 1, folder 2 has order index 0 and folder 3 has
    // 1, so the children must come out as 2, 3.
    const FolderList folders = {makeFolder(3, 1, 1), makeFolder(1, std::nullopt, 1), makeFolder(2, 1, 0),
                                makeFolder(0, std::nullopt, 0)};
    const auto caches = FolderTree::buildFolderCaches(folders, {7});
    // The highest folder is 3, but the referenced 7 is higher, so the next number is 7 + 1 = 8.
    EXPECT_EQ(caches.nextFolderNumericID, 8);
    EXPECT_EQ(caches.folderLookup.size(), 4);
    EXPECT_EQ(test::numbersOf(caches.folderChildrenLookup.value(FolderTree::topLevelKey)), (QList<qint64>{0, 1}));
    EXPECT_EQ(test::numbersOf(caches.folderChildrenLookup.value(1)), (QList<qint64>{2, 3}));
    EXPECT_EQ(test::numbersOf(caches.folders), (QList<qint64>{0, 1, 2, 3}));
}

TEST(FolderTree, DuplicateNumbersLookUpTheFirst)
{
    const auto first = makeFolder(5);
    const auto second = makeFolder(5, std::nullopt, 1);
    const auto caches = FolderTree::buildFolderCaches({first, second});
    // These are shared pointers, so this asks for the very same object, not just for an equal
    // number.
    EXPECT_EQ(caches.folderLookup.value(5), first);
    EXPECT_EQ(caches.folders.size(), 2u);
    EXPECT_EQ(caches.nextFolderNumericID, 6);
}

TEST(FolderTree, DescendantsLevelsAndHeights)
{
    // 0 > 1 > 2 > 3, and 0 > 4.
    const FolderList folders = {makeFolder(0), makeFolder(1, 0), makeFolder(2, 1), makeFolder(3, 2),
                                makeFolder(4, 0)};
    const auto caches = FolderTree::buildFolderCaches(folders);
    EXPECT_EQ(FolderTree::descendants(0, caches.folderChildrenLookup), (QSet<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(FolderTree::descendants(3, caches.folderChildrenLookup), QSet<qint64>{});
    EXPECT_EQ(FolderTree::descendants(42, caches.folderChildrenLookup), QSet<qint64>{});
    // Levels count from 1 at the top, which leaves 0 to mean an unknown folder. Folder 3 sits
    // below 2, 1 and 0, so its level is 4.
    EXPECT_EQ(FolderTree::levelOf(0, caches.folderLookup), 1);
    EXPECT_EQ(FolderTree::levelOf(3, caches.folderLookup), 4);
    EXPECT_EQ(FolderTree::levelOf(42, caches.folderLookup), 0);
    // Height counts the folder itself: the leaf 4 has height 1, and 2 with its child 3 has height
    // 2.
    EXPECT_EQ(FolderTree::subtreeHeight(0, caches.folderChildrenLookup), 4);
    EXPECT_EQ(FolderTree::subtreeHeight(2, caches.folderChildrenLookup), 2);
    EXPECT_EQ(FolderTree::subtreeHeight(4, caches.folderChildrenLookup), 1);
}

TEST(FolderTree, ACycleInADamagedStoreStillEnds)
{
    const FolderList folders = {makeFolder(1, 2), makeFolder(2, 1), makeFolder(3, 4)};
    const auto caches = FolderTree::buildFolderCaches(folders);
    // Going round the cycle leads back to the start, so folder 1 is among its own descendants
    // here, unlike in a proper tree.
    EXPECT_EQ(FolderTree::descendants(1, caches.folderChildrenLookup), (QSet<qint64>{1, 2}));
    EXPECT_EQ(FolderTree::levelOf(1, caches.folderLookup), 2);
    EXPECT_EQ(FolderTree::subtreeHeight(1, caches.folderChildrenLookup), 2);
    // A parent the store lost counts as the top.
    EXPECT_EQ(FolderTree::levelOf(3, caches.folderLookup), 1);
}

} // namespace
} // namespace quorvane
