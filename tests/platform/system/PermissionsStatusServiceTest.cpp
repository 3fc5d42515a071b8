/*
 * Checks which folders the permissions service probes and how it turns probe and screen results
 * into states. The service gets its settings through functions that read the fixture's fields, so
 * a test fills the fields first and then constructs the service, which probes at once. A later
 * change shows only after refresh(). Folder probes run for real on a temporary directory, and
 * their paths are recorded in order.
 */
#include "platform/system/PermissionsStatusService.h"
#include "support/FakeWindowSystem.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

using namespace quorvane;

namespace {

using State = PermissionsStatusService::State;
using Kind = PermissionsStatusService::Kind;

class PermissionsStatusServiceTest : public test::TempDirTest {
protected:
    // The lambdas read the fields when called, not when deps() runs, so a field may still be
    // changed between deps() and the service's construction.
    PermissionsStatusService::Dependencies deps()
    {
        PermissionsStatusService::Dependencies d;
        d.screenAccess = [] { return PermissionsStatusService::ScreenAccess{}; };
        d.defaultDataFolderPath = [this] { return dataFolder; };
        d.enableBackup = [this] { return backup; };
        d.captureDestinationRaw = [this] { return destination; };
        d.captureSaveFolderPath = [this] { return captureFolder; };
        d.picturesDirectoryPath = [this] { return pictures; };
        // Notes the path before the real probe runs, so failed probes are listed too.
        d.probeReadWriteAccess = [this](const QString& p) {
            probed << p;
            return PermissionsStatusService::probeFolder(p);
        };
        return d;
    }
    QString mkdir(const QString& name)
    {
        QDir().mkpath(path(name));
        return path(name);
    }
    // Probe files still lying in the folder; hidden ones are included so that none is missed.
    QStringList probeFiles(const QString& folder) const
    {
        return QDir(folder).entryList({PermissionsStatusService::probePrefix + '*'}, QDir::Files | QDir::Hidden);
    }

    QString dataFolder, destination, captureFolder, pictures;
    bool backup = true;
    QStringList probed;
};

} // namespace

TEST_F(PermissionsStatusServiceTest, NoMonitoredFoldersNeedNothing)
{
    // The data folder counts only while backup is on, and the capture folder only when the
    // destination is "folder". Here neither holds, so the existing data folder is not probed.
    backup = false;
    dataFolder = mkdir("data");
    destination = "clipboard";
    PermissionsStatusService service(deps());
    EXPECT_EQ(service.state(Kind::filesAndFolders), State::notRequired);
    EXPECT_EQ(service.state(Kind::screenRecording), State::notRequired);
    EXPECT_FALSE(service.hasMonitoredFolders());
    EXPECT_TRUE(probed.isEmpty());
}

TEST_F(PermissionsStatusServiceTest, WritableFoldersAreProbedOnceAndLeaveNoFile)
{
    // Trimmed and cleaned, this becomes the plain path of "shared". No "sub" exists, so the path
    // has to be cleaned as text rather than resolved on disk.
    dataFolder = "  " + mkdir("shared") + "/./sub/..\n";
    // Must be trimmed to "folder" for the capture folder to count at all.
    destination = "\tfolder \n";
    captureFolder = mkdir("shared");
    PermissionsStatusService service(deps());
    EXPECT_EQ(probed, QStringList{path("shared")}) << "the capture folder equals the data folder";
    EXPECT_EQ(service.state(Kind::filesAndFolders), State::notRequired) << "nothing is protected here";
    EXPECT_TRUE(service.hasMonitoredFolders());
    EXPECT_FALSE(service.filesAndFoldersNeedsSystemPrivacy());
    EXPECT_TRUE(probeFiles(path("shared")).isEmpty());
}

TEST_F(PermissionsStatusServiceTest, AnEmptyCaptureFolderSettingProbesThePictures)
{
    backup = false;
    destination = "folder";
    // captureFolder stays empty, which makes the pictures directory the one to probe.
    pictures = mkdir("Pictures");
    PermissionsStatusService service(deps());
    EXPECT_EQ(probed, QStringList{path("Pictures")});
}

TEST_F(PermissionsStatusServiceTest, AFolderThatCannotBeWrittenNeedsPermission)
{
    // A regular file where the parent folder should be (tests run as root,
    // who writes through any mode bits).
    QFile blocker(path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dataFolder = path("blocker/data");
    destination = "folder";
    // This folder would pass; it is there to show that the failed data folder ends the probing.
    captureFolder = mkdir("captures");
    PermissionsStatusService service(deps());
    EXPECT_EQ(service.state(Kind::filesAndFolders), State::needsPermission);
    EXPECT_EQ(probed, QStringList{path("blocker/data")}) << "the rest is not probed after a failure";
    EXPECT_EQ(service.failingFolder(), path("blocker/data"));

    // The file has to go first, since no folder can be made beneath it. The same path then becomes
    // writable, and refresh() must clear both the state and the failing folder.
    QFile::remove(path("blocker"));
    mkdir("blocker/data");
    service.refresh();
    EXPECT_EQ(service.state(Kind::filesAndFolders), State::notRequired);
    EXPECT_TRUE(service.failingFolder().isEmpty());
}

TEST_F(PermissionsStatusServiceTest, APathNamingAFileProbesItsFolder)
{
    mkdir("data");
    QFile file(path("data/board.qor"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Given a file, the probe tests the folder that holds it. The last path lies beneath a regular
    // file, so it has no folder to write in.
    EXPECT_TRUE(PermissionsStatusService::probeFolder(path("data/board.qor")));
    EXPECT_TRUE(probeFiles(path("data")).isEmpty());
    EXPECT_FALSE(PermissionsStatusService::probeFolder(path("data/board.qor/inside")));
}

TEST_F(PermissionsStatusServiceTest, ScreenCaptureStatesOfX11AndXWayland)
{
    FakeWindowSystem windows;
    auto live = PermissionsStatusService::Dependencies::live(nullptr, &windows);
    PermissionsStatusService::Dependencies d = deps();
    // Only the screen check is the live one; the folder settings stay the fixture's. It keeps
    // looking at `windows`, so the changes below are seen on refresh().
    d.screenAccess = live.screenAccess;
    backup = false;

    PermissionsStatusService x11(d);
    EXPECT_EQ(x11.state(Kind::screenRecording), State::granted);
    EXPECT_TRUE(x11.screenRecordingReason().isEmpty());

    windows.xwayland = true;
    x11.refresh();
    EXPECT_EQ(x11.state(Kind::screenRecording), State::unavailable);
    EXPECT_TRUE(x11.screenRecordingReason().contains(QLatin1String("Wayland")));

    // Put back first, so that the next result can come only from the unreadable screen.
    windows.xwayland = false;
    windows.screenReadable = false;
    x11.refresh();
    EXPECT_EQ(x11.state(Kind::screenRecording), State::unavailable);

    // Without a window system the screen counts as unavailable, not as granted.
    d.screenAccess = PermissionsStatusService::Dependencies::live(nullptr, nullptr).screenAccess;
    PermissionsStatusService noDisplay(d);
    EXPECT_EQ(noDisplay.state(Kind::screenRecording), State::unavailable);
}
