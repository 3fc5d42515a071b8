#pragma once

#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/PointerWatcher.h"
#include "platform/x11/ScreenGeometry.h"
#include "viewmodels/services/WindowManagerService.h"
#include "views/chrome/ChromeTypes.h"
#include "views/bridges/WindowResizeGrips.h"
#include "views/chrome/DockResizeHandle.h"
#include "views/chrome/FloatingToolbar.h"
#include "views/chrome/SidebarControlsIsland.h"
#include "views/preview/EditedImageSaver.h"
#include "windows/DisplayPlacement.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/CanvasController.h"
#include "windows/PreviewController.h"
#include "windows/SheetController.h"
#include "windows/WindowRules.h"
#include "viewmodels/WindowManagerTypes.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace quorvane {

class AlertPresenter;
class Defaults;
class FloatingWindow;
class FolderMovePanelWindow;
class KeysRequest;
class PresentationPanelWindow;
class PreviewContentProvider;
class PreviewPanel;
class PreviewPanelWindow;
class QorCard;
class UsageSignals;
struct FolderMoveRequest;
class ManagedWindow;
class PerWindowPreviewState;
class QuorvaneViewModel;
class SaveProgressPresenter;
class WindowAnimator;
class WindowSystem;

// What the window manager is built from; none of it is owned.
struct WindowManagerDependencies {
    Defaults* defaults = nullptr;
    NotificationCenter* notifications = nullptr;
    Scheduler* scheduler = nullptr;
    // None: no board (tests of the window layer alone).
    QuorvaneViewModel* viewModel = nullptr;
    WindowSystem* windowSystem = nullptr;
    PointerWatcher* pointer = nullptr;
    WindowAnimator* animator = nullptr;
    ScreenProvider* screens = nullptr;
    // The "Save Changes?" question; none answers "Cancel" (edits are kept).
    AlertPresenter* alerts = nullptr;
    // None: no usage signals.
    UsageSignals* usage = nullptr;
};

// What a preview window shows: the content view is built by the preview
// views and given through a factory; until then a placeholder stands in.
struct PreviewContentRequest {
    std::shared_ptr<QorCard> card;
    PerWindowPreviewState* state = nullptr;
    bool perCard = false;
    bool opensInEditMode = false;
    // Closes this preview (the shared one asks about edits first).
    std::function<void()> close;
};
using PreviewContentFactory = std::function<QWidget*(const PreviewContentRequest&)>;
// What the toolbar's buttons do beyond the window layer (the board's).
struct ToolbarBoardActions {
    std::function<void()> addFiles;
    std::function<void()> pasteFromClipboard;
};

// The toolbar family's views; an empty toolbar, controls or badge factory
// gets the chrome's own view fed from the manager's state; an empty side
// panel factory gets a placeholder of the same size.
struct ToolbarViews {
    std::function<QWidget*(Qt::Orientation)> toolbar;
    std::function<QWidget*(Qt::Orientation)> controls;
    std::function<QWidget*(SidebarPanelKind)> sidePanel;
    std::function<QWidget*(WindowAnchor)> badge;
};
using FolderMoveContentFactory = std::function<QWidget*(const FolderMoveRequest& request, std::function<void()> close)>;

