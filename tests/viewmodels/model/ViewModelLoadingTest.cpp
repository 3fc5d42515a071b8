#include "ViewModelFixture.h"

namespace quorvane::test {
namespace {

using ViewModelLoadingTest = ViewModelTest;

QList<qint64> numbers(const QuorvaneViewModel::FolderList& folders)
{
    QList<qint64> out;
    for (const auto& folder : folders)
        out << folder->numericID();
    return out;
}

TEST_F(ViewModelLoadingTest, EmptyStoreLoadsEmptyTables)
{
    vm->refreshSidebarCards();
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(vm->folders().empty());
    EXPECT_EQ(vm->nextFolderNumericID(), 0);
    EXPECT_TRUE(vm->childFolders(std::nullopt).empty());
}

TEST_F(ViewModelLoadingTest, FolderTablesFollowTheStoredFolders)
{
    storeFolder(0);
    storeFolder(3);
    storeFolder(7);
    vm->refreshFolders();
    EXPECT_EQ(vm->nextFolderNumericID(), 8);
    EXPECT_EQ(vm->folder(3)->numericID(), 3);
    EXPECT_EQ(vm->folder(4), nullptr);
}

TEST_F(ViewModelLoadingTest, FlatOrderListsTopLevelFoldersBeforeChildren)
{
    storeFolder(5, std::nullopt, 0);    // A
    storeFolder(1, qint64(5), 0);       // B, child of A
    storeFolder(9, std::nullopt, 1);    // C
    vm->refreshFolders();
    EXPECT_EQ(numbers(vm->folders()), (QList<qint64>{5, 9, 1}));
    EXPECT_EQ(numbers(vm->childFolders(std::nullopt)), (QList<qint64>{5, 9}));
    EXPECT_EQ(numbers(vm->childFolders(qint64(5))), (QList<qint64>{1}));
    EXPECT_TRUE(vm->childFolders(qint64(9)).empty());
}

TEST_F(ViewModelLoadingTest, EqualSiblingsAreOrderedByNumber)
{
    auto later = storeFolder(4);
    auto earlier = storeFolder(2);
    later->setCreatedAt(earlier->createdAt());
    saveStore();
    vm->refreshFolders();
    EXPECT_EQ(numbers(vm->childFolders(std::nullopt)), (QList<qint64>{2, 4}));
}

TEST_F(ViewModelLoadingTest, FailedFolderFetchKeepsTheLoadedFoldersAndTheirNumbering)
{
    storeFolder(0);
    storeFolder(6);
    vm->refreshFolders();
    ASSERT_EQ(vm->nextFolderNumericID(), 7);

    context()->setFailNextFetchForTesting(QStringLiteral("disk I/O error"));
    vm->refreshFolders();

    EXPECT_EQ(vm->folders().size(), 2u);
    EXPECT_EQ(vm->nextFolderNumericID(), 7);
    EXPECT_TRUE(logged(QStringLiteral("Failed to load the folders: disk I/O error")));

    // A folder made next cannot take a number the board already uses.
    auto created = vm->createFolder(std::nullopt);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->numericID(), 7);
}

TEST_F(ViewModelLoadingTest, FolderNumbersStillCarriedByCardsAreNotReused)
{
    auto card = makeCard(QStringLiteral("Filed"));
    card->setFolderID(11);
    storeCard(card);
    storeFolder(2);
    vm->refreshSidebarCards();
    EXPECT_EQ(vm->nextFolderNumericID(), 12);
}

TEST_F(ViewModelLoadingTest, FailedCardFetchKeepsTheLoadedCards)
{
    storeCard(makeCard(QStringLiteral("One")));
    vm->refreshSidebarCards();
    ASSERT_EQ(vm->allCardsCache().size(), 1u);

    context()->setFailNextFetchForTesting(QStringLiteral("database is locked"));
    vm->fetchAllCards();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_TRUE(logged(QStringLiteral("Failed to load the cards: database is locked")));
}

TEST_F(ViewModelLoadingTest, BlankNamesAreRepairedByTheHousekeepingSave)
{
    auto card = makeCard(QStringLiteral("   "));
    card->setSourceFileName(QStringLiteral("sunset.jpg"));
    storeCard(card);

    vm->refreshSidebarCards();
    EXPECT_EQ(card->name(), QStringLiteral("sunset"));
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isMetadataSavePending());
    EXPECT_TRUE(context()->hasChanges());

