/*
 * Draws the settings window to images, tab by tab and in both themes, and checks that the
 * background is as light or dark as the theme asks. The store is shared by both passes, while each
 * pass builds its own permissions service and view; the service comes first because the view keeps
 * a pointer to it. One environment variable makes the pictures stay on disk, another makes the
 * window taller.
 */
#include "platform/settings/AppDefaults.h"
#include "support/ManualScheduler.h"
#include "platform/settings/Defaults.h"
#include "platform/system/PermissionsStatusService.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"
#include "views/settings/SettingsView.h"

#include <QDir>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

class SettingsRenderTest : public test::TempDirTest {};

} // namespace

// Renders every tab in both themes; QUORVANE_SETTINGS_SHOTS names a folder to
// keep the pictures in for looking at them.
TEST_F(SettingsRenderTest, EveryTabRendersInBothThemesWithTheThemeBackground)
{
    ManualScheduler scheduler;
    NotificationCenter center;
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    const QString shots = qEnvironmentVariable("QUORVANE_SETTINGS_SHOTS");
    for (bool dark : {false, true}) {
        SettingsView::Dependencies deps;
        deps.defaults = &defaults;
        deps.notifications = &center;
        // The flag is captured by value, so the theme stays fixed for the view of this pass.
        deps.usesDarkPanelTheme = [dark] { return dark; };
        PermissionsStatusService::Dependencies permissionDeps;
        permissionDeps.screenAccess = [] {
            return PermissionsStatusService::ScreenAccess{PermissionsStatusService::State::granted, {}};
        };
        permissionDeps.defaultDataFolderPath = [this] { return path(); };
        permissionDeps.enableBackup = [] { return true; };
        permissionDeps.captureDestinationRaw = [] { return QStringLiteral("sidebar"); };
        permissionDeps.captureSaveFolderPath = [] { return QString(); };
        permissionDeps.picturesDirectoryPath = [] { return QString(); };
        // A failing probe makes the files row ask for permission, so the pictures include that
        // state.
        permissionDeps.probeReadWriteAccess = [](const QString&) { return false; };
        PermissionsStatusService permissions(permissionDeps);
        deps.permissions = &permissions;
        SettingsView view(deps);
        // Tall enough to show every row of the longest tab.
        view.resize(650, qEnvironmentVariableIsSet("QUORVANE_SETTINGS_TALL") ? 1500 : 550);
        view.show();
        for (auto tab : SettingsView::allTabs) {
            view.selectTab(tab);
            const QImage image = view.grab().toImage();
            ASSERT_FALSE(image.isNull());
            // The content background under the tab, just inside the left edge.
            const QColor probe = image.pixelColor(image.width() / 2, image.height() - 4);
            // Lightness runs from 0 to 1 and anything below a half counts as dark. The sampled
            // pixel is in the middle column, on the fourth row from the bottom.
            EXPECT_EQ(probe.lightnessF() < 0.5f, dark) << SettingsView::title(tab).toStdString();
            // The folder must already exist, since save() creates none. Its result is not looked
            // at, so a picture that cannot be written does not fail the test.
            if (!shots.isEmpty())
                image.save(QDir(shots).filePath(QStringLiteral("%1-%2.png")
                                                    .arg(SettingsView::title(tab), dark ? "dark" : "light")));
        }
    }
}
