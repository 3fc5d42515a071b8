#pragma once

#include "app/Application.h"
#include "app/BoardFileWiring.h"
#include "app/BoardImports.h"
#include "app/CanvasWiring.h"
#include "app/CaptureWiring.h"
#include "app/GridDropWiring.h"
#include "app/ManagedMediaStoreService.h"
#include "app/MediaCacheAdapters.h"
#include "app/MenuWiring.h"
#include "app/PreviewWiring.h"
#include "app/SettingsWiring.h"
#include "app/SidePanelWiring.h"
#include "app/UnixSignalWatcher.h"
#include "app/WindowManagerShellWindows.h"
#include "canvas/BoardLayoutTools.h"
#include "platform/Result.h"
#include "platform/system/CanberraSoundPlayer.h"
#include "platform/system/SoundEffectsController.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "views/alerts/MessageBoxAlertPresenter.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/cards/CardContentSources.h"
#include "views/grid/SidebarCardActions.h"
#include "windows/FocusReturn.h"

#include <QStringList>

#include <memory>

class QApplication;

namespace quorvane {

class BoardFileOperations;
class Defaults;
class QuorvaneViewModel;
class SingleInstance;
class WindowManager;
class X11HotkeyGrabber;
class X11WindowSystem;

// The running application's object graph, in one place: every piece gets
// the real neighbours it needs here, most of them as references. The few
// joined after construction (the window layer and the board need each
// other; the board files come after the shell) are checked before the
// launch, so a wiring gap stops the start with a line in the log.
// Members are declared in the order they are made and go in reverse.
class AppGraph final {
public:
    AppGraph(QApplication& app, SingleInstance& instance);
    ~AppGraph();
    AppGraph(const AppGraph&) = delete;
    AppGraph& operator=(const AppGraph&) = delete;

    // What was joined after construction, checked; a failure names the gap.
    Result<void> verify() const;
    // Launches, opens the board files given, runs the event loop and saves
    // on the way out; the exit code.
    int run(const QStringList& files);

private:
    WindowManager& bindBoard(WindowManager& windows);
    BoardImports::Services importServices();
    Application::Services shellServices();
    Application::Options shellOptions() const;
    QWidget* makeGrid(const SidebarGridInputs& inputs, QWidget* parent);
    QWidget* makeCanvas();
    void createNewNote();
    quint64 boardGeneration() const;
    void whenBoardSettled(std::function<void()> add);
    QWidget* mainWindow() const;
    // The window alerts and dialogs belong to.
    QWidget* dialogParent() const;

    QApplication& m_app;
    Defaults& m_defaults;
    QuorvaneViewModel& m_board;
    MessageBoxAlertPresenter m_alerts;
    ManagedMediaStoreService m_media;
    CanberraSoundPlayer m_soundPlayer;
    SoundEffectsController m_sounds;
    BoardLayoutTools m_layoutTools;
    ThumbnailCacheDeletions m_thumbnailDeletions;
    TextPreviewWarmer m_textPreviews;
    // The window layer owns every window; the shell reaches it through its adapter.
    WindowManager& m_windowManager;
    // Made after the shell; imports ask it for the board generation before then.
    std::unique_ptr<BoardFileOperations> m_boardFiles;
    ModalAlertRunner m_importAlerts;
    BoardImports m_imports;
    GridDropWiring m_gridDrops;
    MenuWiring m_menus;
    WindowManagerShellWindows m_shellWindows;
    WindowManagerCardEnvironment m_cardEnvironment;
    BoardCardActions m_cardActions;
    SharedCardContentSources m_contentSources;
    std::unique_ptr<X11HotkeyGrabber> m_hotkeys;      // none off X11
    std::unique_ptr<X11WindowSystem> m_windowSystem;  // none off X11
    // The keys go back to the window a person was in when one of ours closes.
    FocusReturn m_focusReturn;
    CaptureWiring m_capture;
    CacheCanvasImageProvider m_canvasImages;
    CanvasWiring m_canvasWiring;
    PreviewWiring m_previews;
    SidePanelWiring m_sidePanels;
    BoardFileOperationsOpener m_opener;
    std::unique_ptr<Application> m_shell;
    std::unique_ptr<SettingsWiring> m_settingsWiring;
    std::unique_ptr<StoreHostBoardSwitcher> m_storeSwitcher;
    FileDialogBoardPanels m_boardPanels;
    ModalAlertRunner m_boardAlerts;
    WindowManagerBoardProgress m_boardProgress;
    MediaBoardCacheControl m_boardCaches;
    UnixSignalWatcher m_terminationWatcher;
};

} // namespace quorvane
