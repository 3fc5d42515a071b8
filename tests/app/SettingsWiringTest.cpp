/*
 * Drives a real settings view and checks that a choice made in it, or a reset, arrives in the
 * launched app, the window manager, the stored defaults and the fake window system. open()
 * launches the app and then builds the window manager, the wiring and the view in that order,
 * because the wiring is given pointers to the app and the manager, and the view comes out of the
 * wiring. Tests find rows by their visible title with control() and click them with flip(). The
 * manager and the animator share one scheduler, so a test moves window animations on by advancing
 * it.
 */
#include "AppTestSupport.h"
#include "support/SteppedWindowAnimator.h"

#include "app/SettingsWiring.h"
#include "app/TrayController.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/AppDefaults.h"
#include "platform/system/AppearanceController.h"
#include "platform/system/LaunchAtLoginController.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/GlobalShortcuts.h"
#include "platform/x11/WindowAnimator.h"
#include "support/FakeWindowSystem.h"
#include "views/settings/PermissionsSettingsTab.h"
#include "views/settings/SettingsControls.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include "viewmodels/canvas/CanvasState.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace quorvane::test {
namespace {

// The running application's settings window: the real shell and a window
// manager on fakes.
class SettingsWiringTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        screens.list = {FakeScreenProvider::make(1, {0, 0, 1280, 800}, {0, 0, 1280, 770})};
    }
    void TearDown() override
    {
        // The view goes before the wiring that made it, and the wiring before the manager it was
        // given a pointer to. The base class comes last because the app, the board and the
        // defaults behind those pointers belong to it.
        view.reset();
        wiring.reset();
        manager.reset();
        AppTest::TearDown();
    }
    void adjustServices(Application::Services& services) override
    {
        services.windowSystem = &windowSystem;
        // The lambda reads trayHost when it is called, not when it is installed, so a test can
        // change the flag after launch and the next query sees it.
        services.trayAvailable = [this] { return trayHost; };
    }

    // Launches the app and returns the shown view with the given tab selected. A test that calls
    // it twice must first reset view, wiring, manager and app in that order; otherwise the new
    // manager would replace the old one while the old wiring still points to it.
    SettingsView& open(SettingsView::Tab tab = SettingsView::Tab::basic)
    {
        makeApp(true).launch();
        scheduler.runPending();
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &center;
        deps.scheduler = &scheduler;
        deps.viewModel = board.get();
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        manager = std::make_unique<WindowManager>(deps);
        wiring = std::make_unique<SettingsWiring>(SettingsWiring::Inputs{app.get(), manager.get(), board.get(),
                                                                         defaults.get(), &center, &windowSystem});
        // The fixture takes ownership of the returned widget. The cast is unchecked, so it relies
        // on makeSettingsView() really building a SettingsView.
        view.reset(static_cast<SettingsView*>(wiring->makeSettingsView()));
        view->resize(650, 550);
        view->show();
        view->selectTab(tab);
        return *view;
    }

    // Finds the first row in the current tab that has a label with exactly this title and returns
    // the first T inside it. The result is null when no row matches or the row holds no T. A
    // rebuilt tab has new widgets, so look the control up again instead of keeping the pointer.
    template <typename T>
    T* control(const QString& title)
    {
        for (auto* row : view->tabContent()->findChildren<SettingsRow*>())
            for (auto* label : row->findChildren<QLabel*>())
                if (label->text() == title)
                    return row->findChild<T*>();
        return nullptr;
    }
    // Clicks the switch as a user would, so the change runs through the view and the wiring. The
    // ASSERT leaves only this helper: after a missing row the calling test still goes on to its
    // next line.
    void flip(const QString& title)
    {
        auto* toggle = control<SettingsToggle>(title);
        ASSERT_NE(toggle, nullptr) << title.toStdString();
        toggle->switchButton()->click();
    }
    // winId() gives the window a native handle if it has none yet. X11 window ids fit in 32 bits,
    // which is the width the fake's skipTaskbar entries are compared in.
    quint32 mainWindowID() const { return quint32(app->mainWindow()->winId()); }

    FakeWindowSystem windowSystem;
    FakePointerWatcher pointer;
    SteppedWindowAnimator animator{&scheduler};
    FakeScreenProvider screens;
    bool trayHost = true;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<SettingsWiring> wiring;
    std::unique_ptr<SettingsView> view;
};

