/*
 * Checks the layout commands (align, arrange, normalize) against a board of stored cards, on
 * numbers small enough to work out by hand. A test stores cards, loads the board, runs a command
 * and reads the cards back. A successful command returns a change that holds old and new values of
 * one field, position or size, which undo and redo write back. A refused command returns nothing
 * and leaves the cards as they were.
 */
#include "canvas/BoardLayoutTools.h"
#include "viewmodels/model/ViewModelFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane::test {
namespace {

// The layout commands on a board over a temporary store, with manual time.
class BoardLayout : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        // The width is asked for through a callback, so a test can change availableWidth after the
        // tools are built. A fixed locale keeps the machine's own settings out of the results.
        tools = std::make_unique<BoardLayoutTools>(*defaults, clock, [this] { return availableWidth; },
                                                   QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void TearDown() override
    {
        // The tools work on the base fixture's settings and clock, so they are destroyed before it
        // is taken down.
        tools.reset();
        ViewModelTest::TearDown();
    }

    // Sets the geometry before storing, and the tests later read a command's result through the
    // returned pointer.
    CardPtr stored(double x, double y, double width, double height)
    {
        auto card = makeCard(QStringLiteral("card"));
        card->setPositionX(x);
        card->setPositionY(y);
        card->setWidth(width);
        card->setHeight(height);
        return storeCard(card);
    }

    // Called once the cards are stored. With no autosave pending at this point, one seen later
    // must come from the command under test.
    void load()
    {
        vm->refreshAllCards(false);
        ASSERT_FALSE(vm->isAutosavePending());
    }

    static QPointF position(const CardPtr& card) { return {card->positionX(), card->positionY()}; }
    static QSizeF size(const CardPtr& card) { return {card->width(), card->height()}; }
    static QSet<QUuid> ids(std::initializer_list<CardPtr> cards)
    {
        QSet<QUuid> out;
        for (const auto& card : cards)
            out.insert(card->id());
        return out;
    }

    double availableWidth = 1200;
    std::unique_ptr<BoardLayoutTools> tools;
};

TEST_F(BoardLayout, AlignNeedsTwoCardsOnTheBoard)
{
    const auto a = stored(40, 0, 10, 10);
    load();
    EXPECT_FALSE(tools->align(ids({a}), vm.get(), CanvasAlign::Mode::left()));
    // The second identifier names no card.
    EXPECT_FALSE(tools->align({a->id(), QUuid::createUuid()}, vm.get(), CanvasAlign::Mode::left()));
    EXPECT_EQ(position(a), QPointF(40, 0));
    EXPECT_FALSE(vm->isAutosavePending());
}

TEST_F(BoardLayout, AlignMovesRestartsTheAutosaveAndReturnsOnlyPositions)
{
    const auto a = stored(40, 5, 10, 10);
    const auto b = stored(10, 6, 20, 10);
    load();
    const auto change = tools->align(ids({a, b}), vm.get(), CanvasAlign::Mode::left());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->field, CanvasLayoutChange::Field::position);
    // The left edge is the smaller x, 10, so a moves from 40 to 10 and keeps its y of 5. Card b is
    // already there and still gets an entry, with equal old and new values.
    EXPECT_EQ(change->entries, (std::vector<CanvasLayoutChange::Entry>{{a->id(), {40, 5}, {10, 5}},
                                                                        {b->id(), {10, 6}, {10, 6}}}));
    EXPECT_EQ(position(a), QPointF(10, 5));
    EXPECT_TRUE(vm->isAutosavePending());
}

TEST_F(BoardLayout, UndoAfterAlignKeepsACropAndAFolderMoveMadeSince)
{
    const auto a = stored(40, 0, 10, 10);
    const auto b = stored(10, 50, 10, 10);
    load();
    const auto change = tools->align(ids({a, b}), vm.get(), CanvasAlign::Mode::top());
    ASSERT_TRUE(change);
    // These edits touch the same two cards but other fields. Undo must write positions only;
    // putting back whole cards would lose them.
    a->setCropX(0.25);
    a->setCropWidth(0.5);
    b->setFolderID(7);
    b->setName(QString());

    change->undo(*vm);
    EXPECT_EQ(position(a), QPointF(40, 0));
    EXPECT_EQ(position(b), QPointF(10, 50));
    EXPECT_EQ(a->cropX(), 0.25);
    EXPECT_EQ(a->cropWidth(), 0.5);
    EXPECT_EQ(b->folderID(), 7);
    EXPECT_EQ(b->name(), QString());

    // Redo goes back to the aligned top edge, the smaller y of 0 and 50, so b returns to y 0.
    change->redo(*vm);
    EXPECT_EQ(position(b), QPointF(10, 0));
}

