#include "app/AppGraph.h"

#include "app/AppCommands.h"
#include "app/HoverMagnifierWiring.h"
#include "app/SingleInstance.h"
#include "import/CardCopy.h"
#include "media/images/ImageCache.h"
#include "media/textpreview/TextPreviewCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/video/VideoThumbnailCache.h"
#include "platform/Log.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "platform/x11/X11HotkeyGrabber.h"
#include "platform/x11/X11WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/boardfiles/BoardFileOperations.h"
#include "views/canvas/CanvasView.h"
#include "views/capture/ScreenCaptureService.h"
#include "views/grid/SidebarGridView.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTimer>

#include <cstdlib>

namespace quorvane {

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Ctrl+C in the sidebar and on the canvas: one clipboard item for the
// board, file managers and other programs; nothing qualifying keeps the clipboard.
void copyToClipboard(const std::vector<std::shared_ptr<QorCard>>& cards)
{
    if (auto data = CardCopy::mimeData(cards))
        QGuiApplication::clipboard()->setMimeData(data.release());
}

} // namespace

AppGraph::AppGraph(QApplication& app, SingleInstance& instance)
    : m_app(app)
    , m_defaults(Defaults::standard())
    , m_board(QuorvaneViewModel::shared())
    , m_alerts([this] { return dialogParent(); })
    , m_sounds(&m_soundPlayer, &m_defaults)
    // Arrange lays rows out across the window in front.
    , m_layoutTools(m_defaults, Clock::shared(),
                    [] {
                        const QWidget* active = QApplication::activeWindow();
                        return active ? double(active->width()) : BoardLayoutTools::fallbackAvailableWidth;
                    })
    , m_thumbnailDeletions(ThumbnailCache::shared(), &TextPreviewCache::shared())
    , m_textPreviews(TextPreviewCache::shared())
    , m_windowManager(bindBoard(WindowManager::shared()))
    , m_importAlerts(m_alerts)
    // Paste and "Add Files..." import through one owner.
    , m_imports(importServices())
    // Drops on the sidebar grid import through the same intake; a board file opens.
    , m_gridDrops({&m_board, &m_windowManager, &m_imports.remote(), &m_sounds, [this] { return boardGeneration(); },
                   [this] { return m_media.baseFolder(); },
                   [this](const QString& path) {
                       // Asked after the drop has returned: a question inside it
                       // would hold the other program's drag until answered.
                       QTimer::singleShot(0, &m_windowManager, [this, path] {
                           if (m_shell)
                               m_shell->openFiles({path});
                       });
                   },
                   [this](std::function<void()> add) { whenBoardSettled(std::move(add)); }})
    // The context menus' own commands: the sidebar's window menu, Duplicate, Save As..., Add Files at a point.
    , m_menus({&m_board, &m_windowManager, &m_imports, &m_importAlerts, &m_sounds, &m_layoutTools,
               [this] { return m_media.baseFolder(); }, [this] { return dialogParent(); }, [this] { createNewNote(); },
               [this] { return boardGeneration(); }})
    , m_shellWindows(m_windowManager, m_board, [this] { m_imports.addFiles(QApplication::activeWindow()); })
    , m_cardEnvironment(m_windowManager)
    , m_cardActions(m_board, m_menus.duplicator())
    , m_hotkeys(onX11() ? std::make_unique<X11HotkeyGrabber>() : nullptr)
    , m_windowSystem(onX11() ? std::make_unique<X11WindowSystem>() : nullptr)
    , m_focusReturn(m_windowSystem.get())
    // Screen capture and the colour picker: the menu, the tray and the hot keys.
    , m_capture({&m_defaults, &m_board, &m_windowManager, &m_alerts, &m_sounds, nullptr, m_windowSystem.get(),
                 &m_focusReturn})
    // Canvas mode shows the board's canvas, its images from the shared caches.
    , m_canvasImages(ThumbnailCache::shared(), ImageCache::shared())
    , m_canvasWiring({&m_board, &m_defaults, &m_canvasImages, &m_layoutTools, &m_imports, &ThumbnailCache::shared(),
                      [this] { return boardGeneration(); }, [this] { return m_media.baseFolder(); },
                      [this] { m_windowManager.toggleCanvasMode(); }, copyToClipboard, &m_windowManager, {},
                      m_windowSystem.get()})
    // Previews show every card kind and write edited images back.
    , m_previews({&m_windowManager, &m_board, &m_alerts, &m_sounds})
    // Folders, Sort, Filter, the search panel and the "Move to Folder" sheet.
    , m_sidePanels(m_board, m_windowManager, Scheduler::shared())
    , m_boardAlerts(m_alerts)
    , m_boardProgress(m_windowManager)
    , m_boardCaches(ThumbnailCache::shared(), ImageCache::shared(), VideoFrameProvider::shared(),
                    VideoPlaybackRegistry::shared())
{
    // The toolbar's add and paste buttons import like the menu and Ctrl+V.
    m_windowManager.setToolbarBoardActions({[this] { m_imports.addFiles(QApplication::activeWindow()); },
                                            [this] { m_imports.pasteFromClipboard(); }});
    m_canvasImages.setUnsavedCards([this](const QUuid& id) { return m_board.localThumbnailCardIDs().contains(id); });
    m_windowManager.setCanvasContentFactory([this] { return makeCanvas(); });
    // A capture opened in the preview editor reaches its destination when saved there.
    m_previews.setCaptureDelivery(
        [this](const std::shared_ptr<QorCard>& card) { m_capture.service().performFinalSave(card); });

    m_shell = std::make_unique<Application>(shellServices(), shellOptions());
    m_menus.attach(*m_shell);
    // The settings window reaches the window manager and the shell's services.
    m_settingsWiring = std::make_unique<SettingsWiring>(
        SettingsWiring::Inputs{m_shell.get(), &m_windowManager, &m_board, &m_defaults, nullptr, m_windowSystem.get()});
    m_settingsWiring->setReloadCaptureSettings([this] { m_capture.service().reloadAfterReset(); });
    m_windowManager.setSettingsContentFactory([this] { return m_settingsWiring->makeSettingsView(); });

    // Board files: New, Open, Save and Save As, and files given to the program.
    m_storeSwitcher = std::make_unique<StoreHostBoardSwitcher>(m_shell->storeHost());
    m_boardCaches.drainOn(m_shell->storeHost());
    m_boardFiles = std::make_unique<BoardFileOperations>(
        m_board, m_defaults, Scheduler::shared(), m_boardAlerts,
        BoardFileOperations::Services{*m_storeSwitcher, m_boardPanels, m_boardProgress, m_boardCaches});
    m_opener.setOperations(m_boardFiles.get());

    Application& shell = *m_shell;
    QObject::connect(&instance, &SingleInstance::activationRequested, &shell, [&shell](const QStringList& handed) {
        shell.presentMainWindow();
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
    QObject::connect(&m_terminationWatcher, &UnixSignalWatcher::terminationRequested, &app, &Application::quit);
}

AppGraph::~AppGraph()
{
    // The board-file operations use the store switch and alerts made after them.
    m_opener.setOperations(nullptr);
    m_boardFiles.reset();
}

WindowManager& AppGraph::bindBoard(WindowManager& windows)
{
    // The window layer needs the board and the board needs the window
    // layer: the board gets its services as soon as both exist.
    m_board.setServices({windows, m_thumbnailDeletions, m_sounds, m_textPreviews, m_alerts, m_layoutTools, m_media});
    // A test run may shorten the autosave; anything unreadable or out of range keeps the ten seconds.
    bool readable = false;
    const double saveSeconds = qEnvironmentVariable("QUORVANE_AUTOSAVE_SECONDS").toDouble(&readable);
    if (readable && saveSeconds >= 0.1 && saveSeconds <= QuorvaneViewModel::autosaveDelay)
        m_board.setSaveDelays(saveSeconds);
    return windows;
}

BoardImports::Services AppGraph::importServices()
{
    BoardImports::Services services;
    services.board = &m_board;
    services.alerts = &m_importAlerts;
    services.sounds = &m_sounds;
    services.layoutTools = &m_layoutTools;
    services.boardGeneration = [this] { return boardGeneration(); };
    services.mediaFolder = [this] { return m_media.baseFolder(); };
    services.whenBoardSettled = [this](std::function<void()> add) { whenBoardSettled(std::move(add)); };
    return services;
}

Application::Services AppGraph::shellServices()
{
    Application::Services services;
    services.defaults = &m_defaults;
    services.board = &m_board;
    services.alerts = &m_alerts;
    services.hotkeys = m_hotkeys.get();
    services.windowSystem = m_windowSystem.get();
    services.windows = &m_shellWindows;
    services.boardFiles = &m_opener;
    services.makeMainWindow = [] { return new FloatingWindow; };
    services.gridFactory = [this](const SidebarGridInputs& inputs, QWidget* parent) { return makeGrid(inputs, parent); };
    BoardCommands& commands = services.boardCommands;
    commands.pasteFromClipboard = [this] { m_imports.pasteFromClipboard(); };
    commands.copyCard = [](const std::shared_ptr<QorCard>& card) { copyToClipboard({card}); };
    commands.saveData = [this] { m_boardFiles->saveData(); };
    commands.saveAsData = [this] { m_boardFiles->saveAsData(); };
    commands.open = [this] { m_boardFiles->loadData(); };
    commands.startCapture = [this] { m_capture.startCapture(); };
    commands.startPickColor = [this] { m_capture.startPickColor(); };
    commands.createNew = [this] { m_boardFiles->createNew(); };
    commands.createNewNote = [this] { createNewNote(); };
    return services;
}

Application::Options AppGraph::shellOptions() const
{
    Application::Options options;
    options.storePath = AppPaths::storeFile();
    options.fallbackStorePath = QDir(AppPaths::dataFolder()).filePath(QStringLiteral("default.store"));
    options.executable = QCoreApplication::applicationFilePath();
    options.version = QCoreApplication::applicationVersion();
    return options;
}

QWidget* AppGraph::makeGrid(const SidebarGridInputs& inputs, QWidget* parent)
{
    SidebarGridView::Services grid;
    grid.environment = &m_cardEnvironment;
    grid.actions = &m_cardActions;
    grid.sources = &m_contentSources;
    auto* view = new SidebarGridView(m_board, grid, parent);
    view->setOnSelect(inputs.onSelect);
    m_gridDrops.attach(*view);
    WindowManager& windows = m_windowManager;
    HoverMagnifierWiring::attach(
        *view, {&m_defaults, &ImageCache::shared(), &VideoThumbnailCache::shared(),
                [&windows](const std::shared_ptr<QorCard>& card, QPointF point) { windows.showHoverPreview(card, point); },
                [&windows] { windows.hideHoverPreview(); }, [&windows] { return windows.isGhostMode(); },
                windows.pointerWatcher()});
    return view;
}

QWidget* AppGraph::makeCanvas()
{
    CanvasView* view = m_canvasWiring.makeCanvas([this](CanvasViewServices& canvas) {
        m_menus.completeCanvasServices(canvas);
    });
    // The main window hides in canvas mode: the menu keys (Ctrl+Shift+C back out) live on the canvas too.
    if (m_shell)
        m_shell->commands().attachTo(view);
    return view;
}

void AppGraph::createNewNote()
{
    if (auto note = m_boardFiles ? m_boardFiles->createNewNote() : nullptr)
        m_windowManager.showPreview(note, true, false);
}

void AppGraph::whenBoardSettled(std::function<void()> add)
{
    if (m_boardFiles)
        m_boardFiles->whenBoardSettled(std::move(add));
    else
        add();
}

quint64 AppGraph::boardGeneration() const
{
    return m_boardFiles ? m_boardFiles->boardGeneration() : quint64(0);
}

QWidget* AppGraph::mainWindow() const
{
    return m_shell ? m_shell->mainWindow() : nullptr;
}

QWidget* AppGraph::dialogParent() const
{
    // In canvas mode the main window is hidden under the canvas window,
    // which stays above the others: dialogs belong to the canvas then.
    QWidget* parent = m_windowManager.dialogParent();
    return parent ? parent : mainWindow();
}

Result<void> AppGraph::verify() const
{
    if (!m_board.hasServices())
        return failure(QStringLiteral("the board has no services"));
    if (!m_shell)
        return failure(QStringLiteral("there is no application shell"));
    if (!m_boardFiles || !m_opener.hasOperations())
        return failure(QStringLiteral("board files are not wired"));
    return success();
}

int AppGraph::run(const QStringList& files)
{
    if (auto complete = verify(); !complete.ok()) {
        logFailure(QStringLiteral("wire the application"), complete.errorString());
        return EXIT_FAILURE;
    }
    m_shell->launch();
    if (!files.isEmpty())
        m_shell->openFiles(files);
    const int code = m_app.exec();
    m_shell->terminate();
    return code;
}

} // namespace quorvane
