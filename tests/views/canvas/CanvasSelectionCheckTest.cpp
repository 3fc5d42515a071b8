/*
 * Tests how a selection of cards is vouched for: cards that may not be selected are dropped, and a
 * selection found selectable is remembered as such until something it rests on changes. Each test
 * loads cards onto a board, fills a layer tree from them where wanted, and builds the check over
 * the view model, the canvas state and that tree.
 */
#include "viewmodels/editing/EditingFixture.h"

#include "canvas/CanvasLayerTree.h"
#include "views/canvas/CanvasSelectionCheck.h"

namespace quorvane::test {
namespace {

class CanvasSelectionCheckTest : public EditingTest {
protected:
    // Nodes standing for the board's canvas cards, in their order.
    void nodesForCards()
    {
        std::vector<CanvasLayerNode> nodes;
        for (const auto& card : vm->canvasCards()) {
            CanvasLayerNode node;
            node.id = card->id();
            node.frame = QRectF(card->positionX(), card->positionY(), card->width(), card->height());
            nodes.push_back(node);
        }
        tree.setNodes(std::move(nodes));
    }

    CanvasLayerTree tree;
};

TEST_F(CanvasSelectionCheckTest, SanitizeDropsCardsThatMayNotBeSelected)
{
    // With nodes each card is found where its node stands; without, the list is read whole.
    for (const bool withNodes : {true, false}) {
        SCOPED_TRACE(withNodes ? "nodes" : "no nodes");
        auto free = canvasCard(QStringLiteral("free"));
        auto locked = canvasCard(QStringLiteral("locked"), CardType::image, {200, 0, 100, 100});
        auto text = canvasCard(QStringLiteral("text"), CardType::text, {400, 0, 100, 100});
        locked->setIsLocked(true);
        load();
        // The tree belongs to the fixture and both passes share it, so without this the second
        // pass would still see the first pass's nodes.
        tree = CanvasLayerTree();
        if (withNodes)
            nodesForCards();
        CanvasSelectionCheck check(*vm, vm->canvasState(), tree);
        // Set on the view model and not through the check, so the locked and the text card are in
        // the selection when sanitize() runs.
        vm->setSelectedCardIDs(ids({free, locked, text}));
        check.sanitize();
        EXPECT_EQ(vm->selectedCardIDs(), ids({free}));
        EXPECT_EQ(vm->selectedCardID(), free->id());
        EXPECT_TRUE(check.isKnownSelectable());
    }
}

TEST_F(CanvasSelectionCheckTest, ASelectionStaysKnownSelectableOnlyWhileNothingItDependsOnChanges)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    nodesForCards();
    CanvasSelectionCheck check(*vm, vm->canvasState(), tree);
    EXPECT_FALSE(check.isKnownSelectable());

    check.set(ids({a, b}));
    check.noteSelectable();
    EXPECT_TRUE(check.isKnownSelectable());
    EXPECT_FALSE(check.isKnownEveryTopLevel());

    // Another selection.
    check.set(ids({a}));
    EXPECT_FALSE(check.isKnownSelectable());
    // The caller's word is taken for this: only a is selected although b is on the board too, and
    // the answer is still yes.
    check.noteSelectable(true);
    EXPECT_TRUE(check.isKnownEveryTopLevel());

    // A canvas card written since may no longer be selectable.
    a->setIsLocked(true);
    // Nobody told the check about the lock; it has to notice the write by itself.
    EXPECT_FALSE(check.isKnownSelectable());
    check.sanitize();
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    EXPECT_TRUE(check.isKnownSelectable());

    // A locked canvas allows no card.
    check.set(ids({b}));
    check.noteSelectable();
    vm->canvasState().setIsCanvasLocked(true);
    EXPECT_FALSE(check.isKnownSelectable());
}

} // namespace
} // namespace quorvane::test
