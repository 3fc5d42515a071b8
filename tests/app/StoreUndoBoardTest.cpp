/*
 * Checks which board edits become steps of the store's undo manager, and what undo and redo do to
 * the cards and to the store on disk. Edits made before scheduler.runPending() belong to one turn
 * and form one step, so where a test places that call decides how many steps it expects. Several
 * tests save and open the store a second time, to see what was written and not just what the
 * objects in memory say.
 */
#include "AppTestSupport.h"

#include "app/KeyRouter.h"
#include "models/ExplorerFolder.h"
#include "platform/store/StoreHost.h"
#include "platform/store/StoreUndoManager.h"
#include "viewmodels/actions/CardActions.h"

namespace quorvane::test {
namespace {

class StoreUndoBoardTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The cards must be in the store before the launch, which loads the board from it.
        seedStore(storePath(), seededCards());
        makeApp(true).launch();
        scheduler.runPending();
        undo = &app->undoManager();
        // The folder is there before the edits under test.
        folder = board->createFolder(std::nullopt);
        scheduler.runPending();
        // Making the folder is an edit too. Clearing the history lets the tests count steps from
        // zero.
        undo->removeAllActions();
        a = board->currentCard(board->allCardsCache()[0]->id());
        b = board->currentCard(board->allCardsCache()[1]->id());
        nameOfB = b->name();
    }

    // Called from SetUp() and not from a constructor, so the override in a derived fixture takes
    // effect.
    virtual int seededCards() const { return 2; }

    QStringList sidebarNames() const
    {
        QStringList names;
        for (const auto& card : board->sidebarCards())
            names << card->name();
        names.sort();
        return names;
    }

    // Belongs to the app; the fixture only borrows it.
    StoreUndoManager* undo = nullptr;
    QuorvaneViewModel::FolderPtr folder;
    QuorvaneViewModel::CardPtr a;
    QuorvaneViewModel::CardPtr b;
    QString nameOfB;
};

// Three edits in three turns give three steps. They come back in reverse order, and after each
// undo the test also checks that an older edit is still in force: with the move undone the name is
// still "renamed", and with the rename undone the first card is still in the trash.
TEST_F(StoreUndoBoardTest, TrashRenameAndMoveUndoAndRedoOneTurnAtATime)
{
    board->moveCardsToTrash({a}, std::nullopt, clock.now());
    scheduler.runPending();
    board->renameCard(b, QStringLiteral("renamed"));
    scheduler.runPending();
    board->moveCards({b->id()}, folder->numericID(), false);
    scheduler.runPending();
    ASSERT_EQ(undo->undoCount(), 3);

    undo->undo();
    // A folder id of -1 marks a card that is in no folder.
    EXPECT_EQ(b->folderID(), -1);
    EXPECT_EQ(b->name(), QStringLiteral("renamed"));
    undo->undo();
    EXPECT_EQ(b->name(), nameOfB);
    EXPECT_TRUE(a->trashedAt().has_value());
    undo->undo();
    EXPECT_FALSE(a->trashedAt().has_value());
    // The root view reloaded the board after each step.
    EXPECT_EQ(sidebarNames().size(), 2);
    EXPECT_TRUE(defaults->boolValue(Application::lastLaunchSuccessfulKey));

    undo->redo();
    undo->redo();
    undo->redo();
    EXPECT_TRUE(a->trashedAt().has_value());
    EXPECT_EQ(b->name(), QStringLiteral("renamed"));
    EXPECT_EQ(b->folderID(), folder->numericID());

    // Written through the store, as the next launch will read it.
    ASSERT_TRUE(board->saveNow());
    auto reopened = ModelContainer::open(storePath(), BoardSchema::schema());
    ASSERT_TRUE(reopened.ok());
    auto cards = reopened.value()->mainContext()->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    // Counts cards that have both the new name and the new folder, so the two edits must have
    // reached the same stored record.
    int renamedInFolder = 0;
    for (const auto& card : cards.value())
        renamedInFolder += card->name() == QStringLiteral("renamed") && card->folderID() == folder->numericID();
    EXPECT_EQ(renamedInFolder, 1);
}

