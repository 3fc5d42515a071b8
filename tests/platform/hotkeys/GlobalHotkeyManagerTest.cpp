/*
 * Runs the manager of global shortcuts against a fake key grabber and a scheduler that the test
 * steps by hand. The manager turns stored settings into grabs on start, reload, resume or a
 * mapping change, and a press on the grabber comes back as a triggered signal once the scheduler
 * has run. Results are read from the grabs held, the status of an action, the recorded actions and
 * the log. A test that writes a setting has to bring about one of those steps before it looks at
 * the grabs.
 */
#include "platform/Log.h"
#include "support/ManualScheduler.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/GlobalHotkeyManager.h"
#include "platform/x11/KeyCodes.h"
#include "support/FakeHotkeyGrabber.h"
#include "support/TempDir.h"

#include <QSignalSpy>

using namespace quorvane;

namespace {

// The modifiers of the default combinations checked here; the log shows them as Shift+Super.
constexpr quint32 kShiftCommand = KeyCodes::shiftFlag | KeyCodes::commandFlag;

// The grabber knows a grab by the number of its action, so this number serves both to press a
// shortcut and to look up what is held.
quint32 id(GlobalShortcutAction a)
{
    return static_cast<quint32>(a);
}

class GlobalHotkeyManagerTest : public test::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        setLogSink([this](const QString& line) { log << line; });
        defaults = std::make_unique<Defaults>(path(QStringLiteral("settings.json")), &scheduler);
        // The built-in values must be in place before a manager starts, as the tests expect five
        // combinations that they did not write themselves.
        defaults->registerDefaults(AppDefaults::registered());
        manager = std::make_unique<GlobalHotkeyManager>(&grabber, defaults.get(), &scheduler);
        // The connection belongs to this manager object. A test that makes a new one has to
        // connect again to fill performed.
        QObject::connect(manager.get(), &GlobalHotkeyManager::triggered,
                         [this](GlobalShortcutAction a) { performed << a; });
    }
    // The sink captures this fixture, so it must be gone before the fixture is.
    void TearDown() override { setLogSink({}); }

    // The order matters: members are destroyed from the last to the first, so the manager goes
    // before the settings, the grabber and the scheduler whose addresses it was given.
    ManualScheduler scheduler;
    FakeHotkeyGrabber grabber;
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<GlobalHotkeyManager> manager;
    QList<GlobalShortcutAction> performed;
    QStringList log;
};

} // namespace

TEST_F(GlobalHotkeyManagerTest, StartGrabsTheFiveDefaultsAndPressesRunTheirActions)
{
    manager->start();
    ASSERT_EQ(grabber.grabs.size(), 5);
    EXPECT_EQ(grabber.grabs.value(1), (GlobalShortcutValue{8, kShiftCommand}));
    // Number 6 is pickColor, with key code 6 by default; the mapping test gives it other keys
    // under the same number.
    EXPECT_EQ(grabber.grabs.value(6), (GlobalShortcutValue{6, kShiftCommand}));
    for (GlobalShortcutAction a : allGlobalShortcutActions)
        EXPECT_TRUE(manager->isRegistered(a));

    grabber.press(id(GlobalShortcutAction::screenCapture));
    grabber.press(id(GlobalShortcutAction::toggleCanvas));
    EXPECT_TRUE(performed.isEmpty()) << "actions run as their own main-thread tasks";
    // Both presses have waited in the scheduler until now and must run in the order in which they
    // came.
    scheduler.runPending();
    EXPECT_EQ(performed, (QList{GlobalShortcutAction::screenCapture, GlobalShortcutAction::toggleCanvas}));
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(GlobalHotkeyManagerTest, SwitchingAnActionOffRemovesOnlyItsGrabOnReload)
{
    manager->start();
    GlobalShortcutStorage::setEnabled(*defaults, false, GlobalShortcutAction::toggleGhost);
    manager->reloadFromDefaults();
    // Five grabs less the one for toggleGhost leave these four numbers.
    EXPECT_EQ(grabber.grabs.keys(), (QList<quint32>{1, 4, 5, 6}));
    EXPECT_FALSE(manager->isRegistered(GlobalShortcutAction::toggleGhost));
    // No status at all, as distinct from refused: being switched off does not count as a failure.
    EXPECT_FALSE(manager->registrationStatus(GlobalShortcutAction::toggleGhost).has_value());

    defaults->set(GlobalShortcutStorage::enabledKey(GlobalShortcutAction::toggleGhost), QStringLiteral("no"));
    manager->reloadFromDefaults();
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::toggleGhost)) << "a non-flag counts as on";
}

