#pragma once

#include "windows/WindowManagerPart.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <functional>

class QWidget;

namespace quorvane {

class FolderMovePanelWindow;
class ManagedWindow;
class SaveProgressPresenter;
class WindowManager;
struct FolderMoveRequest;
struct WindowManagerDependencies;

// The windows that come over the board for one task: Settings (placed clear
// of the docked band, its level and its place in front), the sidebar search
// panel, the "Move to Folder" panel (and the clicks it blocks elsewhere) and
// the progress panel of long operations. The window manager forwards its
// entry points for them here.
class SheetController final : public WindowManagerPart {
public:
    explicit SheetController(WindowManager& manager);
    ~SheetController() override;

    // ---- Settings (SheetController.cpp) ---------------------------------------
    void setSettingsContentFactory(std::function<QWidget*()> factory) { m_settingsContentFactory = std::move(factory); }
    void showSettingsWindow();
    ManagedWindow* settingsWindow() const;
    // Settings' level from "Always on Top"; kept over the toolbar islands
    // while the person has it in front of the sidebar.
    void updateSettingsLevel();
    void keepSettingsOverIslands();
    // Settings open where the band has just been made deeper moves clear of it.
    void keepSettingsClearOfDock();
    void linkSettingsAboveBoard();
    // Activated after the sidebar was (true), or the sidebar was activated after it.
    void setSettingsInFront(bool inFront) { m_settingsInFront = inFront; }
    // The band begins to move to another edge: whether Settings is in front
    // now is kept across the move, and taken (once) when the band is back.
    void noteSettingsFrontBeforeMove();
    bool takeSettingsFrontAcrossMove();
    // Raised and activated over the band shown again.
    void bringSettingsToFront();

    // ---- Search panel (SheetController_Search.cpp) ------------------------------
    // The search view (it edits the draft); none: a plain line edit on the draft.
    void setSearchContentFactory(std::function<QWidget*()> factory) { m_searchContentFactory = std::move(factory); }
    void presentSidebarSearchPanel();
    void dismissSidebarSearchPanel(bool commitDraft);
    ManagedWindow* searchPanelWindow() const;
    bool isSidebarSearchPresented() const { return m_isSidebarSearchPresented; }
    QUuid sidebarSearchFocusToken() const { return m_sidebarSearchFocusToken; }

    // ---- Move to Folder (SheetController_FolderMove.cpp) -------------------------
    using FolderMoveContentFactory = std::function<QWidget*(const FolderMoveRequest& request, std::function<void()> close)>;
    void setFolderMoveContentFactory(FolderMoveContentFactory factory) { m_folderMoveContentFactory = std::move(factory); }
    void presentFolderMovePanel(const FolderMoveRequest& request);
    // Closes the panel and unblocks; `clearRequest` also drops the board's request.
    void closeFolderMovePanel(bool clearRequest);
    FolderMovePanelWindow* folderMovePanel() const;
    void setFolderMoveBlockingEnabled(bool enabled);
    // Cut to its card unless a compositor blends it now.
    void shapeFolderMovePanel();
    // A window shown while the panel is open is blocked too.
    void blockWindowForFolderMoveIfNeeded(ManagedWindow* window);
    static const int folderMoveCompositorCheckMilliseconds;

    // ---- Progress panel (SheetController_Progress.cpp) ----------------------------
    // The progress panel on screen, none while nothing runs.
    QWidget* saveProgressWindow() const;
    SaveProgressPresenter& saveProgressPresenter();
    void showSaveProgress();
    void hideSaveProgress();

private:
    // What Settings opens clear of (y up): the docked band with the islands
    // beside its inner edge, and the explorer panel when it is open; nothing
    // while the band is away or floating.
    QList<QRectF> dockedSidebarReach();
    void blockCurrentWindowsForFolderMove();


    QPointer<ManagedWindow> m_settingsWindow;
    std::function<QWidget*()> m_settingsContentFactory;
    // Activated after the sidebar was.
    bool m_settingsInFront = false;
    // Settings was in front when the band began to move to another edge.
    bool m_settingsFrontAcrossMove = false;

    QPointer<ManagedWindow> m_searchPanelWindow;
    std::function<QWidget*()> m_searchContentFactory;
    bool m_isSidebarSearchPresented = false;
    QUuid m_sidebarSearchFocusToken = QUuid::createUuid();

    QPointer<FolderMovePanelWindow> m_folderMovePanel;
    QList<QPointer<ManagedWindow>> m_folderMoveBlockedWindows;
    FolderMoveContentFactory m_folderMoveContentFactory;

    SaveProgressPresenter* m_saveProgressPresenter = nullptr;
};

} // namespace quorvane
