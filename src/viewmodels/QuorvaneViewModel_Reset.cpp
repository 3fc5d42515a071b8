/*
 * Empties the view model for the next board by dropping the store, the cards, the folders, the
 * selection and the pending saves, without writing anything itself.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "viewmodels/services/ManagedMediaService.h"
#include "viewmodels/services/WindowManagerService.h"

namespace quorvane {

void QuorvaneViewModel::resetState()
{
    windowManager().closePreview();
    windowManager().closeAllPerCardSmartViews();

    m_modelContext = nullptr;
    // Recorded steps act on whichever store is open when they run, so any left here would reach
    // into the next board.
    m_canvasHistory.clear();

    m_allCardsCache.clear();
    // Those paths name the folder the next board takes over.
    media().removedFiles().clear();
    m_cardIndex.clear();
    m_trashRoom.forget();
    m_allFoldersCache.clear();
    m_folderCaches.folderLookup.clear();
    m_folderCaches.folderChildrenLookup.clear();
    m_folderCaches.nextFolderNumericID = 0;

    publish(m_folderCaches.folders, FolderList{});
    assignExplorerTarget(ExplorerTarget::all());
    setFolderMoveRequest(std::nullopt);
    setSidebarCards({});
    setCanvasCards({});
    setSidebarFilterFacets(SidebarFilterFacets{});

    resetSidebarPreferencesToDefaults();
    windowManager().resetSidebarSearch(false);

    setSelectedCardID(std::nullopt);
    setHoveredCardID(std::nullopt);
    setCroppingCardID(std::nullopt);
    setDraggingCardID(std::nullopt);
    setDraggingFolderID(std::nullopt);
    setVisibleCardIDs({});

    m_pendingSelectionIDs.clear();

    setLockedCardCount(0);
    setHasUnsavedChanges(false);

    // This comes last so that a save scheduled by an earlier step is cancelled too, the metadata
    // save included.
    cancelSaveTimer();
}

} // namespace quorvane
