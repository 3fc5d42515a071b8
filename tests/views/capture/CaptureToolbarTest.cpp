/*
 * Exercises the capture toolbar against a real capture service whose settings file and folders are
 * made for each test. Clicks on items and menu actions pass through the toolbar into the service
 * and its stored settings, and the tests then check that the toolbar shows what the service holds,
 * also after the service was changed directly. The folder dialog is replaced by a callback that
 * the fixture keeps, so a test decides when the dialog answers and with what.
 */
#include "views/capture/CaptureInterface.h"
#include "views/capture/CaptureToolbar.h"
#include "views/capture/ScreenCaptureService.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "support/NullServices.h"
#include "support/TempDir.h"

#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

class CaptureToolbarTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The first three stand behind the quick locations of the options menu; Elsewhere is
        // reached through the folder dialog alone.
        for (const char* kind : {"Desktop", "Documents", "Pictures", "Elsewhere"})
            QDir().mkpath(path(QString::fromLatin1(kind)));
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")));
        defaults->registerDefaults(AppDefaults::registered());
        ScreenCaptureService::Dependencies deps;
        deps.defaults = defaults.get();
        deps.windows = &windows;
        deps.picturesFolder = path(QStringLiteral("Pictures"));
        service = std::make_unique<ScreenCaptureService>(deps);

        CaptureToolbar::Environment environment;
        for (const char* kind : {"Desktop", "Documents", "Pictures"})
            QDir().mkpath(path(QString::fromLatin1(kind)));
        environment.standardFolder = [this](const QString& kind) { return path(kind); };
        // Keeps the toolbar's callback and returns at once, like a dialog that is still open. A
        // test plays the user by calling pendingChoice later.
        environment.chooseFolder = [this](std::function<void(const std::optional<QString>&)> done) {
            pendingChoice = std::move(done);
        };
        toolbar = std::make_unique<CaptureToolbar>(*service, [this] { ++captures; }, [this] { ++cancels; },
                                                   environment);
        // The fixture does not show the toolbar, so it is brought to its fitted size by hand
        // before items are clicked and measured.
        toolbar->adjustSize();
    }

    QAction* option(const QString& title) const
    {
        // Finds an action by its exact caption and gives null when none matches. The tests use the
        // result directly, so a changed caption has to be changed here as well.
        for (QAction* action : toolbar->optionsMenu()->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    // Members are destroyed from the last to the first, so the toolbar goes before the service it
    // refers to, and the service before the settings and the window interface it holds bare
    // pointers to. Keep this order.
    std::unique_ptr<Defaults> defaults;
    NullCaptureInterface windows;
    std::unique_ptr<ScreenCaptureService> service;
    std::unique_ptr<CaptureToolbar> toolbar;
    // Empty until "Other Location..." has been triggered, so it also tells whether the dialog was
    // asked for.
    std::function<void(const std::optional<QString>&)> pendingChoice;
    int captures = 0;
    int cancels = 0;
};

TEST_F(CaptureToolbarTest, ItemsWriteTheServiceAndShowWhatItHolds)
{
    EXPECT_TRUE(toolbar->item("Region")->isActive());
    QTest::mouseClick(toolbar->item("Window"), Qt::LeftButton);
    EXPECT_EQ(service->currentMode(), ScreenCaptureService::Mode::window);
    EXPECT_TRUE(toolbar->item("Window")->isActive());
    EXPECT_FALSE(toolbar->item("Region")->isActive());
    // The choice must reach the settings store too, written as the mode's name and not as a
    // number.
    EXPECT_EQ(defaults->stringValue(SettingsKeys::captureMode), QStringLiteral("window"));

    QTest::mouseClick(toolbar->item("Side & Clip"), Qt::LeftButton);
    EXPECT_EQ(service->currentDestination(), ScreenCaptureService::Destination::sidebarAndClipboard);

    // Edit toggles its look and its symbol together.
    EXPECT_EQ(toolbar->item("Edit")->symbol(), QStringLiteral("pencil.and.outline"));
    // Editing starts switched on, so one click must turn off the service's flag, the active look
    // and the filled-in symbol together.
    QTest::mouseClick(toolbar->item("Edit"), Qt::LeftButton);
    EXPECT_FALSE(service->editAfterCapture());
    EXPECT_FALSE(toolbar->item("Edit")->isActive());
    EXPECT_EQ(toolbar->item("Edit")->symbol(), QStringLiteral("pencil"));

    // A change made elsewhere (the panel's number keys) shows at once.
    service->setCurrentMode(ScreenCaptureService::Mode::fullScreen);
    EXPECT_TRUE(toolbar->item("Full Screen")->isActive());

    // The counters below must both be exactly 1, which also shows that neither button calls the
    // other's callback.
    QTest::mouseClick(toolbar->captureButton(), Qt::LeftButton);
    QTest::mouseClick(toolbar->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(cancels, 1);
    // Long captions are never cut: every item is at least 54 points wide.
    for (const char* caption : {"Region", "Full Screen", "Side & Clip"})
        EXPECT_GE(toolbar->item(QString::fromLatin1(caption))->width(), 54 + 12) << caption;
}

TEST_F(CaptureToolbarTest, FolderMarksFollowTheDestinationAndTheSaveFolder)
{
    // Not the folder destination: nothing is marked but the hide switch.
    EXPECT_EQ(toolbar->markedOptions(), QStringList{"Hide App During Capture"});

    // The save folder is still the picturesFolder given in SetUp, which is why Pictures gets the
    // mark without having been picked.
    QTest::mouseClick(toolbar->item("Folder"), Qt::LeftButton); // keeps Pictures, unchecked
    EXPECT_EQ(toolbar->markedOptions(), (QStringList{"Pictures", "Hide App During Capture"}));

    option("Documents")->trigger();
    EXPECT_EQ(service->saveFolder(), path("Documents"));
    EXPECT_EQ(toolbar->markedOptions(), (QStringList{"Documents", "Hide App During Capture"}));

    // Another place, chosen in the folder dialog after it answers.
    option("Other Location...")->trigger();
    // Calling an empty std::function throws, so the test stops here if the dialog was not asked
    // for.
    ASSERT_TRUE(pendingChoice);
    pendingChoice(path("Elsewhere"));
    EXPECT_EQ(service->saveFolder(), path("Elsewhere"));
    // Elsewhere equals none of the quick locations, so the mark falls to the entry that opened the
    // dialog.
    EXPECT_EQ(toolbar->markedOptions(), (QStringList{"Other Location...", "Hide App During Capture"}));

    // Switching this off takes away its own mark and leaves the folder's mark alone.
    option("Hide App During Capture")->trigger();
    EXPECT_FALSE(service->hideAppDuringCapture());
    EXPECT_EQ(toolbar->markedOptions(), QStringList{"Other Location..."});
}

TEST_F(CaptureToolbarTest, ItsWindowTakesTheKeysBackAfterTheFolderChooserIsCancelledOrItsFolderRefused)
{
    // A cancelled chooser, and the root folder, which is refused with an alert.
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QStringLiteral("/"))}) {
        // Declared before the second window and parent of the toolbar below, so the toolbar made
        // with new is deleted with it at the end of each round.
        QWidget panel;
        CaptureToolbar::Environment environment;
        environment.standardFolder = [this](const QString& kind) { return path(kind); };
        environment.chooseFolder = [this](std::function<void(const std::optional<QString>&)> done) {
            pendingChoice = std::move(done);
        };
        auto* own = new CaptureToolbar(*service, {}, {}, environment, &panel);
        // Focus given to the panel goes on to the toolbar, so the toolbar gets the keys once the
        // panel is active.
        panel.setFocusProxy(own);
        panel.show();
        QWidget elsewhere;
        elsewhere.show();
        // Another window has to take the activation first; otherwise the panel could have been
        // active all along and the check below would prove nothing.
        elsewhere.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
        // The helper option() searches the fixture's own toolbar, so the menu of this one is
        // searched by hand.
        for (QAction* action : own->optionsMenu()->actions())
            if (action->text() == QStringLiteral("Other Location..."))
                action->trigger();
        ASSERT_TRUE(pendingChoice);
        pendingChoice(answer);
        // The window system activates windows in its own time, so the test waits for it instead of
        // asking once.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel)) << (answer ? "refused" : "cancelled");
        EXPECT_NE(service->saveFolder(), QStringLiteral("/"));
        // This callback came from the toolbar that is deleted at the end of the round. Clearing it
        // also lets the next round's assertion see a dialog opened in that round.
        pendingChoice = {};
    }
}

TEST_F(CaptureToolbarTest, AQuickLocationThatCannotBeFoundOrDoesNotExistIsDisabled)
{
    CaptureToolbar::Environment environment;
    environment.standardFolder = [this](const QString& kind) {
        // Desktop has no known path, Pictures has a path with no folder behind it, and Documents
        // was made in SetUp, so each way of being unavailable occurs once.
        return kind == "Desktop" ? QString() : kind == "Pictures" ? path(QStringLiteral("never made")) : path(kind);
    };
    CaptureToolbar partial(*service, {}, {}, environment);
    QStringList enabled;
    for (QAction* action : partial.optionsMenu()->actions())
        if (action->isEnabled() && (action->text() == "Desktop" || action->text() == "Documents" ||
                                    action->text() == "Pictures"))
            enabled << action->text();
    // The list was gathered in menu order from the three quick locations alone, so other entries
    // may be enabled without upsetting this check.
    EXPECT_EQ(enabled, QStringList{"Documents"});
}

} // namespace
} // namespace quorvane::test
