#pragma once

#include "platform/notifications/NotificationCenter.h"
#include "platform/x11/PointerWatcher.h"
#include "platform/x11/ScreenGeometry.h"
#include "viewmodels/services/WindowManagerService.h"
#include "views/chrome/ChromeTypes.h"
#include "views/bridges/WindowResizeGrips.h"
#include "views/chrome/DockResizeHandle.h"
#include "views/preview/EditedImageSaver.h"
#include "windows/DisplayPlacement.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/CanvasController.h"
#include "windows/DockController.h"
#include "windows/PanelsController.h"
#include "windows/PreviewController.h"
#include "windows/SheetController.h"
#include "windows/WindowRules.h"
#include "viewmodels/WindowManagerTypes.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvane {

using FolderMoveContentFactory = std::function<QWidget*(const FolderMoveRequest& request, std::function<void()> close)>;

// The one owner of every window and panel and of the window state the views
// observe: the sidebar window docked or floating, the search state, the
// window state kept across launches and the placement on screens. Each family
// of windows has a controller of its own (the band, the toolbar and panels,
// previews, sheets, the canvas, the rules every window follows); the entry
// points the rest of the program calls are forwarded to them, and the window
// layer itself reaches the rest through dock(), panels() and the like. Frames
// are computed in y-up space and converted once through the screen provider.
// Main thread only; every deferred step is a ScheduledTimer owned here or by
// a controller, so none outlives it. Its own operations are split by concern
// over WindowManager_*.cpp.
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
    std::optional<QRectF> floatingFrame() const { return m_floatingFrame; }
    bool isQorDropTarget() const { return m_isQorDropTarget; }
    void setQorDropTarget(bool value) { publish(m_isQorDropTarget, value); }
    quint32 toolbarThemeRefreshToken() const { return m_toolbarThemeRefreshToken; }
    quint32 previewToolbarThemeRefreshToken() const { return m_previewToolbarThemeRefreshToken; }
    PerWindowPreviewState& sharedPreviewState() const { return m_previews->sharedPreviewState(); }
    bool isDraggingWindow() const { return m_isDraggingWindow; }
    bool isLoadingState() const { return m_isLoadingState; }
    bool hasPendingDisplayRestore() const;

    // Derived.
    DockRevealMode dockRevealMode() const;
    // No camera notch on Linux: always the standard toolbar.
    TopInterfaceStyle effectiveTopInterfaceStyle() const { return TopInterfaceStyle::Standard; }
    NotchVisibilityState notchVisibilityState() const { return NotchVisibilityState::Hidden; }
    void setNotchHovered(bool hovered) { publish(m_isNotchHovered, hovered); }

    // ---- Docked band, collapse and reveal: DockController -------------------------
    DockController& dock() const { return *m_dock; }
    void setDockSize(double size) override { m_dock->setDockSize(size); }
    void scheduleDockSizeUpdate(double size) override { m_dock->scheduleDockSizeUpdate(size); }
    void resetDockSizeToDefault() { m_dock->resetDockSizeToDefault(); }
    void setAnchor(WindowAnchor anchor) { m_dock->setAnchor(anchor); }
    void moveWindowToScreen(quint32 screen, bool updatePreference, bool animate, bool forceLayout)
    {
        m_dock->moveWindowToScreen(screen, updatePreference, animate, forceLayout);
    }
    void toggleDockCollapse() { m_dock->toggleDockCollapse(); }
    void revealDockUntilVisited() { m_dock->revealDockUntilVisited(); }
    void setDockDragHover(bool hovering) { m_dock->setDockDragHover(hovering); }
    bool hasExternalDragPayload() const { return m_dock->hasExternalDragPayload(); }
    bool dockIsHovered() const { return m_dock->dockIsHovered(); }
    void dockPointerCrossed(bool entered) { m_dock->dockPointerCrossed(entered); }

    // ---- Floating mode (WindowManager_Floating.cpp) -----------------------
    void setSidebarMode(SidebarMode mode);
    void onMenuToggleSidebarMode();
    void resetWindowPosition();

    // ---- Toolbar, its islands and the side panels: PanelsController ---------------
    PanelsController& panels() const { return *m_panels; }
    void setToolbarViews(ToolbarViews views) { m_panels->setToolbarViews(std::move(views)); }
    void setToolbarBoardActions(ToolbarBoardActions actions) { m_panels->setToolbarBoardActions(std::move(actions)); }
    void setDockBackgroundMenu(std::function<void(QPoint)> show) { m_panels->setDockBackgroundMenu(std::move(show)); }
    void updateToolbarPosition() { m_panels->updateToolbarPosition(); }
    ManagedWindow* toolbarWindow() const { return m_panels->toolbarWindow(); }
    ManagedWindow* sidebarControlsWindow() const { return m_panels->sidebarControlsWindow(); }
    ManagedWindow* explorerPanelWindow() const { return m_panels->explorerPanelWindow(); }
    ManagedWindow* toolbarBridgeWindow() const { return m_panels->toolbarBridgeWindow(); }
    void handleToolbarVisibilityChange(bool hovered) override { m_panels->handleToolbarVisibilityChange(hovered); }
    void dismissToolbarImmediately() override { m_panels->dismissToolbarImmediately(); }
    void setSidebarPanelPresented(std::optional<SidebarPanelKind> kind) { m_panels->setSidebarPanelPresented(kind); }
    void setSidebarPanelHovered(bool hovered) { m_panels->setSidebarPanelHovered(hovered); }
    void holdToolbarFamily(bool held) { m_panels->holdToolbarFamily(held); }
    bool toolbarIsHovered() const override { return m_panels->toolbarIsHovered(); }
    bool sidebarPanelIsPresented() const { return m_panels->activeSidebarPanel().has_value(); }

    // ---- Resize strip and grips (WindowManager.cpp) ---------------------------------
    // The sidebar's own menu, shown at a global point by a right click on the
    // dock's resize handle: a place beside the cards that is always there.
    void setSidebarEdgeMenu(std::function<void(QPoint)> show);
    // The strip that resizes the dock, on the main window in dock mode only.
    DockResizeHandle* dockResizeHandle() const { return m_dockResizeHandle; }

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
    void syncSidebarSearchDraftWithAppliedQuery();
    void applySidebarSearchDraft();
    // The search view (it edits the draft); none: a plain line edit on the draft.
    void setSearchContentFactory(std::function<QWidget*()> factory) { m_sheets->setSearchContentFactory(std::move(factory)); }
    void presentSidebarSearchPanel() { m_sheets->presentSidebarSearchPanel(); }
    void dismissSidebarSearchPanel(bool commitDraft) { m_sheets->dismissSidebarSearchPanel(commitDraft); }
    ManagedWindow* searchPanelWindow() const { return m_sheets->searchPanelWindow(); }

    // ---- Sheets: SheetController (Settings, search panel, Move to Folder, progress)
    SheetController& sheets() const { return *m_sheets; }

    void setSettingsContentFactory(std::function<QWidget*()> factory)
    {
        m_sheets->setSettingsContentFactory(std::move(factory));
    }
    void showSettingsWindow() { m_sheets->showSettingsWindow(); }

    // ---- Previews: PreviewController -------------------------------------------
    PreviewController& previews() const { return *m_previews; }
    void setPreviewContentProvider(PreviewContentProvider* provider) { m_previews->setPreviewContentProvider(provider); }
    void setPreviewSavingServices(EditedImageSaver::Services services) { m_previews->setPreviewSavingServices(std::move(services)); }
    bool isPreviewTextInputActive() const { return m_previews->isPreviewTextInputActive(); }
    void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess)
    {
        m_previews->showPreview(card, opensInEditMode, recordsRecentAccess);
    }
    bool settleUnsavedEdits(bool mayAsk) { return m_previews->settleUnsavedEdits(mayAsk); }
    PreviewPanelWindow* previewWindow() const { return m_previews->previewWindow(); }
    bool isPreviewVisible() const { return m_previews->isPreviewVisible(); }
    void setPeekVideoReset(std::function<void(const QUuid&)> reset) { m_previews->setPeekVideoReset(std::move(reset)); }
    void showHoverPreview(const std::shared_ptr<QorCard>& card, QPointF focusPoint) { m_previews->showHoverPreview(card, focusPoint); }
    void hideHoverPreview() { m_previews->hideHoverPreview(); }
    void openOrMovePerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point)
    {
        m_previews->openOrMovePerCardSmartView(card, point);
    }
    PreviewPanelWindow* perCardWindow(const QUuid& cardID) const { return m_previews->perCardWindow(cardID); }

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
    void setToolbarIsHovered(bool hovered) override { m_panels->setToolbarIsHovered(hovered); }
    void setIsResizing(bool resizing) override { setResizing(resizing); }
    void setIsMainWindowResizing(bool resizing) override { setMainWindowResizing(resizing); }
    std::optional<QSizeF> mainWindowSize() const override;
    std::optional<double> takePendingDockSize() override { return m_dock->takePendingDockSize(); }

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
    friend class DockController;
    friend class PanelsController;

    template <typename T>
    void publish(T& field, const T& value)
    {
        field = value;
        emit changed();
    }

    struct Timers;
    void setSidebarSize(QSizeF size) { publish(m_sidebarSize, size); }
    // The floating window's frame, kept in the settings at once.
    void keepFloatingFrame();
    Defaults& defaults() const { return *m_deps.defaults; }
    bool readBoolElseTrue(const QString& key) const;
    std::optional<ScreenInfo> mainScreen() const;
    void setupFloatingMode();
    void restoreDockStateAfterFloating();
    void windowMoveStarted();
    void mainWindowMappedAgain();
    void beginWindowDrag(bool byUser);
    void scheduleDragCheck();
    void pollLiveResize();
    bool mainWindowHasSheet() const;
    void checkScreenAfterLoading();
    // Closes a window of ours later; one still pending when the manager goes
    // is deleted with it, before the services its content uses.
    void retireWindow(QWidget* window);
    // Puts the resize strip on the main window's inner edge (dock mode), or takes it off.
    void updateDockResizeHandle();
    void updateFloatingResizeGrips();
    // Qt keeps the minimum for programmatic resizes too: only floating has one.
    void applyMainWindowMinimum();

    WindowManagerDependencies m_deps;
    std::unique_ptr<Timers> m_timers;
    std::unique_ptr<PreviewController> m_previews;
    std::unique_ptr<SheetController> m_sheets;
    std::unique_ptr<CanvasController> m_canvas;
    std::unique_ptr<WindowRules> m_rules;
    std::unique_ptr<DockController> m_dock;
    std::unique_ptr<PanelsController> m_panels;

    // windows
    QPointer<FloatingWindow> m_mainWindow;

    // modes
    bool m_alwaysOnTop = true;
    SidebarMode m_sidebarMode = SidebarMode::Dock;
    bool m_isDockCollapsed = false;
    WindowAnchor m_currentAnchor = WindowAnchor::Top;

    // preview
    double m_hoverZoomLevel = 10;

    std::function<void(QPoint)> m_sidebarEdgeMenu;
    QPointer<DockResizeHandle> m_dockResizeHandle;
    QPointer<WindowResizeGrips> m_floatingResizeGrips;
    QList<QPointer<QWidget>> m_retiredWindows;

    // layout
    QSizeF m_sidebarSize{200, 600};
    bool m_isLoadingState = false;
    bool m_isSwitchingMode = false;
    std::optional<QRectF> m_floatingFrame;
    std::optional<bool> m_dockCollapsedStateBeforeFloating;

    // activity
    bool m_isResizing = false;
    bool m_isMainWindowResizing = false;
    bool m_isQorDropTarget = false;
    bool m_isDraggingWindow = false;
    bool m_didUserInitiateWindowDrag = false;

    bool m_isNotchHovered = false;

    // search
    QString m_sidebarSearchDraftQuery;
    bool m_suppressSidebarSearchQueryNotifications = false;
    QString m_sidebarSearchQuery;

    // theme
    quint32 m_toolbarThemeRefreshToken = 0;
    quint32 m_previewToolbarThemeRefreshToken = 0;

    bool m_restoreAfterSheet = false;
    ObserverToken m_appearanceObserver = 0;
};

} // namespace quorvane
