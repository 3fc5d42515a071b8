/*
 * Flattens small folder trees into explorer rows with insertion strips between them, and checks
 * which target a pointer position picks within a strip. An in-memory table gives the builder its
 * children through a lookup, so no board or store is needed. Results are compared as item ids,
 * which pin the order, depth and strip targets in one list. The last test counts the cards lying
 * directly in each folder.
 */
#include "models/QorCard.h"
#include "views/explorer/FolderTreeDisplay.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A folder table as parent -> children lists, the way the explorer asks it.
class DisplayTree {
public:
    // Siblings are handed out in the order of the add calls.
    void add(qint64 number, std::optional<qint64> parent = std::nullopt)
    {
        auto folder = ExplorerFolder::create(number, QStringLiteral("Folder %1").arg(number), QStringLiteral("#3B82F6"),
                                             QStringLiteral("folder"), parent, 0);
        m_children[FolderTree::childrenKey(parent)].push_back(folder);
        // Adding a number twice replaces the entry found by number, while the children lists keep
        // both. The damaged tree below relies on that.
        m_byNumber.insert(number, folder);
    }

    FolderTreeDisplayBuilder builder(QSet<qint64> collapsed = {}) const
    {
        // The lookup captures its own copy of the table, so a builder outlives the temporary tree
        // it came from, as in exampleTree().builder({3}).
        const auto children = m_children;
        return FolderTreeDisplayBuilder(
            [children](std::optional<qint64> parent) { return children.value(FolderTree::childrenKey(parent)); },
            std::move(collapsed));
    }

    ExplorerFolderPtr folder(qint64 number) const { return m_byNumber.value(number); }

private:
    FolderTree::FolderChildrenLookup m_children;
    QHash<qint64, ExplorerFolderPtr> m_byNumber;
};

QStringList displayIDs(const FolderDisplayItems& items)
{
    QStringList ids;
    for (const auto& item : items)
        ids << item.id();
    return ids;
}

// Top level 1 and 5; 1 holds 2 and 3; 3 holds 4.
DisplayTree exampleTree()
{
    DisplayTree tree;
    tree.add(1);
    tree.add(5);
    tree.add(2, 1);
    tree.add(3, 1);
    tree.add(4, 3);
    return tree;
}

TEST(FolderTreeDisplayBuilder, FlattensTheExampleTreeWithStripsBetweenRows)
{
    struct Case {
        const char* name;
        QSet<qint64> collapsed;
        QStringList ids;
    };
    // A folder id is its number and depth; a strip id joins its targets with bars. After 4 the
    // strip offers the end of folder 3, the end of folder 1 and the place before 5. There is no
    // "1-0-after", because "5-0-before" names the same place. Collapsing 3 removes the row of 4
    // and with it the target at depth 2.
    const Case cases[] = {
        {"expanded",
         {},
         {"insertion-1-0-before", "folder-1-0", "insertion-2-1-before", "folder-2-1", "insertion-3-1-before",
          "folder-3-1", "insertion-4-2-before", "folder-4-2", "insertion-4-2-after|3-1-after|5-0-before", "folder-5-0",
          "insertion-5-0-after"}},
        {"folder 3 collapsed",
         {3},
         {"insertion-1-0-before", "folder-1-0", "insertion-2-1-before", "folder-2-1", "insertion-3-1-before",
          "folder-3-1", "insertion-3-1-after|5-0-before", "folder-5-0", "insertion-5-0-after"}},
        {"folder 1 collapsed",
         {1},
         {"insertion-1-0-before", "folder-1-0", "insertion-5-0-before", "folder-5-0", "insertion-5-0-after"}},
    };
    const DisplayTree tree = exampleTree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayIDs(tree.builder(c.collapsed).buildList()), c.ids);
    }
}

TEST(FolderTreeDisplayBuilder, ACollapsedFolderStillReportsItsChildren)
{
    // With 3 collapsed its child 4 has no row, yet 3 must still say that it has children. Of the
    // rows left, 2 and 5 have none.
    const auto items = exampleTree().builder({3}).buildList();
    for (const auto& item : items) {
        if (!item.isFolder())
            continue;
        const qint64 number = item.folder().folder->numericID();
        EXPECT_EQ(item.folder().hasChildren, number == 1 || number == 3) << number;
    }
}