TEST_F(GlobalHotkeyManagerTest, ACombinationTakenElsewhereLeavesTheOthersAndIsReported)
{
    // Key 5 with Shift and Super is toggleGhost's default, so the fake grabber turns down one of
    // the five requests.
    grabber.taken << GlobalShortcutValue{5, kShiftCommand};
    // The spy must exist before start(), or signals sent during it would be missed.
    QSignalSpy changed(manager.get(), &GlobalHotkeyManager::registrationChanged);
    manager->start();
    EXPECT_FALSE(manager->isRegistered(GlobalShortcutAction::toggleGhost));
    EXPECT_EQ(manager->registrationStatus(GlobalShortcutAction::toggleGhost), HotkeyGrabStatus::refused);
    EXPECT_EQ(grabber.grabs.size(), 4);
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::pickColor));
    // At least one signal: the test leaves open whether the manager reports once or several times.
    EXPECT_GE(changed.count(), 1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("Failed to register the global shortcut Ghost (Shift+Super+G)")))
        << log.first().toStdString();
}

// Gives one action the other's keys and checks which of them holds the combination in the running
// session and after a restart, then two ways for the loser to get a grab again.
TEST_F(GlobalHotkeyManagerTest, ACombinationOfTwoActionsRunsTheFirstOfTheListInTheSessionAndAfterARestart)
{
    struct Case {
        const char* name;
        GlobalShortcutAction recordedFor; // given the other's combination
        GlobalShortcutAction other;
        GlobalShortcutAction winner;
    };
    const Case cases[] = {
        {"a later action given an earlier one's keys", GlobalShortcutAction::screenCapture,
         GlobalShortcutAction::pickColor, GlobalShortcutAction::screenCapture},
        {"an earlier action given a later one's keys", GlobalShortcutAction::toggleGhost,
         GlobalShortcutAction::screenCapture, GlobalShortcutAction::toggleGhost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager goes first because it was given the address of the settings replaced next.
        manager.reset();
        // A settings file per row keeps the shortcuts recorded in one row out of the next.
        defaults = std::make_unique<Defaults>(path(QString::fromLatin1(c.name) + QStringLiteral(".json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        manager = std::make_unique<GlobalHotkeyManager>(&grabber, defaults.get(), &scheduler);
        QObject::connect(manager.get(), &GlobalHotkeyManager::triggered,
                         [this](GlobalShortcutAction a) { performed << a; });
        grabber.grabs.clear();
        performed.clear();
        const GlobalShortcutValue keys = GlobalShortcutStorage::defaultShortcut(c.other);
        // The loser is whichever of the two did not win. In the second row toggleGhost takes
        // screenCapture's default keys and wins, so screenCapture loses the combination that was
        // its own.
        const GlobalShortcutAction loser = c.winner == c.recordedFor ? c.other : c.recordedFor;
        manager->start();
        // Recorded while the recorder pauses the manager, as the settings window does.
        manager->pause();
        // From here both actions are set to the same keys, and resume() has to settle who gets
        // them while it grabs again.
        GlobalShortcutStorage::setShortcut(*defaults, keys, c.recordedFor);
        manager->resume();
        // Used for the running manager and for a fresh one. In the first row keys is pickColor's
        // default, code 6 with Shift and Super: it must be held under screenCapture's number with
        // nothing under pickColor's, and pickColor must report sharedAction and name
        // screenCapture.
        const auto check = [&](GlobalHotkeyManager& m) {
            EXPECT_TRUE(m.isRegistered(c.winner));
            EXPECT_EQ(grabber.grabs.value(id(c.winner)), keys);
            EXPECT_FALSE(grabber.grabs.contains(id(loser)));
            EXPECT_EQ(m.registrationStatus(loser), HotkeyGrabStatus::sharedAction);
            EXPECT_EQ(m.sharedWith(loser), c.winner);
            EXPECT_FALSE(m.sharedWith(c.winner).has_value());
        };
        check(*manager);
        grabber.press(id(c.winner));
        scheduler.runPending();
        EXPECT_EQ(performed, QList{c.winner});

        // A new launch reads the same settings and comes to the same answer.
        manager.reset();
        // Not connected to performed, so this manager is judged by its grabs and statuses.
        GlobalHotkeyManager fresh(&grabber, defaults.get(), &scheduler);
        fresh.start();
        check(fresh);

        // Switched off, the winner leaves the keys to the other.
        GlobalShortcutStorage::setEnabled(*defaults, false, c.winner);
        fresh.reloadFromDefaults();
        EXPECT_TRUE(fresh.isRegistered(loser));
        EXPECT_FALSE(fresh.sharedWith(loser).has_value());
        // Picked up by the reload below, which handles this and the new combination together.
        GlobalShortcutStorage::setEnabled(*defaults, true, c.winner);

        // Another combination frees it: both are held again.
        GlobalShortcutStorage::setShortcut(*defaults, {40, kShiftCommand}, c.recordedFor);
        fresh.reloadFromDefaults();
        EXPECT_TRUE(fresh.isRegistered(c.recordedFor));
        EXPECT_TRUE(fresh.isRegistered(c.other));
        EXPECT_FALSE(fresh.sharedWith(loser).has_value());
        fresh.unregisterAll();
    }
}

TEST_F(GlobalHotkeyManagerTest, ShortcutsWithoutAModifierOrWithAnUnknownKeyAreRefused)
{
    // Of these three settings two are refused: toggleCanvas has key 8 without modifiers, and
    // addFiles has key 200, which the fake grabber treats as unmapped. toggleGhost passes with
    // Shift, and the extra bit 0x1 does not stop it.
    GlobalShortcutStorage::setShortcut(*defaults, {8, 0}, GlobalShortcutAction::toggleCanvas);
    GlobalShortcutStorage::setShortcut(*defaults, {5, KeyCodes::shiftFlag | 0x1}, GlobalShortcutAction::toggleGhost);
    GlobalShortcutStorage::setShortcut(*defaults, {200, kShiftCommand}, GlobalShortcutAction::addFiles);
    grabber.unmapped << 200;
    manager->start();
    EXPECT_EQ(manager->registrationStatus(GlobalShortcutAction::toggleCanvas), HotkeyGrabStatus::noModifier);
    EXPECT_FALSE(grabber.grabs.contains(1)) << "a plain key is never grabbed";
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::toggleGhost)) << "Shift alone is a modifier";
    EXPECT_EQ(manager->registrationStatus(GlobalShortcutAction::addFiles), HotkeyGrabStatus::unmappedKey);
    EXPECT_TRUE(manager->isRegistered(GlobalShortcutAction::pickColor));
    // One line for each refused action.
    EXPECT_EQ(log.size(), 2);
}

TEST_F(GlobalHotkeyManagerTest, PausedManagerHoldsNothingAndRunsNothing)
{
    manager->start();
    // Queued but not yet run; the pause has to cancel it.
    grabber.press(1);
    manager->pause();
    EXPECT_TRUE(grabber.grabs.isEmpty());
    scheduler.runPending();
    EXPECT_TRUE(performed.isEmpty()) << "a press queued before the pause is dropped";

    // While paused, neither a start nor a reload may grab. The call count stays at the 5 of the
    // first start, so not even a brief grab was tried.
    manager->start();
    manager->reloadFromDefaults();
    EXPECT_TRUE(grabber.grabs.isEmpty());
    EXPECT_EQ(grabber.grabCalls, 5);

    manager->resume();
    EXPECT_EQ(grabber.grabs.size(), 5);
    manager->resume();
    // 5 calls from the start and 5 from the first resume.
    EXPECT_EQ(grabber.grabCalls, 10) << "a second resume registers nothing";
}

TEST_F(GlobalHotkeyManagerTest, AKeyboardMappingChangeGrabsEverythingAgain)
{
    manager->start();
    // No reload follows: the mapping change by itself must make the manager read the settings
    // again. Code 0 is a key like the others here, not a sign for no key.
    GlobalShortcutStorage::setShortcut(*defaults, {0, KeyCodes::optionFlag}, GlobalShortcutAction::pickColor);
    grabber.changeMapping();
    EXPECT_EQ(grabber.grabs.size(), 5);
    EXPECT_EQ(grabber.grabs.value(6), (GlobalShortcutValue{0, KeyCodes::optionFlag}));
    grabber.press(6);
    scheduler.runPending();
    EXPECT_EQ(performed, QList{GlobalShortcutAction::pickColor});
}

TEST_F(GlobalHotkeyManagerTest, DestroyingTheManagerReleasesItsGrabs)
{
    manager->start();
    // Leaves a task in the scheduler, which outlives the manager.
    grabber.press(2);
    manager.reset();
    EXPECT_TRUE(grabber.grabs.isEmpty());
    scheduler.runPending(); // the queued press must not reach a dead manager
    EXPECT_TRUE(performed.isEmpty());
    // The grabber outlives the manager too, so the callback that leads back to it has to be
    // cleared on destruction.
    EXPECT_FALSE(grabber.onPressed);
}
