/*
 * Checks the table of default settings and the creation of the default data folder. The fixture
 * moves the documents folder into a temporary one and collects log lines, so that paths and
 * messages can be compared exactly. The table tests read each default through an untouched store
 * and compare value, type and order. The folder tests store a path, or leave it to the registered
 * default, call ensureDefaultFolderExists() and look at the disk and the log.
 */
#include "platform/Log.h"
#include "support/ManualScheduler.h"
#include "platform/files/AppPaths.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quorvane;

namespace {

class AppDefaultsTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppPaths::Roots roots;
        roots.documents = path(QStringLiteral("Documents"));
        // The data folder default is derived from this root, so without it the tests would point
        // at the user's real documents.
        AppPaths::setRootsForTesting(roots);
        // The sink captures this fixture, so TearDown() has to take it out before the fixture is
        // destroyed.
        setLogSink([this](const QString& line) { logLines.append(line); });
    }
    void TearDown() override
    {
        setLogSink({});
        AppPaths::setRootsForTesting({});
    }

    ManualScheduler scheduler;
    QStringList logLines;
};

struct Row {
    const char* key;
    // The type counts as well as the value: key codes are given as qint64 and levels as double,
    // because the test compares type ids.
    QVariant value;
};

// The registered table as users and the other services rely on it.
std::vector<Row> expectedRows(const QString& dataFolder)
{
    // This is 0x120000, the shift bit 0x20000 together with the command bit 0x100000.
    const qint64 shiftCommand = 1179648;
    // The order of the rows matters, since it is compared with registeredKeys().
    return {
        {"HideFromDock", false},
        {"ShowMenuBarIcon", true},
        {"LaunchAtLogin", false},
        {"Appearance", QStringLiteral("System")},
        {"SoundEffects", true},
        {"ZoomSensitivity", 2.0},
        {"KeepToolbarOpen", false},
        {"ShowOnAllDesktops", true},
        {"DockRevealMode", QStringLiteral("hover")},
        {"AlwaysOnTop", true},
        {"SidebarThumbnailQuality", QStringLiteral("Medium")},
        {"CmdHoverMagnify", true},
        {"HoverZoomLevel", 10.0},
        {"BorderlessMode", false},
        {"TextCardPreview", true},
        {"LayoutGap", 0.0},
        {"CheckUpdatesAutomatically", true},
        {"GlobalShortcutCanvasEnabled", true},
        {"GlobalShortcutCanvasKeyCode", qint64(8)},
        {"GlobalShortcutCanvasModifiers", shiftCommand},
        {"GlobalShortcutGhostEnabled", true},
        {"GlobalShortcutGhostKeyCode", qint64(5)},
        {"GlobalShortcutGhostModifiers", shiftCommand},
        {"GlobalShortcutAddFilesEnabled", true},
        {"GlobalShortcutAddFilesKeyCode", qint64(31)},
        {"GlobalShortcutAddFilesModifiers", shiftCommand},
        {"GlobalShortcutCaptureEnabled", true},
        {"GlobalShortcutCaptureKeyCode", qint64(7)},
        {"GlobalShortcutCaptureModifiers", shiftCommand},
        {"GlobalShortcutPickColorEnabled", true},
        {"GlobalShortcutPickColorKeyCode", qint64(6)},
        {"GlobalShortcutPickColorModifiers", shiftCommand},
        {"CaptureMode", QStringLiteral("region")},
        {"CaptureDestination", QStringLiteral("sidebar")},
        {"CaptureEditAfter", true},
        {"CaptureHideApp", true},
        {"MagnifierZoomLevel", 10.0},
        {"MagnifierSize", 200.0},
        {"SmartViewerPixelPerfect", false},
        {"AnnotationLineWidth", 3.0},
        {"settings.defaultDataFolder", dataFolder},
        {"settings.enableBackup", true},
    };
}