TEST_F(BoardLayout, UndoFindsCardsInsertedAfterTheBoardLoaded)
{
    load();
    auto fresh = makeCard(QStringLiteral("fresh"));
    fresh->setPositionX(300);
    // The card is in the list handed over but not yet on the board, so arranging works from the
    // list. Undo, in contrast, has to find the card through the view model, which is possible once
    // it is stored.
    const auto change = tools->arrange({fresh}, {}, CanvasArrange::Mode::pack, CanvasArrange::Direction::descending,
                                       vm.get());
    ASSERT_TRUE(change);
    storeCard(fresh);
    // Moves the card away, so that reading 300 again can only be the work of undo.
    fresh->setPositionX(5);
    change->undo(*vm);
    EXPECT_EQ(fresh->positionX(), 300);
}

TEST_F(BoardLayout, StackDrawsTheSmallestInFrontFromNow)
{
    const auto small = stored(0, 0, 10, 10);
    const auto large = stored(0, 0, 30, 30);
    const auto middle = stored(0, 0, 20, 20);
    load();
    ASSERT_TRUE(tools->align(ids({small, large, middle}), vm.get(), CanvasAlign::Mode::stack(large->id())));
    const QDateTime now = clock.now();
    // Later times are drawn further in front. By size the order is 30, 20, 10, so the large card
    // gets now, the middle one a millisecond more and the small one two.
    EXPECT_EQ(vm->displayOrderMap().value(large->id()), now);
    EXPECT_EQ(vm->displayOrderMap().value(middle->id()), now.addMSecs(1));
    EXPECT_EQ(vm->displayOrderMap().value(small->id()), now.addMSecs(2));
    // Centred on the anchor's centre (15, 15).
    EXPECT_EQ(position(small), QPointF(10, 10));
}

TEST_F(BoardLayout, TheRowUsesTheLayoutGapSetting)
{
    const auto a = stored(0, 0, 50, 10);
    const auto b = stored(0, 100, 60, 10);
    load();
    defaults->set(SettingsKeys::layoutGap, 12.0);
    ASSERT_TRUE(tools->align(ids({a, b}), vm.get(), CanvasAlign::Mode::horizontal()));
    // Card a starts at 0 and is 50 wide, so with the gap of 12 the next card starts at 62.
    EXPECT_EQ(b->positionX(), 62);
    // A negative gap counts as 0, so the cards touch at 50 and do not overlap.
    defaults->set(SettingsKeys::layoutGap, -5.0);
    ASSERT_TRUE(tools->align(ids({a, b}), vm.get(), CanvasAlign::Mode::horizontal()));
    EXPECT_EQ(b->positionX(), 50);
}

TEST_F(BoardLayout, ArrangeTakesEveryCardForAnEmptySelectionAndNoneForAForeignOne)
{
    const CardList cards = {stored(500, 500, 400, 100), stored(0, 900, 400, 100), stored(20, 0, 400, 100),
                            stored(70, 70, 400, 100)};
    load();
    // A selection that matches no card is not the same as an empty one: it changes nothing instead
    // of falling back to the whole board.
    EXPECT_FALSE(tools->arrange(cards, {QUuid::createUuid()}, CanvasArrange::Mode::order,
                                CanvasArrange::Direction::ascending, vm.get()));
    EXPECT_EQ(position(cards[0]), QPointF(500, 500));

    // 1200 wide at gap 0: three 400-wide cards a row, from the top-left corner of the set.
    const auto change = tools->arrange(cards, {}, CanvasArrange::Mode::order, CanvasArrange::Direction::ascending,
                                       vm.get());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->entries.size(), 4u);
    // Order mode follows the list and not the present places, so the card from (500, 500) comes
    // first. The corner (0, 0) combines the smallest x and the smallest y, which belong to
    // different cards. The fourth card no longer fits in 1200 and starts a row 100 lower.
    EXPECT_EQ(position(cards[0]), QPointF(0, 0));
    EXPECT_EQ(position(cards[2]), QPointF(800, 0));
    EXPECT_EQ(position(cards[3]), QPointF(0, 100));
}

