/*
 * Drives the permissions tab with scripted answers instead of real probes, and checks row states,
 * refreshes and the jump to the data tab. The script's callbacks feed PermissionsStatusService,
 * the tab reads the service, and a click on a row comes back through a callback that the first two
 * tests replace with a counter. The third test puts the same service under a SettingsView and
 * follows the click to the selected tab. Script, service and tab are declared in that order,
 * because each later one refers to the one before it.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/system/PermissionsStatusService.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "views/settings/PermissionsSettingsTab.h"
#include "views/settings/SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvane;
using PState = PermissionsStatusService::State;
using PKind = PermissionsStatusService::Kind;

namespace {

// A service over scripted folders: backup on, one data folder whose probe answer the test sets.
struct ScriptedPermissions {
    bool backup = true;
    bool writable = true;
    int probes = 0;
    // Three callbacks capture this, so the script must stay in place and outlive the service built
    // from the result. The folder is copied into its callback, so a temporary may be passed.
    // Fields changed later are seen the next time the service asks.
    PermissionsStatusService::Dependencies deps(const QString& folder)
    {
        PermissionsStatusService::Dependencies d;
        d.screenAccess = [] { return PermissionsStatusService::ScreenAccess{PState::granted, {}}; };
        d.defaultDataFolderPath = [folder] { return folder; };
        d.enableBackup = [this] { return backup; };
        d.captureDestinationRaw = [] { return QStringLiteral("sidebar"); };
        d.captureSaveFolderPath = [] { return QString(); };
        d.picturesDirectoryPath = [] { return QString(); };
        d.probeReadWriteAccess = [this](const QString&) {
            // Counts the calls, so a test can tell a fresh probe from a remembered answer.
            ++probes;
            return writable;
        };
        return d;
    }
};

class PermissionsSettingsTabTest : public test::TempDirTest {};

} // namespace

TEST_F(PermissionsSettingsTabTest, AnUnwritableFolderLeadsToTheDataTab)
{
    ScriptedPermissions script;
    script.writable = false;
    PermissionsStatusService service(script.deps(path(QStringLiteral("board"))));
    int dataTabRequests = 0;
    PermissionsSettingsTab tab(service, 170, [&] { ++dataTabRequests; });
    tab.resize(600, 400);
    tab.show();
    EXPECT_EQ(tab.row(PKind::screenRecording)->state(), PState::granted);
    EXPECT_EQ(tab.row(PKind::filesAndFolders)->state(), PState::needsPermission);
    EXPECT_TRUE(tab.isActionable(PKind::filesAndFolders));
    QTest::mouseClick(tab.row(PKind::filesAndFolders), Qt::LeftButton);
    EXPECT_EQ(dataTabRequests, 1);
    QTest::mouseClick(tab.row(PKind::screenRecording), Qt::LeftButton);
    EXPECT_EQ(dataTabRequests, 1) << "there is no pane to open for screen capture";

    // Fixed elsewhere: the refresh button picks it up.
    script.writable = true;
    // The count so far is taken as the base, since building and showing the tab may already have
    // probed; the refresh only has to raise it.
    const int before = script.probes;
    tab.row(PKind::filesAndFolders)->refreshButton()->click();
    EXPECT_GT(script.probes, before);
    EXPECT_NE(tab.row(PKind::filesAndFolders)->state(), PState::needsPermission);
}

TEST_F(PermissionsSettingsTabTest, NoMonitoredFolderDisablesTheFilesRowButNotRefresh)
{
    ScriptedPermissions script;
    script.backup = false;
    PermissionsStatusService service(script.deps(path(QStringLiteral("board"))));
    int dataTabRequests = 0;
    PermissionsSettingsTab tab(service, 170, [&] { ++dataTabRequests; });
    tab.show();
    EXPECT_EQ(tab.row(PKind::filesAndFolders)->state(), PState::notRequired);
    EXPECT_FALSE(tab.isActionable(PKind::filesAndFolders));
    // Calls the action directly, without a mouse click, so the refusal has to hold in the action
    // itself and not just in a disabled row.
    tab.runPrimaryAction(PKind::filesAndFolders);
    EXPECT_EQ(dataTabRequests, 0);
    EXPECT_TRUE(tab.row(PKind::filesAndFolders)->refreshButton()->isEnabled());
}

TEST_F(PermissionsSettingsTabTest, SettingsWindowSwitchesToDataAfterTheClick)
{
    ScriptedPermissions script;
    script.writable = false;
    PermissionsStatusService service(script.deps(path(QStringLiteral("board"))));
    ManualScheduler scheduler;
    NotificationCenter center;
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    SettingsView::Dependencies deps;
    deps.defaults = &defaults;
    deps.notifications = &center;
    deps.permissions = &service;
    SettingsView view(deps);
    view.resize(650, 550);
    view.show();
    view.selectTab(SettingsView::Tab::permissions);
    auto* tab = view.tabContent()->findChild<PermissionsSettingsTab*>();
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(tab->row(PKind::filesAndFolders), Qt::LeftButton);
    // Lets a tab switch that the click has queued run before the selection is read. The tab
    // pointer is not used after this, as the switch may replace the content it belongs to.
    QApplication::processEvents();
    EXPECT_EQ(view.selectedTab(), SettingsView::Tab::data);
}