TEST_F(StoreUndoBoardTest, EditsOfOneTurnAreOneStep)
{
    // No runPending() between the two edits keeps them in one turn, and one undo must then take
    // back both the name and the folder.
    board->renameCard(b, QStringLiteral("renamed"));
    board->moveCards({b->id()}, folder->numericID(), false);
    scheduler.runPending();
    ASSERT_EQ(undo->undoCount(), 1);

    undo->undo();
    EXPECT_EQ(b->name(), nameOfB);
    EXPECT_EQ(b->folderID(), -1);
}

TEST_F(StoreUndoBoardTest, EmptyingTheTrashIsNeverUndoneAndLeavesEarlierStepsAlone)
{
    board->moveCardsToTrash({a}, std::nullopt, clock.now());
    scheduler.runPending();
    ASSERT_EQ(undo->undoCount(), 1);

    board->emptyTrash();
    scheduler.runPending();
    // The count stays at 1: emptying neither adds a step nor drops the earlier trash step, which
    // now refers to a deleted card.
    EXPECT_EQ(undo->undoCount(), 1);
    EXPECT_EQ(board->allCardsCache().size(), 1u);

    // Undoing the trash of a card deleted since brings nothing back.
    undo->undo();
    scheduler.runPending();
    ASSERT_TRUE(board->saveNow());
    auto reopened = ModelContainer::open(storePath(), BoardSchema::schema());
    ASSERT_TRUE(reopened.ok());
    auto cards = reopened.value()->mainContext()->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    ASSERT_EQ(cards.value().size(), 1u);
    EXPECT_EQ(cards.value().front()->id(), b->id());
}

TEST_F(StoreUndoBoardTest, CardsDeletedWithTheirFolderDoNotComeBackWithIt)
{
    board->moveCards({a->id(), b->id()}, folder->numericID(), false);
    scheduler.runPending();
    undo->removeAllActions();

    board->deleteFolder(folder->numericID(), true, false);
    scheduler.runPending();
    ASSERT_TRUE(board->allCardsCache().empty());
    // Undoes as far as the history goes, so no remaining step could still bring a card back.
    while (undo->canUndo())
        undo->undo();
    // Only the folder's own record was recorded: the cards stay deleted.
    ASSERT_TRUE(board->saveNow());
    auto reopened = ModelContainer::open(storePath(), BoardSchema::schema());
    ASSERT_TRUE(reopened.ok());
    auto cards = reopened.value()->mainContext()->fetch<QorCard>();
    ASSERT_TRUE(cards.ok());
    EXPECT_TRUE(cards.value().empty());
}

TEST_F(StoreUndoBoardTest, TheFlagKeepsTrashAndRestoreOutOfTheStoreUndo)
{
    struct Case {
        const char* name;
        bool unregistered;
        int recorded;
    };
    // Trash and restore are two turns, so the registered case records 2 steps and the other 0. The
    // flag affects only the recording: in both cases the card is really restored.
    for (const Case& c : {Case{"registered", false, 2}, Case{"unregistered", true, 0}}) {
        SCOPED_TRACE(c.name);
        undo->removeAllActions();
        board->moveCardsToTrash({a}, std::nullopt, clock.now(), c.unregistered);
        scheduler.runPending();
        board->restoreCardsFromTrash({a}, c.unregistered);
        scheduler.runPending();
        EXPECT_EQ(undo->undoCount(), c.recorded);
        EXPECT_FALSE(a->trashedAt().has_value());
        // Registration is on again afterwards.
        EXPECT_TRUE(undo->isRegistrationEnabled());
    }
}

// A canvas delete of twenty cards or more stays out of the store's undo, also
// when the canvas undoes and redoes it; smaller ones are recorded.
class LargeCanvasDeleteUndoTest : public StoreUndoBoardTest {
protected:
    int seededCards() const override { return int(CardActions::largeDeleteCount); }