TEST(FolderTreeDisplayBuilder, NoFoldersGiveNoStripsAndOneFolderGivesTwo)
{
    DisplayTree empty;
    // With nothing to list there is no closing strip either, as there is no folder that a target
    // could refer to.
    const auto none = empty.builder().buildDisplayItems({}, 0);
    EXPECT_TRUE(none.items.empty());
    EXPECT_TRUE(none.trailingTargets.empty());
    EXPECT_TRUE(empty.builder().buildList().empty());

    DisplayTree one;
    one.add(7);
    // The last row is followed by a closing strip, so one row gives two strips, as the five rows
    // of the expanded example give six.
    EXPECT_EQ(displayIDs(one.builder().buildList()),
              (QStringList{"insertion-7-0-before", "folder-7-0", "insertion-7-0-after"}));
}

TEST(FolderTreeDisplayBuilder, ASelfParentedFolderIsListedOnceWithoutEndlessNesting)
{
    DisplayTree damaged;
    damaged.add(1);
    damaged.add(2, 1);
    // The walk goes from 1 to 2 at depth 1 and to the second 2 at depth 2, where it stops. No
    // folder follows, so the closing strip offers an end for all three levels, "1-0-after"
    // included.
    damaged.add(2, 2); // number 2 again, under itself
    const auto ids = displayIDs(damaged.builder().buildList());
    EXPECT_EQ(ids, (QStringList{"insertion-1-0-before", "folder-1-0", "insertion-2-1-before", "folder-2-1",
                                "insertion-2-2-before", "folder-2-2", "insertion-2-2-after|2-1-after|1-0-after"}));
}

TEST(FolderInsertionTargets, ThePointerPicksTheDeepestIndentItPassed)
{
    const DisplayTree tree = exampleTree();
    // The strip of item 9, given in the builder's order.
    const FolderInsertionTargets targets{{tree.folder(4), 2, FolderDropPlacement::after},
                                         {tree.folder(3), 1, FolderDropPlacement::after},
                                         {tree.folder(5), 0, FolderDropPlacement::before}};
    // The builder lists the deepest target first; the sort turns this round, so the shallowest
    // leads.
    const auto sorted = sortedInsertionTargets(targets);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted.front().id(), QStringLiteral("5-0-before"));

    // The change to depth 1 comes between 33.9 and 34, and at 52 depth 2 is already reached. A
    // pointer at 10 still gets the shallowest target, so the strip has no dead area at its left
    // edge.
    const std::pair<double, const char*> cases[] = {
        {10, "5-0-before"}, {16, "5-0-before"}, {20, "5-0-before"}, {33.9, "5-0-before"},
        {34, "3-1-after"},  {40, "3-1-after"},  {52, "4-2-after"},  {60, "4-2-after"},
    };
    for (const auto& [x, expected] : cases) {
        SCOPED_TRACE(x);
        const auto target = resolvedInsertionTarget(sorted, x);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->id(), QString::fromLatin1(expected));
    }
    EXPECT_FALSE(resolvedInsertionTarget({}, 100).has_value());
}

TEST(FolderInsertionTargets, EqualDepthsSortByIdTextSoTheLaterWins)
{
    DisplayTree tree;
    tree.add(9);
    tree.add(10);
    // Ids compare as text, where "10" comes before "9" because 1 sorts before 9. Among targets of
    // equal depth the resolver takes the last one, here folder 9.
    const auto sorted = sortedInsertionTargets(
        {{tree.folder(9), 1, FolderDropPlacement::before}, {tree.folder(10), 1, FolderDropPlacement::after}});
    EXPECT_EQ(sorted.front().id(), QStringLiteral("10-1-after"));
    EXPECT_EQ(resolvedInsertionTarget(sorted, 200)->id(), QStringLiteral("9-1-before"));
}

TEST(DirectCardCounts, CountsFiledCardsOutsideTheTrashInOnePass)
{
    std::vector<std::shared_ptr<QorCard>> cards;
    auto card = [&](qint64 folder, bool trashed) {
        auto c = QorCard::create(CardType::image, QByteArray());
        c->setFolderID(folder);
        if (trashed)
            c->setTrashedAt(QDateTime::fromSecsSinceEpoch(1));
        cards.push_back(c);
    };
    card(3, false);
    card(3, false);
    card(3, true);
    card(4, false);
    card(-1, false);
    // Folder 3 holds three cards, one of them in the trash, which leaves two.
    const auto counts = directCardCounts(cards);
    EXPECT_EQ(counts.value(3), 2);
    EXPECT_EQ(counts.value(4), 1);
    // value() gives 0 for a missing key, so it cannot tell an absent folder from an empty one. The
    // unfiled number -1 is therefore checked with contains().
    EXPECT_EQ(counts.value(5), 0);
    EXPECT_FALSE(counts.contains(-1));
}

} // namespace
} // namespace quorvane
