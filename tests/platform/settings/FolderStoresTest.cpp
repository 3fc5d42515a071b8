/*
 * Tests the two stores that remember a folder, one for captures and one for default data, together
 * with the check that decides whether a capture folder is usable. Both stores keep their state in
 * the Defaults they are given, so the tests set keys there directly and then read through the
 * store, or the other way round. Loading tries a saved bookmark first and falls back to the path
 * key. The validation tests need no store and work on real folders, including /proc and a
 * read-only one.
 */
#include "platform/Log.h"
#include "support/ManualScheduler.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/CaptureSaveFolderStore.h"
#include "platform/settings/DefaultDataFolderStore.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace quorvane;

namespace {

class FolderStoresTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        setLogSink([this](const QString& line) { logLines.append(line); });
    }
    // The defaults member is destroyed after this runs and may still flush then. Members go in
    // reverse order, so logLines is gone by that time and the sink must no longer point at it.
    void TearDown() override { setLogSink({}); }

    // Declared before defaults so that it is destroyed after it; the store keeps a pointer to the
    // scheduler until its own destruction is done.
    ManualScheduler scheduler;
    std::unique_ptr<Defaults> defaults;
    QStringList logLines;
};

TEST_F(FolderStoresTest, CaptureFolderIsAbsentUntilChosenThenRemembered)
{
    CaptureSaveFolderStore store(*defaults);
    EXPECT_FALSE(store.loadPersistedSaveFolderURL().has_value());

    const QString folder = path(QStringLiteral("Captures"));
    store.persistSaveFolderURL(folder);
    EXPECT_EQ(store.loadPersistedSaveFolderURL(), folder);
    // Reads the key directly to pin where the store keeps the folder, since other code that uses
    // the same key depends on it.
    EXPECT_EQ(defaults->stringValue(SettingsKeys::captureSaveFolder), folder);
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(FolderStoresTest, DefaultDataFolderReadsTheRegisteredPathUntilChosen)
{
    AppPaths::Roots roots;
    roots.documents = path(QStringLiteral("Docs"));
    // The roots are replaced only while registered() builds its table and are reset straight
    // afterwards. The later load still gives Docs/Quorvane, so the path is fixed at registration
    // and not worked out on each read.
    AppPaths::setRootsForTesting(roots);
    defaults->registerDefaults(AppDefaults::registered());
    AppPaths::setRootsForTesting({});

    DefaultDataFolderStore store(*defaults);
    EXPECT_EQ(store.loadPersistedDefaultFolderURL(), path(QStringLiteral("Docs/Quorvane")));
    store.persistDefaultFolderURL(path(QStringLiteral("Chosen")));
    EXPECT_EQ(store.loadPersistedDefaultFolderURL(), path(QStringLiteral("Chosen")));
}

TEST_F(FolderStoresTest, AnEmptyPathLoadsAsNone)
{
    // A null QString is still a valid variant, so set() is given a string here and not a removal.
    // The stores must treat that empty text as no folder instead of returning an empty path.
    defaults->set(SettingsKeys::defaultDataFolder, QString());
    defaults->set(SettingsKeys::captureSaveFolder, QString());
    EXPECT_FALSE(DefaultDataFolderStore(*defaults).loadPersistedDefaultFolderURL().has_value());
    EXPECT_FALSE(CaptureSaveFolderStore(*defaults).loadPersistedSaveFolderURL().has_value());
}

// Lets one test body serve both stores: the keys and the message differ, and load builds the
// matching store and returns what it finds.
struct BookmarkCase {
    const char* label;
    QString bookmarkKey;
    QString pathKey;
    QString message;
    std::function<std::optional<QString>(Defaults&)> load;
};

TEST_F(FolderStoresTest, AnUnresolvableBookmarkIsReportedOnceAndThePathIsUsed)
{
    const std::vector<BookmarkCase> cases = {
        {"capture", SettingsKeys::captureSaveFolderBookmark, SettingsKeys::captureSaveFolder,
         QStringLiteral("Failed to restore save folder bookmark: "),
         [](Defaults& d) { return CaptureSaveFolderStore(d).loadPersistedSaveFolderURL(); }},
        {"data", SettingsKeys::defaultDataFolderBookmark, SettingsKeys::defaultDataFolder,
         QStringLiteral("Failed to restore default data folder bookmark: "),
         [](Defaults& d) { return DefaultDataFolderStore(d).loadPersistedDefaultFolderURL(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        logLines.clear();
        const QString folder = path(QStringLiteral("Kept"));
        // With both keys set, loading meets the bookmark first, cannot resolve it, logs the
        // failure and goes on to the path. The result is therefore the folder plus one log line.
        defaults->set(c.bookmarkKey, QByteArray("bookmark bytes from another system"));
        defaults->set(c.pathKey, folder);

        EXPECT_EQ(c.load(*defaults), folder);
        ASSERT_EQ(logLines.size(), 1);
        EXPECT_TRUE(logLines.first().startsWith(c.message)) << logLines.first().toStdString();
        EXPECT_EQ(defaults->stringValue(c.pathKey), folder) << "the path key is not touched";
    }
}

TEST_F(FolderStoresTest, ChoosingAFolderDropsAnOlderBookmark)
{
    // Loading prefers a bookmark over the path: an old one must not hide the new choice.
    defaults->set(SettingsKeys::captureSaveFolderBookmark, QByteArray("old"));
    CaptureSaveFolderStore store(*defaults);
    store.persistSaveFolderURL(path(QStringLiteral("New")));
    // Saving a path has to remove the bookmark as well. The empty log below confirms that the load
    // did not try to resolve one.
    EXPECT_FALSE(defaults->contains(SettingsKeys::captureSaveFolderBookmark));
    EXPECT_EQ(store.loadPersistedSaveFolderURL(), path(QStringLiteral("New")));
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(FolderStoresTest, ResolvingABookmarkFailsWithAnError)
{
    const Result<QString> resolved = CaptureSaveFolderStore(*defaults).resolveBookmarkURL(QByteArray("x"), true);
    EXPECT_FALSE(resolved.ok());
    EXPECT_FALSE(resolved.errorString().isEmpty());
}

using Issue = CaptureSaveFolderValidationIssue;

// An empty expected value means that the folder has no issue. probe selects whether validation
// also tries to create a file in the folder.
struct ValidationCase {
    const char* label;
    QString folder;
    bool probe;
    std::optional<Issue> expected;
};

TEST_F(FolderStoresTest, ValidationFindsTheFirstIssue)
{
    QDir().mkpath(path(QStringLiteral("usable")));
    QFile file(path(QStringLiteral("regular.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The root check works on the resolved path, so "/tmp/../" and "//" are caught like "/", and
    // it comes before the write probe, which is why probe makes no difference there. A missing
    // path and a regular file share one issue. Whether a folder is writable is known only through
    // the probe: /proc is reported with it and accepted without it.
    const std::vector<ValidationCase> cases = {
        {"root", QStringLiteral("/"), true, Issue::rootFolder},
        {"root without probe", QStringLiteral("/"), false, Issue::rootFolder},
        {"root spelled oddly", QStringLiteral("/tmp/../"), false, Issue::rootFolder},
        {"double slash", QStringLiteral("//"), false, Issue::rootFolder},
        {"missing", path(QStringLiteral("missing")), true, Issue::notAFolder},
        {"regular file", path(QStringLiteral("regular.txt")), false, Issue::notAFolder},
        {"usable with probe", path(QStringLiteral("usable")), true, std::nullopt},
        {"usable without probe", path(QStringLiteral("usable")), false, std::nullopt},
        // Nothing can be created in /proc, not even by root.
        {"unwritable with probe", QStringLiteral("/proc"), true, Issue::notWritable},
        {"unwritable without probe", QStringLiteral("/proc"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CaptureSaveFolderStore::validate(c.folder, c.probe), c.expected);
    }
    // Hidden entries are listed too, so a leftover probe file whose name starts with a dot would
    // also be found.
    EXPECT_EQ(QDir(path(QStringLiteral("usable"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList()) << "the probe file is removed";
}

TEST_F(FolderStoresTest, AReadOnlyFolderFailsTheProbeAndKeepsNoProbeFile)
{
    // Permission bits do not stop root from writing, so the probe would succeed there and the
    // expected issue would never appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = path(QStringLiteral("readonly"));
    QDir().mkpath(folder);
    // Read and search permission stay, so the folder still counts as a folder and can be listed
    // below; only creating files in it fails.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(CaptureSaveFolderStore::validate(folder, true), Issue::notWritable);
    EXPECT_EQ(CaptureSaveFolderStore::validate(folder, false), std::nullopt);
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The checks above are EXPECT and not ASSERT, so this line is reached and the permission is
    // given back even when one of them fails.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