    scheduler.advance(9.9);
    EXPECT_TRUE(context()->hasChanges());
    scheduler.advance(0.2);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelLoadingTest, FolderTargetFallsBackToAllWhenItsFolderGoes)
{
    auto folder = storeFolder(4);
    vm->refreshSidebarCards();
    vm->setExplorerTarget(ExplorerTarget::folder(4));
    windowManager.searchResets.clear();

    context()->remove(folder);
    saveStore();
    vm->refreshFolders();
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
    EXPECT_EQ(windowManager.searchResets.size(), 1u);
}

TEST_F(ViewModelLoadingTest, UnknownFolderTargetBehavesAsAll)
{
    vm->setExplorerTarget(ExplorerTarget::folder(99));
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
}

TEST_F(ViewModelLoadingTest, OpeningACardInTheRecentViewReordersAtOnce)
{
    auto first = makeCard(QStringLiteral("first"), CardType::image, 30);
    auto second = makeCard(QStringLiteral("second"), CardType::image, 20);
    first->setLastAccessedAt(clock.now().addSecs(-30));
    second->setLastAccessedAt(clock.now().addSecs(-20));
    storeCard(first);
    storeCard(second);
    vm->refreshSidebarCards();
    vm->setExplorerTarget(ExplorerTarget::recent());
    EXPECT_EQ(names(vm->sidebarCards()), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));

    vm->recordRecentAccess(first->id(), clock.now());
    EXPECT_EQ(names(vm->sidebarCards()), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isMetadataSavePending());

    // In another view the lists stay as they are.
    vm->setExplorerTarget(ExplorerTarget::all());
    const auto before = vm->sidebarCards();
    const int changesBefore = changedCount;
    vm->recordRecentAccess(second->id(), clock.now().addSecs(5));
    EXPECT_EQ(vm->sidebarCards(), before);
    EXPECT_EQ(changedCount, changesBefore);

    vm->recordRecentAccess(QUuid::createUuid(), clock.now());
}

TEST_F(ViewModelLoadingTest, SearchChangesFromTheWindowManagerRebuildBothLists)
{
    storeCard(makeCard(QStringLiteral("Black Cat"), CardType::image, 10));
    storeCard(makeCard(QStringLiteral("Dog"), CardType::image, 5));
    storeCard(makeCard(QStringLiteral("Cat Nap"), CardType::image, 1));
    vm->refreshSidebarCards();

    postSearch(QStringLiteral("  cat "));
    EXPECT_EQ(names(vm->canvasCards()), (QStringList{QStringLiteral("Cat Nap"), QStringLiteral("Black Cat")}));
    EXPECT_EQ(vm->sidebarCards().size(), 2u);

    // Posts from anyone else are not the window manager's.
    windowManager.searchQuery.clear();
    notifications.post(NotificationNames::sidebarSearchQueryDidChange, nullptr);
    EXPECT_EQ(vm->canvasCards().size(), 2u);
}

TEST_F(ViewModelLoadingTest, FullReloadRestoresTheViewportAndMarksTheLaunchSuccessful)
{
    auto metadata = CanvasMetadata::create(40, -25, 2.5, false);
    context()->insert(metadata);
    saveStore();
    defaults->set(QStringLiteral("lastLaunchSuccessful"), false);

    vm->refreshAllCards(true);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 2.5);
    EXPECT_EQ(vm->canvasState().canvasOffset(), QSizeF(40, -25));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("lastLaunchSuccessful")));

    vm->canvasState().setCanvasScale(1.0);
    vm->refreshAllCards(false);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 1.0);
}

TEST_F(ViewModelLoadingTest, WithoutAStoreTheReloadKeepsTheLists)
{
    storeCard(makeCard(QStringLiteral("Kept")));
    vm->refreshSidebarCards();
    vm->setModelContext(nullptr);
    vm->refreshSidebarCards();
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->sidebarCards().size(), 1u);
}

} // namespace
} // namespace quorvane::test
