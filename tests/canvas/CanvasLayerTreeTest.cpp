#include "canvas/CanvasLayerTree.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

QUuid treeTestId(int n)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')));
}

CanvasStacking::Entry stackEntry(int n, double z, qint64 created = 0)
{
    return {treeTestId(n), z, z, created};
}

TEST(CanvasStacking, GroupsSitBelowCardsUntilLifted)
{
    EXPECT_EQ(CanvasStacking::baseZ(true, 7), -100);
    EXPECT_EQ(CanvasStacking::baseZ(false, 7), 7);
}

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
    const std::vector<CanvasLayerNode> nodes = {make(1, {0, 0, 10, 10}, 1.0, 100), make(2, {0, 0, 10, 10}, 1.00005, 200),
                                                make(3, {0, 0, 10, 10}, 5.0, 50), make(4, {0, 0, 0, 10}, 9.0, 50)};
    CanvasLayerTree tree;
    tree.setNodes(nodes);
    EXPECT_EQ(tree.hitOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(tree.drawOrder().back(), 3); // kept in the draw order, skipped when drawn
    EXPECT_EQ(tree.indexOf(treeTestId(3)), 2);
    const auto generation = tree.contentGeneration();
    tree.setNodes(nodes);
    EXPECT_GT(tree.contentGeneration(), generation);
}

} // namespace
} // namespace quorvane