    // Deletes the first count cards in cache order. The index is not checked, so count must not
    // exceed the number of cached cards.
    void deleteOnCanvas(std::size_t count)
    {
        // This is a copy, so the list passed on stays whole while the delete changes the board's
        // own cache.
        const auto cards = board->allCardsCache();
        QSet<QUuid> chosen;
        for (std::size_t i = 0; i < count; ++i)
            chosen.insert(cards[i]->id());
        CardActions::deleteCanvasCards(cards, *board, chosen);
        scheduler.runPending();
    }
};

TEST_F(LargeCanvasDeleteUndoTest, TwentyCardsAreNotRecordedNineteenAre)
{
    deleteOnCanvas(CardActions::largeDeleteCount);
    EXPECT_EQ(undo->undoCount(), 0);
    // Undo and redo here belong to the canvas's own history. Neither may slip a step into the
    // store's undo, which is counted again afterwards.
    board->canvasHistory().undo();
    scheduler.runPending();
    board->canvasHistory().redo();
    scheduler.runPending();
    EXPECT_EQ(undo->undoCount(), 0);
    EXPECT_EQ(board->sidebarCards().size(), 0u);

    // Brings the twenty cards back for the second half. Clearing the store's undo then makes sure
    // that the one step counted at the end comes from the nineteen-card delete.
    board->canvasHistory().undo();
    scheduler.runPending();
    undo->removeAllActions();
    deleteOnCanvas(CardActions::largeDeleteCount - 1);
    EXPECT_EQ(undo->undoCount(), 1);
}

TEST_F(StoreUndoBoardTest, TheAutosaveLeavesNoStepOfItsOwn)
{
    board->renameCard(b, QStringLiteral("renamed"));
    scheduler.runPending();
    ASSERT_TRUE(board->isAutosavePending());
    // The autosave writes the viewport record; undo must still reach the rename first.
    scheduler.advance(11);
    ASSERT_FALSE(board->isAutosavePending());
    scheduler.runPending();
    EXPECT_EQ(undo->undoCount(), 1);

    undo->undo();
    EXPECT_EQ(b->name(), nameOfB);
    undo->redo();
    EXPECT_EQ(b->name(), QStringLiteral("renamed"));
}

// Naming the cards of a board stored without names is the load's own
// housekeeping: no undo step, so that undoing the user's edits ends there
// and never blanks the names again.
class UnnamedBoardUndoTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        auto opened = ModelContainer::open(storePath(), BoardSchema::schema());
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        for (int i = 0; i < 3; ++i) {
            // The card gets a source file name but no name of its own, which is what makes the
            // load give it one.
            auto card = QorCard::create(CardType::image, QByteArray("x"));
            card->setSourceFileName(QStringLiteral("photo %1.jpg").arg(i));
            opened.value()->mainContext()->insert(card);
        }
        ASSERT_TRUE(opened.value()->mainContext()->save().ok());
        // Lets go of this container before the app opens the same store.
        opened.value().reset();
        makeApp(true).launch();
        scheduler.runPending();
    }
};

TEST_F(UnnamedBoardUndoTest, TheNamesALoadGivesAreNoStep)
{
    StoreUndoManager& undo = app->undoManager();
    ASSERT_EQ(board->allCardsCache().size(), 3u);
    const auto card = board->allCardsCache()[1];
    // The name is the source file name without its extension: "photo 1.jpg" becomes "photo 1".
    EXPECT_EQ(card->name(), QStringLiteral("photo 1"));
    EXPECT_EQ(undo.undoCount(), 0);

    board->renameCard(card, QStringLiteral("renamed"));
    scheduler.runPending();
    ASSERT_EQ(undo.undoCount(), 1);
    undo.undo();
    scheduler.runPending();
    EXPECT_EQ(card->name(), QStringLiteral("photo 1"));
    // The rename was the only step. After it is undone the given name is back and there is nothing
    // further to undo.
    EXPECT_FALSE(undo.canUndo());
    for (const auto& loaded : board->allCardsCache())
        EXPECT_FALSE(loaded->name().isEmpty());
}

} // namespace
} // namespace quorvane::test
