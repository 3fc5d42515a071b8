#include "app/Application.h"

#include "app/AppCommands.h"
#include "app/BoardFileOpener.h"
#include "app/CrashLoopGuard.h"
#include "app/InitialWindowFrame.h"
#include "app/KeyRouter.h"
#include "app/ManagedMediaStoreService.h"
#include "app/ShortcutManager.h"
#include "app/RootView.h"
#include "app/TrayController.h"
#include "models/BoardSchema.h"
#include "platform/Log.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/archive/BoardLeftovers.h"
#include "platform/archive/BoardSwap.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/DefaultDataFolderStore.h"
#include "platform/settings/Defaults.h"
#include "platform/store/StoreHost.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/system/AnalyticsManager.h"
#include "platform/system/AppearanceController.h"
#include "platform/system/LaunchAtLoginController.h"
#include "platform/system/PortalColorSchemeSource.h"
#include "platform/time/Clock.h"
#include "platform/x11/FocusGrabWatcher.h"
#include "platform/x11/WindowSystem.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/GlobalShortcuts.h"
#include "platform/x11/KeyCodes.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/ManagedWindow.h"
#include "viewmodels/folders/ModalAlertRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSysInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace quorvane {

Application::Application(Services services, Options options, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_options(std::move(options)),
      m_defaults(services.defaults ? services.defaults : &Defaults::standard()),
      m_notifications(services.notifications ? services.notifications : &NotificationCenter::shared()),
      m_scheduler(services.scheduler ? services.scheduler : &Scheduler::shared()),
      m_clock(services.clock ? services.clock : &Clock::shared()),
      m_usage(services.usageSignals ? services.usageSignals : &UsageSignals::shared()),
      m_board(services.board ? services.board : &QuorvaneViewModel::shared()),
      m_windows(services.windows),
      m_boardFiles(services.boardFiles)
{
    // Wiring faults: stop here with the reason instead of failing later on a null.
    if (!services.alerts || !services.windows || !services.boardFiles)
        qFatal("The application shell was made without its alerts, windows or board files");
    m_alerts = std::make_unique<ModalAlertRunner>(*services.alerts);
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_focusGrab = std::make_unique<FocusGrabWatcher>();
        qApp->installNativeEventFilter(m_focusGrab.get());
    }
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &Application::focusWindowChanged);
    m_store = std::make_unique<StoreHost>(StoreHost::Locations{m_options.storePath, m_options.fallbackStorePath},
                                          BoardSchema::schema());
    m_undo = std::make_unique<StoreUndoManager>(m_notifications, m_scheduler);
    m_board->setStoreUndoManager(m_undo.get());
    // The board and the undo get the new context before the old one goes.
    m_store->setContextHandler([this](ModelContext* context) {
        m_undo->setContext(context);
        m_board->setModelContext(context);
    });
    m_shortcuts = std::make_unique<ShortcutManager>();
    BoardCommands commands = m_services.boardCommands;
    const auto unhandled = [](const QString& what) {
        return [what] { logInfo(QStringLiteral("%1: nothing handles it in this set-up").arg(what)); };
    };
    if (!commands.saveData)
        commands.saveData = unhandled(QStringLiteral("Saving a board file"));
    if (!commands.saveAsData)
        commands.saveAsData = unhandled(QStringLiteral("Saving a board file"));
    if (!commands.pasteFromClipboard)
        commands.pasteFromClipboard = unhandled(QStringLiteral("Pasting into the board"));
    if (!commands.startCapture)
        commands.startCapture = unhandled(QStringLiteral("Screen capture"));
    if (!commands.startPickColor)
        commands.startPickColor = unhandled(QStringLiteral("Colour picking"));
    if (!commands.copyCard)
        commands.copyCard = [](const std::shared_ptr<QorCard>&) { logInfo(QStringLiteral("Copying a card: nothing handles it in this set-up")); };
    m_services.boardCommands = commands;
    m_keyRouter = std::make_unique<KeyRouter>(*m_board, *m_windows, *m_notifications, *m_undo, *m_shortcuts, commands);
    m_commands = std::make_unique<AppCommands>(*m_board, *m_windows, *m_notifications, commands);
    // The commands that are global hot keys too answer to the recorded
    // combination, in the window as well; their menus show that one. One
    // switched off in Controls has no key in the window either, nor one whose
    // combination an action before it in the list runs.
    m_commands->setKeySource([defaults = m_defaults](const QString& id) -> std::optional<QKeySequence> {
        const std::optional<GlobalShortcutAction> action = globalShortcutOfCommand(id);
        if (!action)
            return std::nullopt;
        if (GlobalShortcutStorage::holder(*defaults, *action) != action)
            return QKeySequence();
        return GlobalShortcutFormatter::keySequence(GlobalShortcutStorage::shortcut(*defaults, *action));
    });
    TrayController::Actions tray;
    // Bringing a window forward from the tray is turning to the application:
    // ghost mode ends as when it becomes active. No activation comes when
    // the application was active all along (ghost mode switched on by its
    // hot key over the preview) or the window manager keeps the keys away.
    tray.showMainWindow = [this] {
        leaveGhostMode();
        presentMainWindow();
    };
    tray.openSettings = [this] {
        leaveGhostMode();
        m_windows->showSettingsWindow();
    };
    tray.quit = [windows = m_windows] { quitAfterAsking(*windows); };
    tray.startCapture = commands.startCapture;
    tray.startPickColor = commands.startPickColor;
    AppCommands* table = m_commands.get();
    tray.keys = [table](const QString& command) { return table->keys(command); };
    m_tray = std::make_unique<TrayController>(tray, m_services.trayAvailable);
    connect(m_tray.get(), &TrayController::visibilityChanged, this, &Application::applyTaskbarPolicy);
    connect(m_store.get(), &StoreHost::containerReplaced, this, [this] {
        if (!m_launched)
            return;
        installRootView();
        // In canvas mode the main window stays hidden, and the canvas shows
        // the new board now.
        if (m_store->isOpen())
            m_rootView->loadWhileHidden();
    });
}

