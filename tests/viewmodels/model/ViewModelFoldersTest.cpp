/*
 * Covers creating, deleting, renaming and moving folders on the board. Folders stored by the
 * fixture reach the board through a refresh; changes made through the board show in memory at once
 * and reach the file with a later save. Folders form a tree by parent number, and operations on a
 * folder take its descendants into account. A card's folder ID of -1 means it is in no folder.
 */
#include "ViewModelFixture.h"

namespace quorvane::test {
namespace {

using ViewModelFoldersTest = ViewModelTest;

TEST_F(ViewModelFoldersTest, CreatedFoldersAreNumberedInOrderAndSavedLater)
{
    vm->refreshSidebarCards();
    auto first = vm->createFolder(std::nullopt);
    auto second = vm->createFolder(first->numericID());
    ASSERT_TRUE(first && second);
    // Numbering starts at 0 in an empty store, so 0 is a real folder number and not a sign for
    // "none".
    EXPECT_EQ(first->numericID(), 0);
    EXPECT_EQ(second->numericID(), 1);
    EXPECT_EQ(vm->nextFolderNumericID(), 2);
    EXPECT_EQ(vm->folders().size(), 2u);
    EXPECT_TRUE(vm->isAutosavePending());
    // Long enough for the pending autosave to run; the count below then reads the file.
    scheduler.advance(10);
    EXPECT_EQ(storedCount<ExplorerFolder>(), 2);
}

TEST_F(ViewModelFoldersTest, NoFolderIsMadeWithoutAStore)
{
    makeViewModel(nullptr);
    EXPECT_EQ(vm->createFolder(std::nullopt), nullptr);
    // A refused creation must not leave the board marked as unsaved.
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelFoldersTest, TooDeepAParentShowsTheAlertAndCreatesNothing)
{
    vm->refreshSidebarCards();
    std::optional<qint64> parent;
    // Each new folder becomes the parent of the next, giving a chain six levels deep. The seventh
    // creation is the one refused.
    for (int level = 1; level <= 6; ++level)
        parent = vm->createFolder(parent)->numericID();
    EXPECT_EQ(vm->createFolder(parent), nullptr);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().front().alert.messageText, QStringLiteral("Cannot Create Subfolder"));
    EXPECT_EQ(vm->folders().size(), 6u);
}

TEST_F(ViewModelFoldersTest, DeletingTheShownFolderSwitchesToAllAndUnfilesItsCards)
{
    storeFolder(1);
    storeFolder(2, qint64(1));
    auto card = makeCard(QStringLiteral("filed"));
    card->setFolderID(2);
    storeCard(card);
    vm->refreshSidebarCards();
    vm->setExplorerTarget(ExplorerTarget::folder(2));

    // The folder shown is 2, but the one deleted is its parent 1. The child goes with it, so the
    // shown target would no longer exist. The false keeps the card, which ends up in no folder.
    vm->deleteFolder(1, false, true);
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
    EXPECT_TRUE(vm->folders().empty());
    EXPECT_EQ(card->folderID(), -1);
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("filed")});
    EXPECT_TRUE(vm->isAutosavePending());
}

TEST_F(ViewModelFoldersTest, DeletingWithItsCardsRemovesThemFromTheBoard)
{
    storeFolder(1);
    auto card = makeCard(QStringLiteral("goes"));
    card->setFolderID(1);
    storeCard(card);
    storeCard(makeCard(QStringLiteral("stays")));
    vm->refreshSidebarCards();
    // Selected so that the deletion has to clear the selection as well; a leftover ID would name a
    // card that is gone.
    vm->setSelectedCardIDs({card->id()});

    vm->deleteFolder(1, true, false);
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("stays")});
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    EXPECT_EQ(vm->sidebarFilterFacets().noteEmptyCount, 1);
    // The card's row leaves the file with the save, so the count has to come after it.
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<QorCard>(), 1);
}