// The one owner of every window and panel and of the window state the views
// observe: the docked or floating sidebar window, its collapse and reveal,
// the toolbar family's hover state, the search state, the window state kept
// across launches and the placement on screens. Frames are computed in y-up
// space and converted once through the screen provider. Main thread only;
// every deferred step is a ScheduledTimer owned here, so none outlives it.
//
// Operations are split by concern over WindowManager_*.cpp.
class WindowManager final : public QObject,
                            public WindowManagerService,
                            public ToolbarHost,
                            public DockResizeHost {
    Q_OBJECT
public:
    explicit WindowManager(WindowManagerDependencies dependencies, QObject* parent = nullptr);
    ~WindowManager() override;

    // The application's manager on X11, made on first use.
    static WindowManager& shared();

    // ---- Start-up and main window -----------------------------------------
    // Takes the main window over: loads the window state, applies the
    // window-wide settings and lays the mode out. The caller shows it.
    void setMainWindow(FloatingWindow* window);
    FloatingWindow* mainWindow() const { return m_mainWindow; }
    // The window a dialog belongs to: the canvas window in canvas mode, which
    // stays above every other, else the main window (hidden in canvas mode).
    QWidget* dialogParent() const { return m_canvas->dialogParent(); }
    // What the sidebar window shows (ownership passes to the window).
    void setSidebarContent(QWidget* content);

    // ---- Published state ----------------------------------------------------
    bool alwaysOnTop() const { return m_alwaysOnTop; }
    void setAlwaysOnTop(bool value);
    double hoverZoomLevel() const { return m_hoverZoomLevel; }
    void setHoverZoomLevel(double value);
    // Alt+wheel over a peek: applied at once, written coalesced.
    void adjustHoverZoomFromWheel(double delta);
    void flushHoverZoomLevel();
    SidebarMode sidebarMode() const { return m_sidebarMode; }
    // Saves the window state when the value changes (no layout: see setSidebarMode).
    void setSidebarModeValue(SidebarMode mode);
    bool isDockCollapsed() const { return m_isDockCollapsed; }
    void setDockCollapsedValue(bool collapsed);
    WindowAnchor currentAnchor() const { return m_currentAnchor; }
    // The anchor rule: saves, closes the side panel and re-lays the dock.
    void setCurrentAnchor(WindowAnchor anchor);
    bool isResizing() const override { return m_isResizing; }
    void setResizing(bool value);
    bool isMainWindowResizing() const { return m_isMainWindowResizing; }
    void setMainWindowResizing(bool value) { publish(m_isMainWindowResizing, value); }
    bool isCanvasMode() const { return m_canvas->isCanvasMode(); }
    bool isGhostMode() const { return m_canvas->isGhostMode(); }
    // The pointer and modifier keys anywhere on the desktop.
    PointerWatcher* pointerWatcher() const { return m_deps.pointer; }
    QSizeF sidebarSize() const { return m_sidebarSize; }
    double dockSize() const { return m_dockSize; }
    std::optional<QRectF> floatingFrame() const { return m_floatingFrame; }
    bool dockIsHovered() const { return m_dockIsHovered; }
    bool toolbarIsHovered() const override { return m_toolbarIsHovered; }
    bool toolbarBridgeIsHovered() const { return m_toolbarBridgeIsHovered; }
    bool sidebarPanelIsHovered() const { return m_sidebarPanelIsHovered; }
    std::optional<SidebarPanelKind> activeSidebarPanel() const { return m_activeSidebarPanel; }
    bool isNotchHovered() const { return m_isNotchHovered; }
    bool isQorDropTarget() const { return m_isQorDropTarget; }
    void setQorDropTarget(bool value) { publish(m_isQorDropTarget, value); }
    quint32 toolbarThemeRefreshToken() const { return m_toolbarThemeRefreshToken; }
    quint32 previewToolbarThemeRefreshToken() const { return m_previewToolbarThemeRefreshToken; }
    std::optional<QPointF> hoverFocusPoint() const { return m_previews->hoverFocusPoint(); }
    PerWindowPreviewState& sharedPreviewState() const { return m_previews->sharedPreviewState(); }

    // Flags of the dock and toolbar logic, read by tests and the views.
    bool lastDockHoverState() const { return m_lastDockHoverState; }
    bool waitingForExit() const { return m_waitingForExit; }
    bool isDockClosing() const { return m_isDockClosing; }
    bool isDockExpanding() const { return m_isDockExpanding; }
    bool suppressToolbarVisibility() const { return m_suppressToolbarVisibility; }
    bool deferToolbarUntilSidebarVisible() const { return m_deferToolbarUntilSidebarVisible; }
    bool suppressPresentationUIVisibility() const { return m_canvas->suppressPresentationUIVisibility(); }
    bool isDraggingWindow() const { return m_isDraggingWindow; }
    bool isLoadingState() const { return m_isLoadingState; }
    bool isSwitchingMode() const { return m_isSwitchingMode; }
    std::optional<bool> dockCollapsedStateBeforeFloating() const { return m_dockCollapsedStateBeforeFloating; }
    std::optional<double> pendingDockSize() const { return m_pendingDockSize; }
    bool hasPendingDockHide() const;
    bool hasPendingToolbarHide() const;
    bool hasPendingDisplayRestore() const;
    bool dockMonitorsRunning() const { return m_dockPointerSubscription != 0; }
    bool bridgeMonitorRunning() const { return m_bridgePointerSubscription != 0; }

    // Derived.
    DockRevealMode dockRevealMode() const;
    bool sidebarPanelIsPresented() const { return m_activeSidebarPanel.has_value(); }
    TopInterfaceStyle configuredTopInterfaceStyle() const;
    // No camera notch on Linux: always the standard toolbar.
    TopInterfaceStyle effectiveTopInterfaceStyle() const { return TopInterfaceStyle::Standard; }
    NotchVisibilityState notchVisibilityState() const { return NotchVisibilityState::Hidden; }
    void setNotchHovered(bool hovered) { publish(m_isNotchHovered, hovered); }

    // ---- Docked band (WindowManager_Dock.cpp) -----------------------------
    void setupDockMode(std::optional<quint32> targetScreen, bool animate, bool preserveAlpha, bool startMonitor);
    QRectF calculateDockTargetFrame(const ScreenInfo& screen) const;
    void setDockSize(double size) override;
    void scheduleDockSizeUpdate(double size) override;
    void applyPendingDockSizeIfNeeded();
    void setAnchor(WindowAnchor anchor);
    void moveWindowToScreen(quint32 screen, bool updatePreference, bool animate, bool forceLayout);
    std::optional<ScreenInfo> resolvedDockScreen() const;
    void resetDockSizeToDefault();

    // ---- Collapse and reveal (WindowManager_Reveal.cpp) --------------------
    void toggleDockCollapse();
    void setDockCollapsed(bool collapsed);
    void updateDockHoverState(bool hovered);
    void startDockMouseMonitor();
    void stopDockMouseMonitor();
    void checkDockHover(bool forceReveal);
    // The dock monitor's handler for one (coalesced) pointer change.
    void handleDockPointer(const PointerState& state);
    void revealDockFromBadgeClick();
    // A press on the badge: the band comes out and takes the keys, as a
    // click into it would give them.
    void revealDockFromBadge();
    // The same, held until the pointer has been over the band once.
    void revealDockUntilVisited();
    void setDockDragHover(bool hovering);
    bool hasExternalDragPayload() const;
    void updateDockHoverForCurrentMouse();
    void setDockHovered(bool hovered);
    // The pointer entered or left the band's own window.
    void dockPointerCrossed(bool entered);
    void resetDockHoverStateForCollapsed();

    // ---- Floating mode (WindowManager_Floating.cpp) -----------------------
    void setSidebarMode(SidebarMode mode);
    void onMenuToggleSidebarMode();
    void resetWindowPosition();

    // ---- Toolbar hover and side panels (WindowManager_Toolbar.cpp) --------
    void handleToolbarVisibilityChange(bool hovered) override;
    void scheduleHideToolbarTask();
    void dismissToolbarImmediately() override;
    void startToolbarBridgeMonitor();
    void stopToolbarBridgeMonitor();
    void checkToolbarBridgeHover();
    void setSidebarPanelPresented(std::optional<SidebarPanelKind> kind);
    void toggleSidebarPanel(SidebarPanelKind kind);
    void setSidebarPanelHovered(bool hovered);
    void setToolbarHovered(bool hovered);
    // A capture's selection covers the screen: the toolbar family stays as it
    // is until it ends, whatever the pointer crosses (or the overlay covers).
    void holdToolbarFamily(bool held);
    // ---- Toolbar and satellite panels (WindowManager_Panels.cpp) -----------
    void setToolbarViews(ToolbarViews views);
    void setToolbarBoardActions(ToolbarBoardActions actions);
    // The dock's background menu, shown at a global point by a right click
    // on the dock badge or on the toolbar's background; none: no menu.
    void setDockBackgroundMenu(std::function<void(QPoint)> show) { m_dockBackgroundMenu = std::move(show); }
    // The sidebar's own menu, shown at a global point by a right click on the
    // dock's resize handle: a place beside the cards that is always there.
    void setSidebarEdgeMenu(std::function<void(QPoint)> show);
    // The chrome's state structs as the manager's state gives them now.
    FloatingToolbar::State toolbarState(Qt::Orientation orientation) const;
    SidebarControlsIsland::State controlsState(Qt::Orientation orientation) const;
    // The strip that resizes the dock, on the main window in dock mode only.
    DockResizeHandle* dockResizeHandle() const { return m_dockResizeHandle; }
    // Makes the toolbar, controls, side panel, bridge and badge panels once.
    void setupToolbarWindow();
    // The one ordered rule that shows or hides the toolbar family.
    void updateToolbarVisibility();
    void updateToolbarPosition();
    void updateSidebarPanelWindowVisibility();
    void updateBadgeVisibility();
    // The "Display Position" menu (owned by the caller) and its pop-up at the pointer.
    QMenu* makePositionMenu(QWidget* parent = nullptr);
    void presentPositionMenu();
    ManagedWindow* toolbarWindow() const { return m_toolbarWindow; }
    ManagedWindow* sidebarControlsWindow() const { return m_sidebarControlsWindow; }
    ManagedWindow* explorerPanelWindow() const { return m_explorerPanelWindow; }
    ManagedWindow* toolbarBridgeWindow() const { return m_toolbarBridgeWindow; }
    ManagedWindow* badgeWindow() const { return m_badgeWindow; }

    // ---- Window state and displays (WindowManager_State.cpp) ---------------
    void saveWindowState() override;
    void loadWindowState();
    void storeDisplayPreference(const ScreenInfo& screen);
    DisplayPreferenceSnapshot displayPreferenceSnapshot() const;
    std::optional<ScreenInfo> resolvedPreferredScreen() const;
    std::optional<ScreenInfo> builtInScreen() const;
    std::optional<ScreenInfo> preferredTargetScreenForDisplayRestore() const;
    void applyInitialDisplayConfiguration();
    void scheduleDisplayRestore(double delay, int retries);
    void restoreDisplayConfiguration(int remainingRetries);
    void normalizeInterfaceAfterDisplayRestore(const ScreenInfo& screen);

    // ---- Window rules: WindowRules (levels, desktops, taskbar, stacking) ------
    WindowRules& rules() const { return *m_rules; }
    void applyShowOnAllDesktops(bool on) { m_rules->applyShowOnAllDesktops(on); }
    void bringToCurrentDesktop() { m_rules->bringToCurrentDesktop(); }
    void applyShowOnAllDesktopsFromDefaults() { m_rules->applyShowOnAllDesktopsFromDefaults(); }
    void applyDockVisibility(bool hide, bool activate) { m_rules->applyDockVisibility(hide, activate); }
    void setTrayIconShown(bool shown) { m_rules->setTrayIconShown(shown); }

    // ---- Main window tracking (WindowManager_Tracking.cpp) -----------------
    void windowWillStartLiveResize(QWidget* window);
    void windowDidEndLiveResize(QWidget* window);
    void windowDidMove(QWidget* window);
    void windowDidResize(QWidget* window);
    void onWindowDragEnded();
    void spaceDidChange();
    // A compositor started or quit: the canvas moves into a window made for
    // the new state (a window's visual is fixed when it is made), and the
    // see-through panels follow.
    void compositorDidChange();
    void screenParametersDidChange();
    void handleAppearanceDidChange();
    // The size a user's resize may give (120 floor in floating mode).
    QSizeF windowWillResize(QWidget* window, QSizeF proposed) const;

    // ---- Search (WindowManager_Search.cpp) ---------------------------------
    QString sidebarSearchDraftQuery() const { return m_sidebarSearchDraftQuery; }
    void setSidebarSearchDraftQuery(const QString& text) { publish(m_sidebarSearchDraftQuery, text); }
    void setSidebarSearchQuery(const QString& text);
    bool hasSidebarSearchQuery() const;
    bool hasSidebarSearchDraftQuery() const;
    void syncSidebarSearchDraftWithAppliedQuery();
    void applySidebarSearchDraft();
    bool isSidebarSearchPresented() const { return m_sheets->isSidebarSearchPresented(); }
    QUuid sidebarSearchFocusToken() const { return m_sheets->sidebarSearchFocusToken(); }
    // The search view (it edits the draft); none: a plain line edit on the draft.
    void setSearchContentFactory(std::function<QWidget*()> factory) { m_sheets->setSearchContentFactory(std::move(factory)); }
    void presentSidebarSearchPanel() { m_sheets->presentSidebarSearchPanel(); }
    void dismissSidebarSearchPanel(bool commitDraft) { m_sheets->dismissSidebarSearchPanel(commitDraft); }
    ManagedWindow* searchPanelWindow() const { return m_sheets->searchPanelWindow(); }

    // ---- Sheets: SheetController (Settings, search panel, Move to Folder, progress)
    SheetController& sheets() const { return *m_sheets; }
    QWidget* saveProgressWindow() const { return m_sheets->saveProgressWindow(); }
    SaveProgressPresenter& saveProgressPresenter() { return m_sheets->saveProgressPresenter(); }

    // ---- Notch tray: none on Linux, state only --------------------------------
    void updateNotchVisibility() { m_appliedNotchVisibilityState = NotchVisibilityState::Hidden; }
    std::optional<NotchVisibilityState> appliedNotchVisibilityState() const { return m_appliedNotchVisibilityState; }

    void setSettingsContentFactory(std::function<QWidget*()> factory)
    {
        m_sheets->setSettingsContentFactory(std::move(factory));
    }
    void showSettingsWindow() { m_sheets->showSettingsWindow(); }
    ManagedWindow* settingsWindow() const { return m_sheets->settingsWindow(); }

    // ---- Previews: PreviewController -------------------------------------------
    PreviewController& previews() const { return *m_previews; }
    void setPreviewContentFactory(PreviewContentFactory factory) { m_previews->setPreviewContentFactory(std::move(factory)); }
    void setPreviewContentProvider(PreviewContentProvider* provider) { m_previews->setPreviewContentProvider(provider); }
    void setPreviewSavingServices(EditedImageSaver::Services services) { m_previews->setPreviewSavingServices(std::move(services)); }
    bool isPreviewTextInputActive() const { return m_previews->isPreviewTextInputActive(); }
    void setPreviewTextInputActive(bool active) { m_previews->setPreviewTextInputActive(active); }
    void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess)
    {
        m_previews->showPreview(card, opensInEditMode, recordsRecentAccess);
    }
    void togglePreviewMaximize() { m_previews->togglePreviewMaximize(); }
    bool settleUnsavedEdits(bool mayAsk) { return m_previews->settleUnsavedEdits(mayAsk); }
    PreviewPanelWindow* previewWindow() const { return m_previews->previewWindow(); }
    bool isPreviewVisible() const { return m_previews->isPreviewVisible(); }
    bool isPreviewMaximized() const { return m_previews->isPreviewMaximized(); }
    void setActivePreviewTextView(QWidget* editor) { m_previews->setActivePreviewTextView(editor); }
    QWidget* activePreviewTextView(const QWidget* window = nullptr) const { return m_previews->activePreviewTextView(window); }
    bool showPreviewInfo() const { return m_previews->showPreviewInfo(); }
    void setShowPreviewInfo(bool value) { m_previews->setShowPreviewInfo(value); }
    void setPeekVideoReset(std::function<void(const QUuid&)> reset) { m_previews->setPeekVideoReset(std::move(reset)); }
    void showHoverPreview(const std::shared_ptr<QorCard>& card, QPointF focusPoint) { m_previews->showHoverPreview(card, focusPoint); }
    void hideHoverPreview() { m_previews->hideHoverPreview(); }
    std::optional<QUuid> hoverPreviewCardID() const { return m_previews->hoverPreviewCardID(); }
    void openOrMovePerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point)
    {
        m_previews->openOrMovePerCardSmartView(card, point);
    }
    PreviewPanelWindow* perCardWindow(const QUuid& cardID) const { return m_previews->perCardWindow(cardID); }
    QSet<QUuid> perCardWindowIDs() const { return m_previews->perCardWindowIDs(); }
    std::optional<QUuid> perCardID(const QWidget* window) const { return m_previews->perCardID(window); }
    void setPerCardCollapsedPreFrame(const QUuid& cardID, std::optional<QRectF> frame)
    {
        m_previews->setPerCardCollapsedPreFrame(cardID, frame);
    }
    PerWindowPreviewState* perCardPreviewState(const QUuid& cardID) const { return m_previews->perCardPreviewState(cardID); }

    // ---- Canvas, ghost mode and presentation: CanvasController -------------------
    CanvasController& canvas() const { return *m_canvas; }
    void setCanvasContentFactory(CanvasContentFactory factory) { m_canvas->setCanvasContentFactory(std::move(factory)); }
    void setCanvasExitTrim(std::function<void()> trim) { m_canvas->setCanvasExitTrim(std::move(trim)); }
    void toggleGhostMode() { m_canvas->toggleGhostMode(); }
    bool showGhostIndicator() const { return m_canvas->showGhostIndicator(); }
    void toggleCanvasMode() { m_canvas->toggleCanvasMode(); }
    FloatingWindow* canvasWindow() const { return m_canvas->canvasWindow(); }
    void presentPresentation(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID)
    {
        m_canvas->presentPresentation(cardIDs, initialCardID);
    }
    PresentationPanelWindow* presentationWindow() const { return m_canvas->presentationWindow(); }

    // ---- Moves and resizes the user starts (WindowManager_Tracking.cpp) ----
    // Hands the main window to the window manager's move or resize; the end
    // is the first poll that finds no button held.
    void beginMainWindowResize(Qt::Edges edges);
    // The grips on the floating window's edges; none in dock or canvas mode.
    WindowResizeGrips* floatingResizeGrips() const { return m_floatingResizeGrips; }

    // ---- Move to Folder: SheetController ---------------------------------------------
    void setFolderMoveContentFactory(FolderMoveContentFactory factory)
    {
        m_sheets->setFolderMoveContentFactory(std::move(factory));
    }
    void presentFolderMovePanel(const FolderMoveRequest& request) { m_sheets->presentFolderMovePanel(request); }
    void closeFolderMovePanel(bool clearRequest) { m_sheets->closeFolderMovePanel(clearRequest); }
    FolderMovePanelWindow* folderMovePanel() const { return m_sheets->folderMovePanel(); }

    // ---- WindowManagerService ----------------------------------------------
    const void* notificationSender() const override { return this; }
    QString sidebarSearchQuery() const override { return m_sidebarSearchQuery; }
    void resetSidebarSearch(bool notify) override;
    std::optional<QUuid> currentPreviewCardID() const override { return m_previews->currentPreviewCardID(); }
    void closePreview() override { m_previews->closePreview(); }
    void discardPreview() override { m_previews->discardPreview(); }
    void closeAllPerCardSmartViews() override { m_previews->closeAllPerCardSmartViews(); }
    void closePerCardSmartView(const QUuid& cardID) override { m_previews->closePerCardSmartView(cardID); }
    void showTextZoomIndicator(const QUuid& cardID, double scale) override;
    void showSaveProgress() override { m_sheets->showSaveProgress(); }
    void hideSaveProgress() override { m_sheets->hideSaveProgress(); }
    bool usesDarkPanelTheme() const override;

    // ---- ToolbarHost and DockResizeHost --------------------------------------
    // The view reports the change itself right after: publish only.
    void setToolbarIsHovered(bool hovered) override
    {
        if (hovered != m_toolbarIsHovered)
            publish(m_toolbarIsHovered, hovered);
    }
    void setIsResizing(bool resizing) override { setResizing(resizing); }
    void setIsMainWindowResizing(bool resizing) override { setMainWindowResizing(resizing); }
    std::optional<QSizeF> mainWindowSize() const override;
    std::optional<double> takePendingDockSize() override;

    // ---- Geometry helpers ----------------------------------------------------
    // A window's frame in y-up space, and setting it from one.
    QRectF frameOf(const QWidget* window) const;
    void setFrame(QWidget* window, const QRectF& yUpFrame) const;
    // The screen with the largest overlap, or none.
    std::optional<ScreenInfo> screenOf(const QWidget* window) const;