Application::~Application()
{
    if (m_focusGrab)
        qApp->removeNativeEventFilter(m_focusGrab.get());
    m_keyRouter->uninstall();
    if (m_rootView)
        m_rootView->setAppearHandlers({}, {});
    if (m_mainWindow)
        delete m_mainWindow;
    m_board->setModelContext(nullptr);
    m_board->setStoreUndoManager(nullptr);
    m_undo->setContext(nullptr);
}

RootView* Application::rootView() const
{
    return m_rootView;
}

void Application::launch()
{
    if (m_launched)
        return;
    // A board open cut short by a crash is rolled back (or finished) before
    // anything, the crash-loop guard included, looks at the store; staging
    // folders of killed opens and saves go.
    if (!m_options.storePath.isEmpty()) {
        // An open that had swapped its board in but not yet remembered its
        // file: the board is that file's, unchanged.
        BoardSwap::recoverAtLaunch(QFileInfo(m_options.storePath).absolutePath(), [this](const QString& boardFile) {
            m_board->setCurrentFileURL(QUrl::fromLocalFile(boardFile));
            m_board->boardFileHolds(m_board->boardChangeCount());
            return m_defaults->sync().ok();
        });
        // A killed save's partial file beside its board file, wherever that is.
        BoardLeftovers::removeLeftoversOfKilledSave(QFileInfo(m_options.storePath).absolutePath());
    }
    // 1-5: usage signals, launch tracking, the crash-loop guard.
    AnalyticsManager::configure(m_usage);
    const bool hasLaunchedBefore = m_defaults->boolValue(hasLaunchedBeforeKey);
    const bool lastLaunchSuccessful = m_defaults->boolValue(lastLaunchSuccessfulKey);
    trackInitialLaunch(hasLaunchedBefore);
    if (hasLaunchedBefore && !lastLaunchSuccessful)
        runCrashGuard();
    m_defaults->set(lastLaunchSuccessfulKey, false);

    // 7: registered defaults and the default data folder.
    m_defaults->registerDefaults(AppDefaults::registered());
    AppDefaults::ensureDefaultFolderExists(*m_defaults);
    // Board files and backups that killed saves left half-written there.
    if (const auto boardFolder = DefaultDataFolderStore(*m_defaults).loadPersistedDefaultFolderURL())
        BoardLeftovers::removeSaveLeftovers(*boardFolder);

    // 10-11: the tray icon, and the taskbar once the window exists.
    m_tray->updateVisibility(m_defaults->boolValue(SettingsKeys::showMenuBarIcon));

    // 12: the setting mirrors what the desktop will really do at login.
    LaunchAtLoginController::Locations login = LaunchAtLoginController::systemLocations();
    if (!m_options.autostartFolder.isEmpty())
        login.userFolder = m_options.autostartFolder;
    if (!m_options.executable.isEmpty())
        login.executable = m_options.executable;
    m_launchAtLogin = std::make_unique<LaunchAtLoginController>(login, m_defaults);
    m_defaults->set(SettingsKeys::launchAtLogin, m_launchAtLogin->isEnabled());

    // 13: appearance.
    ColorSchemeSource* source = m_services.colorScheme;
    if (!source) {
        m_ownColorScheme = std::make_unique<PortalColorSchemeSource>();
        source = m_ownColorScheme.get();
    }
    m_appearance = std::make_unique<AppearanceController>(source, m_notifications);
    m_appearance->apply(m_defaults->stringValue(SettingsKeys::appearance).value_or(QStringLiteral("System")));
    m_tray->setDarkAppearance(m_appearance->scheme() == ColorScheme::dark);
    m_appearanceObserver = ObserverRegistration(*m_notifications, NotificationNames::appearanceDidChange, nullptr,
                                                [this](const Notification&) {
                                                    m_tray->setDarkAppearance(m_appearance->scheme() == ColorScheme::dark);
                                                });
    connect(m_defaults, &Defaults::valueChanged, this, &Application::settingChanged);

    // 14-15: the store, and its rebuild after a board file replaced it.
    openStore();
    // Media files of cards removed for good whose own removal a crash cut
    // short: only now, with the board's store read, and before anything can
    // add a card.
    if (m_store->isOpen() && !m_store->isFallback()) {
        const QString store = m_store->currentPath();
        const QString mediaFolder = QFileInfo(store).absoluteDir().filePath(QStringLiteral(".Quorvane_SUPPORT"));
        // Writes a kill cut short: no card names them, whatever the store holds.
        (void)ManagedMediaStoreService::removeLeftoverTemporaries(mediaFolder);
        (void)ManagedMediaStoreService::removeFilesNoCardNames(store, mediaFolder);
    }
    m_rebuildObserver = ObserverRegistration(*m_notifications, NotificationNames::reinitializeModelContainer, nullptr,
                                             [this](const Notification&) { (void)rebuildStore(); });

    // 16-20: frame, shortcuts, the main window and its root view.
    const QRect frame = InitialWindowFrame::resolveForScreens(m_defaults->stringValue(mainWindowFrameKey));
    setupShortcutsAndHotkeys();
    createMainWindow(frame);
    m_launched = true;
    installRootView();
    m_commands->attachTo(m_mainWindow);
    applyTaskbarPolicy();
    if (m_options.showMainWindow)
        showMainWindow();

    // Problems of this launch are told once the window is up.
    m_scheduler->scheduleOnce(0, [self = QPointer<Application>(this)] {
        if (self)
            self->showLaunchNotices();
    });
}