// Each case gets an app and a settings view of its own, because the session kind is set on the
// fake before open() builds them.
TEST_F(SettingsWiringTest, ThePermissionsTabShowsScreenCaptureAndFolders)
{
    struct Case {
        const char* name;
        bool xwayland;
        PermissionsStatusService::State screen;
    };
    for (const Case& c : {Case{"X11", false, PermissionsStatusService::State::granted},
                          Case{"XWayland", true, PermissionsStatusService::State::unavailable}}) {
        SCOPED_TRACE(c.name);
        windowSystem.xwayland = c.xwayland;
        open(SettingsView::Tab::permissions);
        auto* tab = view->tabContent()->findChild<PermissionsSettingsTab*>();
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->row(PermissionsStatusService::Kind::screenRecording)->state(), c.screen);
        // The data folder lies in the writable temporary home.
        PermissionRow* files = tab->row(PermissionsStatusService::Kind::filesAndFolders);
        EXPECT_EQ(files->state(), PermissionsStatusService::State::notRequired);
        // A data folder that cannot be made (its parent is a file) shows on refresh.
        const QString blockerFile = path(QStringLiteral("blocker-") + QLatin1String(c.name));
        QFile blocker(blockerFile);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        defaults->set(QStringLiteral("settings.defaultDataFolder"), blockerFile + QStringLiteral("/Quorvane"));
        files->refreshButton()->click();
        EXPECT_EQ(files->state(), PermissionsStatusService::State::needsPermission);
        EXPECT_EQ(wiring->permissions().failingFolder(), blockerFile + QStringLiteral("/Quorvane"));
        // The key is taken out so that the second case starts from the default data folder. The
        // objects then go in the order TearDown uses, with the app last, before open() builds new
        // ones.
        defaults->remove(QStringLiteral("settings.defaultDataFolder"));
        view.reset();
        wiring.reset();
        manager.reset();
        app.reset();
    }
}

// The row is flipped on and off again. The first flip must show in three places: the entry on
// disk, the controller and the stored key.
TEST_F(SettingsWiringTest, LaunchAtLoginWritesAndHidesTheAutostartEntry)
{
    open();
    const QString entry = path(QStringLiteral("config/autostart/quorvane.desktop"));
    flip(QStringLiteral("Launch at Login"));
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(app->launchAtLogin()->isEnabled());
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::launchAtLogin));

    flip(QStringLiteral("Launch at Login"));
    // After the second flip the controller is asked, not the file: what counts is that the entry
    // no longer starts the app, whether or not a file remains.
    EXPECT_FALSE(app->launchAtLogin()->isEnabled());
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::launchAtLogin));
    EXPECT_FALSE(control<SettingsToggle>(QStringLiteral("Launch at Login"))->switchButton()->isChecked());
}

// The main window may be off the taskbar only while the tray icon is there. The hide choice itself
// is kept: the third flip touches the tray row alone, and the window leaves the taskbar again.
TEST_F(SettingsWiringTest, HidingFromTheTaskbarWaitsForAShownTrayIcon)
{
    open();
    flip(QStringLiteral("Hide App from Taskbar"));
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(mainWindowID()));
    // Without the tray icon nothing would reach the window.
    flip(QStringLiteral("Show Tray Icon"));
    EXPECT_FALSE(app->tray().hasItem());
    EXPECT_FALSE(windowSystem.skipTaskbar.contains(mainWindowID()));
    flip(QStringLiteral("Show Tray Icon"));
    EXPECT_TRUE(app->tray().hasItem());
    EXPECT_TRUE(windowSystem.skipTaskbar.contains(mainWindowID()));
}

TEST_F(SettingsWiringTest, WindowRowsReachTheWindowManager)
{
    open();
    ASSERT_TRUE(manager->alwaysOnTop());
    flip(QStringLiteral("Always on Top"));
    EXPECT_FALSE(manager->alwaysOnTop());
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::alwaysOnTop));

    auto* position = control<QComboBox>(QStringLiteral("Position"));
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->currentData().toString(), toString(manager->currentAnchor()));
    // findData() returns -1 for an unknown value, so the check below also catches a renamed anchor
    // string before the index is used.
    const int left = position->findData(QStringLiteral("left"));
    ASSERT_GE(left, 0);
    position->setCurrentIndex(left);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex(), so the
    // test emits it by hand to reach the wiring.
    emit position->activated(left);
    EXPECT_EQ(manager->currentAnchor(), WindowAnchor::Left);
}

