#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSpatialIndex.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace quorvane {
namespace {

CanvasLayerNode indexNode(QRectF frame, double angle = 0)
{
    CanvasLayerNode node;
    node.id = QUuid::createUuid();
    node.frame = frame;
    node.angle = angle;
    node.drawable = CanvasGeometry::isDrawableFrame(frame);
    return node;
}

std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(CanvasSpatialIndex, QueriesMatchABruteForceScan)
{
    QRandomGenerator random(42);
    std::vector<CanvasLayerNode> nodes;
    for (int i = 0; i < 2000; ++i) {
        const double w = 5 + random.bounded(60.0);
        nodes.push_back(indexNode({random.bounded(5000.0), random.bounded(5000.0), w, w * 0.7},
                                  random.bounded(2) ? random.bounded(6.28) : 0.0));
    }
    nodes.push_back(indexNode({-20000, -20000, 60000, 60000})); // one giant
    CanvasLayerTree tree;
    tree.setNodes(nodes);
    CanvasSpatialIndex index;
    index.rebuild(tree);
    EXPECT_EQ(index.hugeCount(), 1);
    EXPECT_EQ(index.indexedCount(), 2001);
    // Small views at random, then views of the whole board and beyond.
    std::vector<QRectF> rects;
    for (int q = 0; q < 50; ++q)
        rects.emplace_back(random.bounded(5000.0) - 500, random.bounded(5000.0) - 500, random.bounded(900.0),
                           random.bounded(900.0));
    rects.push_back(index.extent());
    rects.push_back(index.extent().adjusted(-10, -10, 10, 10));
    rects.push_back(index.extent().adjusted(1, 1, -1, -1));
    for (const QRectF& rect : rects) {
        std::vector<int> expected;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const QRectF b = CanvasGeometry::boundsForRect(nodes[i].frame, nodes[i].angle);
            if (b.left() <= rect.right() && rect.left() <= b.right() && b.top() <= rect.bottom()
                && rect.top() <= b.bottom())
                expected.push_back(int(i));
        }
        EXPECT_EQ(sorted(index.query(rect)), expected);
    }
}

// Room made ahead (its memory faulted in elsewhere meanwhile) holds the same
// index a fresh one makes, and is handed out only when it is new.
TEST(CanvasSpatialIndex, AnIndexBuiltInRoomMadeAheadAnswersAsAFreshOne)
{
    QRandomGenerator random(7);
    std::vector<CanvasLayerNode> nodes;
    for (int i = 0; i < 3000; ++i)
        nodes.push_back(indexNode({random.bounded(4000.0), random.bounded(4000.0), 40, 30},
                                  i % 5 == 0 ? random.bounded(6.28) : 0.0));
    CanvasLayerTree tree;
    tree.setNodes(nodes);
    std::vector<std::pair<const void*, size_t>> blocks;
    const auto touch = [&blocks](const void* data, size_t bytes) { blocks.emplace_back(data, bytes); };
    CanvasSpatialIndex ahead;
    ahead.reserve(nodes.size(), touch);
    ASSERT_FALSE(blocks.empty());
    size_t bytes = 0;
    for (const auto& [data, size] : blocks) {
        EXPECT_NE(data, nullptr);
        bytes += size;
    }
    EXPECT_GE(bytes, nodes.size() * sizeof(QRectF));
    blocks.clear();
    ahead.reserve(nodes.size(), touch);
    EXPECT_TRUE(blocks.empty()) << "room already there is not handed out again";

    CanvasSpatialIndex moved(std::move(ahead));
    moved.rebuild(tree);
    CanvasSpatialIndex fresh;
    fresh.rebuild(tree);
    EXPECT_EQ(moved.indexedCount(), fresh.indexedCount());
    EXPECT_EQ(moved.extent(), fresh.extent());
    for (const QRectF& rect : {QRectF(0, 0, 500, 500), QRectF(1800, 900, 1200, 300), fresh.extent()})
        EXPECT_EQ(sorted(moved.query(rect)), sorted(fresh.query(rect)));
}

TEST(CanvasSpatialIndex, ALongRotatedCardIsFoundByItsRotatedBounds)
{
    // A 1000 x 10 card turned upright: its body runs through y = -495...505,
    // far outside its unrotated frame.
    CanvasLayerTree tree;
    tree.setNodes({indexNode({0, 0, 1000, 10}, 3.14159265358979 / 2)});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    EXPECT_EQ(index.query({495, 400, 10, 10}), (std::vector<int>{0}));
    EXPECT_TRUE(index.query({900, 0, 10, 10}).empty());
}

TEST(CanvasSpatialIndex, DegenerateNodesAreNeverIndexed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CanvasLayerTree tree;
    tree.setNodes({indexNode({0, 0, nan, 10}), indexNode({0, 0, 0, 0}), indexNode({5, 5, 10, 10})});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    EXPECT_EQ(index.indexedCount(), 1);
    EXPECT_EQ(index.query({-1e9, -1e9, 2e9, 2e9}), (std::vector<int>{2}));
    EXPECT_EQ(index.queryPoint({7, 7}), (std::vector<int>{2}));
    CanvasLayerTree empty;
    index.rebuild(empty);
    EXPECT_TRUE(index.query({0, 0, 10, 10}).empty());
}

} // namespace
} // namespace quorvane
