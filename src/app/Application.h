#pragma once

#include "app/BoardCommands.h"
#include "app/SidebarGrid.h"
#include "platform/Result.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/x11/GlobalShortcuts.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;
class QWindow;

namespace quorvane {

class AlertPresenter;
class AppCommands;
class AppearanceController;
class BoardFileOpener;
class Clock;
class ColorSchemeSource;
class FocusGrabWatcher;
class Defaults;
class GlobalHotkeyManager;
class HotkeyGrabber;
class KeyRouter;
class LaunchAtLoginController;
class ModalAlertRunner;
class QuorvaneViewModel;
class RootView;
class Scheduler;
class ShellWindows;
class ShortcutManager;
class StoreHost;
class StoreUndoManager;
class TrayController;
class UsageSignals;
class WindowSystem;

// The running application: the launch sequence, the store and its undo, the
// main window and its root view, active periods and the one save on quit.
// Main thread only.
class Application final : public QObject {
    Q_OBJECT

public:
    // The neighbours; none is owned. Null entries fall back to the shared
    // instances, or to nothing where the entry says so.
    struct Services {
        Defaults* defaults = nullptr;
        NotificationCenter* notifications = nullptr;
        Scheduler* scheduler = nullptr;
        Clock* clock = nullptr;
        UsageSignals* usageSignals = nullptr;
        QuorvaneViewModel* board = nullptr;
        AlertPresenter* alerts = nullptr;        // required
        ShellWindows* windows = nullptr;         // required
        BoardFileOpener* boardFiles = nullptr;   // required
        ColorSchemeSource* colorScheme = nullptr; // none: the desktop portal
        HotkeyGrabber* hotkeys = nullptr;        // none: no global hot keys
        WindowSystem* windowSystem = nullptr;    // none: no window hints
        SidebarGridFactory gridFactory;          // none: the stand-in grid
        BoardCommands boardCommands;             // empty entries: logged, nothing happens
        std::function<bool()> trayAvailable;      // none: ask the desktop
        std::function<QWidget*()> makeMainWindow; // none: a plain window
    };

    struct Options {
        QString storePath;          // where the board lives
        QString fallbackStorePath;  // where it goes when that fails
        QString autostartFolder;    // the login item's folder; empty: the user's
        QString executable;         // what the login item starts
        QString version;            // empty: "unknown"
        bool showMainWindow = true;
    };

    Application(Services services, Options options, QObject* parent = nullptr);
    ~Application() override;

    // The launch sequence; runs once.
    void launch();
    // What the launch found, for tests and the log.
    bool crashGuardTripped() const { return m_crashGuardTripped; }
    std::optional<QString> movedStorePath() const { return m_movedStorePath; }

    // Activation: starts an active period (and leaves ghost mode); resignation ends it.
    void applicationBecameActive();
    void applicationResignedActive();
    // The keys moving between windows: our tray menu left for a window of ours.
    void focusWindowChanged(QWindow* window);
    // Ends the active period, saves the window state, then the board and the
    // settings. Runs once, however many paths ask (menu, tray, SIGTERM, logout).
    void terminate();
    bool hasTerminated() const { return m_terminated; }
    // Ends the event loop; its aboutToQuit runs terminate(). No window can
    // refuse: Qt's quit() first asks every window to close, and a preview
    // that asks about its edits would cancel it. A signal ends here directly.
    static void quit();
    // The person's quit (menus, the tray, Ctrl+Q): unsaved preview edits are
    // asked about first, and Cancel stops it.
    static void quitAfterAsking(ShellWindows& windows);

    // Shows and raises the main window (tray, a second start).
    void showMainWindow();
    // The main window brought forward at the person's request (the tray, a
    // second start): a collapsed dock comes out as for a click on its badge.
    void presentMainWindow();
    // Board files given on the command line or by a second start.
    void openFiles(const QStringList& files);