void Application::trackInitialLaunch(bool hasLaunchedBefore)
{
    const QString version = m_options.version.isEmpty() ? QStringLiteral("unknown") : m_options.version;
    if (!hasLaunchedBefore) {
        m_defaults->set(hasLaunchedBeforeKey, true);
        m_usage->send(UsageSignalNames::appFirstLaunch,
                      {{QStringLiteral("version"), version},
                       {QStringLiteral("os"), QSysInfo::prettyProductName()},
                       {QStringLiteral("chip"), QSysInfo::currentCpuArchitecture()}});
    }
    m_usage->send(UsageSignalNames::appLaunched, {{QStringLiteral("version"), version}});
}

void Application::runCrashGuard()
{
    m_crashGuardTripped = true;
    logInfo(QStringLiteral("Detected crash during last launch. Moving the board store aside to prevent a crash loop..."));
    const auto schema = BoardSchema::schema();
    auto moved = CrashLoopGuard::moveStoreAside(m_options.storePath, m_clock->now(), schema->applicationID,
                                                schema->latestVersion());
    if (!moved.ok()) {
        logFailure(QStringLiteral("move the board store aside"), moved.errorString());
        m_crashGuardProblem = moved.errorString();
        return;
    }
    if (moved->movedTo) {
        m_movedStorePath = moved->movedTo;
        logInfo(QStringLiteral("Moved the board store to \"%1\".").arg(*moved->movedTo));
    } else if (!moved->leftInPlaceReason.isEmpty()) {
        logInfo(QStringLiteral("Left the board store in place: %1.").arg(moved->leftInPlaceReason));
    }
}

