/*
 * Checks the text a permission view shows for screen access and for folder access, using a real
 * service whose probes are answered by lambdas. Each test builds the service from dependencies(),
 * puts a view over it and compares the strings the view offers. The service is declared before the
 * view in each test, so it is destroyed after it.
 */
#include "views/permissions/PermissionStatusView.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

using State = PermissionsStatusService::State;

// The lambdas capture by value because they are called after this function has returned, when its
// parameters are gone.
PermissionsStatusService::Dependencies dependencies(PermissionsStatusService::ScreenAccess screen, bool backup,
                                                    bool writable)
{
    PermissionsStatusService::Dependencies d;
    d.screenAccess = [screen] { return screen; };
    d.defaultDataFolderPath = [] { return QStringLiteral("/srv/boards"); };
    d.enableBackup = [backup] { return backup; };
    d.captureDestinationRaw = [] { return QString(); };
    d.captureSaveFolderPath = [] { return QString(); };
    d.picturesDirectoryPath = [] { return QString(); };
    d.probeReadWriteAccess = [writable](const QString&) { return writable; };
    d.openURL = [](const QUrl&) {};
    return d;
}

TEST(PermissionStatusViewTest, XWaylandShowsScreenCaptureUnavailableWithTheReason)
{
    const QString reason = QStringLiteral("Under XWayland other applications' windows cannot be captured.");
    // Backup is off and the folder is writable, so the folder side has nothing to ask for and the
    // reason belongs to the screen text.
    PermissionsStatusService service(dependencies({State::unavailable, reason}, false, true));
    PermissionStatusView view(service);
    EXPECT_EQ(view.screenText(), QStringLiteral("Unavailable\n") + reason);
    EXPECT_TRUE(view.foldersText().startsWith(QStringLiteral("Not Required\n")));
    EXPECT_FALSE(view.isOpenFolderShown());
}

TEST(PermissionStatusViewTest, X11NeedsNothingGranted)
{
    PermissionsStatusService service(dependencies({State::notRequired, {}}, true, true));
    PermissionStatusView view(service);
    EXPECT_TRUE(view.screenText().startsWith(QStringLiteral("Not Required\n")));
    EXPECT_TRUE(view.foldersText().startsWith(QStringLiteral("Not Required\n")));
}

TEST(PermissionStatusViewTest, AFolderThatCannotBeWrittenIsNamedAndCanBeOpened)
{
    // The same as the X11 case except that the write probe fails. That alone turns Not Required
    // into No Access, and the folder named is the one defaultDataFolderPath returns.
    PermissionsStatusService service(dependencies({State::notRequired, {}}, true, false));
    PermissionStatusView view(service);
    EXPECT_TRUE(view.foldersText().startsWith(QStringLiteral("No Access\n")));
    EXPECT_TRUE(view.foldersText().contains(QStringLiteral("/srv/boards")));
    EXPECT_TRUE(view.isOpenFolderShown());
}

} // namespace
} // namespace quorvane::test
