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
class TaskbarRule;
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
using CanvasContentFactory = std::function<QWidget*()>;
// The presentation content for the kept image cards; it may give the
// window its arrow-key navigation.
using PresentationContentFactory = std::function<QWidget*(const QList<QUuid>& cardIDs,
                                                          std::optional<QUuid> initialCardID,
                                                          PresentationPanelWindow* window, std::function<void()> close)>;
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
    QWidget* dialogParent() const;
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
    void setHoverFocusPoint(std::optional<QPointF> point) { publish(m_hoverFocusPoint, point); }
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
    bool isCanvasMode() const { return m_isCanvasMode; }
    bool isGhostMode() const { return m_isGhostMode; }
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
    std::optional<QPointF> hoverFocusPoint() const { return m_hoverFocusPoint; }
    PerWindowPreviewState& sharedPreviewState() const { return *m_sharedPreviewState; }

    // Flags of the dock and toolbar logic, read by tests and the views.
    bool lastDockHoverState() const { return m_lastDockHoverState; }
    bool waitingForExit() const { return m_waitingForExit; }
    bool isDockClosing() const { return m_isDockClosing; }
    bool isDockExpanding() const { return m_isDockExpanding; }
    bool suppressToolbarVisibility() const { return m_suppressToolbarVisibility; }
    bool deferToolbarUntilSidebarVisible() const { return m_deferToolbarUntilSidebarVisible; }
    bool suppressPresentationUIVisibility() const { return m_suppressPresentationUIVisibility; }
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
    void applyAlwaysOnTop();
    void applyShowOnAllDesktops(bool on);
    // The sidebar (or the canvas) and the windows beside it onto the desktop
    // the person is on, when "Show on All Desktops" left them on another.
    void bringToCurrentDesktop();
    void applyShowOnAllDesktopsFromDefaults();
    // "HideFromDock": the sidebar and the canvas window leave the taskbar and
    // window cycling; a canvas window made later follows the last call.
    void applyDockVisibility(bool hide, bool activate);
    // The application's tray icon shows: a way back to the canvas besides the
    // taskbar, so the canvas window leaves window cycling (Alt+Tab).
    void setTrayIconShown(bool shown);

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
    bool isSidebarSearchPresented() const { return m_isSidebarSearchPresented; }
    QUuid sidebarSearchFocusToken() const { return m_sidebarSearchFocusToken; }
    // The search view (it edits the draft); none: a plain line edit on the draft.
    void setSearchContentFactory(std::function<QWidget*()> factory) { m_searchContentFactory = std::move(factory); }
    void presentSidebarSearchPanel();
    void dismissSidebarSearchPanel(bool commitDraft);
    ManagedWindow* searchPanelWindow() const { return m_searchPanelWindow; }

    // ---- Progress panel (WindowManager_Progress.cpp) -------------------------
    // The progress panel on screen, none while nothing runs.
    QWidget* saveProgressWindow() const;
    SaveProgressPresenter& saveProgressPresenter();

    // ---- Notch tray: none on Linux, state only --------------------------------
    void updateNotchVisibility() { m_appliedNotchVisibilityState = NotchVisibilityState::Hidden; }
    std::optional<NotchVisibilityState> appliedNotchVisibilityState() const { return m_appliedNotchVisibilityState; }

    // ---- Settings window (WindowManager_Settings.cpp) ------------------------
    void setSettingsContentFactory(std::function<QWidget*()> factory)
    {
        m_settingsContentFactory = std::move(factory);
    }
    void showSettingsWindow();
    ManagedWindow* settingsWindow() const { return m_settingsWindow; }
    // Settings' level from "Always on Top"; kept over the toolbar islands
    // while the person has it in front of the sidebar.
    void updateSettingsLevel();
    void keepSettingsOverIslands();
    // Settings open where the band has just been made deeper moves clear of it.
    void keepSettingsClearOfDock();
    void linkSettingsAboveBoard();
    // What Settings opens clear of (y up): the docked band with the islands
    // beside its inner edge, and the explorer panel when it is open; nothing
    // while the band is away or floating.
    QList<QRectF> dockedSidebarReach();

    // ---- Previews (WindowManager_Preview.cpp, WindowManager_PerCard.cpp) ------
    // None: the preview views' own panel (PreviewPanel) for every card.
    void setPreviewContentFactory(PreviewContentFactory factory) { m_previewContentFactory = std::move(factory); }
    // What the preview panels use: the content of other card kinds (not
    // owned; none shows stand-ins) and the services that save edited images.
    void setPreviewContentProvider(PreviewContentProvider* provider) { m_previewContentProvider = provider; }
    void setPreviewSavingServices(EditedImageSaver::Services services) { m_previewSavingServices = std::move(services); }
    const EditedImageSaver::Services& previewSavingServices() const { return m_previewSavingServices; }
    // A preview's text editor has the keyboard (counted over every window).
    bool isPreviewTextInputActive() const { return m_previewTextInputs > 0; }
    void setPreviewTextInputActive(bool active);
    void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess);
    void togglePreviewMaximize();
    // Writes the shared preview's text into its card and saves the board. A
    // text saved in another window since the edit began is replaced only
    // when the person says so (`mayAsk`), else both are kept. False when the
    // person cancelled; a card that is gone is reported (an alert when
    // `mayAsk`) and the caller goes on.
    bool savePreviewEdits(bool mayAsk = true);
    // What every way out of the application consults first: the shared
    // preview's text and the shapes drawn in any preview and not saved get
    // one "Save Changes?" question when `mayAsk` (else they are saved, nobody
    // being there to answer); the per-card windows' texts and every
    // preview's name and note drafts are written without one, as closing
    // those windows does. Returns once the shapes are in their pictures
    // (their saves run on workers). False when the person cancelled
    // (nothing is changed then) or a picture could not be saved: the way
    // out stops.
    bool settleUnsavedEdits(bool mayAsk);
    PreviewPanelWindow* previewWindow() const { return m_previewWindow; }
    bool isPreviewVisible() const { return m_isPreviewVisible; }
    bool isPreviewMaximized() const { return m_isPreviewMaximized; }
    void setActivePreviewTextView(QWidget* editor) { m_activePreviewTextView = editor; }
    // The remembered editor while text input is active, and only when it lies
    // in `window` (any window when none is given).
    QWidget* activePreviewTextView(const QWidget* window = nullptr) const;
    bool showPreviewInfo() const { return m_showPreviewInfo; }
    void setShowPreviewInfo(bool value) { publish(m_showPreviewInfo, value); }
    // What a peek of a video card drops first (its cached current frame and
    // remembered playback time); none: nothing.
    void setPeekVideoReset(std::function<void(const QUuid&)> reset) { m_peekVideoReset = std::move(reset); }
    void showHoverPreview(const std::shared_ptr<QorCard>& card, QPointF focusPoint);
    void hideHoverPreview();
    std::optional<QUuid> hoverPreviewCardID() const { return m_hoverPreviewCardID; }

    // `point` in Qt's screen space (the drop point).
    void openOrMovePerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point);
    PreviewPanelWindow* perCardWindow(const QUuid& cardID) const;
    QSet<QUuid> perCardWindowIDs() const { return m_perCardWindowIDs; }
    std::optional<QUuid> perCardID(const QWidget* window) const;
    // Recorded by the content view when it collapses its window (Qt space).
    void setPerCardCollapsedPreFrame(const QUuid& cardID, std::optional<QRectF> frame);
    PerWindowPreviewState* perCardPreviewState(const QUuid& cardID) const;

    // ---- Ghost and canvas mode (WindowManager_Canvas.cpp) -------------------
    void setCanvasContentFactory(CanvasContentFactory factory) { m_canvasContentFactory = std::move(factory); }
    // What leaving canvas mode frees (the image caches); none: nothing.
    void setCanvasExitTrim(std::function<void()> trim) { m_canvasExitTrim = std::move(trim); }
    void toggleGhostMode();
    void updateWindowInteractiveState();
    void triggerGhostIndicator();
    bool showGhostIndicator() const { return m_showGhostIndicator; }
    void toggleCanvasMode();
    FloatingWindow* canvasWindow() const { return m_canvasWindow; }

    // ---- Moves and resizes the user starts (WindowManager_Tracking.cpp) ----
    // Hands the main window to the window manager's move or resize; the end
    // is the first poll that finds no button held.
    void beginMainWindowResize(Qt::Edges edges);
    // The grips on the floating window's edges; none in dock or canvas mode.
    WindowResizeGrips* floatingResizeGrips() const { return m_floatingResizeGrips; }

    // ---- Presentation (WindowManager_Presentation.cpp) ----------------------
    // None: the preview views' PresentationPanel.
    void setPresentationContentFactory(PresentationContentFactory factory)
    {
        m_presentationContentFactory = std::move(factory);
    }
    void presentPresentation(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID);
    void closePresentation();
    void setPresentationInterfaceHidden(bool hidden);
    PresentationPanelWindow* presentationWindow() const { return m_presentationWindow; }

    // ---- Move to Folder (WindowManager_FolderMove.cpp) ----------------------
    void setFolderMoveContentFactory(FolderMoveContentFactory factory)
    {
        m_folderMoveContentFactory = std::move(factory);
    }
    void presentFolderMovePanel(const FolderMoveRequest& request);
    // Closes the panel and unblocks; `clearRequest` also drops the board's request.
    void closeFolderMovePanel(bool clearRequest);
    FolderMovePanelWindow* folderMovePanel() const { return m_folderMovePanel; }
    void setFolderMoveBlockingEnabled(bool enabled);
    // Cut to its card unless a compositor blends it now.
    void shapeFolderMovePanel();
    static const int folderMoveCompositorCheckMilliseconds;

    // ---- WindowManagerService ----------------------------------------------
    const void* notificationSender() const override { return this; }
    QString sidebarSearchQuery() const override { return m_sidebarSearchQuery; }
    void resetSidebarSearch(bool notify) override;
    std::optional<QUuid> currentPreviewCardID() const override { return m_currentPreviewCardID; }
    void closePreview() override;
    void discardPreview() override;
    void closeAllPerCardSmartViews() override;
    void closePerCardSmartView(const QUuid& cardID) override;
    void showTextZoomIndicator(const QUuid& cardID, double scale) override;
    void showSaveProgress() override;
    void hideSaveProgress() override;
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
    QList<ManagedWindow*> levelWindows() const;
    // Preview internals.
    enum class EditsAnswer { Save, DontSave, Cancel };
    EditsAnswer askAboutUnsavedEdits();
    void showPreviewInternal(const std::shared_ptr<QorCard>& card, bool activate, bool opensInEditMode);
    void createPreviewWindow();
    // The shared preview's frame to remember: the one from before it was
    // maximized while it is.
    QRectF restingPreviewFrame() const;
    void closePreviewInternal();
    void clearPreviewEditFlags();
    // A show that was cancelled leaves the selection on the card shown.
    void keepSelectionOnShownCard(const QUuid& requested);
    // A per-card window's text being edited is written into its card.
    void keepPerCardText(const QUuid& cardID, PerWindowPreviewState& state);
    // Shapes drawn in these panels go into their pictures (a save under way
    // is waited for); false when some were left unsaved.
    bool keepPanelShapes(const QList<QPointer<PreviewPanel>>& panels, bool attended);
    // The panels of the shared preview and of every card's own window.
    QList<QPointer<PreviewPanel>> openPreviewPanels() const;
    void previewCloseRequested();
    void watchPreviewWindow(PreviewPanelWindow* window);
    void rememberPreviewFrame(QWidget* window);
    QRectF restingFrame(const QUuid& cardID, const QWidget* window) const;
    void createPerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point);
    // Shows a card's own window in front and asks for the keys for it.
    void bringInFront(PreviewPanelWindow* window);
    void showCanvasWindow();
    FloatingWindow* makeCanvasWindow();
    void applyCanvasWindowRules(FloatingWindow* window);
    std::optional<ScreenInfo> canvasScreen() const;
    // A canvas window made ahead, native window and backing store included:
    // the display server's part of a new screen-sized window (its pixmap,
    // tens of milliseconds on a server that draws in memory) is then done
    // before the switch to the canvas.
    void scheduleSpareCanvasWindow();
    void makeSpareCanvasWindow();
    FloatingWindow* takeSpareCanvasWindow(const QRect& frame);
    void dropSpareCanvasWindow();
    // Out of the taskbar and window cycling: a layer over the screen, as the
    // previews are, but only while the person has another way back to it
    // (openbox ties cycling to the taskbar entry).
    bool canvasSkipsTaskbar() const;
    // Previews stand above the window that shows the board (the canvas in
    // canvas mode, the sidebar otherwise) as its transient children: openbox
    // lifts a focused screen-sized window above every "above" window, and a
    // sidebar clicked into would cover them. Settings only over the canvas.
    ManagedWindow* boardWindow() const;
    void linkAboveBoard(ManagedWindow* window);
    void linkWindowsAboveBoard();
    QList<ManagedWindow*> presentationManagedWindows() const;
    void restorePresentationUIVisibilitySnapshot();
    void blockWindowForFolderMoveIfNeeded(ManagedWindow* window);
    void blockCurrentWindowsForFolderMove();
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
    QWidget* makePreviewContent(const PreviewContentRequest& request);
    QWidget* makePresentationContent(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID,
                                     PresentationPanelWindow* window, std::function<void()> close);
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
    // The keys for a preview the person opened.
    std::unique_ptr<KeysRequest> m_previewKeys;
    // The keys for a card's own window the person opened or moved.
    std::unique_ptr<KeysRequest> m_perCardKeys;
    // Every window we show follows the taskbar rule the main window does.
    std::unique_ptr<TaskbarRule> m_taskbarRule;

    // windows
    QPointer<FloatingWindow> m_mainWindow;
    QPointer<FloatingWindow> m_canvasWindow;
    QPointer<FloatingWindow> m_spareCanvasWindow;
    QPointer<ManagedWindow> m_toolbarWindow;
    QPointer<ManagedWindow> m_sidebarControlsWindow;
    QPointer<ManagedWindow> m_explorerPanelWindow;
    QPointer<ManagedWindow> m_toolbarBridgeWindow;
    QPointer<ManagedWindow> m_badgeWindow;
    QPointer<PreviewPanelWindow> m_previewWindow;
    QHash<QUuid, QPointer<PreviewPanelWindow>> m_perCardWindows;
    QHash<QUuid, QRectF> m_perCardCollapsedPreFrames;
    PerWindowPreviewState* m_sharedPreviewState = nullptr;

    // modes
    bool m_alwaysOnTop = true;
    // The taskbar rule given by the application; none yet: the setting alone.
    std::optional<bool> m_hiddenFromTaskbar;
    bool m_trayIconShown = false;
    bool m_isGhostMode = false;
    bool m_isCanvasMode = false;
    SidebarMode m_sidebarMode = SidebarMode::Dock;
    bool m_isDockCollapsed = false;
    WindowAnchor m_currentAnchor = WindowAnchor::Top;

    // preview
    std::optional<QUuid> m_currentPreviewCardID;
    std::optional<QPointF> m_hoverFocusPoint;
    double m_hoverZoomLevel = 10;

    PreviewContentFactory m_previewContentFactory;
    CanvasContentFactory m_canvasContentFactory;
    PresentationContentFactory m_presentationContentFactory;
    FolderMoveContentFactory m_folderMoveContentFactory;
    std::function<void()> m_canvasExitTrim;
    std::function<void(QPoint)> m_dockBackgroundMenu;
    std::function<void(QPoint)> m_sidebarEdgeMenu;
    std::function<void(const QUuid&)> m_peekVideoReset;
    QHash<QUuid, PerWindowPreviewState*> m_perCardPreviewStates;
    QSet<QUuid> m_perCardWindowIDs;
    bool m_isPreviewVisible = false;
    bool m_isPreviewMaximized = false;
    bool m_showPreviewInfo = false;
    QPointer<QWidget> m_activePreviewTextView;
    bool m_showGhostIndicator = false;
    std::optional<QRectF> m_originalPreviewFrame;
    std::optional<QUuid> m_hoverPreviewCardID;
    QPointer<PresentationPanelWindow> m_presentationWindow;
    struct WindowSnapshot {
        QPointer<ManagedWindow> window;
        bool wasVisible = false;
        bool wasKeyWindow = false;
    };
    std::optional<QList<WindowSnapshot>> m_presentationSnapshot;
    QPointer<FolderMovePanelWindow> m_folderMovePanel;
    QList<QPointer<ManagedWindow>> m_folderMoveBlockedWindows;
    std::function<QWidget*()> m_searchContentFactory;
    std::function<QWidget*()> m_settingsContentFactory;
    SaveProgressPresenter* m_saveProgressPresenter = nullptr;
    PreviewContentProvider* m_previewContentProvider = nullptr;
    EditedImageSaver::Services m_previewSavingServices;
    int m_previewTextInputs = 0;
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
    QPointer<ManagedWindow> m_searchPanelWindow;
    QPointer<ManagedWindow> m_settingsWindow;
    // Activated after the sidebar was.
    bool m_settingsInFront = false;
    // Settings was in front when the band began to move to another edge.
    bool m_settingsFrontAcrossMove = false;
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
    bool m_suppressPresentationUIVisibility = false;
    bool m_deferToolbarUntilSidebarVisible = false;

    // search
    bool m_isSidebarSearchPresented = false;
    QString m_sidebarSearchDraftQuery;
    bool m_suppressSidebarSearchQueryNotifications = false;
    QString m_sidebarSearchQuery;
    QUuid m_sidebarSearchFocusToken = QUuid::createUuid();

    // theme
    quint32 m_toolbarThemeRefreshToken = 0;
    quint32 m_previewToolbarThemeRefreshToken = 0;

    // monitors and generations
    PointerWatcher::Subscription m_dockPointerSubscription = 0;
    PointerWatcher::Subscription m_bridgePointerSubscription = 0;
    PointerWatcher::Subscription m_peekPointerSubscription = 0;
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