void Application::openStore()
{
    auto opened = m_store->open();
    if (!opened.ok())
        logFailure(QStringLiteral("open any board store"), opened.errorString());
}

Result<void> Application::rebuildStore()
{
    auto rebuilt = m_store->reopen();
    if (rebuilt.ok())
        logInfo(QStringLiteral("ModelContainer and View reinitialized successfully."));
    return rebuilt;
}

void Application::setupShortcutsAndHotkeys()
{
    // In-app shortcuts, each with exactly Command (Ctrl): 1-4 move the dock,
    // L toggles ghost mode while the preview window has the keys.
    const std::pair<int, WindowAnchor> edges[] = {
        {18, WindowAnchor::Top}, {19, WindowAnchor::Left}, {20, WindowAnchor::Right}, {21, WindowAnchor::Bottom}};
    ShellWindows* windows = m_windows;
    for (const auto& [code, anchor] : edges)
        m_shortcuts->registerShortcut(quint16(code), KeyCodes::commandFlag, [windows, anchor = anchor] { windows->setAnchor(anchor); });
    m_shortcuts->registerShortcut(37, KeyCodes::commandFlag, [windows] {
        if (windows->isPreviewWindow(QApplication::activeWindow()))
            windows->toggleGhostMode();
    });
    m_keyRouter->install();

    if (!m_services.hotkeys)
        return;
    m_hotkeys = std::make_unique<GlobalHotkeyManager>(m_services.hotkeys, m_defaults, m_scheduler);
    connect(m_hotkeys.get(), &GlobalHotkeyManager::triggered, this,
            [this](GlobalShortcutAction action) { handleHotkey(quint32(action)); });
    m_hotkeys->start();
    for (GlobalShortcutAction action : allGlobalShortcutActions) {
        const auto status = m_hotkeys->registrationStatus(action);
        if (status && *status != HotkeyGrabStatus::grabbed)
            logFailure(QStringLiteral("register the global shortcut %1").arg(GlobalShortcutStorage::keyStem(action)),
                       hotkeyGrabStatusText(*status));
    }
}

void Application::handleHotkey(quint32 raw)
{
    switch (GlobalShortcutAction(raw)) {
    case GlobalShortcutAction::toggleCanvas:
        m_windows->toggleCanvasMode();
        break;
    case GlobalShortcutAction::toggleGhost:
        m_windows->toggleGhostMode();
        break;
    case GlobalShortcutAction::addFiles:
        m_windows->onMenuAddFiles();
        break;
    case GlobalShortcutAction::screenCapture:
        m_services.boardCommands.startCapture();
        break;
    case GlobalShortcutAction::pickColor:
        m_services.boardCommands.startPickColor();
        break;
    }
}

void Application::createMainWindow(const QRect& frame)
{
    m_mainWindow = m_services.makeMainWindow ? m_services.makeMainWindow() : new QWidget(nullptr, Qt::Window);
    m_mainWindow->setObjectName(QStringLiteral("QuorvaneMainWindow"));
    m_mainWindow->setWindowTitle(QStringLiteral("Quorvane"));
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    if (frame.width() > 0 && frame.height() > 0)
        m_mainWindow->setGeometry(frame);
    else
        m_mainWindow->resize(int(InitialWindowFrame::defaultWidth), 640);
    m_windows->setMainWindow(m_mainWindow);
}

void Application::installRootView()
{
    if (!m_mainWindow)
        return;
    // A fresh root view reads the new store when it is first shown; the old
    // one leaves the window (the window deletes it).
    if (m_rootView) {
        m_rootView->hide();
        // Gone for good: its later destruction must not switch the router off.
        m_rootView->setAppearHandlers({}, {});
    }
    RootView::Dependencies deps{m_board,
                                m_windows,
                                m_defaults,
                                m_notifications,
                                m_undo.get(),
                                m_services.gridFactory,
                                m_services.boardCommands.pasteFromClipboard,
                                [this](QMenu& menu) {
                                    for (QMenu* submenu : m_commands->buildMenus(&menu))
                                        menu.addMenu(submenu);
                                }};
    m_rootView = new RootView(deps);
    KeyRouter* router = m_keyRouter.get();
    m_rootView->setAppearHandlers([router] { router->setMainRulesEnabled(true); },
                                  [router] { router->setMainRulesEnabled(false); });
    m_windows->setSidebarContent(m_rootView);
    emit rootViewInstalled(m_rootView);
}

