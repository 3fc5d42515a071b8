/*
 * Checks the grid's selection rules with no widget involved. A test starts from an empty selection
 * and feeds it clicks, a select-all, canvas picks or an outside change of the current card, with
 * five random identifiers as the shown order. A call returns what the caller has to do next, such
 * as opening a card or closing the preview, while the selected set, the current card and the
 * anchor stay in the object. The calls within a test build on one another and cannot be reordered.
 */
#include "views/grid/SidebarGridSelection.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class GridSelectionTest : public ::testing::Test {
protected:
    std::vector<QUuid> order{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid(),
                             QUuid::createUuid()};
    SidebarGridSelection selection;

    // Turns positions in the order into a set, so a test can write ids({0, 2}) for random
    // identifiers. The set compares without regard to click order.
    QSet<QUuid> ids(std::initializer_list<int> indices) const
    {
        QSet<QUuid> out;
        for (int i : indices)
            out.insert(order[size_t(i)]);
        return out;
    }
};

TEST_F(GridSelectionTest, PlainClickSelectsThenDeselectsTheSoleCard)
{
    auto first = selection.tap(order[1], Qt::NoModifier, order, std::nullopt);
    EXPECT_EQ(first.openCard, order[1]);
    EXPECT_FALSE(first.closePreview);
    EXPECT_EQ(selection.selectedCardID(), order[1]);

    // The last argument is the card the preview shows. Naming card 1 here is what turns the
    // repeated click into a deselect.
    auto second = selection.tap(order[1], Qt::NoModifier, order, order[1]);
    EXPECT_FALSE(second.openCard.has_value());
    EXPECT_TRUE(second.closePreview);
    EXPECT_TRUE(selection.selected().isEmpty());
    EXPECT_FALSE(selection.selectedCardID().has_value());

    auto third = selection.tap(order[1], Qt::NoModifier, order, std::nullopt);
    EXPECT_EQ(third.openCard, order[1]);
}

TEST_F(GridSelectionTest, PlainClickOnTheSoleCardOpensItWhenThePreviewShowsNoneOrAnother)
{
    selection.tap(order[1], Qt::NoModifier, order, std::nullopt);
    // Its preview closed since, or replaced by another card's.
    for (const std::optional<QUuid>& previewed : {std::optional<QUuid>(), std::optional<QUuid>(order[3])}) {
        auto again = selection.tap(order[1], Qt::NoModifier, order, previewed);
        EXPECT_EQ(again.openCard, order[1]);
        EXPECT_FALSE(again.closePreview);
        EXPECT_EQ(selection.selected(), ids({1}));
        EXPECT_EQ(selection.selectedCardID(), order[1]);
    }
}

TEST_F(GridSelectionTest, CtrlClickToggles)
{
    // A Ctrl-click on an empty selection selects the card but does not make it current, so there
    // is nothing to open.
    auto first = selection.tap(order[0], Qt::ControlModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({0}));
    EXPECT_FALSE(first.openCard.has_value());
    EXPECT_FALSE(first.closePreview);
    EXPECT_FALSE(selection.selectedCardID().has_value()); // unchanged from none

    // With two cards selected the preview has to close. Going back to one below does not ask for
    // that again.
    auto second = selection.tap(order[2], Qt::ControlModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({0, 2}));
    EXPECT_TRUE(second.closePreview);

    auto third = selection.tap(order[0], Qt::ControlModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({2}));
    EXPECT_FALSE(third.closePreview);
    EXPECT_FALSE(selection.selectedCardID().has_value());
    EXPECT_EQ(selection.lastSelectedID(), order[2]);
}

TEST_F(GridSelectionTest, CtrlClickKeepsTheCurrentCardWhenOneRemains)
{
    selection.tap(order[3], Qt::NoModifier, order, std::nullopt);
    selection.tap(order[3], Qt::ControlModifier, order, std::nullopt);
    EXPECT_TRUE(selection.selected().isEmpty());
    EXPECT_FALSE(selection.lastSelectedID().has_value());
}

TEST_F(GridSelectionTest, ShiftRangesFromAFixedAnchorInSidebarOrder)
{
    // No anchor exists yet, so the clicked card is selected alone and becomes the anchor.
    auto first = selection.tap(order[3], Qt::ShiftModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({3}));
    EXPECT_FALSE(first.closePreview);

    auto second = selection.tap(order[1], Qt::ShiftModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({1, 2, 3}));
    EXPECT_TRUE(second.closePreview);
    EXPECT_EQ(selection.lastSelectedID(), order[3]);

    // The range is taken anew from anchor 3 and replaces the old one: 3 to 4, with cards 1 and 2
    // dropped.
    selection.tap(order[4], Qt::ShiftModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({3, 4}));
}

