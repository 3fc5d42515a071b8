#pragma once

#include "models/SidebarFilterFacets.h"
#include "models/SidebarVocabulary.h"
#include "platform/time/Scheduler.h"
#include "viewmodels/actions/TrashRoom.h"
#include "viewmodels/explorer/ExplorerTarget.h"
#include "viewmodels/explorer/FolderDropPlacement.h"
#include "viewmodels/explorer/FolderMoveRequest.h"
#include "viewmodels/folders/FolderTree.h"
#include "viewmodels/history/CanvasCardSnapshot.h"
#include "viewmodels/history/CanvasHistory.h"
#include "viewmodels/services/EditorConfig.h"
#include "viewmodels/services/SoundEffects.h"
#include "viewmodels/sidebar/CardListPrefetch.h"
#include "viewmodels/sidebar/SidebarCardIndex.h"
#include "viewmodels/sidebar/SidebarFacets.h"
#include "viewmodels/sidebar/SidebarFilterCriteria.h"
#include "viewmodels/sidebar/SidebarOrdering.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class AlertPresenter;
class BoardPreferences;
class CanvasLayoutTools;
class CanvasState;
class Clock;
class Defaults;
class ExplorerFolder;
class ManagedMediaService;
class ModalAlertRunner;
class ModelContext;
class StoreUndoManager;
class NotificationCenter;
class QorCard;
class SoundEffectsService;
class TextPreviewService;
class ThumbnailCacheService;
class UsageSignals;
class WindowManagerService;
class SaveFileChooser;

// The neighbours the board calls, none of them owned. Every one is required:
// a set that leaves one out does not compile.
struct QuorvaneViewModelServices {
    WindowManagerService& windowManager;
    ThumbnailCacheService& thumbnails;
    SoundEffectsService& sounds;
    TextPreviewService& textPreviews;
    AlertPresenter& alerts;
    CanvasLayoutTools& layoutTools;
    ManagedMediaService& media;
};

// The board: the one shared, observable object that holds the board's working
// state on the main thread. It loads the four records from the store, saves
// them (10-second autosave, a separate 10-second housekeeping save and
// immediate save points), keeps the sidebar settings in the board
// preferences record, publishes the two visible card lists, inserts every new
// card through one routine and keeps the folder tables.
//
// Every setter of a published property stores the value and then emits
// changed(), also when the value is equal. Operations are split by concern
// over QuorvaneViewModel_*.cpp.
class QuorvaneViewModel final : public QObject {
    Q_OBJECT

public:
    using CardPtr = std::shared_ptr<QorCard>;
    using CardList = std::vector<CardPtr>;
    using FolderPtr = std::shared_ptr<ExplorerFolder>;
    using FolderList = std::vector<FolderPtr>;

    // The key under which top-level folders are listed in folderChildrenLookup().
    static constexpr qint64 topLevelFolderKey = std::numeric_limits<qint64>::min();
    // Settings key: the board has changes no board file holds (absent: none).
    static inline const QString changedSinceBoardFileKey = QStringLiteral("boardChangedSinceFile");
    static constexpr double autosaveDelay = 10.0;
    static constexpr double metadataSaveDelay = 10.0;
    // Between two parts of the names a load gave: input gets its turn.
    static constexpr double housekeepingPartInterval = 0.001;
    static constexpr double viewportUpdateNoticeDelay = 0.1;
    static constexpr int recentCardLimit = 30;
    static constexpr double textZoomMin = 0.5;
    static constexpr double textZoomMax = 3.0;

    // One card's contribution to the filter facets.
    using SidebarFilterFacetSnapshot = quorvane::SidebarFilterFacetSnapshot;

    QuorvaneViewModel(ModelContext* modelContext, Defaults& defaults, NotificationCenter& notifications,
                      Scheduler& scheduler, Clock& clock, UsageSignals& usageSignals,
                      const QuorvaneViewModelServices& services, QObject* parent = nullptr);
    ~QuorvaneViewModel() override;

    // The application's instance, made on first use without a store context
    // from the shared settings, notification centre, scheduler, clock and
    // usage-signal client. Its services come later (the window layer is made
    // after the board): until setServices() a call that needs one ends the
    // process with a log line naming it, rather than doing nothing silently.
    static QuorvaneViewModel& shared();

    // Hands the board its neighbours, replacing any it had.
    void setServices(const QuorvaneViewModelServices& services);
    bool hasServices() const { return m_services.has_value(); }

    // ---- Store, board file and save state -------------------------------
    ModelContext* modelContext() const { return m_modelContext; }
    // Attaches the store context (none detaches it). Cards the board holds
    // that belong to no store yet, such as cards added while none was open,
    // are inserted into it, and a board with anything unsaved gets its
    // autosave.
    // Another store empties the canvas history: its entries name the old
    // board's cards.
    void setModelContext(ModelContext* context);
    // The undo of store changes that listens to the context; operations that
    // must not be undone on their own suspend it. None: nothing to suspend.
    void setStoreUndoManager(StoreUndoManager* manager) { m_storeUndo = manager; }
    StoreUndoManager* storeUndoManager() const { return m_storeUndo; }
    CanvasState& canvasState() const { return *m_canvasState; }
    NotificationCenter& notifications() const { return m_notifications; }
    Clock& clock() const { return m_clock; }