void Application::applyTaskbarPolicy()
{
    if (!m_services.windowSystem || !m_mainWindow)
        return;
    const bool skip = m_defaults->boolValue(SettingsKeys::hideFromDock) && m_tray->isShown();
    // The window keeps the wish too: it applies it again whenever Qt makes
    // its native side anew.
    if (auto* managed = qobject_cast<ManagedWindow*>(m_mainWindow.data()))
        managed->setSkipTaskbar(skip);
    m_mainWindow->winId();
    m_services.windowSystem->setSkipTaskbarAndPager(ManagedWindow::liveId(m_mainWindow), skip);
    // The canvas window, now or when canvas mode makes it, follows the same rule.
    m_windows->setSkipTaskbar(skip);
    m_windows->setTrayIconShown(m_tray->isShown());
}

std::optional<GlobalShortcutAction> Application::globalShortcutOfCommand(const QString& id)
{
    static const QHash<QString, GlobalShortcutAction> table{
        {QStringLiteral("screenCapture"), GlobalShortcutAction::screenCapture},
        {QStringLiteral("pickColor"), GlobalShortcutAction::pickColor},
        {QStringLiteral("toggleGhostMode"), GlobalShortcutAction::toggleGhost},
    };
    const auto found = table.constFind(id);
    return found == table.constEnd() ? std::nullopt : std::optional<GlobalShortcutAction>(*found);
}

void Application::settingChanged(const QString& key)
{
    if (key.startsWith(QLatin1String("GlobalShortcut")))
        m_commands->reloadKeys();
    if (!m_launched)
        return;
    if (key == SettingsKeys::showMenuBarIcon)
        m_tray->updateVisibility(m_defaults->boolValue(SettingsKeys::showMenuBarIcon));
    else if (key == SettingsKeys::hideFromDock)
        applyTaskbarPolicy();
    else if (key == SettingsKeys::appearance && m_appearance)
        m_appearance->apply(m_defaults->stringValue(SettingsKeys::appearance).value_or(QStringLiteral("System")));
}