    // Rebuilds the store container and the root view (a board file replaced
    // the store files). The old store stays when the new one cannot be opened.
    Result<void> rebuildStore();

    StoreHost& storeHost() const { return *m_store; }
    StoreUndoManager& undoManager() const { return *m_undo; }
    ShellWindows& windows() const { return *m_windows; }
    QuorvaneViewModel& board() const { return *m_board; }
    QWidget* mainWindow() const { return m_mainWindow; }
    RootView* rootView() const;
    GlobalHotkeyManager* hotkeyManager() const { return m_hotkeys.get(); }
    AppearanceController* appearance() const { return m_appearance.get(); }
    // The login item (made at launch; none before).
    LaunchAtLoginController* launchAtLogin() const { return m_launchAtLogin.get(); }
    KeyRouter& keyRouter() const { return *m_keyRouter; }
    AppCommands& commands() const { return *m_commands; }
    TrayController& tray() const { return *m_tray; }
    // The main and canvas windows leave the taskbar only while "HideFromDock"
    // is on and a tray icon is really shown: otherwise nothing would reach them.
    void applyTaskbarPolicy();
    ShortcutManager& shortcuts() const { return *m_shortcuts; }

    // Texts of the settings this sequence reads and writes.
    static inline const QString hasLaunchedBeforeKey = QStringLiteral("hasLaunchedBefore");
    static inline const QString lastLaunchSuccessfulKey = QStringLiteral("lastLaunchSuccessful");
    static inline const QString mainWindowFrameKey = QStringLiteral("MainWindowFrame");

signals:
    // A fresh root view was installed (launch and every store rebuild).
    void rootViewInstalled(quorvane::RootView* view);

private:
    void trackInitialLaunch(bool hasLaunchedBefore);
    void runCrashGuard();
    void openStore();
    void setupShortcutsAndHotkeys();
    void createMainWindow(const QRect& frame);
    void installRootView();
    void trackSessionEnd();
    // Toggles ghost mode off when it is on, so the signal and indicator follow.
    void leaveGhostMode();
    void showLaunchNotices();
    void handleHotkey(quint32 action);
    void settingChanged(const QString& key);
    // The global hot key a menu command shares its key with, if any.
    static std::optional<GlobalShortcutAction> globalShortcutOfCommand(const QString& id);

    Services m_services;
    Options m_options;
    Defaults* m_defaults;
    NotificationCenter* m_notifications;
    Scheduler* m_scheduler;
    Clock* m_clock;
    UsageSignals* m_usage;
    QuorvaneViewModel* m_board;
    std::unique_ptr<ModalAlertRunner> m_alerts;
    ShellWindows* m_windows = nullptr;
    BoardFileOpener* m_boardFiles = nullptr;
    std::unique_ptr<ColorSchemeSource> m_ownColorScheme;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<LaunchAtLoginController> m_launchAtLogin;
    std::unique_ptr<GlobalHotkeyManager> m_hotkeys;
    std::unique_ptr<StoreHost> m_store;
    std::unique_ptr<StoreUndoManager> m_undo;
    std::unique_ptr<ShortcutManager> m_shortcuts;
    std::unique_ptr<KeyRouter> m_keyRouter;
    std::unique_ptr<AppCommands> m_commands;
    std::unique_ptr<TrayController> m_tray;
    QPointer<QWidget> m_mainWindow;
    QPointer<RootView> m_rootView;
    ObserverRegistration m_rebuildObserver;
    ObserverRegistration m_appearanceObserver;

    bool m_launched = false;
    bool m_terminated = false;
    bool m_crashGuardTripped = false;
    std::optional<QString> m_movedStorePath;
    QString m_crashGuardProblem;
    std::optional<double> m_sessionStart; // monotonic seconds
    // How the keys last came to us, on X11.
    std::unique_ptr<FocusGrabWatcher> m_focusGrab;
    // Active only through an open popup of ours (the tray menu over another program).
    bool m_activeOnlyInPopup = false;
};

} // namespace quorvane