    std::optional<QUrl> currentFileURL() const { return m_currentFileURL; }
    // Remembers the board file under "lastOpenedFileURL" (none removes it)
    // and updates the file name.
    void setCurrentFileURL(std::optional<QUrl> url);
    QString currentFileName() const { return m_currentFileName; }
    void setCurrentFileName(QString name) { publish(m_currentFileName, std::move(name)); }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    void setHasUnsavedChanges(bool value) { publish(m_hasUnsavedChanges, value); }

    // Whether the live board holds cards or folders that no board file holds:
    // set whenever a change to them reaches the store, never cleared by the
    // store's autosave, only by a Save or Open that succeeded and by New.
    // Kept across launches.
    bool hasChangesNoBoardFileHolds() const { return m_changedSinceBoardFile; }
    // Counts the changes, so that a board file written from an earlier state
    // does not vouch for changes made while it was being written.
    quint64 boardChangeCount() const { return m_boardChangeCount; }
    // A board file now holds the board as it was at `changeCount`.
    void boardFileHolds(quint64 changeCount);
    void markChangedSinceBoardFile();
    // Replacing the board (New, Open) asks "Save Changes?" first: it has
    // cards, and changes no board file holds.
    // Changes the autosave has not written yet count too.
    bool needsSaveBeforeReplacing() const;