TEST_F(BoardLayout, AWidthThatIsNotUsableFallsBackTo1200)
{
    availableWidth = std::numeric_limits<double>::quiet_NaN();
    const CardList cards = {stored(0, 0, 400, 100), stored(0, 0, 400, 100), stored(0, 0, 400, 100)};
    ASSERT_TRUE(tools->arrange(cards, {}, CanvasArrange::Mode::order, CanvasArrange::Direction::ascending, vm.get()));
    // The third card at 800 ends exactly at 1200, so it fits in the first row only with the
    // fallback width.
    EXPECT_EQ(position(cards[2]), QPointF(800, 0));
}

TEST_F(BoardLayout, CardsWithNonFiniteValuesAreLeftOutOfEveryTool)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto broken = stored(nan, 0, 100, 100);
    const auto a = stored(10, 10, 100, 100);
    const auto b = stored(200, 30, 200, 50);
    load();

    const auto arranged = tools->arrange({broken, a, b}, {}, CanvasArrange::Mode::optimal,
                                         CanvasArrange::Direction::ascending, vm.get());
    ASSERT_TRUE(arranged);
    EXPECT_EQ(arranged->entries.size(), 2u);
    const auto normalized = tools->normalize({broken, a, b}, {}, std::nullopt, CanvasNormalize::Basis::average,
                                             CanvasNormalize::Mode::size, vm.get());
    ASSERT_TRUE(normalized);
    // The average of 100x100 and 200x50 is 150x75. Had the broken card counted, the width would be
    // about 133.
    EXPECT_EQ(size(a), QSizeF(150, 75));
    // NaN is unequal even to itself, so a plain comparison could not show that the value was left
    // alone.
    EXPECT_TRUE(std::isnan(broken->positionX()));
    EXPECT_EQ(size(broken), QSizeF(100, 100));
    // Leaving out the broken card leaves one, which is below the two that align needs.
    EXPECT_FALSE(tools->align(ids({broken, a}), vm.get(), CanvasAlign::Mode::stack(std::nullopt)));
}

TEST_F(BoardLayout, NormalizeUndoRestoresOnlySizes)
{
    const auto reference = stored(0, 0, 200, 100);
    const auto other = stored(5, 5, 50, 300);
    load();
    // The third argument names the reference, so the second card's width of 50 is used although it
    // is not first in the list. Heights stay as they are.
    const auto change = tools->normalize({reference, other}, {}, other->id(), CanvasNormalize::Basis::first,
                                         CanvasNormalize::Mode::width, vm.get());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->field, CanvasLayoutChange::Field::size);
    EXPECT_EQ(size(reference), QSizeF(50, 100));
    // A move made after the command must survive the undo, since the change holds sizes only.
    other->setPositionX(999);
    change->undo(*vm);
    EXPECT_EQ(size(reference), QSizeF(200, 100));
    EXPECT_EQ(other->positionX(), 999);
}

TEST_F(BoardLayout, ScaleWithoutAReferenceAreaChangesNothing)
{
    // Zero width makes the area 0, which gives no usable target for scaling, so the command is
    // refused and no autosave is started.
    const auto flat = stored(0, 0, 0, 100);
    const auto other = stored(0, 0, 80, 80);
    load();
    EXPECT_FALSE(tools->normalize({flat, other}, {}, flat->id(), CanvasNormalize::Basis::first,
                                  CanvasNormalize::Mode::scale, vm.get()));
    EXPECT_EQ(size(other), QSizeF(80, 80));
    EXPECT_FALSE(vm->isAutosavePending());
}

TEST_F(BoardLayout, SidebarInsertionPacksThroughTheInstalledTools)
{
    // Hands the fixture's tools to the view model, so the insertion below runs through them.
    vm->setServices({windowManager, thumbnails, sounds, textPreviews, alerts, *tools, media});
    CardList cards;
    for (int i = 0; i < 4; ++i) {
        auto card = makeCard(QStringLiteral("new"));
        card->setWidth(100);
        card->setHeight(100);
        // The cards start 1000 apart, so the tight block of two by two expected below can only
        // come from packing: the fourth lands at (100, 100), diagonal to the first.
        card->setPositionX(i * 1000);
        cards.push_back(card);
    }
    vm->placeSidebarInsertedCardsAvoidingCanvasOverlap(cards, true);
    EXPECT_EQ(position(cards[0]), QPointF(0, 0));
    EXPECT_EQ(position(cards[3]), QPointF(100, 100));
}

} // namespace
} // namespace quorvane::test
