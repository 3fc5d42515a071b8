#include "app/AppCommands.h"
#include "app/Application.h"
#include "app/BoardImports.h"
#include "app/GridDropWiring.h"
#include "app/HoverMagnifierWiring.h"
#include "app/CaptureWiring.h"
#include "app/CanvasWiring.h"
#include "views/capture/ScreenCaptureService.h"
#include "import/CardCopy.h"
#include "app/BoardFileWiring.h"
#include "app/ManagedMediaStoreService.h"
#include "app/PreviewWiring.h"
#include "app/ProcessSetup.h"
#include "app/SidePanelWiring.h"
#include "app/MenuWiring.h"
#include "app/SettingsWiring.h"
#include "app/SingleInstance.h"
#include "app/UnixSignalWatcher.h"
#include "app/WindowManagerShellWindows.h"
#include "canvas/BoardLayoutTools.h"
#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/Defaults.h"
#include "platform/system/CanberraSoundPlayer.h"
#include "platform/system/SoundEffectsController.h"
#include "platform/time/Clock.h"
#include "platform/x11/X11HotkeyGrabber.h"
#include "platform/x11/X11WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"
#include "viewmodels/folders/ModalAlertRunner.h"
#include "views/alerts/MessageBoxAlertPresenter.h"
#include "views/cards/CardContentSources.h"
#include "views/grid/SidebarCardActions.h"
#include "views/grid/SidebarGridView.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/images/ImageCache.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>

#include <cstdlib>
#include <memory>

using namespace quorvane;

