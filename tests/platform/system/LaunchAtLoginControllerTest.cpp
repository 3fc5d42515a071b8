/*
 * Turns launch at login on and off against folders inside a temporary directory, then compares
 * three things: the desktop entry on disk, what isEnabled() reports and the stored setting.
 * Entries are also run through desktop-file-validate, so the tests need that tool installed. Each
 * test builds its controller from the fixture's locations, which therefore have to be adjusted
 * before construction.
 */
#include "platform/Log.h"
#include "support/ManualScheduler.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/system/LaunchAtLoginController.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace quorvane;

namespace {

class LaunchAtLoginControllerTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        setLogSink([this](const QString& line) { log << line; });
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        // These folders are only named, not created: the first update(true) has to make
        // config/autostart itself.
        locations.userFolder = path(QStringLiteral("config/autostart"));
        locations.systemFolders = {path(QStringLiteral("xdg/autostart"))};
        locations.executable = QStringLiteral("/usr/bin/quorvane");
    }
    void TearDown() override { setLogSink({}); }

    QString read(const QString& file) const
    {
        QFile f(file);
        // A missing or unreadable file reads as empty text, so the contains() checks fail on it.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // desktop-file-validate's verdict, empty when the entry is valid.
    static QString validate(const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("desktop-file-validate"), {file});
        // This is also false when the tool cannot be started; the text returned then differs from
        // the empty verdict and fails the test.
        if (!p.waitForFinished(10000))
            return QStringLiteral("desktop-file-validate did not run");
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // Output without the word "error", such as a hint, is accepted as long as the exit code is
        // 0.
        return p.exitCode() == 0 && !out.contains(QLatin1String("error")) ? QString() : out;
    }

    ManualScheduler scheduler;
    // Holds a pointer to the scheduler, so it is declared after it and destroyed before it.
    std::unique_ptr<Defaults> defaults;
    LaunchAtLoginController::Locations locations;
    QStringList log;
};

} // namespace

TEST_F(LaunchAtLoginControllerTest, OnWritesAValidEntryAndOffRemovesIt)
{
    LaunchAtLoginController login(locations, defaults.get());
    ASSERT_TRUE(login.update(true).ok());
    EXPECT_TRUE(login.isEnabled());
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::launchAtLogin));
    const QString entry = login.userEntryPath();
    // The line breaks on both sides pin the whole line; a quoted path or an added argument would
    // not match.
    EXPECT_TRUE(read(entry).contains(QLatin1String("\nExec=/usr/bin/quorvane\n")));
    EXPECT_EQ(validate(entry), QString());
    // Hidden files are listed too, so a leftover whose name starts with a dot would be counted.
    EXPECT_TRUE(QDir(locations.userFolder).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file left";

    ASSERT_TRUE(login.update(false).ok());
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::launchAtLogin));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(LaunchAtLoginControllerTest, ExecPathsAreQuotedAndStillValid)
{
    struct Case {
        QString path;
        QString exec; // as written in the file
    };
    // Two escapings are stacked. Quoting puts a backslash before a double quote, dollar, backtick
    // or backslash, and the desktop file's string escaping then doubles each backslash. So $HOME
    // gets two backslashes in front, and a single backslash in the path ends up as four. A percent
    // sign is doubled but needs no quotes by itself, as the second row shows.
    const Case cases[] = {
        {"/opt/my apps/quorvane", R"("/opt/my apps/quorvane")"},
        {"/opt/100%/quorvane", "/opt/100%%/quorvane"},
        {"/opt/a\"b/quorvane", R"("/opt/a\\"b/quorvane")"},
        {"/opt/$HOME/quorvane", R"("/opt/\\$HOME/quorvane")"},
        {"/opt/back\\slash/quorvane", R"("/opt/back\\\\slash/quorvane")"},
        {"/opt/it's 50%/q`x`", R"("/opt/it's 50%%/q\\`x\\`")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(LaunchAtLoginController::quoteExecArgument(c.path), c.exec);
        // Every case writes to the same entry path, so update(true) must replace the entry of the
        // case before.
        locations.executable = c.path;
        LaunchAtLoginController login(locations, defaults.get());
        ASSERT_TRUE(login.update(true).ok());
        EXPECT_TRUE(read(login.userEntryPath()).contains(QStringLiteral("\nExec=%1\n").arg(c.exec)));
        EXPECT_EQ(validate(login.userEntryPath()), QString());
    }
}

TEST_F(LaunchAtLoginControllerTest, ASystemEntryIsHiddenNotDeleted)
{
    QDir().mkpath(locations.systemFolders.first());
    const QString systemEntry = QDir(locations.systemFolders.first()).filePath(LaunchAtLoginController::entryName);
    QFile f(systemEntry);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(LaunchAtLoginController::entryContents(QStringLiteral("/usr/bin/quorvane"), false));
    f.close();

    LaunchAtLoginController login(locations, defaults.get());
    EXPECT_TRUE(login.isEnabled()) << "the system's entry starts it";
    // The system's file stays where it is. A user entry of the same name takes precedence over it,
    // and Hidden=true in that entry switches the program off.
    ASSERT_TRUE(login.update(false).ok());
    EXPECT_TRUE(QFile::exists(systemEntry));
    EXPECT_TRUE(read(login.userEntryPath()).contains(QLatin1String("\nHidden=true\n")));
    EXPECT_EQ(validate(login.userEntryPath()), QString());
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::launchAtLogin));

    // Switching on again has to undo the hiding entry just written, not merely find that a file
    // exists.
    ASSERT_TRUE(login.update(true).ok());
    EXPECT_TRUE(login.isEnabled());
}

TEST_F(LaunchAtLoginControllerTest, AnUnwritableFolderLeavesTheSettingFalse)
{
    // A regular file where a parent folder should be: not even root writes there.
    QFile blocker(path(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Starts as true so that the false below proves the failed update wrote the real state back.
    defaults->set(SettingsKeys::launchAtLogin, true);

    LaunchAtLoginController login(locations, defaults.get());
    const Result<void> result = login.update(true);
    EXPECT_FALSE(result.ok());
    EXPECT_FALSE(login.isEnabled());
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::launchAtLogin));
    // Asserted rather than expected, because first() on an empty list is not allowed.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(QLatin1String("Failed to update the login item")));
}
