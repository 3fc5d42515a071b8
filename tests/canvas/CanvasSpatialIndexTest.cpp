/*
 * Checks the canvas's spatial index against two references: a plain scan over node bounds, and a
 * second index built afresh over the same tree. Boards are made as node lists, put into a layer
 * tree and indexed with rebuild; later tests change the tree first and then hand the index the
 * same change through splice or refresh. Answers are list positions, not ids, so a change that
 * shifts positions has to reach the index as well. Where the index declines a change, it must
 * still answer for the board as it was before.
 */
#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSpatialIndex.h"
#include "SpliceSteps.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>
#include <limits>

namespace quorvane {
namespace {

// Builds a node as the index sees one: the drawable flag is worked out from the frame here, once,
// so a test that edits the frame later keeps the old flag. The angle is in radians, and the id is
// new on each call, so two nodes with equal frames still differ.
CanvasLayerNode indexNode(QRectF frame, double angle = 0)
{
    CanvasLayerNode node;
    node.id = QUuid::createUuid();
    node.frame = frame;
    node.angle = angle;
    node.drawable = CanvasGeometry::isDrawableFrame(frame);
    return node;
}

// Puts query results in ascending order before they are compared, so the tests ask for the same
// set of positions and leave the index free to report them in its own order.
std::vector<int> sorted(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(CanvasSpatialIndex, QueriesMatchABruteForceScan)
{
    // The fixed seed repeats the same sequence of numbers on each run, so a failure can be
    // reproduced.
    QRandomGenerator random(42);
    std::vector<CanvasLayerNode> nodes;
    for (int i = 0; i < 2000; ++i) {
        const double w = 5 + random.bounded(60.0);
        // Widths run from 5 to just under 65 and heights are 0.7 of that. About half the cards are
        // turned, so both plain frames and rotated bounds are exercised.
        nodes.push_back(indexNode({random.bounded(5000.0), random.bounded(5000.0), w, w * 0.7},
                                  random.bounded(2) ? random.bounded(6.28) : 0.0));
    }
    nodes.push_back(indexNode({-20000, -20000, 60000, 60000})); // one giant
    CanvasLayerTree tree;
    tree.setNodes(nodes);
    CanvasSpatialIndex index;
    index.rebuild(tree);
    EXPECT_EQ(index.hugeCount(), 1);
    // The giant is in both counts: 2000 cards and 1 giant make 2001, of which 1 is huge.
    EXPECT_EQ(index.indexedCount(), 2001);
    // Small views at random, then views of the whole board and beyond.
    std::vector<QRectF> rects;
    for (int q = 0; q < 50; ++q)
        rects.emplace_back(random.bounded(5000.0) - 500, random.bounded(5000.0) - 500, random.bounded(900.0),
                           random.bounded(900.0));
    // Three views around the limits: exactly the extent, 10 beyond it on each side, and 1 inside
    // it, where bounds that end at the border are cut by the view.
    rects.push_back(index.extent());
    rects.push_back(index.extent().adjusted(-10, -10, 10, 10));
    rects.push_back(index.extent().adjusted(1, 1, -1, -1));
    for (const QRectF& rect : rects) {
        std::vector<int> expected;
        for (size_t i = 0; i < nodes.size(); ++i) {
            // The scan uses the upright bounds of the turned card, not its exact outline, so a
            // view that meets just an empty corner of those bounds still counts as a hit.
            const QRectF b = CanvasGeometry::boundsForRect(nodes[i].frame, nodes[i].angle);
            // The comparisons include equality: bounds that merely touch the view belong to the
            // answer. A change to strict comparison in the index would show up here, above all
            // with the view equal to the extent.
            if (b.left() <= rect.right() && rect.left() <= b.right() && b.top() <= rect.bottom()
                && rect.top() <= b.bottom())
                expected.push_back(int(i));
        }
        // The expected list is filled with rising i and is in order already, so just the query's
        // result needs sorting.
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
    // Notes the address and size of each block handed out, without writing to the memory.
    const auto touch = [&blocks](const void* data, size_t bytes) { blocks.emplace_back(data, bytes); };
    CanvasSpatialIndex ahead;
    ahead.reserve(nodes.size(), touch);
    ASSERT_FALSE(blocks.empty());
    size_t bytes = 0;
    for (const auto& [data, size] : blocks) {
        EXPECT_NE(data, nullptr);
        bytes += size;
    }
    // A lower bound only: room for at least one rectangle per node, which with four doubles each
    // is 3000 * 32 = 96000 bytes. What else the index sets aside may come on top.
    EXPECT_GE(bytes, nodes.size() * sizeof(QRectF));
    blocks.clear();
    ahead.reserve(nodes.size(), touch);
    EXPECT_TRUE(blocks.empty()) << "room already there is not handed out again";

    // The reserved index is moved before it is filled, so the test also covers handing the room
    // over to another object. From here on only the new object is used.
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
    // The card turns about its centre (500, 5), so its bounds run from x = 495 to 505. This view
    // lies at y = 400, where only the turned card reaches; the next one lies inside the unturned
    // frame at x = 900, where nothing is left.
    EXPECT_EQ(index.query({495, 400, 10, 10}), (std::vector<int>{0}));
    EXPECT_TRUE(index.query({900, 0, 10, 10}).empty());
}

TEST(CanvasSpatialIndex, DegenerateNodesAreNeverIndexed)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CanvasLayerTree tree;
    // One frame with a NaN width, one with no size and one proper card. The proper one must be
    // reported as 2, its place in the tree's list, and not as 0, its place among the indexed
    // nodes.
    tree.setNodes({indexNode({0, 0, nan, 10}), indexNode({0, 0, 0, 0}), indexNode({5, 5, 10, 10})});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    EXPECT_EQ(index.indexedCount(), 1);
    EXPECT_EQ(index.query({-1e9, -1e9, 2e9, 2e9}), (std::vector<int>{2}));
    EXPECT_EQ(index.queryPoint({7, 7}), (std::vector<int>{2}));
    CanvasLayerTree empty;
    // A rebuild over an empty tree has to drop the earlier content: the view below overlaps the
    // card at (5, 5), so a leftover entry would be found.
    index.rebuild(empty);
    EXPECT_TRUE(index.query({0, 0, 10, 10}).empty());
}

// The same answers as an index built afresh over the same tree: every
// query, every point, every node's bounds and the counts.
void expectAnswersAsARebuild(const CanvasSpatialIndex& index, const CanvasLayerTree& tree)
{
    CanvasSpatialIndex fresh;
    fresh.rebuild(tree);
    // A failed ASSERT leaves only this helper, not the test that called it; the remaining
    // comparisons are skipped and the caller runs on.
    ASSERT_EQ(index.indexedCount(), fresh.indexedCount());
    EXPECT_EQ(index.hugeCount(), fresh.hugeCount());
    // Runs over the tree's whole list, so nodes that are not drawn are compared too, by their flag
    // and their bounds.
    for (size_t i = 0; i < tree.nodes().size(); ++i) {
        EXPECT_EQ(index.isIndexed(int(i)), fresh.isIndexed(int(i))) << i;
        EXPECT_EQ(index.boundsOf(int(i)), fresh.boundsOf(int(i))) << i;
    }
    QRandomGenerator random(11);
    std::vector<QRectF> rects{fresh.extent(), fresh.extent().adjusted(-50, -50, 50, 50), QRectF(-1e9, -1e9, 2e9, 2e9)};
    // The grid board covers about 3000 x 2000. Views start between -100 and 3100 across and
    // between -100 and 2100 down, so some straddle the edge or lie outside.
    for (int q = 0; q < 60; ++q)
        rects.emplace_back(random.bounded(3200.0) - 100, random.bounded(2200.0) - 100, random.bounded(600.0),
                           random.bounded(400.0));
    for (const QRectF& rect : rects)
        EXPECT_EQ(sorted(index.query(rect)), sorted(fresh.query(rect))) << rect.x() << "," << rect.y();
    for (const CanvasLayerNode& node : tree.nodes()) {
        const QPointF centre = node.frame.center();
        EXPECT_EQ(sorted(index.queryPoint(centre)), sorted(fresh.queryPoint(centre)));
    }
}

// A board of 30 x 20 cards, 100 x 80 every 100 x 100, a few of them turned.
std::vector<CanvasLayerNode> gridNodes()
{
    std::vector<CanvasLayerNode> nodes;
    // Row by row, so the card at a row and column has position row * 30 + column: position 250 is
    // row 8, column 10, with its corner at (1000, 800). The cases below count on this numbering.
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 30; ++column)
            nodes.push_back(indexNode({column * 100.0, row * 100.0, 90, 80}, (row + column) % 7 == 0 ? 0.4 : 0.0));
    }
    return nodes;
}

// A few cards gone and come, as a delete, its undo or an import splices
// the tree: the index brought along answers as one built afresh, and gives
// up (unchanged) where a rebuild is needed.
TEST(CanvasSpatialIndex, AnIndexEmptiedBySpliceIsRebuiltWhenCardsComeBack)
{
    // A search or filter that leaves no card, then its clearing: every node
    // comes back into an index that holds none.
    const std::vector<CanvasLayerNode> grid = gridNodes();
    const std::vector<CanvasLayerNode> start(grid.begin(), grid.begin() + 4);
    CanvasLayerTree tree;
    tree.setNodes(start);
    CanvasSpatialIndex index;
    index.rebuild(tree);
    // The tree is spliced first, since the index is given the tree as it stands after the change
    // together with the same step lists. A -1 for each old node means that all of them leave.
    tree.splice(std::vector<int>(start.size(), -1), {}, {});
    ASSERT_TRUE(index.splice(tree, std::vector<int>(start.size(), -1), {}));
    expectAnswersAsARebuild(index, tree);
    std::vector<size_t> at;
    for (size_t i = 0; i < 3; ++i)
        at.push_back(i);
    // Three of the four return. The list of old nodes' new positions is empty in the next call
    // because the tree holds none by then.
    const std::vector<CanvasLayerNode> back(start.begin(), start.begin() + 3);
    tree.splice({}, at, back);
    // As the canvas does: a splice it cannot take is a rebuild.
    if (!index.splice(tree, {}, at))
        index.rebuild(tree);
    expectAnswersAsARebuild(index, tree);
    // Guards against both indexes being wrong in the same way: the view takes in the whole board
    // and must find exactly the three cards.
    EXPECT_EQ(index.query(QRectF(-10000, -10000, 20000, 20000)).size(), back.size());
}

TEST(CanvasSpatialIndex, ASplicedIndexAnswersAsARebuiltOne)
{
    const std::vector<CanvasLayerNode> start = gridNodes();
    struct Case {
        const char* what;
        std::vector<int> leaving; // list positions
        std::vector<std::pair<size_t, CanvasLayerNode>> coming; // new list positions
        bool spliced = true; // false: too much, or outside the grid
    };
    // Coming positions count in the finished list: three cards join 600, so 602 is the last place.
    // In the third case the new card takes position 250 with the same frame as the old card there,
    // which moves on to 251, so the two lie on top of each other.
    const std::vector<Case> cases{
        {"one card from the middle", {250}, {}},
        {"the first and the last", {0, 599}, {}},
        {"one back where it was", {}, {{250, indexNode({1000, 800, 90, 80})}}},
        {"one out and another in at its place", {42}, {{42, indexNode({1210, 130, 60, 60}, 1.0)}}},
        {"new ones in front, behind and overlapping", {},
         {{0, indexNode({5, 5, 300, 300})},
          {300, indexNode({1450, 950, 90, 80})},
          {602, indexNode({2800, 1800, 50, 50})}}},
        {"one covering much of the board", {}, {{10, indexNode({0, 0, 2900, 1900})}}},
        {"one that is never drawn", {}, {{5, indexNode({100, 100, 0, 0})}}},
        {"a few scattered out", {3, 77, 78, 79, 400, 598}, {}},
        {"one beyond the board", {}, {{0, indexNode({5000, 5000, 90, 80})}}, false},
        {"most of the board", [] {
             std::vector<int> most;
             for (int i = 0; i < 500; ++i)
                 most.push_back(i);
             return most;
         }(), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasLayerTree tree;
        tree.setNodes(start);
        CanvasSpatialIndex index;
        index.rebuild(tree);
        // For the case with 42 leaving and 42 coming, old node 41 stays at 41, old 42 gets -1, and
        // old 43 skips the taken place 42 and stays at 43.
        const auto [next, at, made] = test::spliceSteps(start.size(), c.leaving, c.coming);
        // The board before the splice, kept as the reference for a declined change: the index must
        // then answer as if it had not been asked.
        CanvasLayerTree before;
        before.setNodes(start);
        tree.splice(next, at, made);
        ASSERT_EQ(index.splice(tree, next, at), c.spliced);
        if (c.spliced)
            expectAnswersAsARebuild(index, tree);
        else
            expectAnswersAsARebuild(index, before);
    }
}

// Cards moved, turned, hidden and shown again in place, as a drag's end or
// an edit leaves them.
TEST(CanvasSpatialIndex, ARefreshedIndexAnswersAsARebuiltOne)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, QRectF>> moved; // node, new frame
        std::vector<std::pair<int, double>> turned; // node, new angle
        std::vector<int> undrawn;
        // False where refresh must decline and leave the index as it was.
        bool refreshed = true;
    };
    // Node 31 is row 1, column 1 and so starts at (100, 100). Node 0 is one of the turned cards,
    // because (0 + 0) % 7 is 0, which is why it serves for the case that straightens one.
    const std::vector<Case> cases{
        {"one card moved a little", {{31, {140, 130, 90, 80}}}, {}, {}},
        {"one card moved across the board", {{0, {2800, 1850, 90, 80}}}, {}, {}},
        {"one card turned", {}, {{100, 1.2}}, {}},
        {"a turned card put straight", {}, {{0, 0.0}}, {}},
        {"cards grown to cover much of the board", {{1, {0, 0, 2000, 1500}}, {2, {100, 100, 2500, 1800}}}, {}, {}},
        {"a card drawn no more", {}, {}, {{12}}},
        {"the same card named twice", {{5, {520, 20, 90, 80}}, {5, {520, 20, 90, 80}}}, {}, {}},
        {"a card moved beyond the board", {{9, {-4000, 0, 90, 80}}}, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CanvasLayerTree tree;
        tree.setNodes(gridNodes());
        CanvasSpatialIndex index;
        index.rebuild(tree);
        CanvasLayerTree before;
        // A second call makes new ids but the same frames and angles, which is enough since the
        // comparison goes by position and bounds.
        before.setNodes(gridNodes());
        std::vector<int> changed;
        // Nodes are edited in place behind the index's back; the list of changed positions is all
        // it is told. That list may name a node twice, as one case does on purpose.
        auto& nodes = tree.mutableNodes();
        for (const auto& [i, frame] : c.moved) {
            nodes[size_t(i)].frame = frame;
            changed.push_back(i);
        }
        for (const auto& [i, angle] : c.turned) {
            nodes[size_t(i)].angle = angle;
            changed.push_back(i);
        }
        for (int i : c.undrawn) {
            nodes[size_t(i)].drawable = false;
            changed.push_back(i);
        }
        ASSERT_EQ(index.refresh(tree, changed), c.refreshed);
        if (c.refreshed)
            expectAnswersAsARebuild(index, tree);
        else
            expectAnswersAsARebuild(index, before);
    }
}

// A card deleted and the delete undone, each as a splice: the click on its
// place finds it again, and only it.
TEST(CanvasSpatialIndex, ACardDeletedAndBroughtBackIsHitAgain)
{
    const std::vector<CanvasLayerNode> start = gridNodes();
    CanvasLayerTree tree;
    tree.setNodes(start);
    CanvasSpatialIndex index;
    index.rebuild(tree);
    const CanvasLayerNode gone = start[45];
    const QPointF place = gone.frame.center();
    // Makes sure that the spot is hit by card 45 alone before the delete; otherwise the empty
    // answer expected later would prove nothing.
    ASSERT_EQ(index.queryPoint(place), (std::vector<int>{45}));

    std::vector<int> out(start.size());
    // Cards before 45 stay, 45 leaves and those behind move up by one, so old 46 becomes 45. The
    // query after the splice checks this shift.
    for (size_t i = 0; i < start.size(); ++i)
        out[i] = i < 45 ? int(i) : i == 45 ? -1 : int(i) - 1;
    tree.splice(out, {}, {});
    ASSERT_TRUE(index.splice(tree, out, {}));
    EXPECT_TRUE(index.queryPoint(place).empty());
    EXPECT_EQ(index.queryPoint(start[46].frame.center()), (std::vector<int>{45}));

    std::vector<int> back(tree.nodes().size());
    // The reverse mapping, over the 599 cards left: positions from 45 on move back by one and free
    // place 45 for the returning card.
    for (size_t i = 0; i < back.size(); ++i)
        back[i] = i < 45 ? int(i) : int(i) + 1;
    tree.splice(back, {45}, {gone});
    ASSERT_TRUE(index.splice(tree, back, {45}));
    EXPECT_EQ(index.queryPoint(place), (std::vector<int>{45}));
    EXPECT_EQ(index.queryPoint(start[46].frame.center()), (std::vector<int>{46}));
    expectAnswersAsARebuild(index, tree);
}

} // namespace
} // namespace quorvane