    // ---- Progress of long operations -----------------------------------
    bool isSaving() const { return m_isSaving; }
    void setIsSaving(bool value) { publish(m_isSaving, value); }
    double saveProgress() const { return m_saveProgress; }
    void setSaveProgress(double value) { publish(m_saveProgress, value); }
    QString saveStatusLabel() const { return m_saveStatusLabel; }
    void setSaveStatusLabel(QString value) { publish(m_saveStatusLabel, std::move(value)); }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool value) { publish(m_isLoading, value); }
    double loadProgress() const { return m_loadProgress; }
    void setLoadProgress(double value) { publish(m_loadProgress, value); }
    QString loadStatusLabel() const { return m_loadStatusLabel; }
    void setLoadStatusLabel(QString value) { publish(m_loadStatusLabel, std::move(value)); }
    std::optional<double> boardResetProgress() const { return m_boardResetProgress; }
    void setBoardResetProgress(std::optional<double> value) { publish(m_boardResetProgress, value); }
    bool isImportingFiles() const { return m_isImportingFiles; }
    void setIsImportingFiles(bool value) { publish(m_isImportingFiles, value); }
    double importProgress() const { return m_importProgress; }
    void setImportProgress(double value) { publish(m_importProgress, value); }
    QString importStatusLabel() const { return m_importStatusLabel; }
    void setImportStatusLabel(QString value) { publish(m_importStatusLabel, std::move(value)); }
    std::optional<QDateTime> importStartedAt() const { return m_importStartedAt; }
    int runningImportCount() const { return m_runningImports; }
    bool isCopyingImages() const { return m_isCopyingImages; }
    void setIsCopyingImages(bool value) { publish(m_isCopyingImages, value); }

    void beginFileImportProgress(int totalCount);
    void updateFileImportProgress(int completedCount, int totalCount);
    void endFileImportProgress();
    void endBoardResetProgress();
    // "1 hr, 5 min", "2 min, 5 sec", "15 sec": at most two units, rounded to
    // whole seconds; none for a duration that is negative or not finite.
    static std::optional<QString> formatShortDuration(double seconds);

    // ---- Cards ----------------------------------------------------------
    const CardList& allCardsCache() const { return m_allCardsCache; }
    const CardList& sidebarCards() const { return m_sidebarCards; }
    void setSidebarCards(CardList cards) { setSidebarCards(std::move(cards), {}); }
    // With what the grid reads of each card, in the list's order.
    void setSidebarCards(CardList cards, SidebarListFacts facts) { exchangeSidebarCards(std::move(cards), facts); }
    // Aligned with sidebarCards() when it has as many entries; empty when the
    // list came without them.
    const SidebarListFacts& sidebarCardFacts() const { return m_sidebarCardFacts; }
    const CardList& canvasCards() const { return m_canvasCards; }
    // Moves with every list set, also one that lies where an earlier one
    // lay in memory: a list is told apart by this, not by its address.
    quint64 canvasCardsGeneration() const { return m_canvasCardsGeneration; }
    void setCanvasCards(CardList cards) { exchangeCanvasCards(std::move(cards)); }
    // Counts still being made on workers are waited for here, so whoever
    // reads them reads the board as it is.
    const SidebarFilterFacets& sidebarFilterFacets() const;
    void setSidebarFilterFacets(SidebarFilterFacets facets);
    int lockedCardCount() const { return m_lockedCardCount; }
    void setLockedCardCount(int value) { publish(m_lockedCardCount, value); }
    const QHash<QUuid, QDateTime>& displayOrderMap() const { return m_displayOrderMap; }
    QHash<QUuid, QDateTime>& displayOrderMap() { return m_displayOrderMap; }
    const QSet<QUuid>& localThumbnailCardIDs() const { return m_localThumbnailCardIDs; }
    QSet<QUuid>& localThumbnailCardIDs() { return m_localThumbnailCardIDs; }

    // The live card with this identifier: the loaded lists first, then the store.
    CardPtr currentCard(const QUuid& id) const;

    // ---- Folders and explorer --------------------------------------------
    const FolderList& folders() const { return m_folderCaches.folders; }
    const FolderList& allFoldersCache() const { return m_allFoldersCache; }
    void setAllFoldersCache(FolderList folders) { m_allFoldersCache = std::move(folders); }
    const FolderTree::FolderLookup& folderLookup() const { return m_folderCaches.folderLookup; }
    const FolderTree::FolderChildrenLookup& folderChildrenLookup() const { return m_folderCaches.folderChildrenLookup; }
    qint64 nextFolderNumericID() const { return m_folderCaches.nextFolderNumericID; }

    ExplorerTarget explorerTarget() const { return m_explorerTarget; }
    // Stores the target; a different one clears the sidebar search without
    // its notification. Use setExplorerTarget() to switch views.
    void assignExplorerTarget(ExplorerTarget target);
    const std::optional<FolderMoveRequest>& folderMoveRequest() const { return m_folderMoveRequest; }
    void setFolderMoveRequest(std::optional<FolderMoveRequest> request) { publish(m_folderMoveRequest, std::move(request)); }
    std::optional<qint64> draggingFolderID() const { return m_draggingFolderID; }
    void setDraggingFolderID(std::optional<qint64> id) { publish(m_draggingFolderID, id); }

    // ---- Sidebar settings (kept in the board preferences record) ---------
    std::optional<SidebarSortField> selectedSidebarSortField() const { return m_selectedSidebarSortField; }
    void setSelectedSidebarSortField(std::optional<SidebarSortField> field);
    SidebarSortDirection sidebarSortDirection() const { return m_sidebarSortDirection; }
    void setSidebarSortDirection(SidebarSortDirection direction);
    bool showSidebarCardName() const { return m_showSidebarCardName; }
    void setShowSidebarCardName(bool value);
    bool showSidebarCardInfo() const { return m_showSidebarCardInfo; }
    void setShowSidebarCardInfo(bool value);
    SidebarCardInfoField selectedSidebarCardInfoField() const { return m_selectedSidebarCardInfoField; }
    void setSelectedSidebarCardInfoField(SidebarCardInfoField field);
    const QSet<QString>& selectedSidebarAspectRatios() const { return m_selectedSidebarAspectRatios; }
    void setSelectedSidebarAspectRatios(QSet<QString> keys);
    QString sidebarFilterNameQuery() const { return m_sidebarFilterNameQuery; }
    void setSidebarFilterNameQuery(QString query);
    const QSet<QString>& selectedSidebarFileTypes() const { return m_selectedSidebarFileTypes; }
    void setSelectedSidebarFileTypes(QSet<QString> types);
    QString sidebarFilterWidthMinText() const { return m_sidebarFilterWidthMinText; }
    void setSidebarFilterWidthMinText(QString text);
    QString sidebarFilterWidthMaxText() const { return m_sidebarFilterWidthMaxText; }
    void setSidebarFilterWidthMaxText(QString text);
    QString sidebarFilterHeightMinText() const { return m_sidebarFilterHeightMinText; }
    void setSidebarFilterHeightMinText(QString text);
    QString sidebarFilterHeightMaxText() const { return m_sidebarFilterHeightMaxText; }
    void setSidebarFilterHeightMaxText(QString text);
    QString sidebarFilterSizeMinText() const { return m_sidebarFilterSizeMinText; }
    void setSidebarFilterSizeMinText(QString text);
    QString sidebarFilterSizeMaxText() const { return m_sidebarFilterSizeMaxText; }
    void setSidebarFilterSizeMaxText(QString text);
    FilterSizeUnit sidebarFilterSizeUnit() const { return m_sidebarFilterSizeUnit; }
    void setSidebarFilterSizeUnit(FilterSizeUnit unit);
    FilterPresenceSelection sidebarFilterNotePresence() const { return m_sidebarFilterNotePresence; }
    void setSidebarFilterNotePresence(FilterPresenceSelection selection);
    FilterPresenceSelection sidebarFilterURLPresence() const { return m_sidebarFilterURLPresence; }
    void setSidebarFilterURLPresence(FilterPresenceSelection selection);
    double textZoomScale() const { return m_textZoomScale; }
    void setTextZoomScale(double scale);

    bool isApplyingBoardPreferences() const { return m_isApplyingBoardPreferences; }
    SidebarSortField lastNonRecentSidebarSortField() const { return m_lastNonRecentSidebarSortField; }
    SidebarSortDirection lastNonRecentSidebarSortDirection() const { return m_lastNonRecentSidebarSortDirection; }
    SidebarSortDirection recentSidebarSortDirection() const { return m_recentSidebarSortDirection; }

    // Applies the stored record to the settings without writing anything.
    void restoreBoardPreferences();
    // Writes every setting into the record (made when missing); not saved here.
    void updateBoardPreferences();
    // The single record, or a new one inserted when asked; none without a
    // store context or when the fetch fails.
    std::shared_ptr<BoardPreferences> boardPreferences(bool createIfMissing);
    void applySortStateForExplorerTargetTransition(ExplorerTarget from, ExplorerTarget to);
    void resetSidebarFilters();
    void resetSidebarPreferencesToDefaults();
    bool hasActiveSidebarFilters() const;
    // A sidebar search text is applied (blank text searches nothing).
    bool hasActiveSidebarSearch() const;
    std::vector<SidebarSortField> availableSidebarSortFields() const;
    // Text zoom rule: 0.5 or less gives 0.5, else capped at 3.0 and rounded
    // to two decimals (halves away from zero); not finite gives 1.0.
    static double clampedTextZoom(double value);

    // ---- Selection, hover, crop and drag --------------------------------
    std::optional<QUuid> selectedCardID() const { return m_selectedCardID; }
    void setSelectedCardID(std::optional<QUuid> id)
    {
        publish(m_selectedCardID, id);
        emit selectionChanged();
    }
    const QSet<QUuid>& selectedCardIDs() const { return m_selectedCardIDs; }
    void setSelectedCardIDs(QSet<QUuid> ids)
    {
        publish(m_selectedCardIDs, std::move(ids));
        emit selectionChanged();
    }
    std::optional<QUuid> hoveredCardID() const { return m_hoveredCardID; }
    void setHoveredCardID(std::optional<QUuid> id) { publish(m_hoveredCardID, id); }
    std::optional<QUuid> croppingCardID() const { return m_croppingCardID; }
    void setCroppingCardID(std::optional<QUuid> id) { publish(m_croppingCardID, id); }
    std::optional<QUuid> draggingCardID() const { return m_draggingCardID; }
    void setDraggingCardID(std::optional<QUuid> id) { publish(m_draggingCardID, id); }
    const QSet<QUuid>& visibleCardIDs() const { return m_visibleCardIDs; }
    void setVisibleCardIDs(QSet<QUuid> ids) { publish(m_visibleCardIDs, std::move(ids)); }
    const QSet<QUuid>& pendingSelectionIDs() const { return m_pendingSelectionIDs; }
    void setPendingSelectionIDs(QSet<QUuid> ids) { m_pendingSelectionIDs = std::move(ids); }

    // ---- Playback, preview editor -----------------------------------------
    const std::vector<QUuid>& playingCardIDs() const { return m_playingCardIDs; }
    void setPlayingCardIDs(std::vector<QUuid> ids) { publish(m_playingCardIDs, std::move(ids)); }
    bool isPreviewEditable() const { return m_isPreviewEditable; }
    void setIsPreviewEditable(bool value)
    {
        publish(m_isPreviewEditable, value);
        emit previewEditableChanged();
    }
    bool isAnnotating() const { return m_isAnnotating; }
    void setIsAnnotating(bool value) { publish(m_isAnnotating, value); }
    QString previewOriginalContent() const { return m_previewOriginalContent; }
    void setPreviewOriginalContent(QString text) { publish(m_previewOriginalContent, std::move(text)); }
    QString previewEditingText() const { return m_previewEditingText; }
    void setPreviewEditingText(QString text) { publish(m_previewEditingText, std::move(text)); }
    bool hasUnsavedPreviewEdits() const { return m_hasUnsavedPreviewEdits; }
    void setHasUnsavedPreviewEdits(bool value) { publish(m_hasUnsavedPreviewEdits, value); }
    const EditorConfig& editorConfig() const { return m_editorConfig; }
    void setEditorConfig(EditorConfig config) { publish(m_editorConfig, config); }

    // ---- Window frames -----------------------------------------------------
    std::optional<QRectF> previewWindowFrame() const { return m_previewWindowFrame; }
    // A frame is written under "PreviewWindowFrame"; none, an empty or a
    // non-finite frame writes nothing.
    void setPreviewWindowFrame(std::optional<QRectF> frame);
    const QHash<QUuid, QRectF>& perCardWindowFrames() const { return m_perCardWindowFrames; }
    // Writes the whole map under "PerCardSmartViewFrames".
    void setPerCardWindowFrames(QHash<QUuid, QRectF> frames);
    void setPerCardWindowFrame(const QUuid& cardID, std::optional<QRectF> frame);
    void loadPreviewWindowFrame();
    void loadPerCardWindowFrames();
    // The rectangle text form "{{x, y}, {w, h}}"; missing numbers read as 0.
    static QString stringFromRect(const QRectF& rect);
    static QRectF rectFromString(const QString& text);

    // ---- Loading, caches and lookups ----------------------------------------
    void refreshAllCards(bool restoreViewport);
    void refreshSidebarCards();
    void refreshFolders();
    void fetchAllCards();
    // The fetch, naming and indexing each card as it comes (false when it
    // failed: the cards loaded before stay); the facets are counted from the
    // index meanwhile.
    bool loadCards();
    void rebuildFolderCaches();
    void setExplorerTarget(ExplorerTarget target);
    FolderPtr folder(qint64 numericID) const;
    FolderList childFolders(std::optional<qint64> parentFolderID) const;
    void recordRecentAccess(const QUuid& cardID, const QDateTime& accessedAt);

    // ---- Saving, autosave and the canvas lock ---------------------------------
    void saveChanges();
    void saveMetadataChange();
    // Both ten-second delays at once; journeys shorten them so that what
    // they check reaches the store sooner.
    void setSaveDelays(double seconds);
    // Writes everything when the board is marked changed or the store
    // context holds changes; false when the board could not be written (it
    // then stays marked changed and a retry is scheduled). A pending
    // housekeeping save is written too, never dropped.
    bool saveNow();
    // saveNow() that leaves the writing of field changes of stored records
    // to a worker: the board is marked saved once they are committed. A
    // change made meanwhile is written by another such save after it.
    void saveNowInBackground();
    // The housekeeping save; a failed one is tried again later.
    bool saveMetadataNow();
    // Fixes the number of names each part writes (otherwise sized to take a
    // few milliseconds).
    void setHousekeepingPartSizeForTesting(size_t size)
    {
        m_housekeepingPartSize = size;
        m_housekeepingPartSizeFixed = true;
    }
    void updateCanvasMetadata();
    void restoreViewportFromMetadata();
    void cancelSaveTimer();
    void setCanvasLocked(bool locked, bool recordChange);
    bool isAutosavePending() const { return m_saveTimer.isActive(); }
    bool isMetadataSavePending() const { return m_metadataSaveTimer.isActive(); }

    // ---- Visible card lists, filtering, sorting and facets -------------------
    // What the sidebar's ordering and filters read, from the current settings.
    SidebarSortContext sortContext() const;
    SidebarFilterCriteria filterCriteria() const;
    bool isManualSidebarSortActive() const;
    void rebuildVisibleCardCaches();
    // True while the two lists are being rebuilt and published.
    bool isRebuildingVisibleLists() const { return m_isRebuildingVisibleLists; }
    // Counts the given cards; trashed ones are left out, so the whole cache
    // can be passed without copying out the trash first.
    void rebuildSidebarFilterFacets(const CardList& cards);
    void replaceSidebarFilterFacets(const QorCard& card, const SidebarFilterFacetSnapshot& before);
    void reconcileVisibleSelection();
    static SidebarFilterFacetSnapshot sidebarFilterFacetSnapshot(const QorCard& card);
    static void applyFacetContribution(const SidebarFilterFacetSnapshot& snapshot, SidebarFilterFacets& facets,
                                       int delta);

    // ---- Small operations --------------------------------------------------
    bool canAdjustTextZoom() const;
    void adjustTextZoom(int steps);
    void recomputeLockedCardCount();
    QString currentExplorerTitle() const;
    QString currentExplorerIconName() const;
    QColor currentExplorerTint() const;
    bool hasTrashedCards() const;
    void updateFileNameFromURL();
    QDateTime displayOrder(const QorCard& card) const;

    // ---- Insertion ---------------------------------------------------------
    // The one routine every new card takes: files it into the folder shown,
    // fills its metadata and name, counts it in the facets, sends
    // "card_added" and inserts it into the store context. Neither saves nor
    // rebuilds the lists. Without a store context the cards are kept in
    // memory and the board is marked changed, so no save can report it clean;
    // attaching a context inserts them. A card already on the board (or
    // listed twice) is listed and counted in the facets once. New cards are
    // stacked in front of the board's (their `orderIndex` above the highest).
    void insertCards(const CardList& cards, const QString& method);
    void prepareCardForInsertion(QorCard& card);
    void saveCards(const CardList& cards, std::optional<SoundEffect> sound, const QString& method,
                   bool immediateSave);
    void saveSidebarCards(const CardList& cards, const CardList& orderedCards, std::optional<SoundEffect> sound,
                          const QString& method);
    void updateCardOrder(const CardList& cards);
    // A card made on its own (a note, a palette, a capture) goes above every
    // card on the board: the order kept in the store, and in front for this
    // session too. Call before inserting it.
    void stackInFront(const CardPtr& card);
    void placeSidebarInsertedCardsAvoidingCanvasOverlap(const CardList& cards, bool packMultiple);
    void applyLayoutToNewCards(const CardList& cards, const std::vector<QSizeF>& sizes,
                               std::optional<QPointF> atCanvasPoint);
    // Several cards packed by `packBlock`, then centred on the point as one block.
    void placeNewCardsAtCanvasPoint(const CardList& cards, const std::vector<QSizeF>& sizes, QPointF point,
                                    const std::function<void(const CardList&)>& packBlock);
    bool shouldPersistImmediately(const CardList& cards) const;
    void generateTextPreviewsIfNeeded(const CardList& cards);

    // ---- Folder tree -----------------------------------------------------
    FolderPtr createFolder(std::optional<qint64> parentFolderID);
    void renameFolder(qint64 folderID, const QString& name);
    void updateFolderColor(qint64 folderID, const QString& colorHex);
    void updateFolderIcon(qint64 folderID, const QString& iconName);
    void deleteFolder(qint64 folderID, bool deleteCards, bool deleteDescendants);
    void moveFolder(qint64 folderID, std::optional<qint64> targetFolderID, FolderDropPlacement placement);
    void presentFolderMove(const QSet<QUuid>& cardIDs);
    void moveCards(const QSet<QUuid>& cardIDs, std::optional<qint64> folderID, bool restoringTrashedCards);
    void presentRenameFolderDialog(qint64 folderID);
    void presentDeleteFolderDialog(qint64 folderID);
    std::vector<QUuid> presentationImageCardIDs(qint64 folderID) const;

    // ---- Canvas history (QuorvaneViewModel_History.cpp) ----------------------
    CanvasHistory& canvasHistory() { return m_canvasHistory; }
    // The stored cards with these identifiers, trashed ones included; empty
    // without a store context. Found through the loaded cards, then the store.
    // With `allLoaded`, whether every card found was one the board had loaded.
    CardList canvasFetchCards(const QSet<QUuid>& ids, bool* allLoaded = nullptr) const;
    // Re-creates a removed card from its snapshot (or updates the stored card
    // that has its identifier); none without a store context.
    CardPtr recreateCard(const CanvasCardSnapshot& snapshot);
    // Snapshots without content (field edits never change content).
    static std::vector<CanvasCardSnapshot> snapshots(const CardList& cards);
    // Records a field edit: undo writes `before`, redo `after`, each then runs
    // `afterApply` and saveChanges().
    void recordFieldEdit(std::vector<CanvasCardSnapshot> before, std::vector<CanvasCardSnapshot> after,
                         std::function<void(QuorvaneViewModel&)> afterApply = {});
    // Records the insertion of these cards as one entry: undo removes them
    // (their media files stay for redo), redo re-creates them. Content is
    // held only for cards whose media file is missing.
    void recordInsertion(const CardList& cards);
    // Writes each snapshot into the stored card with its identifier; removed
    // cards are skipped.
    void applySnapshots(const std::vector<CanvasCardSnapshot>& snapshots);
    // The lists and facets read again from the store, without the viewport.
    void reloadBoard();

    // ---- Card state (QuorvaneViewModel_CardActions.cpp) -----------------------
    void lockCard(const CardPtr& card);
    void unlockCard(const CardPtr& card);
    void unlockAllCards();
    void togglePinned(const CardList& cards);
    void toggleGrayscale(const CardPtr& card);
    void toggleFlipHorizontal(const CardPtr& card);
    void toggleFlipVertical(const CardPtr& card);
    void resetCardState(const CardPtr& card);
    static bool isCardTransformed(const QorCard& card);
    void resetTransform(const CardPtr& card);
    // The whole image again, as one undo entry; with `height`, the card takes
    // it too (the whole image's proportions), in the same entry.
    void resetCrop(const CardPtr& card, std::optional<double> height = std::nullopt);
    // Stamps the cards, in order, 1 ms apart above the latest display order of
    // the pool (the canvas cards when none is given).
    void bringToFront(const CardList& cards, const std::optional<CardList>& among = std::nullopt);

    // ---- Trash and permanent removal (QuorvaneViewModel_Trash.cpp) -------------
    // Trashes the given cards not yet in the trash, all with `trashedAt`;
    // returns the identifiers it trashed. With `disableSystemUndoRegistration`
    // the store's undo does not record the change (here and below).
    QSet<QUuid> moveCardsToTrash(const CardList& cards, std::optional<SoundEffect> sound, const QDateTime& trashedAt,
                                 bool disableSystemUndoRegistration = false);
    // The same for a caller that needs no set of the identifiers (a large
    // delete on the canvas): the cards it trashed, each once, in the order
    // given.
    std::vector<QorCard*> trashCards(const CardList& cards, std::optional<SoundEffect> sound,
                                     const QDateTime& trashedAt, bool disableSystemUndoRegistration = false);
    // The same for cards the caller holds (the board's, or its lists').
    std::vector<QorCard*> trashCards(std::vector<QorCard*> cards, std::optional<SoundEffect> sound,
                                     const QDateTime& trashedAt, bool disableSystemUndoRegistration = false);
    void restoreCardsFromTrash(const CardList& cards, bool disableSystemUndoRegistration = false);
    // Written memory for the lists of a delete of many cards (see TrashRoom),
    // made ready on boards of `cards` cards and more.
    TrashRoom& trashRoom() { return m_trashRoom; }
    void setTrashRoomFromForTesting(size_t cards) { m_trashRoomFrom = cards; }
    void presentRestoreCardsFromTrashConfirmation(const CardList& cards);
    // Cards leave the store for good; their media files stay, their
    // thumbnails go at the next successful save, their previews close
    // without asking to save.
    void permanentlyRemoveCards(const CardList& cards, std::optional<SoundEffect> sound = std::nullopt,
                                bool disableSystemUndoRegistration = false);
    void emptyTrash();
    void presentEmptyTrashConfirmation();
    // Clears every piece of interface state that names these cards. With
    // discardPreview the shared preview closes without asking about edits.
    void detachCardUIState(const QSet<QUuid>& ids, bool discardPreview = false);
    // The same for cards given as records; the selection is looked through
    // once, and no set of a large delete's identifiers is made.
    void detachCardUIState(const std::vector<QorCard*>& cards);

    // ---- Groups (QuorvaneViewModel_Groups.cpp) --------------------------------
    // 10 view points at the current zoom, in canvas points.
    double defaultGroupPadding() const;
    QSet<QUuid> allDescendants(const QSet<QUuid>& ids) const;
    QSet<QUuid> rootSelectedIDs() const;
    QSet<QUuid> allAncestorIDs(const QSet<QUuid>& ids) const;
    QUuid topLevelParentID(const QUuid& id) const;
    // Refits the groups above the given cards to their children, innermost first.
    void updateParentGroupsBoundsBatch(const QSet<QUuid>& ids, std::optional<double> padding = std::nullopt);
    void syncGroupBounds(const CardPtr& group, std::optional<double> padding = std::nullopt);
    // A new group card around the groupable cards (no text cards); none
    // without a store context or with fewer than two of them.
    CardPtr createGroup(const CardList& cards, std::optional<double> padding = std::nullopt);
    // Animates the viewport onto the cards' bounds in a view of this size,
    // whose top `topBar` points a bar covers.
    static constexpr double fitTopBar = 28.0;
    void fitToView(const CardList& cards, QSizeF containerSize, double topBar = fitTopBar);

    // ---- Comment cards (QuorvaneViewModel_Comments.cpp) -----------------------
    CardPtr createCommentCard(std::optional<QPointF> atCanvasPoint, std::optional<double> viewportWidth);
    CardPtr createCommentCard(const CardPtr& alignedTo, std::optional<double> viewportWidth);
    void alignCommentOnceIfNeeded(const CardPtr& card);
    void fitCommentCardWidth(const CardPtr& card);

    // ---- Rename (QuorvaneViewModel_Rename.cpp) --------------------------------
    void presentRenameCardDialog(const QUuid& cardID);
    void renameCard(const CardPtr& card, const QString& name);

    // ---- Saving a card's content (QuorvaneViewModel_SaveContent.cpp) -------
    // Asks where to save the card (proposing its export name) and writes its
    // content there; a failure is logged and shown in an alert. The card and
    // the board are not changed.
    void saveCardContent(const CardPtr& card);
    // The save dialog; without one, saving asks nothing and writes nothing.
    void setSaveFileChooser(SaveFileChooser* chooser) { m_saveFileChooser = chooser; }

    // ---- Construction and reset --------------------------------------------
    // Empties the in-memory board (before another store replaces this one).
    void resetState();