signals:
    // Any published property changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowManagerPart;
    friend class PreviewController;
    friend class SheetController;
    friend class CanvasController;
    friend class WindowRules;

    template <typename T>
    void publish(T& field, const T& value)
    {
        field = value;
        emit changed();
    }

    struct Timers;
    Defaults& defaults() const { return *m_deps.defaults; }
    bool readBoolElseTrue(const QString& key) const;
    std::optional<ScreenInfo> mainScreen() const;
    void setupFloatingMode();
    void restoreDockStateAfterFloating();
    void fadeMainWindow(double to, double seconds, int curve, std::function<void()> done);
    // The pointer as delivered to the running handler, else asked now: one
    // round trip per event, not one per check.
    PointerState pointerNow() const;
    // Whether a point (y up) is on a preview or card window that stands over the board's window.
    bool overWindowAboveBoard(const QPointF& p) const;
    void scheduleDockHide();
    void anchorStageTwo(quint64 generation, WindowAnchor anchor, std::optional<quint32> screen);
    void anchorStageThree(quint64 generation, WindowAnchor anchor);
    void restartMonitorsNextTurn();
    void scheduleDragCheck();
    void pollLiveResize();
    bool mainWindowHasSheet() const;
    void checkScreenAfterLoading();
    void hideToolbarFamily(bool resetAlpha);
    void showToolbarAtOnce(bool withSidePanel);
    // "Keep Toolbar Open" holds the family up without hover: floating, or
    // over a dock that is not collapsed.
    bool toolbarKeptOpen() const;
    void updateSidebarControlsPosition(const QRectF& main, const QRectF& toolbar);
    // The island a toolbar-family window draws inside its shadow margins.
    void setIslandShape(ManagedWindow& window, const QMargins& shadow, double cornerRadius);
    // Translucent where a compositor blends it now; otherwise it is cut to a mask.
    bool seesThrough(const QWidget& window) const;
    void updateSidebarPanelWindowPosition();
    void updateToolbarBridgePosition(const QRectF& main, const QRectF& toolbar);
    void updateBadgePosition();
    // Whether a press at this point (Qt's global space) reaches the shown
    // badge: where it takes clicks, and without a compositor where it is drawn.
    bool pressIsOnBadge(QPoint globalPosition) const;
    // Closes a window of ours later; one still pending when the manager goes
    // is deleted with it, before the services its content uses.
    void retireWindow(QWidget* window);
    QWidget* makeToolbarView(Qt::Orientation orientation);
    QWidget* makeControlsView(Qt::Orientation orientation);
    QWidget* makeBadgeView(WindowAnchor anchor);
    void refreshToolbarFamilyState();
    // Puts the resize strip on the main window's inner edge (dock mode), or takes it off.
    void updateDockResizeHandle();
    void updateFloatingResizeGrips();
    // Qt keeps the minimum for programmatic resizes too: only floating has one.
    void applyMainWindowMinimum();
    bool handlePanelEvent(QObject* watched, QEvent* event);

    WindowManagerDependencies m_deps;
    std::unique_ptr<Timers> m_timers;
    std::unique_ptr<PreviewController> m_previews;
    std::unique_ptr<SheetController> m_sheets;
    std::unique_ptr<CanvasController> m_canvas;
    std::unique_ptr<WindowRules> m_rules;

    // windows
    QPointer<FloatingWindow> m_mainWindow;
    QPointer<ManagedWindow> m_toolbarWindow;
    QPointer<ManagedWindow> m_sidebarControlsWindow;
    QPointer<ManagedWindow> m_explorerPanelWindow;
    QPointer<ManagedWindow> m_toolbarBridgeWindow;
    QPointer<ManagedWindow> m_badgeWindow;

    // modes
    bool m_alwaysOnTop = true;
    SidebarMode m_sidebarMode = SidebarMode::Dock;
    bool m_isDockCollapsed = false;
    WindowAnchor m_currentAnchor = WindowAnchor::Top;

    // preview
    double m_hoverZoomLevel = 10;

    std::function<void(QPoint)> m_dockBackgroundMenu;
    std::function<void(QPoint)> m_sidebarEdgeMenu;
    ToolbarBoardActions m_toolbarBoardActions;
    QPointer<DockResizeHandle> m_dockResizeHandle;
    QPointer<WindowResizeGrips> m_floatingResizeGrips;
    QList<QPointer<QWidget>> m_retiredWindows;
    std::optional<NotchVisibilityState> m_appliedNotchVisibilityState;
    ToolbarViews m_toolbarViews;
    std::optional<Qt::Orientation> m_toolbarOrientation;
    std::optional<Qt::Orientation> m_controlsOrientation;
    std::optional<WindowAnchor> m_badgeAnchor;
    quint32 m_toolbarBuiltForToken = 0;
    // The toolbar's position menu is up: it holds the toolbar as a hover does.
    bool m_positionMenuOpen = false;
    // A reveal asked for from afar holds until the pointer visits the band.
    bool m_revealHeldUntilVisited = false;

    // layout
    QSizeF m_sidebarSize{200, 600};
    bool m_isLoadingState = false;
    bool m_isSwitchingMode = false;
    double m_dockSize = 200;
    std::optional<QRectF> m_floatingFrame;
    std::optional<bool> m_dockCollapsedStateBeforeFloating;
    std::optional<double> m_pendingDockSize;
    bool m_dockSizeUpdateScheduled = false;
    // A screen number, looked up again at every use: a removed screen is none.
    std::optional<quint32> m_dockScreen;

    // activity
    bool m_isResizing = false;
    bool m_isMainWindowResizing = false;
    bool m_isQorDropTarget = false;
    bool m_isDraggingWindow = false;
    bool m_didUserInitiateWindowDrag = false;

    // hover
    bool m_isNotchHovered = false;
    bool m_dockIsHovered = false;
    // The pointer was last on a preview or card window standing over the band.
    bool m_pointerOverWindowAboveBand = false;
    bool m_toolbarIsHovered = false;
    bool m_toolbarFamilyHeld = false;
    bool m_toolbarBridgeIsHovered = false;
    std::optional<SidebarPanelKind> m_activeSidebarPanel;
    std::optional<SidebarPanelKind> m_renderedSidebarPanelKind;
    bool m_sidebarPanelIsHovered = false;
    bool m_lastDockHoverState = false;
    bool m_waitingForExit = false;
    bool m_isDockClosing = false;
    bool m_isDockExpanding = false;
    // A badge press waits for the band to be drawn before it hands it the keys.
    bool m_keysToRevealedBand = false;
    bool m_suppressToolbarVisibility = false;
    bool m_deferToolbarUntilSidebarVisible = false;

    // search
    QString m_sidebarSearchDraftQuery;
    bool m_suppressSidebarSearchQueryNotifications = false;
    QString m_sidebarSearchQuery;

    // theme
    quint32 m_toolbarThemeRefreshToken = 0;
    quint32 m_previewToolbarThemeRefreshToken = 0;

    // monitors and generations
    PointerWatcher::Subscription m_dockPointerSubscription = 0;
    PointerWatcher::Subscription m_bridgePointerSubscription = 0;
    // A newer anchor change or fade makes older completions stale.
    quint64 m_anchorGeneration = 0;
    quint64 m_fadeGeneration = 0;
    bool m_restoreAfterSheet = false;
    std::optional<PointerState> m_deliveredPointer;
    // The buttons of the pointer state the dock watch saw last.
    Qt::MouseButtons m_dockPointerButtons;
    ObserverToken m_appearanceObserver = 0;
};

} // namespace quorvane
