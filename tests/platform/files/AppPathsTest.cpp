/*
 * Checks where the application keeps its files by pointing its five roots into a throwaway folder
 * and comparing the paths that come back. The roots are state shared by the whole process, so the
 * fixture sets them before each test and resets them after it. The private temporary folder gets
 * the closest look: three tests first put something at the name it will use (a loose folder, a
 * link or file, a folder of someone else) and then see whether the call repairs it or refuses.
 */
#include "platform/files/AppPaths.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace {

class AppPathsTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppPaths::Roots roots;
        roots.data = path(QStringLiteral("data"));
        roots.cache = path(QStringLiteral("cache"));
        roots.config = path(QStringLiteral("config"));
        roots.documents = path(QStringLiteral("Documents"));
        roots.temp = path(QStringLiteral("tmp"));
        // Each root has a folder of its own, so a path built from the wrong root shows up in the
        // comparison.
        AppPaths::setRootsForTesting(roots);
    }
    // Empty roots bring the system locations back, so a test that runs later in the same process
    // does not inherit this test's folders.
    void TearDown() override { AppPaths::setRootsForTesting({}); }

    // Reads the mode with lstat, so a link would report its own bits and not its target's. The
    // mask 07777 keeps the set-id and sticky bits, so a result of 0700 also shows that none of
    // these is set.
    static mode_t modeOf(const QString& p)
    {
        // Zeroed so that a failed lstat gives mode 0, which no test here expects.
        struct stat st {};
        ::lstat(QFile::encodeName(p).constData(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(AppPathsTest, LocationsFollowTheRootsAndFoldersAreCreatedOnDemand)
{
    struct Case {
        const char* label;
        QString actual;
        const char* expected;
        bool folderCreated;
    };
    // All six calls run while this list is built, before the first check. The folders must exist
    // and the files must be absent after all the calls together.
    const std::vector<Case> cases = {
        {"store", AppPaths::storeFile(), "data/Quorvane/Quorvane.store", false},
        {"support", AppPaths::supportFolder(), "data/Quorvane/.Quorvane_SUPPORT", true},
        {"text previews", AppPaths::textPreviewsFolder(), "data/Quorvane/TextPreviews", true},
        {"thumbnails", AppPaths::thumbnailsFolder(), "cache/Quorvane/Thumbnails", true},
        {"settings", AppPaths::settingsFile(), "config/Quorvane/settings.json", false},
        {"default data folder", AppPaths::defaultDataFolder(), "Documents/Quorvane", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.actual, path(QString::fromLatin1(c.expected)));
        if (c.folderCreated)
            EXPECT_TRUE(QFileInfo(c.actual).isDir());
        else
            EXPECT_FALSE(QFileInfo::exists(c.actual));
    }
    // Files' folders exist so that the file can be created there.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data/Quorvane"))).isDir());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("config/Quorvane"))).isDir());
    // The documents folder is the user's; the launch creates the data folder there.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Documents"))));
}

TEST_F(AppPathsTest, ResettingTheRootsGoesBackToTheSystemLocations)
{
    AppPaths::setRootsForTesting({});
    // Empty roots stand for the system locations, so roots() must not hand back the empty text it
    // was given.
    EXPECT_FALSE(AppPaths::roots().data.isEmpty());
    EXPECT_FALSE(AppPaths::storeFile().startsWith(path()));
}

TEST_F(AppPathsTest, EnsureFolderRefusesAFileInTheWay)
{
    QFile f(path(QStringLiteral("file")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(AppPaths::ensureFolder(path(QStringLiteral("file"))).ok());
    // A path below a plain file cannot be made either, as its parent is no folder.
    EXPECT_FALSE(AppPaths::ensureFolder(path(QStringLiteral("file/below"))).ok());
    EXPECT_FALSE(AppPaths::ensureFolder(QString()).ok());
    EXPECT_TRUE(AppPaths::ensureFolder(path(QStringLiteral("a/b/c"))).ok());
    EXPECT_TRUE(AppPaths::ensureFolder(path(QStringLiteral("a/b/c"))).ok()) << "existing folder";
}

TEST_F(AppPathsTest, PrivateTempFolderIsCreatedOwnedAndClosedToOthers)
{
    const Result<QString> folder = AppPaths::privateTempFolder();
    ASSERT_TRUE(folder.ok()) << folder.errorString().toStdString();
    // The name ends in the real user id: for user 1000 it is tmp/quorvane-1000. Users who share a
    // temp root thus get different folders.
    EXPECT_EQ(folder.value(), path(QStringLiteral("tmp/quorvane-%1").arg(::getuid())));
    EXPECT_TRUE(QFileInfo(folder.value()).isDir());
    EXPECT_EQ(modeOf(folder.value()), 0700u);

    // Asking again returns the same folder.
    EXPECT_EQ(AppPaths::privateTempFolder().value(), folder.value());
}

TEST_F(AppPathsTest, PrivateTempFolderTightensALooserModeOfItsOwnFolder)
{
    const QString expected = path(QStringLiteral("tmp/quorvane-%1").arg(::getuid()));
    // mkpath's mode depends on the umask, while the chmod after it sets 0777 outright, so the
    // folder starts out loose on any machine.
    QDir().mkpath(expected);
    ::chmod(QFile::encodeName(expected).constData(), 0777);
    const Result<QString> folder = AppPaths::privateTempFolder();
    ASSERT_TRUE(folder.ok()) << folder.errorString().toStdString();
    EXPECT_EQ(modeOf(expected), 0700u);
}

TEST_F(AppPathsTest, PrivateTempFolderRefusesALinkOrAFile)
{
    const QString expected = path(QStringLiteral("tmp/quorvane-%1").arg(::getuid()));
    QDir().mkpath(path(QStringLiteral("tmp")));
    // The link's target is a folder of the same user with mode 0777. A chmod that followed the
    // link would succeed and turn it into 0700, which the mode check below would catch.
    QDir().mkpath(path(QStringLiteral("attacker")));
    ::chmod(QFile::encodeName(path(QStringLiteral("attacker"))).constData(), 0777);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("attacker")), expected));

    Result<QString> folder = AppPaths::privateTempFolder();
    EXPECT_FALSE(folder.ok());
    EXPECT_TRUE(folder.errorString().contains(QStringLiteral("symbolic link"))) << folder.errorString().toStdString();
    EXPECT_EQ(modeOf(path(QStringLiteral("attacker"))), 0777u) << "the link's target is not touched";

    // Removes the link itself, not the folder behind it, and frees the name for a plain file.
    QFile::remove(expected);
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    folder = AppPaths::privateTempFolder();
    EXPECT_FALSE(folder.ok());
}

TEST_F(AppPathsTest, PrivateTempFolderRefusesAFolderOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a folder to another user";
    const QString expected = path(QStringLiteral("tmp/quorvane-%1").arg(::getuid()));
    QDir().mkpath(expected);
    // Owner 12345 differs from the 0 that the test runs as. The error text then shows that the
    // owner was the reason for the refusal.
    ASSERT_EQ(::chown(QFile::encodeName(expected).constData(), 12345, 12345), 0);
    const Result<QString> folder = AppPaths::privateTempFolder();
    EXPECT_FALSE(folder.ok());
    EXPECT_TRUE(folder.errorString().contains(QStringLiteral("another user"))) << folder.errorString().toStdString();
}

} // namespace
