/*
 * Tests the static layer's answer to whether every image card in view shows its image. The layer
 * reads the tree and the spatial index but keeps its own record of which nodes lack an image, so
 * each change to the tree must be reported to it. The fixture's helpers make those reports in
 * order, and the splice test makes them by hand.
 */
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasNodeImage.h"
#include "canvas/CanvasSpatialIndex.h"
#include "views/canvas/CanvasStaticLayer.h"

#include <gtest/gtest.h>

#include <QImage>

namespace quorvane::test {
namespace {

CanvasLayerNode imageNode(QRectF frame)
{
    CanvasLayerNode node;
    node.id = QUuid::createUuid();
    node.kind = CanvasNodeKind::image;
    node.frame = frame;
    // Marked drawable but given no image, so the node counts as lacking one until giveImage().
    node.drawable = true;
    return node;
}

class CanvasStaticLayerTest : public ::testing::Test {
protected:
    void setNodes(std::vector<CanvasLayerNode> nodes)
    {
        // The index is built from the tree and the image states are noted last, so both see the
        // new nodes.
        tree.setNodes(std::move(nodes));
        index.rebuild(tree);
        layer.noteEveryImageState();
    }
    // The node's image arrives, as the image loader hands it over.
    void giveImage(size_t i)
    {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        tree.mutableNodes()[i].image =
            std::make_shared<const CanvasNodeImage>(CanvasNodeImage::prepare(picture, 0, false, false, false));
        // The image was written into the node in place, so the change is announced twice: to the
        // tree and to the layer.
        tree.bumpContent();
        layer.imageChanged(tree.nodes()[i].id, i);
    }
    static CanvasViewport view(QSize size) { return {1.0, QPointF(0, 0), size}; }

    CanvasLayerTree tree;
    CanvasSpatialIndex index;
    // Declared after the tree and index it is built from, since members are constructed in this
    // order and destroyed in reverse.
    CanvasStaticLayer layer{tree, index};
};

TEST_F(CanvasStaticLayerTest, AFrameIsCompleteOnceEveryImageCardInViewShowsItsImage)
{
    setNodes({imageNode({0, 0, 100, 100}), imageNode({300, 0, 100, 100})});
    const CanvasViewport both = view({400, 100});
    // 150 points wide, this ends before the second card, which starts at 300.
    const CanvasViewport first = view({150, 100});
    EXPECT_FALSE(layer.allVisibleImagesShown(both));

    giveImage(0);
    EXPECT_TRUE(layer.allVisibleImagesShown(first));
    EXPECT_FALSE(layer.allVisibleImagesShown(both));

    giveImage(1);
    EXPECT_TRUE(layer.allVisibleImagesShown(both));
}

TEST_F(CanvasStaticLayerTest, ANodeSplicedAwayNoLongerCountsAsLackingItsImage)
{
    setNodes({imageNode({0, 0, 100, 100}), imageNode({120, 0, 100, 100}), imageNode({240, 0, 100, 100})});
    giveImage(0);
    giveImage(2);
    const CanvasViewport all = view({400, 100});
    EXPECT_FALSE(layer.allVisibleImagesShown(all));

    // The middle card goes and a card with its image comes at the end.
    CanvasLayerNode coming = imageNode({360, 0, 30, 30});
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    coming.image = std::make_shared<const CanvasNodeImage>(CanvasNodeImage::prepare(picture, 0, false, false, false));
    // Old position to new: the first card stays at 0, the second goes (-1), the third moves from 2
    // to 1. The new card takes position 2.
    const std::vector<int> next{0, -1, 1};
    const std::vector<size_t> at{2};
    // Must come before the splice, while 1 still means the card that leaves.
    layer.noteLeaving(1);
    tree.splice(next, at, {coming});
    layer.spliceImageStates(next, at);
    layer.noteImageState(2);
    index.rebuild(tree);
    EXPECT_TRUE(layer.allVisibleImagesShown(all));

    // Every image gone: the count stays right, whatever the view.
    for (size_t i = 0; i < tree.nodes().size(); ++i) {
        tree.mutableNodes()[i].image.reset();
        tree.bumpContent();
        layer.imageChanged(tree.nodes()[i].id, i);
    }
    EXPECT_FALSE(layer.allVisibleImagesShown(view({50, 50})));
    // This offset shows the canvas from 1000 to 1050 each way, where no card lies, so the missing
    // images do not matter.
    EXPECT_TRUE(layer.allVisibleImagesShown({1.0, QPointF(-1000, -1000), QSize(50, 50)}));
}

} // namespace
} // namespace quorvane::test
