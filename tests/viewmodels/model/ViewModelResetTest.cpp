/*
 * Fills a view model with state of many kinds, resets it once, and checks what is gone and what
 * stays. The setup leaves the values away from their defaults and both save timers running,
 * because a check on an untouched view model would pass without any reset. The reset lets go of
 * the context without saving it, so the pending changes stay there.
 */
#include "ViewModelFixture.h"

namespace quorvane::test {
namespace {

using ViewModelResetTest = ViewModelTest;

TEST_F(ViewModelResetTest, ResetEmptiesTheBoardAndKeepsWhatIsNotTheBoards)
{
    storeFolder(2);
    auto card = storeCard(makeCard(QStringLiteral("card")));
    vm->refreshSidebarCards();
    vm->setExplorerTarget(ExplorerTarget::folder(2));
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSelectedCardIDs({card->id()});
    vm->setSelectedCardID(card->id());
    vm->setHoveredCardID(card->id());
    vm->setDraggingFolderID(2);
    vm->presentFolderMove({card->id()});
    vm->setCurrentFileURL(QUrl::fromLocalFile(QStringLiteral("/boards/Trip.qor")));
    vm->saveChanges();
    vm->saveMetadataChange();
    // Choosing the folder target above may have recorded resets, so only those made by resetState
    // count below.
    windowManager.searchResets.clear();

    vm->resetState();

    EXPECT_EQ(vm->modelContext(), nullptr);
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(vm->allFoldersCache().empty());
    EXPECT_TRUE(vm->folders().empty());
    EXPECT_TRUE(vm->folderLookup().isEmpty());
    EXPECT_TRUE(vm->folderChildrenLookup().isEmpty());
    EXPECT_EQ(vm->nextFolderNumericID(), 0);
    EXPECT_TRUE(vm->sidebarCards().empty());
    EXPECT_TRUE(vm->canvasCards().empty());
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
    EXPECT_FALSE(vm->folderMoveRequest().has_value());
    EXPECT_TRUE(vm->sidebarFilterFacets().isEmpty());
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::importedDate);
    EXPECT_FALSE(vm->selectedCardID().has_value());
    EXPECT_FALSE(vm->hoveredCardID().has_value());
    EXPECT_FALSE(vm->draggingFolderID().has_value());
    EXPECT_EQ(vm->lockedCardCount(), 0);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_FALSE(vm->isAutosavePending());
    EXPECT_FALSE(vm->isMetadataSavePending());
    EXPECT_EQ(windowManager.closePreviewCalls, 1);
    EXPECT_EQ(windowManager.closeAllPerCardCalls, 1);
    ASSERT_FALSE(windowManager.searchResets.empty());
    EXPECT_FALSE(windowManager.searchResets.back());

    // Not the board's: kept.
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{card->id()});
    // The name shown is that of the file URL set above, without folder or extension.
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Trip"));

    // Nothing was written, and nothing will be.
    scheduler.advance(30);
    // Thirty seconds outlast both ten-second delays. The fixture's own context() is asked, since
    // the view model no longer has one.
    EXPECT_TRUE(context()->hasChanges());
}

} // namespace
} // namespace quorvane::test