namespace {

// Board files named on the command line (Qt has taken its own options out).
QStringList filesFromArguments(const QStringList& arguments)
{
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].startsWith(QLatin1Char('-')))
            files << QDir::current().absoluteFilePath(arguments[i]);
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    ProcessSetup::beforeApplication();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setOrganizationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("quorvane"));
    const QStringList files = filesFromArguments(QCoreApplication::arguments());

    // Two processes must never write one store: a later start hands over.
    auto runtime = SingleInstance::defaultRuntimeFolder();
    if (!runtime.ok()) {
        logFailure(QStringLiteral("find the runtime folder"), runtime.errorString());
        return EXIT_FAILURE;
    }
    SingleInstance instance(runtime.value());
    auto role = instance.claim(files);
    if (!role.ok()) {
        logFailure(QStringLiteral("start Quorvane"), role.errorString());
        return EXIT_FAILURE;
    }
    if (role.value() == SingleInstance::Role::handedOver)
        return EXIT_SUCCESS;

    ProcessSetup::afterApplication();
    // Closing a preview while the sidebar is hidden must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);

    Defaults& defaults = Defaults::standard();
    QuorvaneViewModel& board = QuorvaneViewModel::shared();
    Application* application = nullptr;
    MessageBoxAlertPresenter alerts([&application] { return application ? application->mainWindow() : nullptr; });
    ManagedMediaStoreService media;
    CanberraSoundPlayer soundPlayer;
    SoundEffectsController sounds(&soundPlayer, &defaults);
    // Arrange lays rows out across the window in front.
    BoardLayoutTools layoutTools(defaults, Clock::shared(), [] {
        const QWidget* active = QApplication::activeWindow();
        return active ? double(active->width()) : BoardLayoutTools::fallbackAvailableWidth;
    });
    QuorvaneViewModelServices boardServices;
    boardServices.alerts = &alerts;
    boardServices.media = &media;
    boardServices.layoutTools = &layoutTools;
    boardServices.sounds = &sounds;
    // The window layer owns every window; the shell reaches it through its adapter.
    WindowManager& windowManager = WindowManager::shared();
    boardServices.windowManager = &windowManager;
    board.setServices(boardServices);
    // Paste and "Add Files..." import through one owner; the board generation
    // comes from the board-file operations made after the shell.
    std::unique_ptr<BoardFileOperations> boardFiles;
    ModalAlertRunner importAlerts(alerts);
    BoardImports::Services importServices;
    importServices.board = &board;
    importServices.alerts = &importAlerts;
    importServices.sounds = &sounds;
    importServices.layoutTools = &layoutTools;
    importServices.boardGeneration = [&boardFiles] { return boardFiles ? boardFiles->boardGeneration() : quint64(0); };
    importServices.mediaFolder = [&media] { return media.baseFolder(); };
    BoardImports imports(importServices);
    // Drops on the sidebar grid import through the same intake; a board file opens.
    GridDropWiring gridDrops({&board, &windowManager, &imports.remote(), &sounds, importServices.boardGeneration,
                              importServices.mediaFolder,
                              [&boardFiles](const QString& path) {
                                  if (boardFiles)
                                      boardFiles->loadDataFromFile(path);
                              }});
    // The context menus' own commands: the sidebar's window menu, Duplicate, Save As..., Add Files at a point.
    MenuWiring menus({&board, &windowManager, &imports, &importAlerts, &sounds, &layoutTools, importServices.mediaFolder,
                      [&application] { return application ? application->mainWindow() : nullptr; },
                      [&boardFiles, &windowManager] {
                          if (auto note = boardFiles ? boardFiles->createNewNote() : nullptr)
                              windowManager.showPreview(note, true, false);
                      },
                      importServices.boardGeneration});
    WindowManagerShellWindows shellWindows(windowManager, board, [&imports] { imports.addFiles(QApplication::activeWindow()); });
    WindowManagerCardEnvironment cardEnvironment(windowManager);
    BoardCardActions cardActions(board, menus.duplicator());
    SharedCardContentSources contentSources;

    const bool onX11 = QGuiApplication::platformName() == QLatin1String("xcb");
    std::unique_ptr<X11HotkeyGrabber> hotkeys;
    std::unique_ptr<X11WindowSystem> windowSystem;
    if (onX11) {
        hotkeys = std::make_unique<X11HotkeyGrabber>();
        windowSystem = std::make_unique<X11WindowSystem>();
    }

    // Screen capture and the colour picker: the menu, the tray and the hot keys.
    CaptureWiring capture({&defaults, &board, &windowManager, &alerts, &sounds, nullptr, windowSystem.get()});

    Application::Services services;
    services.defaults = &defaults;
    services.board = &board;
    services.alerts = &alerts;
    services.hotkeys = hotkeys.get();
    services.windowSystem = windowSystem.get();
    services.windows = &shellWindows;
    services.makeMainWindow = [] { return new FloatingWindow; };
    services.gridFactory = [&](const SidebarGridInputs& inputs, QWidget* parent) -> QWidget* {
        SidebarGridView::Services grid;
        grid.environment = &cardEnvironment;
        grid.actions = &cardActions;
        grid.sources = &contentSources;
        auto* view = new SidebarGridView(board, grid, parent);
        view->setOnSelect(inputs.onSelect);
        gridDrops.attach(*view);
        HoverMagnifierWiring::attach(*view, {&defaults, &ImageCache::shared(),
            [&windowManager](const std::shared_ptr<QorCard>& card, QPointF point) { windowManager.showHoverPreview(card, point); },
            [&windowManager] { windowManager.hideHoverPreview(); }, [&windowManager] { return windowManager.isGhostMode(); }});
        return view;
    };
    Application::Options options;
    options.storePath = AppPaths::storeFile();
    options.fallbackStorePath = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("default.store"));
    options.executable = QCoreApplication::applicationFilePath();
    options.version = QCoreApplication::applicationVersion();
    // Board files: New, Open, Save and Save As, and files given to the program.
    // Ctrl+C in the sidebar and on the canvas: one clipboard item for the
    // board, file managers and other programs; nothing qualifying keeps the clipboard.
    const auto copyToClipboard = [](const std::vector<std::shared_ptr<QorCard>>& cards) {
        if (auto data = CardCopy::mimeData(cards))
            QGuiApplication::clipboard()->setMimeData(data.release());
    };
    services.boardCommands.pasteFromClipboard = [&imports] { imports.pasteFromClipboard(); };
    services.boardCommands.copyCard = [&copyToClipboard](const std::shared_ptr<QorCard>& card) { copyToClipboard({card}); };
    services.boardCommands.saveData = [&boardFiles] { boardFiles->saveData(); };
    services.boardCommands.saveAsData = [&boardFiles] { boardFiles->saveAsData(); };
    services.boardCommands.open = [&boardFiles] { boardFiles->loadData(); };
    services.boardCommands.startCapture = [&capture] { capture.startCapture(); };
    services.boardCommands.startPickColor = [&capture] { capture.startPickColor(); };
    services.boardCommands.createNew = [&boardFiles] { boardFiles->createNew(); };
    services.boardCommands.createNewNote = [&boardFiles, &windowManager] {
        if (auto note = boardFiles->createNewNote())
            windowManager.showPreview(note, true, false);
    };
    // The toolbar's add and paste buttons import like the menu and Ctrl+V.
    windowManager.setToolbarBoardActions({[&imports] { imports.addFiles(QApplication::activeWindow()); },
                                          [&imports] { imports.pasteFromClipboard(); }});
    // Canvas mode shows the board's canvas, its images from the shared caches.
    CacheCanvasImageProvider canvasImages(ThumbnailCache::shared(), ImageCache::shared());
    canvasImages.setUnsavedCards([&board](const QUuid& id) { return board.localThumbnailCardIDs().contains(id); });
    CanvasWiring canvasWiring({&board, &defaults, &canvasImages, &layoutTools, &imports, &ThumbnailCache::shared(),
                               importServices.boardGeneration, importServices.mediaFolder,
                               [&windowManager] { windowManager.toggleCanvasMode(); }, copyToClipboard,
                               &windowManager, {}, windowSystem.get()});
    windowManager.setCanvasContentFactory([&]() -> QWidget* {
        CanvasViewServices canvas = canvasWiring.services();
        menus.completeCanvasServices(canvas);
        auto* view = new CanvasView(board, board.canvasState(), canvas);
        // The main window hides in canvas mode: the menu keys (Ctrl+Shift+C back out) live on the canvas too.
        if (application)
            application->commands().attachTo(view);
        return view;
    });
    // Previews show every card kind and write edited images back.
    PreviewWiring previews({&windowManager, &board, &alerts, &sounds});
    // A capture opened in the preview editor reaches its destination when saved there.
    previews.setCaptureDelivery([&capture](const std::shared_ptr<QorCard>& card) { capture.service().performFinalSave(card); });
    // Folders, Sort, Filter, the search panel and the "Move to Folder" sheet.
    SidePanelWiring sidePanels(board, windowManager, Scheduler::shared());
    BoardFileOperationsOpener opener;
    services.boardFiles = &opener;
    Application shell(services, options);
    application = &shell;
    menus.attach(shell);
    // The settings window reaches the window manager and the shell's services.
    SettingsWiring settingsWiring({&shell, &windowManager, &board, &defaults, nullptr, windowSystem.get()});
    settingsWiring.setReloadCaptureSettings([&capture] { capture.service().reloadAfterReset(); });
    windowManager.setSettingsContentFactory([&settingsWiring] { return settingsWiring.makeSettingsView(); });
    StoreHostBoardSwitcher storeSwitcher(shell.storeHost());
    FileDialogBoardPanels boardPanels;
    ModalAlertRunner boardAlerts(alerts);
    BoardFileOperations::Services fileServices;
    fileServices.store = &storeSwitcher;
    fileServices.panels = &boardPanels;
    WindowManagerBoardProgress boardProgress(windowManager);
    fileServices.progress = &boardProgress;
    MediaBoardCacheControl boardCaches(ThumbnailCache::shared(), ImageCache::shared(), VideoFrameProvider::shared(),
                                       VideoPlaybackRegistry::shared());
    fileServices.caches = &boardCaches;
    boardCaches.drainOn(shell.storeHost());
    boardFiles = std::make_unique<BoardFileOperations>(board, defaults, Scheduler::shared(), boardAlerts, fileServices);
    opener.setOperations(boardFiles.get());

    QObject::connect(&instance, &SingleInstance::activationRequested, &shell, [&shell](const QStringList& handed) {
        shell.showMainWindow();
        shell.openFiles(handed);
    });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &shell, [&shell](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            shell.applicationBecameActive();
        else
            shell.applicationResignedActive();
    });
    // Quitting from the menu, the tray, a signal or the session all end here.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &shell, [&shell] { shell.terminate(); });
    UnixSignalWatcher terminationWatcher;
    QObject::connect(&terminationWatcher, &UnixSignalWatcher::terminationRequested, &app, &Application::quit);

    shell.launch();
    if (!files.isEmpty())
        shell.openFiles(files);

    const int code = app.exec();
    shell.terminate();
    // The board-file operations use the store switch and alerts made after them.
    opener.setOperations(nullptr);
    boardFiles.reset();
    return code;
}