TEST_F(SettingsWiringTest, ThePositionPickerReadsTheEdgeTheDockReachesAlsoAfterResetAll)
{
    open();
    FloatingWindow main;
    main.setGeometry(100, 100, 400, 600);
    manager->setMainWindow(&main);
    // Lets the work that setMainWindow() put on the scheduler run before the first move starts.
    scheduler.advance(0.1);
    auto* position = control<QComboBox>(QStringLiteral("Position"));
    ASSERT_NE(position, nullptr);
    // Reset All may rebuild the tab: the picker is looked up each time.
    const auto reads = [&](const char* edge) {
        // Runs the real Qt event loop for up to 5000 ms, because the picker may be refreshed or
        // rebuilt there and not on the manual scheduler.
        return QTest::qWaitFor(
            [&] {
                auto* shown = control<QComboBox>(QStringLiteral("Position"));
                return shown && shown->currentData().toString() == QLatin1String(edge);
            },
            5000);
    };
    // The picker's index is not set here, unlike in the test above. It can read "left" only if the
    // wiring writes the manager's anchor back into it.
    emit position->activated(position->findData(QStringLiteral("left")));
    scheduler.advance(3); // the edge move fades out, moves and fades in
    ASSERT_EQ(manager->currentAnchor(), WindowAnchor::Left);
    EXPECT_TRUE(reads("left")) << "the picker follows the move once it is done";

    view->resetAllSettings();
    scheduler.advance(3);
    EXPECT_EQ(manager->currentAnchor(), WindowAnchor::Top);
    EXPECT_TRUE(reads("top"));
}

TEST_F(SettingsWiringTest, ChoosingDarkRecoloursTheWindowOnceAndSafely)
{
    open();
    auto* appearance = control<SettingsPicker>(QStringLiteral("Appearance"));
    ASSERT_NE(appearance, nullptr);
    // The picker's own tab is rebuilt while it handles the choice.
    appearance->choose(QStringLiteral("Dark"));
    EXPECT_EQ(app->appearance()->scheme(), ColorScheme::dark);
    EXPECT_FALSE(app->appearance()->followsSystem());
    // A count of exactly 1 shows that one choice caused one refresh; a second one would mean the
    // change was handled twice.
    EXPECT_EQ(view->appearanceRefreshToken(), 1u);
    // Widgets passed to deleteLater() are destroyed now, so the lookup below finds the rebuilt
    // picker. The appearance pointer must not be used after this step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(control<SettingsPicker>(QStringLiteral("Appearance"))->shownSelection(), QStringLiteral("Dark"));
}

// Moves a setting of each service away from its default and resets from the info tab, where the
// rows for these settings need not exist. The values must differ from the defaults to prove
// anything: zoom 4 goes back to 10 and canvas scale 3 to 1.0.
TEST_F(SettingsWiringTest, ResetBringsTheRunningServicesBackToTheirDefaults)
{
    open(SettingsView::Tab::info);
    defaults->set(SettingsKeys::appearance, QStringLiteral("Dark"));
    manager->setAlwaysOnTop(false);
    manager->setHoverZoomLevel(4);
    app->tray().updateVisibility(false);
    // Only the key is written, so the key and the system disagree. The reset has to clear the key
    // even though there is no entry to remove.
    defaults->set(SettingsKeys::launchAtLogin, true); // the system has no entry
    board->canvasState().setCanvasScale(3);
    ASSERT_EQ(app->appearance()->scheme(), ColorScheme::dark);

    view->resetAllSettings();
    EXPECT_TRUE(app->appearance()->followsSystem());
    EXPECT_EQ(app->appearance()->scheme(), ColorScheme::light);
    EXPECT_TRUE(manager->alwaysOnTop());
    EXPECT_EQ(manager->hoverZoomLevel(), 10);
    EXPECT_TRUE(app->tray().hasItem());
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::launchAtLogin));
    EXPECT_EQ(board->canvasState().canvasScale(), 1.0);
    // The reset must leave the shortcuts working, so each action has to end up grabbed.
    for (GlobalShortcutAction action : allGlobalShortcutActions)
        EXPECT_EQ(app->hotkeyManager()->registrationStatus(action), HotkeyGrabStatus::grabbed);
}

// The note comes from a static function, so this needs no app and no fixture. The last call passes
// a null window system together with false: the note has to be made without touching the pointer.
TEST(SettingsWiringNoteTest, TheControlsTabSaysWhatTheSessionKeepsFromTheGlobalShortcuts)
{
    FakeWindowSystem x11;
    FakeWindowSystem xwayland;
    xwayland.xwayland = true;
    EXPECT_TRUE(SettingsWiring::globalShortcutsNote(true, &x11).isEmpty());
    EXPECT_TRUE(SettingsWiring::globalShortcutsNote(true, &xwayland).contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(SettingsWiring::globalShortcutsNote(false, nullptr).contains(QStringLiteral("X11 session")));
}

} // namespace
} // namespace quorvane::test