void Application::showMainWindow()
{
    // In canvas mode the canvas is the main window: the sidebar stays away.
    QWidget* window = m_windows->isCanvasMode() && m_windows->canvasWindow() ? m_windows->canvasWindow()
                                                                              : m_mainWindow.data();
    if (!window)
        return;
    // Left on another desktop, it comes to the one the person is on: a
    // request to show it must show it where they look.
    m_windows->bringToCurrentDesktop();
    window->show();
    // Minimised (or iconified by a show-desktop key) it is unmapped, and an
    // activation of an unmapped window is held back by Qt: map it again first.
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void Application::presentMainWindow()
{
    showMainWindow();
    // Asked for by the person: a collapsed dock shows only its badge, so the band comes out.
    if (!m_windows->isCanvasMode())
        m_windows->revealCollapsedDock();
}

void Application::openFiles(const QStringList& files)
{
    // A board opened over a preview's text being edited would ask about it
    // in the middle of the swap: it is settled before, or nothing opens.
    const bool opensBoard = std::any_of(files.cbegin(), files.cend(), [](const QString& file) {
        return QFileInfo(file).suffix().compare(QStringLiteral("qor"), Qt::CaseInsensitive) == 0;
    });
    if (opensBoard && !m_windows->settleUnsavedEdits(true)) {
        logInfo(QStringLiteral("Opening a board file was cancelled: a preview's edits stay"));
        return;
    }
    for (const QString& file : files) {
        if (QFileInfo(file).suffix().compare(QStringLiteral("qor"), Qt::CaseInsensitive) != 0) {
            logFailure(QStringLiteral("open \"%1\"").arg(file), QStringLiteral("only Quorvane board files (.qor) can be opened"));
            continue;
        }
        logInfo(QStringLiteral("Opening the board file \"%1\"").arg(QFileInfo(file).absoluteFilePath()));
        m_boardFiles->openBoardFile(QFileInfo(file).absoluteFilePath());
    }
}

void Application::showLaunchNotices()
{
    if (m_movedStorePath) {
        AlertDescription alert;
        alert.style = AlertDescription::Style::warning;
        alert.messageText = QStringLiteral("Quorvane Started With a New Board");
        alert.informativeText =
            QStringLiteral("Quorvane did not finish starting last time. So that it does not fail again, the board "
                           "was moved aside to:\n%1\n\nNothing was deleted; a new, empty board was started.")
                .arg(*m_movedStorePath);
        m_alerts->presentModalAlert(alert);
    } else if (!m_crashGuardProblem.isEmpty()) {
        AlertDescription alert;
        alert.messageText = QStringLiteral("Quorvane Did Not Finish Starting Last Time");
        alert.informativeText = QStringLiteral("The board could not be moved aside (%1); it was opened as it is.")
                                    .arg(m_crashGuardProblem);
        m_alerts->presentModalAlert(alert);
    }
    if (!m_store->isOpen()) {
        AlertDescription alert;
        alert.style = AlertDescription::Style::critical;
        alert.messageText = QStringLiteral("The Board Could Not Be Opened");
        alert.informativeText =
            QStringLiteral("Neither the board at %1 nor the fallback board at %2 could be opened:\n%3\n\n"
                           "Nothing you add can be saved until this is fixed. Both files were left as they are.")
                .arg(m_options.storePath, m_options.fallbackStorePath, m_store->primaryError());
        m_alerts->presentModalAlert(alert);
    } else if (m_store->isFallback()) {
        AlertDescription alert;
        alert.style = AlertDescription::Style::critical;
        alert.messageText = QStringLiteral("Quorvane Opened a Fallback Board");
        alert.informativeText =
            QStringLiteral("The board at %1 could not be opened:\n%2\n\nThe board shown now is a separate one at %3; "
                           "the board at %1 was left as it is.")
                .arg(m_options.storePath, m_store->primaryError(), m_store->currentPath());
        m_alerts->presentModalAlert(alert);
    }
}

void Application::applicationBecameActive()
{
    m_sessionStart = m_clock->monotonicSeconds();
    // The keys handed back when another program's menu closes are not the
    // person turning to us; nor is our tray menu opening over another
    // program, until what it leads to takes the keys (one of our windows).
    if (m_focusGrab && m_focusGrab->keysCameBackFromAGrab())
        return;
    if (QApplication::activePopupWidget()) {
        m_activeOnlyInPopup = true;
        return;
    }
    leaveGhostMode();
}

void Application::focusWindowChanged(QWindow* window)
{
    if (!m_activeOnlyInPopup || !window || window->type() == Qt::Popup)
        return;
    m_activeOnlyInPopup = false;
    leaveGhostMode();
}

void Application::leaveGhostMode()
{
    if (m_windows->isGhostMode())
        m_windows->toggleGhostMode();
}

void Application::applicationResignedActive()
{
    m_activeOnlyInPopup = false;
    trackSessionEnd();
}

void Application::trackSessionEnd()
{
    if (!m_sessionStart)
        return;
    const double elapsed = std::max(0.0, m_clock->monotonicSeconds() - *m_sessionStart);
    m_sessionStart.reset();
    m_usage->send(UsageSignalNames::sessionEnded,
                  {{QStringLiteral("duration_seconds"), QString::number(qint64(std::floor(elapsed)))}});
}

void Application::quit()
{
    QCoreApplication::exit(0);
}

void Application::quitAfterAsking(ShellWindows& windows)
{
    // A second quit while the question is up (the tray and Ctrl+Q) waits for its answer.
    static bool asking = false;
    if (asking)
        return;
    asking = true;
    const bool settled = windows.settleUnsavedEdits(true);
    asking = false;
    if (settled)
        quit();
}

void Application::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    trackSessionEnd();
    m_windows->saveWindowState();
    // Whatever ended the loop, text still being edited goes into the board
    // first; nobody is asked here (a signal, the session ending).
    m_windows->settleUnsavedEdits(false);
    const bool saved = m_board->saveNow();
    if (auto synced = m_defaults->sync(); !synced.ok())
        logFailure(QStringLiteral("write the settings"), synced.errorString());
    logInfo(saved ? QStringLiteral("Quorvane is quitting; the board was saved.")
                  : QStringLiteral("Quorvane is quitting; the board could not be saved."));
}

} // namespace quorvane
