/*
 * Checks how cards are stacked by z and how the layer tree keeps its list, draw order and hit
 * order in step. The draw order runs back to front and the hit order front to back, and both hold
 * list positions rather than identifiers. A tree can be filled whole or changed by a splice, and
 * the main test demands that both routes end in the same state. Small helpers make nodes with
 * predictable identifiers, so one number ties a node to its expected place.
 */
#include "canvas/CanvasLayerTree.h"
#include "SpliceSteps.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvane {
namespace {

// The number is padded to the twelve digits of the last group; with fewer, the text would not
// parse and every identifier would be null, hence equal.
QUuid treeTestId(int n)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

// Both z fields of the entry get the same value.
CanvasStacking::Entry stackEntry(int n, double z, qint64 created = 0)
{
    return {treeTestId(n), z, z, created};
}

TEST(CanvasStacking, GroupsSitBelowCardsUntilLifted)
{
    // A group's own z is ignored: 7 becomes -100, while a card keeps its 7.
    EXPECT_EQ(CanvasStacking::baseZ(true, 7), -100);
    EXPECT_EQ(CanvasStacking::baseZ(false, 7), 7);
}

// The highest z is 5, so lifted cards get 6, 7 and so on in the order they already had.
// Identifiers that match no card add nothing, so a selection made only of those gives an empty
// map.
TEST(CanvasStacking, SelectionIsLiftedAboveTheHighestCardInItsCurrentOrder)
{
    const std::vector<CanvasStacking::Entry> cards = {stackEntry(1, 0), stackEntry(2, 1), stackEntry(3, 5)};
    auto one = CanvasStacking::selectedFrontZMap(cards, {treeTestId(1)});
    EXPECT_EQ(one.value(treeTestId(1)), 6);
    auto two = CanvasStacking::selectedFrontZMap(cards, {treeTestId(1), treeTestId(2)});
    EXPECT_EQ(two.value(treeTestId(1)), 6);
    EXPECT_EQ(two.value(treeTestId(2)), 7);
    EXPECT_TRUE(CanvasStacking::selectedFrontZMap(cards, {}).isEmpty());
    EXPECT_TRUE(CanvasStacking::selectedFrontZMap(cards, {treeTestId(9)}).isEmpty());
}

// From back to front the current order is the group at -100, then z 2, then z 3. Numbering starts
// one above the highest z, selected cards included, so the group gets 4 and its members follow
// above it.
TEST(CanvasStacking, ALiftedGroupStaysBehindItsMembers)
{
    const std::vector<CanvasStacking::Entry> cards = {stackEntry(1, 3), stackEntry(2, -100), stackEntry(3, 2)};
    const auto z = CanvasStacking::selectedFrontZMap(cards, {treeTestId(1), treeTestId(2), treeTestId(3)});
    EXPECT_LT(z.value(treeTestId(2)), z.value(treeTestId(3)));
    EXPECT_LT(z.value(treeTestId(3)), z.value(treeTestId(1)));
    EXPECT_EQ(z.value(treeTestId(2)), 4);
}

TEST(CanvasLayerTree, HitOrderIsFrontToBackWithTheNewerFirstOnTies)
{
    const auto make = [](int n, QRectF frame, double z, qint64 created) {
        CanvasLayerNode node;
        node.id = treeTestId(n);
        node.frame = frame;
        node.z = z;
        node.createdMs = created;
        node.drawable = frame.width() > 0;
        return node;
    };
    // The last node has the highest z but no width, so it is not drawable and must not appear
    // among the hits.
    const std::vector<CanvasLayerNode> nodes = {make(1, {0, 0, 10, 10}, 1.0, 100), make(2, {0, 0, 10, 10}, 1.00005, 200),
                                                make(3, {0, 0, 10, 10}, 5.0, 50), make(4, {0, 0, 0, 10}, 9.0, 50)};
    CanvasLayerTree tree;
    tree.setNodes(nodes);
    EXPECT_EQ(tree.hitOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(tree.drawOrder().back(), 3); // kept in the draw order, skipped when drawn
    EXPECT_EQ(tree.indexOf(treeTestId(3)), 2);
    const auto generation = tree.contentGeneration();
    // Setting an identical list still raises the generation; an equal list is not taken as no
    // change.
    tree.setNodes(nodes);
    EXPECT_GT(tree.contentGeneration(), generation);
}

CanvasLayerNode spliceNode(int n, double z, qint64 created = 0)
{
    CanvasLayerNode node;
    node.id = treeTestId(n);
    node.frame = QRectF(n * 10.0, 0, 10, 10);
    node.z = z;
    node.createdMs = created;
    return node;
}

// The two nodes tied on z also share a creation time, so a splice must settle such ties just as a
// full build does.
TEST(CanvasLayerTree, ASplicedTreeEqualsOneMadeOfTheNewList)
{
    // Nodes 1..8 stacked out of list order, two of them tied on z.
    const std::vector<CanvasLayerNode> start = {spliceNode(1, 5), spliceNode(2, 1), spliceNode(3, 7),
                                                spliceNode(4, 3), spliceNode(5, 3), spliceNode(6, 0),
                                                spliceNode(7, 9), spliceNode(8, 2)};
    // Leaving positions count in the old list and coming positions in the new one, so the same
    // number can name different places.
    struct Case {
        const char* what;
        std::vector<int> leaving; // list positions
        std::vector<std::pair<size_t, CanvasLayerNode>> coming; // new list positions
    };
    const std::vector<Case> cases{
        {"one from the middle", {3}, {}},
        {"one back in the middle", {}, {{4, spliceNode(9, 4)}}},
        {"the first and the last", {0, 7}, {}},
        {"one out and another in at its place", {2}, {{2, spliceNode(9, 7)}}},
        {"new ones in front, behind and tied", {}, {{0, spliceNode(9, 20)}, {5, spliceNode(10, -1)},
                                                    {9, spliceNode(11, 3)}}},
        {"every node", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"every node and two new", {0, 1, 2, 3, 4, 5, 6, 7}, {{0, spliceNode(9, 1)}, {1, spliceNode(10, 0)}}},
        {"neighbours out, one in after them", {4, 5}, {{5, spliceNode(9, 2.5)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasLayerTree tree;
        tree.setNodes(start);
        const auto [next, at, made] = test::spliceSteps(start.size(), c.leaving, c.coming);
        std::vector<CanvasLayerNode> expected;
        // A negative entry in `next` marks an old node that leaves; the others keep their relative
        // order.
        for (size_t i = 0; i < start.size(); ++i) {
            if (next[i] >= 0)
                expected.push_back(start[i]);
        }
        // Needs the coming nodes in ascending position. With positions 0, 5 and 9 on a list of
        // eight, the first two inserts make it ten long, so that 9 is valid by the time it is
        // used.
        for (const auto& [position, node] : c.coming)
            expected.insert(expected.begin() + std::ptrdiff_t(position), node);
        const auto generation = tree.contentGeneration();
        tree.splice(next, at, made);
        EXPECT_GT(tree.contentGeneration(), generation);

        // Built from the expected list in one go, this tree serves as the reference for the
        // spliced one.
        CanvasLayerTree fresh;
        fresh.setNodes(expected);
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(tree.nodes().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(tree.nodes()[i].id, expected[i].id) << i;
            EXPECT_EQ(tree.indexOf(expected[i].id), int(i));
        }
        // A node that left must also be gone from the identifier lookup, or it would point at
        // another node's position.
        for (const CanvasLayerNode& node : start) {
            if (fresh.indexOf(node.id) < 0) {
                EXPECT_EQ(tree.indexOf(node.id), -1);
            }
        }
        // The orders hold list positions, so they match only if the splice has renumbered the
        // surviving nodes as well as placing the new ones.
        EXPECT_EQ(tree.drawOrder(), fresh.drawOrder());
        EXPECT_EQ(tree.drawRank(), fresh.drawRank());
        EXPECT_EQ(tree.hitOrder(), fresh.hitOrder());
    }
}

} // namespace
} // namespace quorvane