TEST_F(AppDefaultsTest, AnUntouchedStoreReadsEveryRegisteredDefault)
{
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());

    const QString dataFolder = path(QStringLiteral("Documents/Quorvane"));
    const auto rows = expectedRows(dataFolder);
    ASSERT_EQ(rows.size(), 42u);

    QStringList expectedKeys;
    for (const auto& row : rows) {
        const QString key = QString::fromLatin1(row.key);
        expectedKeys.append(key);
        SCOPED_TRACE(row.key);
        const QVariant value = defaults.object(key);
        // Comparing variants alone is not enough: an int 8 equals a qint64 8, although the two are
        // different stored types.
        EXPECT_EQ(value.typeId(), row.value.typeId()) << "stored type of the default";
        EXPECT_EQ(value, row.value);
        // A registered default can be read but does not count as stored, so contains() stays false
        // until a value is set.
        EXPECT_FALSE(defaults.contains(key));
    }
    EXPECT_EQ(AppDefaults::registeredKeys(), expectedKeys) << "table order";
    // The map holds one entry for each key, so a key listed twice would make it smaller than the
    // list.
    EXPECT_EQ(AppDefaults::registered().size(), 42);
    // This key has no registered default, so reading it gives an invalid variant.
    EXPECT_FALSE(defaults.object(QStringLiteral("settings.topInterfaceStyle")).isValid());
}

TEST_F(AppDefaultsTest, TheDataFolderDefaultFollowsTheCurrentDocumentsFolder)
{
    AppPaths::Roots roots;
    roots.documents = path(QStringLiteral("Elsewhere"));
    AppPaths::setRootsForTesting(roots);
    // The path is worked out anew at each call. A table kept from SetUp() would still name the
    // Documents folder.
    EXPECT_EQ(AppDefaults::registered().value(SettingsKeys::defaultDataFolder).toString(),
              path(QStringLiteral("Elsewhere/Quorvane")));
}

TEST_F(AppDefaultsTest, EnsureDefaultFolderCreatesTheFolderWithItsParents)
{
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);
    // Neither deep nor deep/er exists yet, so the missing parents have to be created too.
    const QString target = path(QStringLiteral("deep/er/Quorvane"));
    defaults.set(SettingsKeys::defaultDataFolder, target);

    AppDefaults::ensureDefaultFolderExists(defaults);
    EXPECT_TRUE(QFileInfo(target).isDir());
    // Comparing the whole list also shows that one message is written for the target and none for
    // its parents.
    EXPECT_EQ(logLines, QStringList{QStringLiteral("Created default Quorvane folder at: ") + target});

    // Already there: nothing more is printed.
    logLines.clear();
    AppDefaults::ensureDefaultFolderExists(defaults);
    EXPECT_TRUE(logLines.isEmpty());
}

TEST_F(AppDefaultsTest, EnsureDefaultFolderReadsTheRegisteredPathWhenNothingIsStored)
{
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    // Nothing is stored under the key here, so the path comes from the registered table.
    AppDefaults::ensureDefaultFolderExists(defaults);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Documents/Quorvane"))).isDir());
}

TEST_F(AppDefaultsTest, EnsureDefaultFolderLeavesThingsAloneWhenThereIsNothingToDo)
{
    // No defaults are registered in this test; otherwise the first call would find a path and
    // create a folder.
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);

    // Absent and empty paths: nothing happens.
    AppDefaults::ensureDefaultFolderExists(defaults);
    defaults.set(SettingsKeys::defaultDataFolder, QString());
    AppDefaults::ensureDefaultFolderExists(defaults);
    // A path of the wrong type reads as absent.
    defaults.set(SettingsKeys::defaultDataFolder, 12);
    AppDefaults::ensureDefaultFolderExists(defaults);
    EXPECT_TRUE(logLines.isEmpty());

    // A file at the path is left as it is, silently.
    const QString file = path(QStringLiteral("occupied"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    defaults.set(SettingsKeys::defaultDataFolder, file);
    AppDefaults::ensureDefaultFolderExists(defaults);
    EXPECT_TRUE(logLines.isEmpty());
    EXPECT_TRUE(QFileInfo(file).isFile());
    // Reading the file again shows that it was not emptied or replaced.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

TEST_F(AppDefaultsTest, EnsureDefaultFolderReportsAFolderThatCannotBeCreated)
{
    // A plain file in the place of a parent folder makes creation fail for any user, which a
    // folder without write permission would not do for root.
    QFile f(path(QStringLiteral("plainfile")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Defaults defaults(path(QStringLiteral("settings.json")), &scheduler);
    defaults.set(SettingsKeys::defaultDataFolder, path(QStringLiteral("plainfile/Quorvane")));

    AppDefaults::ensureDefaultFolderExists(defaults);
    ASSERT_EQ(logLines.size(), 1);
    // Only the beginning of the message is fixed; what follows it is left open.
    EXPECT_TRUE(logLines.first().startsWith(QStringLiteral("Failed to create default folder: ")))
        << logLines.first().toStdString();
}

} // namespace