TEST_F(ViewModelFoldersTest, DialogsRunThroughTheAlertPresenter)
{
    storeFolder(3);
    vm->refreshSidebarCards();
    // Answers are queued before the dialog is presented. Button 0 confirms, and the spaces around
    // the new name are trimmed.
    alerts.enqueueButton(0, {}, QStringLiteral("  Holidays  "));
    vm->presentRenameFolderDialog(3);
    EXPECT_EQ(vm->folder(3)->name(), QStringLiteral("Holidays"));

    // Button 1 cancels, and the folder stays even though both flags are set.
    alerts.enqueueButton(1, {true, true});
    vm->presentDeleteFolderDialog(3);
    EXPECT_NE(vm->folder(3), nullptr);

    alerts.enqueueButton(0, {false, false});
    vm->presentDeleteFolderDialog(3);
    EXPECT_EQ(vm->folder(3), nullptr);
}

TEST_F(ViewModelFoldersTest, MovingCardsClearsTheRequestAndRecountsTheFacets)
{
    storeFolder(5);
    auto trashed = makeCard(QStringLiteral("trashed"));
    trashed->setTrashedAt(clock.now());
    // Written in capitals on purpose: the facets count it under "png".
    trashed->setSourceFileExtension(QStringLiteral("PNG"));
    storeCard(trashed);
    vm->refreshSidebarCards();
    // Trashed cards are left out of the facets, so the count can rise only once the move restores
    // the card.
    EXPECT_TRUE(vm->sidebarFilterFacets().fileTypeCounts.isEmpty());

    vm->presentFolderMove({});
    EXPECT_FALSE(vm->folderMoveRequest().has_value());
    vm->presentFolderMove({trashed->id()});
    ASSERT_TRUE(vm->folderMoveRequest().has_value());

    // No folder 99 exists, so nothing moves and the request stays open for another choice.
    vm->moveCards({trashed->id()}, qint64(99), true);
    EXPECT_TRUE(vm->folderMoveRequest().has_value());

    vm->moveCards({trashed->id()}, qint64(5), true);
    EXPECT_FALSE(vm->folderMoveRequest().has_value());
    EXPECT_EQ(trashed->folderID(), 5);
    // Filing the card also takes it out of the trash.
    EXPECT_FALSE(trashed->trashedAt().has_value());
    EXPECT_EQ(vm->sidebarFilterFacets().fileTypeCounts.value(QStringLiteral("png")), 1);
    EXPECT_TRUE(vm->isAutosavePending());
}

TEST_F(ViewModelFoldersTest, MovingAFolderIntoItsOwnDescendantDoesNothing)
{
    storeFolder(1);
    storeFolder(2, qint64(1));
    vm->refreshSidebarCards();
    // Folder 2 lies inside 1, so this move would close a loop in the tree. It is refused without
    // scheduling a save.
    vm->moveFolder(1, qint64(2), FolderDropPlacement::into);
    EXPECT_FALSE(vm->folder(1)->parentFolderID().has_value());
    EXPECT_FALSE(vm->isAutosavePending());

    storeFolder(3);
    // The new folder went straight to the store, so the board has to reload before it can move it.
    vm->refreshFolders();
    vm->moveFolder(3, qint64(1), FolderDropPlacement::into);
    EXPECT_EQ(vm->folder(3)->parentFolderID(), 1);
    EXPECT_EQ(vm->childFolders(qint64(1)).size(), 2u);
    EXPECT_TRUE(vm->isAutosavePending());
}

TEST_F(ViewModelFoldersTest, PresentationListsTheImagesOfTheSubtree)
{
    storeFolder(1);
    storeFolder(2, qint64(1));
    auto deep = makeCard(QStringLiteral("deep"), CardType::image, 5);
    deep->setFolderID(2);
    storeCard(deep);
    auto text = makeCard(QStringLiteral("text"), CardType::text, 4);
    text->setFolderID(1);
    storeCard(text);
    vm->refreshSidebarCards();
    // Images are collected from subfolders too, so the card in folder 2 is found from folder 1,
    // while the text card is passed over.
    EXPECT_EQ(vm->presentationImageCardIDs(1), std::vector<QUuid>{deep->id()});
}

} // namespace
} // namespace quorvane::test
