/*
 * Builds an Application for a test from fakes, manual time and temporary folders. SetUp points the
 * application paths into the test's temporary directory and creates the settings. A test then
 * seeds a store if it wants one, calls makeApp and launches the application itself. makeApp
 * creates the board view model first and hands it over with the fakes as raw pointers, so the
 * fixture owns these neighbours and has to outlive the application. TearDown therefore releases
 * the application before the board.
 */
#pragma once

#include "FakeShellWindows.h"
#include "app/Application.h"
#include "app/BoardFileOpener.h"
#include "models/BoardSchema.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/files/AppPaths.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/system/ColorSchemeSource.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "support/FakeHotkeyGrabber.h"
#include "support/ScriptedAlertPresenter.h"
#include "support/TempDir.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QDir>

#include <memory>

namespace quorvane::test {

// The desktop's scheme as a test sets it.
class FixedColorSchemeSource final : public ColorSchemeSource {
public:
    // Answers at once, inside the call. Changing scheme alone tells nobody; the new value goes out
    // with the next request.
    void requestScheme() override { emit schemeRead(scheme); }
    void setWatching(bool watching) override { m_watching = watching; }
    bool isWatching() const override { return m_watching; }
    ColorScheme scheme = ColorScheme::light;

private:
    bool m_watching = false;
};

// The board files' open path as the shell hands files to it.
class RecordingBoardFileOpener final : public BoardFileOpener {
public:
    // Records the path and opens nothing, so a test reads the requests in the order they came.
    void openBoardFile(const QString& path) override { opened << path; }
    QStringList opened;
};

// An application over a temporary data, config and autostart folder, a
// manual clock and scheduler and recorded usage signals.
class AppTest : public TempDirTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines below build their folders with path().
        TempDirTest::SetUp();
        AppPaths::setRootsForTesting({path(QStringLiteral("data")), path(QStringLiteral("cache")),
                                      path(QStringLiteral("config")), path(QStringLiteral("documents")),
                                      path(QStringLiteral("tmp"))});
        makeDefaults();
        usage.setSink(recorded);
    }

    void TearDown() override
    {
        // The application holds a raw pointer to the board, so it has to go first, while the board
        // still exists.
        app.reset();
        board.reset();
        // The roots are static state, so they are reset to keep this test's folders out of a later
        // test.
        AppPaths::setRootsForTesting({});
        TempDirTest::TearDown();
    }

    // Calling this again replaces the settings object over the same file. Do so before makeApp(),
    // which hands out a reference and a raw pointer to the current one.
    void makeDefaults() { defaults = std::make_unique<Defaults>(path(QStringLiteral("config/settings.json")), &scheduler); }

    QString storePath() const { return path(QStringLiteral("data/Quorvane/Quorvane.store")); }
    QString fallbackPath() const { return path(QStringLiteral("data/Quorvane/default.store")); }

    Application& makeApp(bool show = false)
    {
        board = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, center, scheduler, clock, usage,
                                                    boardServices.services());
        Application::Services services;
        services.defaults = defaults.get();
        services.notifications = &center;
        services.scheduler = &scheduler;
        services.clock = &clock;
        services.usageSignals = &usage;
        services.board = board.get();
        services.alerts = &alerts;
        services.colorScheme = &colorScheme;
        services.hotkeys = &hotkeys;
        services.windows = &shellWindows;
        services.boardFiles = &boardFileOpener;
        Application::Options options;
        options.storePath = storePath();
        options.fallbackStorePath = fallbackPath();
        options.autostartFolder = path(QStringLiteral("config/autostart"));
        options.executable = QStringLiteral("/usr/bin/quorvane");
        options.version = QStringLiteral("1.2.3");
        options.showMainWindow = show;
        // Runs once the services are filled in and before the application exists, so an override
        // can replace any of them. The options are out of its reach.
        adjustServices(services);
        app = std::make_unique<Application>(services, options);
        return *app;
    }

    // A suite's own neighbours, set before the application is made.
    virtual void adjustServices(Application::Services&) {}

    // A store with `count` image cards saved in it.
    void seedStore(const QString& file, int count)
    {
        // Uses a container of its own, a local that goes out of scope on return. A count of 2
        // gives "card 0" and "card 1".
        auto opened = ModelContainer::open(file, BoardSchema::schema());
        ASSERT_TRUE(opened.ok()) << opened.errorString().toStdString();
        for (int i = 0; i < count; ++i) {
            // One byte is no decodable picture; a test that draws a card has to insert a real
            // image.
            auto card = QorCard::create(CardType::image, QByteArray("x"));
            card->setName(QStringLiteral("card %1").arg(i));
            opened.value()->mainContext()->insert(card);
        }
        ASSERT_TRUE(opened.value()->mainContext()->save().ok());
    }

    ManualClock clock;
    // Built on the clock, which must stay declared before it.
    ManualScheduler scheduler{&clock};
    NotificationCenter center;
    UsageSignals usage;
    std::shared_ptr<RecordingUsageSignalSink> recorded = std::make_shared<RecordingUsageSignalSink>();
    std::unique_ptr<Defaults> defaults;
    ScriptedAlertPresenter alerts;
    FixedColorSchemeSource colorScheme;
    FakeHotkeyGrabber hotkeys;
    FakeShellWindows shellWindows;
    RecordingBoardFileOpener boardFileOpener;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> board;
    std::unique_ptr<Application> app;
};

} // namespace quorvane::test
