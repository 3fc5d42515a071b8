/*
 * Checks undo and redo of card edits through the view model, on cards held in the fixture's store.
 * An edit is recorded as two lists of snapshots, one from before the change and one from after it;
 * undo writes back the first and redo the second. The first list therefore has to be taken before
 * the setters run. The other tests cover cards that have left the board since, and the events that
 * empty the history.
 */
#include "EditingFixture.h"

namespace quorvane::test {
namespace {

class CanvasHistoryBoardTest : public EditingTest {};

TEST_F(CanvasHistoryBoardTest, AFieldEditUndoesAndRedoesThroughTheStoredCards)
{
    auto a = canvasCard(QStringLiteral("a"));
    auto b = canvasCard(QStringLiteral("b"));
    load();
    auto before = QuorvaneViewModel::snapshots({a, b});
    a->setPositionX(40);
    b->setIsGrayscale(true);
    vm->recordFieldEdit(std::move(before), QuorvaneViewModel::snapshots({a, b}));
    vm->setHasUnsavedChanges(false);

    // Pinning afterwards records nothing, and the undo reverts it too.
    vm->togglePinned({a});
    vm->canvasHistory().undo();
    EXPECT_EQ(a->positionX(), 0);
    EXPECT_FALSE(b->isGrayscale());
    EXPECT_FALSE(a->isPinned());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isAutosavePending());
    vm->canvasHistory().redo();
    EXPECT_EQ(a->positionX(), 40);
    EXPECT_TRUE(b->isGrayscale());
}

TEST_F(CanvasHistoryBoardTest, RemovedCardsAreSkippedAndTrashedOnesStayTrashed)
{
    auto gone = canvasCard(QStringLiteral("gone"));
    auto trashed = canvasCard(QStringLiteral("trashed"));
    load();
    auto before = QuorvaneViewModel::snapshots({gone, trashed});
    gone->setPositionX(10);
    trashed->setPositionX(10);
    vm->recordFieldEdit(std::move(before), QuorvaneViewModel::snapshots({gone, trashed}));
    vm->permanentlyRemoveCards({gone});
    vm->moveCardsToTrash({trashed}, std::nullopt, clock.now());
    // One entry covers both cards. The undo moves the trashed card from 10 back to 0 without
    // taking it out of the trash, and does not bring the removed one back, so one card is stored.
    vm->canvasHistory().undo();
    EXPECT_EQ(trashed->positionX(), 0);
    EXPECT_TRUE(trashed->trashedAt().has_value());
    saveStore();
    EXPECT_EQ(storedCount<QorCard>(), 1);
}

TEST_F(CanvasHistoryBoardTest, AnotherStoreOrABoardResetEmptiesTheHistory)
{
    auto a = canvasCard(QStringLiteral("a"));
    load();
    vm->lockCard(a);
    ASSERT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->setModelContext(context()); // the same store keeps it
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);

    auto other = ModelContainer::open(path(QStringLiteral("Other.store")));
    ASSERT_TRUE(other.ok());
    vm->setModelContext(other.value()->mainContext());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
    // Entries recorded for the first store must not reach this one, so neither call may add a
    // card. The fallback of -1 keeps a failed count from passing as zero.
    vm->canvasHistory().redo();
    vm->canvasHistory().undo();
    EXPECT_EQ(other.value()->mainContext()->fetchCount<QorCard>().valueOr(-1), 0);

    vm->setModelContext(context());
    vm->refreshAllCards(false);
    // Records a fresh entry, so that the reset has something to drop.
    vm->unlockCard(a);
    ASSERT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->resetState();
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
}

} // namespace
} // namespace quorvane::test