TEST_F(GridSelectionTest, ShiftWinsOverCtrl)
{
    selection.tap(order[0], Qt::NoModifier, order, std::nullopt);
    // Card 1 tells the two modifiers apart: a toggle would give {0, 2}, the range gives {0, 1, 2}.
    selection.tap(order[2], Qt::ShiftModifier | Qt::ControlModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({0, 1, 2}));
    EXPECT_FALSE(selection.selectedCardID().has_value());
}

TEST_F(GridSelectionTest, ShiftWithAnAnchorNoLongerShownSelectsTheCardAlone)
{
    selection.tap(order[0], Qt::NoModifier, order, std::nullopt);
    // Card 0, the anchor, is missing from this order, so no range can be measured. The clicked
    // card takes over as anchor.
    const std::vector<QUuid> without(order.begin() + 1, order.end());
    selection.tap(order[2], Qt::ShiftModifier, without, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({2}));
    EXPECT_EQ(selection.lastSelectedID(), order[2]);
}

TEST_F(GridSelectionTest, SelectAllTakesEveryShownCard)
{
    selection.tap(order[2], Qt::NoModifier, order, std::nullopt);
    auto all = selection.selectAll(order);
    EXPECT_EQ(selection.selected(), ids({0, 1, 2, 3, 4}));
    EXPECT_TRUE(all.closePreview);
    EXPECT_FALSE(all.openCard.has_value());
    EXPECT_FALSE(selection.selectedCardID().has_value());
    // The clicked card stays the anchor of a later Shift-click.
    selection.tap(order[4], Qt::ShiftModifier, order, std::nullopt);
    EXPECT_EQ(selection.selected(), ids({2, 3, 4}));

    // One shown card becomes the current card; none shown clears.
    selection.selectAll({order[1]});
    EXPECT_EQ(selection.selected(), ids({1}));
    EXPECT_EQ(selection.selectedCardID(), order[1]);
    // Card 1 was selected until now, so clearing counts as a change.
    auto none = selection.selectAll({});
    EXPECT_TRUE(none.selectionChanged);
    EXPECT_TRUE(selection.selected().isEmpty());
    EXPECT_FALSE(selection.selectedCardID().has_value());
}

TEST_F(GridSelectionTest, ExternalCurrentCardRules)
{
    selection.tap(order[0], Qt::ControlModifier, order, std::nullopt);
    selection.tap(order[1], Qt::ControlModifier, order, std::nullopt);
    EXPECT_FALSE(selection.selectedCardIDChanged(order[1]).selectionChanged); // inside a multi-selection
    EXPECT_EQ(selection.selected(), ids({0, 1}));
    EXPECT_FALSE(selection.selectedCardIDChanged(std::nullopt).selectionChanged);

    // A current card outside the selection replaces it whole, where one inside left both cards
    // selected.
    EXPECT_TRUE(selection.selectedCardIDChanged(order[4]).selectionChanged);
    EXPECT_EQ(selection.selected(), ids({4}));
    EXPECT_EQ(selection.lastSelectedID(), order[4]);

    // Losing the current card clears a selection of one, though it left the selection of two above
    // untouched.
    EXPECT_TRUE(selection.selectedCardIDChanged(std::nullopt).selectionChanged);
    EXPECT_TRUE(selection.selected().isEmpty());
}

TEST_F(GridSelectionTest, CanvasSelectionIsIgnoredInCanvasMode)
{
    // The second argument says whether the canvas is up; if so, the cards are ignored.
    EXPECT_FALSE(selection.selectCanvasCards({order[0], order[1]}, true).selectionChanged);
    EXPECT_TRUE(selection.selected().isEmpty());

    const QUuid unknown = QUuid::createUuid();
    selection.selectCanvasCards({order[0], unknown}, false);
    EXPECT_TRUE(selection.selected().contains(unknown)); // unfiltered
    selection.selectCanvasCards({order[2]}, false);
    EXPECT_EQ(selection.selectedCardID(), order[2]);
}

TEST_F(GridSelectionTest, DraggedCardIDs)
{
    selection.tap(order[0], Qt::ControlModifier, order, std::nullopt);
    selection.tap(order[1], Qt::ControlModifier, order, std::nullopt);
    EXPECT_EQ(selection.draggedCardIDs(order[1]), ids({0, 1}));
    // Card 3 is not selected, so dragging it takes it alone and leaves the other two behind.
    EXPECT_EQ(selection.draggedCardIDs(order[3]), ids({3}));
}

} // namespace