signals:
    void changed();
    // Property signals, so that views redraw only on what they show (each
    // follows changed()).
    void sidebarCardsChanged();
    void selectionChanged(); // selectedCardID or selectedCardIDs
    void sidebarDisplayChanged(); // showSidebarCardName, showSidebarCardInfo, selectedSidebarCardInfoField
    void previewEditableChanged();

private:
    // The shared instance, before the application hands it its services.
    QuorvaneViewModel(ModelContext* modelContext, Defaults& defaults, NotificationCenter& notifications,
                      Scheduler& scheduler, Clock& clock, UsageSignals& usageSignals);

    template <typename T, typename V>
    void publish(T& member, V&& value)
    {
        member = std::forward<V>(value);
        emit changed();
    }

    // Publishes a sidebar setting kept in the board preferences; a real change
    // outside a bulk apply writes the record and, for filters, rebuilds the lists.
    enum class AfterSettingChange { persist, persistAndRebuild };
    template <typename T>
    void publishBoardSetting(T& member, T value, AfterSettingChange after)
    {
        const bool changedValue = !(value == member);
        publish(member, std::move(value));
        if (!changedValue || m_isApplyingBoardPreferences)
            return;
        persistBoardPreferences();
        if (after == AfterSettingChange::persistAndRebuild)
            rebuildVisibleCardCaches();
    }

    WindowManagerService& windowManager() const;
    ThumbnailCacheService& thumbnails() const;
    SoundEffectsService& sounds() const;
    TextPreviewService& textPreviews() const;
    ModalAlertRunner& alerts() const;
    ManagedMediaService& media() const;
    const QuorvaneViewModelServices& services() const;
    void registerSearchObserver();
    void recordLockEdit(const CardList& cards, bool locked);
    void recordStateEdit(const CardPtr& card, const std::function<void(QorCard&)>& edit);
    // Parents that name no loaded card count as none (their group was removed).
    std::function<bool(const QUuid&)> loadedCardTest() const;
    CardPtr finishNewCommentCard(const CardPtr& card);

    // Sidebar settings (QuorvaneViewModel_SidebarSettings.cpp).
    void persistBoardPreferences();
    void applyRangeText(QString QuorvaneViewModel::*member, QString text);
    void assignSortFieldQuietly(std::optional<SidebarSortField> field);
    void assignSortDirectionQuietly(SidebarSortDirection direction);

    // Saving (QuorvaneViewModel_Saving.cpp).
    // Inserts the cached cards that belong to no store into the attached
    // context; true when there were any.
    bool insertCardsWithoutStore();
    // A sidebar drop has numbered the cards by their place in the list.
    void insertCardsKeepingOrder(const CardList& cards, const QString& method);
    void reportStoreSaveFailure(const QString& function, const QString& what, const QString& error, int line);
    void saveWritten();
    // `error` is empty when the rows are in the store.
    void backgroundSaveFinished(const QString& error, bool cardsChanged);
    void postViewportUpdateNotice();

    // Visible lists (QuorvaneViewModel_VisibleLists.cpp).
    void rebuildVisibleCardCachesOnce();
    // Publish a list and return the one it replaced, its cards let go but
    // its memory kept; `facts` comes back with the replaced list's facts.
    CardList exchangeSidebarCards(CardList cards, SidebarListFacts& facts);
    CardList exchangeCanvasCards(CardList cards);
    // One step of making a large delete's memory ready while idle; false
    // when it was ready.
    bool prepareTrashRoom();
    void schedulePreviewCloseIfHidden();
    void closePreviewIfStillHidden();

    // Insertion (QuorvaneViewModel_Insert.cpp): the save after new cards.
    void saveInsertedCards(const CardList& cards, bool immediateSave);

    // Folder numbers that cards and interface state still refer to.
    std::vector<qint64> referencedFolderNumbers() const;
    double layoutGap() const;

    // Dependencies.
    Defaults& m_defaults;
    NotificationCenter& m_notifications;
    Scheduler& m_scheduler;
    Clock& m_clock;
    UsageSignals& m_usageSignals;
    std::optional<QuorvaneViewModelServices> m_services;
    std::unique_ptr<ModalAlertRunner> m_alertRunner;

    // Store and board file.
    ModelContext* m_modelContext = nullptr;
    StoreUndoManager* m_storeUndo = nullptr;
    std::unique_ptr<CanvasState> m_canvasState;
    std::optional<QUrl> m_currentFileURL;
    QString m_currentFileName = QStringLiteral("Untitled");
    bool cardChangesPending() const;
    // The saves as their timers run them. The names a load gave cards stored
    // without one (a board's first load may name 100,000 cards) go to the
    // store first, a part per event-loop turn; the rest is saved whole.
    void autosave();
    void saveMetadataInParts();
    void saveInParts(ScheduledTimer& timer, double retryDelay, void (QuorvaneViewModel::*again)(),
                     bool (QuorvaneViewModel::*whole)(), const QString& function, const QString& what);
    enum class NamePart { noneWaiting, written, failed };
    NamePart saveNamePart(const QString& function, const QString& what);
    bool m_hasUnsavedChanges = false;
    bool m_changedSinceBoardFile = false;
    quint64 m_boardChangeCount = 0;
    ScheduledTimer m_saveTimer;
    ScheduledTimer m_metadataSaveTimer;
    double m_autosaveDelay = autosaveDelay;
    double m_metadataSaveDelay = metadataSaveDelay;
    size_t m_housekeepingPartSize = 500;
    bool m_housekeepingPartSizeFixed = false;
    bool m_saveAgainAfterBackground = false;
    ScheduledTimer m_viewportNoticeTimer;
    ScheduledTimer m_previewCloseTimer;
    // Makes the cards' search texts a share at a time while the board is idle.
    ScheduledTimer m_searchTextTimer;
    // Publishes the facet counts once the workers making them are done.
    ScheduledTimer m_filterFacetsTimer;
    quint64 m_searchObserverToken = 0;

    // Progress.
    bool m_isSaving = false;
    double m_saveProgress = 0.0;
    QString m_saveStatusLabel;
    bool m_isLoading = false;
    double m_loadProgress = 0.0;
    QString m_loadStatusLabel;
    std::optional<double> m_boardResetProgress;
    bool m_isImportingFiles = false;
    double m_importProgress = 0.0;
    QString m_importStatusLabel;
    std::optional<QDateTime> m_importStartedAt;
    // Imports begun and not ended: the first to end must not clear the others.
    int m_runningImports = 0;
    bool m_isCopyingImages = false;

    // Cards.
    CardList m_allCardsCache;
    // What the visible lists and the facet counts read of every card, kept.
    SidebarCardIndex m_cardIndex;
    TrashRoom m_trashRoom;
    // Below this a delete of every card fills its lists in fresh memory
    // unnoticed; above it the faults alone would stall the turn.
    size_t m_trashRoomFrom = 10000;
    CardList m_sidebarCards;
    SidebarListFacts m_sidebarCardFacts;
    CardList m_canvasCards;
    quint64 m_canvasCardsGeneration = 0;
    SidebarFilterFacets m_sidebarFilterFacets;
    // The published counts lag the board's until the workers' are taken in
    // (pending), or were taken in by a read and not announced yet (unannounced).
    enum class FilterFacetsLag { none, pending, unannounced };
    FilterFacetsLag m_filterFacetsLag = FilterFacetsLag::none;
    void takeInFilterFacets();
    void awaitFilterFacets();
    // Before the index's counts move by a few cards.
    void letGoOfFilterFacets();
    int m_lockedCardCount = 0;
    QHash<QUuid, QDateTime> m_displayOrderMap;
    QSet<QUuid> m_localThumbnailCardIDs;

    // Folders and explorer.
    FolderList m_allFoldersCache;
    // The tables derived from m_allFoldersCache; `folders` is published.
    FolderTree::FolderCaches m_folderCaches;
    ExplorerTarget m_explorerTarget = ExplorerTarget::all();
    std::optional<FolderMoveRequest> m_folderMoveRequest;
    std::optional<qint64> m_draggingFolderID;

    // Sidebar settings.
    bool m_isApplyingBoardPreferences = false;
    SidebarSortField m_lastNonRecentSidebarSortField = SidebarSortField::importedDate;
    SidebarSortDirection m_lastNonRecentSidebarSortDirection = SidebarSortDirection::descending;
    SidebarSortDirection m_recentSidebarSortDirection = SidebarSortDirection::descending;
    double m_textZoomScale = 1.0;
    std::optional<SidebarSortField> m_selectedSidebarSortField = SidebarSortField::importedDate;
    SidebarSortDirection m_sidebarSortDirection = SidebarSortDirection::descending;
    bool m_showSidebarCardName = false;
    bool m_showSidebarCardInfo = false;
    SidebarCardInfoField m_selectedSidebarCardInfoField = SidebarCardInfoField::modifiedDate;
    QSet<QString> m_selectedSidebarAspectRatios;
    QString m_sidebarFilterNameQuery;
    QSet<QString> m_selectedSidebarFileTypes;
    QString m_sidebarFilterWidthMinText;
    QString m_sidebarFilterWidthMaxText;
    QString m_sidebarFilterHeightMinText;
    QString m_sidebarFilterHeightMaxText;
    QString m_sidebarFilterSizeMinText;
    QString m_sidebarFilterSizeMaxText;
    FilterSizeUnit m_sidebarFilterSizeUnit = FilterSizeUnit::mb;
    FilterPresenceSelection m_sidebarFilterNotePresence = FilterPresenceSelection::any;
    FilterPresenceSelection m_sidebarFilterURLPresence = FilterPresenceSelection::any;

    // Selection and the rest of the interface state.
    std::optional<QUuid> m_selectedCardID;
    QSet<QUuid> m_selectedCardIDs;
    std::optional<QUuid> m_hoveredCardID;
    std::optional<QUuid> m_croppingCardID;
    std::optional<QUuid> m_draggingCardID;
    QSet<QUuid> m_visibleCardIDs;
    QSet<QUuid> m_pendingSelectionIDs;
    std::vector<QUuid> m_playingCardIDs;
    bool m_isPreviewEditable = false;
    bool m_isAnnotating = false;
    QString m_previewOriginalContent;
    QString m_previewEditingText;
    bool m_hasUnsavedPreviewEdits = false;
    EditorConfig m_editorConfig;

    // Window frames.
    std::optional<QRectF> m_previewWindowFrame;
    QHash<QUuid, QRectF> m_perCardWindowFrames;

    // Re-entrancy of the visible-list rebuild.
    bool m_isRebuildingVisibleLists = false;
    bool m_visibleListsRebuildRequested = false;
    bool m_isClosingPreview = false;

    CanvasHistory m_canvasHistory;
    SaveFileChooser* m_saveFileChooser = nullptr;
};

} // namespace quorvane
