/*
 * Starts the whole application against temporary stores, manual clocks and recording fakes, then
 * checks what a launch, a running session and a quit leave behind. The first group prepares files
 * and settings as an earlier run might have left them, launches, and looks at the board, the disk,
 * the alerts and the usage signals. The second group hands the application a fake windows object
 * and checks which window actions hot keys, tray items, activation and quitting lead to, and in
 * what order. In both, whatever the launch is to react to must be in place before it runs.
 */
#include "AppTestSupport.h"
#include "FakeShellWindows.h"

#include "app/RootView.h"
#include "platform/x11/KeyCodes.h"
#include "app/TrayController.h"
#include "app/AppCommands.h"
#include "app/ManagedMediaStoreService.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/Log.h"
#include "platform/archive/BoardLeftovers.h"
#include "platform/archive/BoardSwap.h"
#include "platform/settings/AppDefaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/StoreHost.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/x11/GlobalShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTimer>
#include <QUuid>
#include <QWindow>

namespace quorvane::test {
namespace {

// Tests prepare the store and settings first and then call launched(). The store, settings, fakes
// and application they share come from the base class.
class LaunchSequenceTest : public AppTest {
protected:
    // Keeps the order of sending, so a comparison checks the sequence as well as the set of
    // signals.
    QStringList signalNames() const
    {
        QStringList out;
        for (const auto& signal : recorded->signalsSent())
            out << signal.name;
        return out;
    }
    // Launches; the window is shown, so the root view loads the board.
    Application& launched(bool show = true)
    {
        Application& application = makeApp(show);
        application.launch();
        // Work queued by the launch waits in the manual scheduler. Without this step the checks
        // would run before it has happened.
        scheduler.runPending();
        return application;
    }
};

TEST_F(LaunchSequenceTest, TheFirstLaunchSendsBothSignalsAndMovesNothing)
{
    // Two cards already lie in the store, so the count at the end shows that a launch without a
    // recorded predecessor keeps them and does not treat the missing success flag as a crash.
    seedStore(storePath(), 2);
    Application& application = launched();

    EXPECT_EQ(signalNames(), (QStringList{UsageSignalNames::appFirstLaunch, UsageSignalNames::appLaunched}));
    const auto first = recorded->signalsNamed(UsageSignalNames::appFirstLaunch).front();
    EXPECT_EQ(first.parameters.value(QStringLiteral("version")), QStringLiteral("1.2.3"));
    // Depends on the machine the test runs on, so it is required to be filled in but not compared
    // with a value.
    EXPECT_FALSE(first.parameters.value(QStringLiteral("chip")).isEmpty());
    // The launch records itself, so the next one is no longer a first launch.
    EXPECT_TRUE(defaults->boolValue(Application::hasLaunchedBeforeKey));
    EXPECT_FALSE(application.crashGuardTripped());
    EXPECT_EQ(usage.appId().isEmpty(), false);
    EXPECT_EQ(board->allCardsCache().size(), 2u);
    EXPECT_TRUE(alerts.shown().empty());
}

TEST_F(LaunchSequenceTest, TheLaunchIsSuccessfulOnlyOnceTheRootViewHasShown)
{
    defaults->set(Application::hasLaunchedBeforeKey, true);
    // Starts from a good previous launch, so the false below can come only from this launch
    // clearing the flag.
    defaults->set(Application::lastLaunchSuccessfulKey, true);
    Application& application = launched(false);
    // Cleared at launch and set again once the root view has appeared. A process that dies in
    // between leaves false behind, and that is what the next launch takes as a sign of trouble.
    EXPECT_FALSE(defaults->boolValue(Application::lastLaunchSuccessfulKey));
    EXPECT_EQ(signalNames(), QStringList{UsageSignalNames::appLaunched});

    // The launch ran without showing a window, so this call is what makes the root view appear.
    application.showMainWindow();
    EXPECT_TRUE(application.rootView()->hasAppeared());
    EXPECT_TRUE(defaults->boolValue(Application::lastLaunchSuccessfulKey));
}

TEST_F(LaunchSequenceTest, AfterAnUnfinishedLaunchTheStoreIsMovedAsideAndTheUserTold)
{
    seedStore(storePath(), 3);
    // The pair of flags describes an earlier launch that never finished. The first-launch test
    // sets neither and must not trip the guard.
    defaults->set(Application::hasLaunchedBeforeKey, true);
    defaults->set(Application::lastLaunchSuccessfulKey, false);
    Application& application = launched();

    ASSERT_TRUE(application.crashGuardTripped());
    ASSERT_TRUE(application.movedStorePath());
    // Moved, not deleted: the three cards are still on disk under the new path.
    EXPECT_TRUE(QFile::exists(*application.movedStorePath()));
    EXPECT_TRUE(board->allCardsCache().empty());
    // The empty board is a fresh store at the usual place. The fallback store is for another
    // failure, tested further down.
    EXPECT_FALSE(application.storeHost().isFallback());
    ASSERT_EQ(alerts.shown().size(), 1u);
    // The alert must name where the old store went, since the user has no other way to find it.
    EXPECT_TRUE(alerts.shown()[0].alert.informativeText.contains(*application.movedStorePath()));
}

// Killed while an opened board was being swapped in: the new store is in
// place and the user's own lies in the staging folder's rollback. The launch
// puts the user's board back before anything reads the store, and clears
// what killed opens and saves left, in the data folder and the board folder.
TEST_F(LaunchSequenceTest, AnOpenKilledDuringTheSwapGivesBackTheUsersBoardWhole)
{
    // The user's board has 3 cards and the opened one 5, so the count after the launch tells which
    // store won.
    seedStore(storePath(), 3);
    const QString data = QFileInfo(storePath()).absolutePath();
    const QString staging = data + QStringLiteral("/.open-staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    seedStore(staging + QStringLiteral("/Quorvane.store"), 5);
    QDir().mkpath(staging + QStringLiteral("/media"));
    // Returning true from the callback stops the swap at that step, which stands in for the kill:
    // the new store has arrived and nothing after it has been done.
    const auto stopped = BoardSwap::swapIn(staging, data, [](BoardSwap::Step step, const QString& name) {
        return step == BoardSwap::Step::newMovedIn && name == QLatin1String("Quorvane.store");
    });
    ASSERT_FALSE(stopped.ok());
    // Confirms the half-done state before the launch. If the old store were not in the rollback
    // folder, the test would not be about a recovery.
    ASSERT_TRUE(QFileInfo::exists(staging + QStringLiteral("/rollback/Quorvane.store")));
    // A second kind of leftover, from a save and in the same data folder, to be cleared by the
    // same launch.
    const QString killedSave = data + QStringLiteral("/.save-staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(writeBytes(killedSave + QStringLiteral("/Quorvane.store"), "copy"));
    const QString boards = path(QStringLiteral("documents/Boards"));
    // The partial file lies outside the data folder, so the launch can learn of its folder through
    // this setting.
    defaults->set(QStringLiteral("settings.defaultDataFolder"), boards);
    const QString partial = boards + QStringLiteral("/.b.qor.partial-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(writeBytes(partial, "half a board"));

    launched();
    // Three cards, so the rollback was used. Five would mean that the half-swapped board had been
    // kept.
    EXPECT_EQ(board->allCardsCache().size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(killedSave));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    EXPECT_FALSE(QFileInfo::exists(partial));
}

// Killed after an opened board was made final but before its file was
// remembered: the board is the opened file's, so the launch remembers that
// file and the board is not taken as changed (a save then goes to the file
// the board came from, never over the previous one).
TEST_F(LaunchSequenceTest, AnOpenKilledAfterItsCommitRemembersTheOpenedFile)
{
    seedStore(storePath(), 3);
    const QString data = QFileInfo(storePath()).absolutePath();
    const QString staging = data + QStringLiteral("/.open-staging-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    seedStore(staging + QStringLiteral("/Quorvane.store"), 5);
    QDir().mkpath(staging + QStringLiteral("/media"));
    const QString small = path(QStringLiteral("files/small.qor"));
    const QString big = path(QStringLiteral("files/big.qor"));
    // The settings still name the previous file and call the board changed, as they would if the
    // process died before updating them. Each has to be corrected by the launch.
    defaults->set(SettingsKeys::lastOpenedFileURL, small);
    defaults->set(QuorvaneViewModel::changedSinceBoardFileKey, true);
    // With no callback the swap runs to its end. The commit mark then records which file the board
    // came from, and it is the mark that separates this case from the interrupted swap above.
    ASSERT_TRUE(BoardSwap::swapIn(staging, data).ok());
    ASSERT_TRUE(BoardSwap::markCommitted(data, big).ok());

    launched();
    // Five cards: after the commit the opened board stays and the old one of 3 is not brought
    // back.
    EXPECT_EQ(board->allCardsCache().size(), 5u);
    EXPECT_EQ(defaults->stringValue(SettingsKeys::lastOpenedFileURL), big);
    // The name shown is the file name without its folder and extension.
    EXPECT_EQ(board->currentFileName(), QStringLiteral("big"));
    // Asked of the board and of the stored setting, as the two are separate and both started out
    // wrong.
    EXPECT_FALSE(board->hasChangesNoBoardFileHolds());
    EXPECT_FALSE(defaults->boolValue(QuorvaneViewModel::changedSinceBoardFileKey));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/.board-swap")));
    EXPECT_FALSE(QFileInfo::exists(staging));
    // Written through at once: a second crash right after the launch keeps it.
    Defaults reread(defaults->filePath());
    EXPECT_EQ(reread.stringValue(SettingsKeys::lastOpenedFileURL), big);
}

// A save to a folder outside the default one, killed while writing: the
// launch finds the folder in the save's record and removes its partial file.
TEST_F(LaunchSequenceTest, ASaveKilledOutsideTheDefaultFolderLeavesNoPartialFile)
{
    seedStore(storePath(), 1);
    const QString data = QFileInfo(storePath()).absolutePath();
    const QString files = path(QStringLiteral("home/files"));
    const QString partial = files + QStringLiteral("/.big.qor.partial-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The finished board file shares the folder with the partial one, so the clean-up has to tell
    // them apart and leave this one with its content.
    ASSERT_TRUE(writeBytes(files + QStringLiteral("/big.qor"), "board"));
    // No default folder is set in this test, so the record is the launch's way to this folder.
    ASSERT_TRUE(BoardLeftovers::recordSaveFolder(data, files).ok());
    ASSERT_TRUE(writeBytes(partial, "half a board"));

    launched();
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(readFileBytes(files + QStringLiteral("/big.qor")), QByteArray("board"));
    // The record goes once it has been dealt with; otherwise later launches would go through the
    // same folder again.
    EXPECT_FALSE(QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(BoardLeftovers::kSaveRecordName)));
}

// A crash between a card's removal and its file's leaves a file no card
// names: the launch removes it, and nothing any card names (trashed cards and
// paths into another folder included) or any name the application does not make.
TEST_F(LaunchSequenceTest, TheLaunchRemovesMediaFilesNoCardNames)
{
    // The media folder lies beside the store and is derived from its path, so it moves with the
    // temporary folder of the test.
    const QString media = QFileInfo(storePath()).absolutePath() + QStringLiteral("/.Quorvane_SUPPORT");
    // Builds a name the way the application names its media: the UUID in upper case without
    // braces, then the extension. The case counts, as the lower-case name further down shows.
    const auto fileOf = [&media](const QUuid& id, const QString& extension) {
        return media + QLatin1Char('/') + id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') + extension;
    };
    QStringList kept;
    {
        // The block ends before the launch, so the store opened here is no longer held by the test
        // when the application opens it.
        auto opened = ModelContainer::open(storePath(), BoardSchema::schema());
        ASSERT_TRUE(opened.ok());
        // Three ways in which a card can still need its file: an ordinary card, a card in the
        // trash, and a card whose path points into some other folder.
        const struct {
            QString extension;
            bool trashed;
            bool elsewhere;
        } cards[] = {{QStringLiteral("png"), false, false}, {QStringLiteral("mp4"), true, false},
                     {QStringLiteral("jpg"), false, true}};
        for (const auto& c : cards) {
            auto card = QorCard::create(CardType::image, QByteArray());
            const QString file = fileOf(card->id(), c.extension);
            ASSERT_TRUE(writeBytes(file, "media"));
            kept << file;
            // For the third card the stored path leads to a folder of another home, while the file
            // itself lies in this media folder. It survives only if files are matched by name and
            // not by full path.
            card->setSourceFilePath(c.elsewhere ? QStringLiteral("/home/someone/.Quorvane_SUPPORT/") + QFileInfo(file).fileName()
                                                : file);
            if (c.trashed)
                card->setTrashedAt(clock.now());
            opened.value()->mainContext()->insert(card);
        }
        // The launch reads the store from disk, so cards that were not saved would leave their
        // files without an owner and fail the test for the wrong reason.
        ASSERT_TRUE(opened.value()->mainContext()->save().ok());
    }
    // A properly formed name with a new ID that no card has, which makes it the one file to be
    // removed.
    const QString orphan = fileOf(QUuid::createUuid(), QStringLiteral("mp4"));
    ASSERT_TRUE(writeBytes(orphan, "removed card's video"));
    // Neither name is one the application would produce: the first is no UUID, and the second is
    // one in lower case, as QUuid prints it. Together with the three card files, five files must
    // stay.
    for (const QString& name : {QStringLiteral("holiday.mp4"),
                                QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4")}) {
        ASSERT_TRUE(writeBytes(media + QLatin1Char('/') + name, "not ours"));
        kept << media + QLatin1Char('/') + name;
    }

    launched();
    EXPECT_FALSE(QFileInfo::exists(orphan));
    for (const QString& file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
}

// Cards of a store the crash-loop guard moved aside may name the files, and
// an empty store says nothing about them: either way every file stays.
TEST_F(LaunchSequenceTest, NoMediaFileGoesBesideAMovedAsideStoreOrForAnEmptyOne)
{
    // Calls the clean-up directly and not through a launch, so the state of the store can be
    // changed between two runs over the same file.
    const QString media = QFileInfo(storePath()).absolutePath() + QStringLiteral("/.Quorvane_SUPPORT");
    const QString orphan = media + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
        + QStringLiteral(".png");
    ASSERT_TRUE(writeBytes(orphan, "media"));
    seedStore(storePath(), 0);
    // The returned list is compared as well as the disk: an empty one says that nothing was
    // removed.
    EXPECT_EQ(ManagedMediaStoreService::removeFilesNoCardNames(storePath(), media), QStringList{});
    // Now there is a card, so the empty-store rule no longer applies, and the moved-aside store
    // beside it is the remaining reason to keep the file.
    seedStore(storePath(), 1);
    ASSERT_TRUE(writeBytes(storePath() + QStringLiteral(".crashed-20261213T120000Z"), "moved aside"));
    EXPECT_EQ(ManagedMediaStoreService::removeFilesNoCardNames(storePath(), media), QStringList{});
    EXPECT_TRUE(QFileInfo::exists(orphan));
}

TEST_F(LaunchSequenceTest, AFallbackStoreIsNeverShownSilently)
{
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    {
        // The block closes the file, so its bytes are on disk before the application tries to open
        // it.
        QFile foreign(storePath());
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("not a store of ours, and not to be touched");
    }
    Application& application = launched();

    EXPECT_TRUE(application.storeHost().isFallback());
    ASSERT_EQ(alerts.shown().size(), 1u);
    // The text must name both places, the store that could not be used and the one now in use, so
    // the user can tell which board is on the screen.
    const QString text = alerts.shown()[0].alert.informativeText;
    EXPECT_TRUE(text.contains(storePath())) << text.toStdString();
    EXPECT_TRUE(text.contains(QFileInfo(fallbackPath()).absoluteFilePath())) << text.toStdString();
    // Byte for byte the same, so the failed attempt neither rewrote nor replaced the foreign file.
    EXPECT_EQ(readFileBytes(storePath()), QByteArray("not a store of ours, and not to be touched"));
}

TEST_F(LaunchSequenceTest, TheLoginSettingMirrorsTheAutostartEntry)
{
    // The setting claims a login start, but no autostart entry was ever written. The entry
    // decides, so the launch turns the setting off.
    defaults->set(SettingsKeys::launchAtLogin, true);
    launched(false);
    EXPECT_FALSE(defaults->boolValue(SettingsKeys::launchAtLogin));
}

TEST_F(LaunchSequenceTest, EnabledGlobalShortcutsAreGrabbedAtLaunch)
{
    launched(false);
    // With the default settings five actions have a hot key, and each is grabbed once.
    EXPECT_EQ(hotkeys.grabs.size(), 5);
}

TEST_F(LaunchSequenceTest, ARecordedHotKeyIsTheKeyItsCommandAndTheTrayShow)
{
    // Launched with default settings, so the first check below is on the built-in key. The
    // recording then happens while the application runs, and the new key has to show without
    // another launch.
    Application& application = launched(false);
    AppCommands& commands = application.commands();
    EXPECT_EQ(commands.keys(QStringLiteral("screenCapture")), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_X));

    // The settings window records Ctrl+Alt+K for the capture.
    GlobalShortcutStorage::setShortcut(*defaults, {40, KeyCodes::controlFlag | KeyCodes::optionFlag},
                                       GlobalShortcutAction::screenCapture);
    const QKeySequence recorded(Qt::CTRL | Qt::ALT | Qt::Key_K);
    EXPECT_EQ(commands.keys(QStringLiteral("screenCapture")), recorded);
    EXPECT_EQ(commands.action(QStringLiteral("screenCapture"))->shortcut(), recorded) << "the key in the window too";
    // Asking for visibility comes first, as the menu is looked up only after it.
    application.tray().updateVisibility(true);
    QMenu* tray = application.tray().menu();
    ASSERT_TRUE(tray);
    // Emitted by hand since the menu is never popped up here. The entry's text is compared as it
    // stands when the menu is about to open.
    emit tray->aboutToShow();
    // The label and the key are joined by a tab, which a menu shows as a separate column for the
    // shortcut.
    EXPECT_EQ(tray->actions().first()->text(),
              QStringLiteral("Screen Capture\t") + recorded.toString(QKeySequence::NativeText));
}

TEST_F(LaunchSequenceTest, AddFilesIsCtrlShiftOInTheWindowWhateverItsHotKey)
{
    Application& application = launched(false);
    AppCommands& commands = application.commands();
    const QKeySequence inWindow(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    // Checked before anything is recorded and again after each change below, so the key in the
    // window is shown to be independent of the global one.
    EXPECT_EQ(commands.action(QStringLiteral("addFiles"))->shortcut(), inWindow);
    EXPECT_EQ(commands.action(QStringLiteral("toggleCanvasMode"))->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C))
        << "its neighbour in the sidebar menu, for comparison";

    // Recording another global combination, or switching the hot key off, leaves the window's key.
    GlobalShortcutStorage::setShortcut(*defaults, {40, KeyCodes::controlFlag | KeyCodes::optionFlag},
                                       GlobalShortcutAction::addFiles);
    EXPECT_EQ(commands.action(QStringLiteral("addFiles"))->shortcut(), inWindow);
    GlobalShortcutStorage::setEnabled(*defaults, false, GlobalShortcutAction::addFiles);
    // Even switched off, this command keeps its key in the window. The next test shows the
    // opposite for a command whose window key follows its hot key.
    EXPECT_EQ(commands.keys(QStringLiteral("addFiles")), inWindow);
}

TEST_F(LaunchSequenceTest, AHotKeySwitchedOffHasNoKeyInTheWindowEitherUntilSwitchedOnAgain)
{
    // Switched off before the launch, so the window's key has to be missing from the start and not
    // just after a change.
    GlobalShortcutStorage::setEnabled(*defaults, false, GlobalShortcutAction::pickColor);
    Application& application = launched(false);
    AppCommands& commands = application.commands();
    EXPECT_TRUE(commands.action(QStringLiteral("pickColor"))->shortcut().isEmpty());
    // The neighbouring command keeps its key, so the switch works on one action and not on the
    // whole set.
    EXPECT_EQ(commands.keys(QStringLiteral("screenCapture")), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_X));

    // On and off again while running: the shortcut comes back with its default key and goes once
    // more, with no restart between.
    GlobalShortcutStorage::setEnabled(*defaults, true, GlobalShortcutAction::pickColor);
    EXPECT_EQ(commands.action(QStringLiteral("pickColor"))->shortcut(), QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Z));
    GlobalShortcutStorage::setEnabled(*defaults, false, GlobalShortcutAction::pickColor);
    EXPECT_TRUE(commands.action(QStringLiteral("pickColor"))->shortcut().isEmpty()) << "Controls' switch, at once";
}

TEST_F(LaunchSequenceTest, AStoreRebuildInstallsAFreshRootViewBeforeThePostReturns)
{
    seedStore(storePath(), 1);
    Application& application = launched();
    // Kept just for comparing addresses. The rebuild replaces the root view, so this pointer must
    // not be followed afterwards.
    RootView* before = application.rootView();
    ModelContext* oldContext = board->modelContext();

    // Nothing runs the scheduler after the post, so the checks below hold only if the rebuild is
    // complete when the call returns.
    center.postObject(NotificationNames::reinitializeModelContainer, QStringLiteral("/boards/b.qor"));
    EXPECT_NE(application.rootView(), before);
    EXPECT_NE(board->modelContext(), oldContext);
    EXPECT_EQ(board->modelContext(), application.storeHost().container()->mainContext());
    // Host, board and undo manager must agree on one context. An undo manager left on the old one
    // would act on a store that is no longer shown.
    EXPECT_EQ(application.undoManager().context(), board->modelContext());
    EXPECT_EQ(board->allCardsCache().size(), 1u);
}

TEST_F(LaunchSequenceTest, ActivePeriodsAreWholeSecondsOnTheMonotonicClock)
{
    Application& application = launched(false);
    // Drops the signals of the launch, so what is counted below belongs to the session alone.
    recorded->clear();
    application.applicationBecameActive();
    // 59.9 seconds are reported as "59": the fraction is cut off, not rounded up to 60.
    clock.advance(59.9);
    // A wall clock set back changes nothing.
    clock.setNow(clock.now().addSecs(-3600));
    application.applicationResignedActive();
    // The second call finds no active period to end, so a single signal is sent.
    application.applicationResignedActive();

    const auto ended = recorded->signalsNamed(UsageSignalNames::sessionEnded);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].parameters.value(QStringLiteral("duration_seconds")), QStringLiteral("59"));
}

TEST_F(LaunchSequenceTest, QuittingSavesOnceWhateverAsks)
{
    seedStore(storePath(), 1);
    Application& application = launched();
    // Gives the quit something to keep, so the check for unsaved changes at the end has a real
    // change behind it.
    board->allCardsCache().front()->setName(QStringLiteral("renamed"));
    board->saveChanges();
    // Opens a session, since only a running one can be ended and counted below.
    application.applicationBecameActive();
    QStringList lines;
    setLogSink([&lines](const QString& line) { lines << line; });

    application.terminate();
    application.terminate();
    // Takes the sink away while the list it writes to still exists. A later log line would
    // otherwise go to a dead local.
    setLogSink({});

    // Two calls, one line: the second terminate() returns without going through the quit again.
    EXPECT_EQ(lines.filter(QStringLiteral("quitting")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(recorded->signalsNamed(UsageSignalNames::sessionEnded).size(), 1u);
    EXPECT_FALSE(application.storeHost().container()->mainContext()->hasChanges());
    // Written to the file, not just kept in the settings object.
    Defaults reread(path(QStringLiteral("config/settings.json")), &scheduler);
    EXPECT_TRUE(reread.boolValue(Application::hasLaunchedBeforeKey));
}

TEST_F(LaunchSequenceTest, OnlyBoardFilesAreHandedToTheOpenPath)
{
    Application& application = launched(false);
    QStringList lines;
    setLogSink([&lines](const QString& line) { lines << line; });
    // The upper-case extension is deliberate: a board file is known by its extension whatever its
    // case, while the picture is refused and reported in the log.
    application.openFiles({QStringLiteral("/tmp/Board.QOR"), QStringLiteral("/tmp/picture.png")});
    setLogSink({});
    EXPECT_EQ(boardFileOpener.opened, QStringList{QStringLiteral("/tmp/Board.QOR")});
    // One line per file, in the order given, so a refused file neither stops nor hides the others.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/tmp/Board.QOR")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Failed to open \"/tmp/picture.png\"")));
}

} // namespace
} // namespace quorvane::test

namespace quorvane::test {
namespace {

// Uses the fake windows in place of the real ones, so the tests read the application's decisions
// from a list of calls without building the windows behind them.
class ShellWiringTest : public AppTest {
protected:
    // The test owns the fake and can set its modes before the launch or after it. Calls made
    // during the launch are dropped at the end, so a test sees just what it causes.
    Application& launchedWith(FakeShellWindows& windows)
    {
        board = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, center, scheduler, clock, usage,
                                                    boardServices.services());
        // Services holds plain pointers: the fixture and the test keep ownership and the
        // application borrows. The fakes for alerts and hot keys therefore stay open to inspection
        // afterwards.
        Application::Services s;
        s.defaults = defaults.get();
        s.notifications = &center;
        s.scheduler = &scheduler;
        s.clock = &clock;
        s.usageSignals = &usage;
        s.board = board.get();
        s.alerts = &alerts;
        s.colorScheme = &colorScheme;
        s.hotkeys = &hotkeys;
        s.windows = &windows;
        s.boardFiles = &boardFileOpener;
        Application::Options o;
        o.storePath = storePath();
        o.fallbackStorePath = fallbackPath();
        // Kept under the test's own folder, so a launch neither reads nor changes the login
        // entries of whoever runs the tests.
        o.autostartFolder = path(QStringLiteral("config/autostart"));
        app = std::make_unique<Application>(s, o);
        app->launch();
        scheduler.runPending();
        windows.calls.clear();
        return *app;
    }
};

TEST_F(ShellWiringTest, ShowingTheAppInCanvasModeBringsTheCanvasNotTheSidebar)
{
    FakeShellWindows windows;
    Application& application = launchedWith(windows);
    QWidget canvas;
    // Both are needed: the mode says that the canvas is what the user works on, and the pointer is
    // the window to bring up.
    windows.canvas = &canvas;
    windows.canvasMode = true;
    // Hidden first, so that visibility afterwards can come only from the call under test.
    application.mainWindow()->hide();
    // "Show Quorvane" in the tray, or a second start.
    application.showMainWindow();
    EXPECT_TRUE(canvas.isVisible());
    EXPECT_FALSE(application.mainWindow()->isVisible()) << "no empty band over the canvas";
}

TEST_F(ShellWiringTest, GlobalHotKeysRunTheirWindowActions)
{
    FakeShellWindows windows;
    launchedWith(windows);
    // Hot keys are told apart by a number, which is the action's own value, so a press here takes
    // the same identifier as the grab.
    hotkeys.press(quint32(GlobalShortcutAction::toggleCanvas));
    hotkeys.press(quint32(GlobalShortcutAction::toggleGhost));
    hotkeys.press(quint32(GlobalShortcutAction::addFiles));
    // Runs whatever the three presses have queued before the calls are compared.
    scheduler.runPending();
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("toggleCanvasMode"), QStringLiteral("toggleGhostMode"),
                                          QStringLiteral("onMenuAddFiles")}));
}

TEST_F(ShellWiringTest, BecomingActiveLeavesGhostMode)
{
    FakeShellWindows windows;
    Application& application = launchedWith(windows);
    application.applicationBecameActive();
    // The action is a toggle, so calling it outside ghost mode would switch the mode on.
    // Activation has to look at the state first, which this half checks.
    EXPECT_TRUE(windows.calls.isEmpty());
    windows.ghostMode = true;
    application.applicationBecameActive();
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("toggleGhostMode")});
}

TEST_F(ShellWiringTest, OurMenuOpeningOverAnotherProgramLeavesGhostModeOn)
{
    // The tray's menu takes the keys when it opens: the application becomes
    // active while the person still works in the other program.
    FakeShellWindows windows;
    // Set before the launch, so the application never sees the change but finds the mode already
    // on.
    windows.ghostMode = true;
    Application& application = launchedWith(windows);
    QMenu menu;
    menu.addAction(QStringLiteral("Show Quorvane"));
    menu.popup(QPoint(10, 10));
    // An open popup is what marks this activation as the menu's own, so the test makes sure that
    // there is one.
    ASSERT_TRUE(QApplication::activePopupWidget());
    application.applicationBecameActive();
    // The menu's own window getting the focus does not count as the person turning to the
    // application either.
    application.focusWindowChanged(menu.windowHandle());
    EXPECT_TRUE(windows.calls.isEmpty());
    // Dismissed: the keys go back to the other program.
    application.applicationResignedActive();
    QWindow ours;
    // After resigning, a focus change alone must not end ghost mode, even when the window is one
    // of ours. The activation that was held back is forgotten.
    application.focusWindowChanged(&ours);
    EXPECT_TRUE(windows.calls.isEmpty());

    // An item chosen that shows a window of ours (the capture toolbar): the
    // person has turned to the application.
    application.applicationBecameActive();
    menu.close();
    application.focusWindowChanged(&ours);
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("toggleGhostMode")});
}

TEST_F(ShellWiringTest, TrayItemsThatBringAWindowForwardLeaveGhostModeFirst)
{
    // The tray's menu and its icon, in ghost mode: the application need not
    // become active for the person to have turned to it.
    struct Case {
        QString item;
        QStringList calls;
    };
    // The third item is the counterexample: picking a colour brings no window of ours forward, so
    // ghost mode stays. For the settings, the mode is left before the window is shown.
    const Case cases[] = {
        {QStringLiteral("Show Quorvane"), {QStringLiteral("toggleGhostMode")}},
        {QStringLiteral("Settings..."), {QStringLiteral("toggleGhostMode"), QStringLiteral("showSettingsWindow")}},
        {QStringLiteral("Pick Color"), {}},
    };
    FakeShellWindows windows;
    Application& application = launchedWith(windows);
    application.tray().updateVisibility(true);
    QMenu* menu = application.tray().menu();
    ASSERT_TRUE(menu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        // Set again for each item, so that no case depends on what the one before it did to the
        // mode.
        windows.ghostMode = true;
        windows.calls.clear();
        QAction* item = nullptr;
        // Only the part before the tab is compared, since an item's text may carry its key after
        // it.
        for (QAction* action : menu->actions())
            if (action->text().section(QLatin1Char('\t'), 0, 0) == c.item)
                item = action;
        ASSERT_TRUE(item);
        item->trigger();
        scheduler.runPending();
        EXPECT_EQ(windows.calls, c.calls);
    }
    // Out of ghost mode the items only bring their window.
    windows.ghostMode = false;
    windows.calls.clear();
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QStringLiteral("Settings...")))
            action->trigger();
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("showSettingsWindow")});
}

TEST_F(ShellWiringTest, QuittingSavesTheWindowStateBeforeTheBoard)
{
    FakeShellWindows windows;
    Application& application = launchedWith(windows);
    application.terminate();
    // Text still being edited is kept without a question: nobody may be there to answer.
    EXPECT_EQ(windows.calls, (QStringList{QStringLiteral("saveWindowState"), QStringLiteral("settleUnsavedEdits keep")}));
    // The application has handed its main window over to the windows object.
    EXPECT_EQ(windows.main, application.mainWindow());
}

TEST_F(ShellWiringTest, TheTraysQuitAsksAboutUnsavedEditsAndCancelKeepsTheApplicationRunning)
{
    FakeShellWindows windows;
    Application& application = launchedWith(windows);
    application.tray().updateVisibility(true);
    QMenu* menu = application.tray().menu();
    ASSERT_TRUE(menu);
    QAction* quit = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QStringLiteral("Quit Quorvane")))
            quit = action;
    ASSERT_TRUE(quit);
    // Plays the user's Cancel: the fake reports the edits as not settled.
    windows.settles = false;
    // Had the quit gone on after the Cancel, the loop would end with its 0 first.
    windows.onSettle = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(7); }); };
    // Queued so that it fires once the event loop runs, as a click would. An exit requested before
    // exec() would have no loop to end.
    QTimer::singleShot(0, quit, &QAction::trigger);
    // The 7 comes from the exit queued while the question was being asked. A quit that ignored the
    // Cancel would return 0.
    EXPECT_EQ(QApplication::exec(), 7);
    EXPECT_EQ(windows.calls.filter(QStringLiteral("settleUnsavedEdits")),
              QStringList{QStringLiteral("settleUnsavedEdits ask")});
    EXPECT_FALSE(application.hasTerminated());
}

TEST_F(ShellWiringTest, AHandedOverBoardFileOpensOnlyOnceThePreviewsEditsAreSettled)
{
    FakeShellWindows windows;
    Application& application = launchedWith(windows);
    // First the refusal, then the consent, with the same file, so the answer is the only
    // difference between the two halves.
    windows.settles = false;
    application.openFiles({QStringLiteral("/tmp/Board.qor")});
    EXPECT_TRUE(boardFileOpener.opened.isEmpty()) << "Cancel keeps the board and the edits";
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("settleUnsavedEdits ask")});

    windows.settles = true;
    // Starts the second half with an empty list, so the single question expected below is the new
    // one: each attempt asks again and does not remember the earlier Cancel.
    windows.calls.clear();
    application.openFiles({QStringLiteral("/tmp/Board.qor")});
    EXPECT_EQ(boardFileOpener.opened, QStringList{QStringLiteral("/tmp/Board.qor")});
    EXPECT_EQ(windows.calls, QStringList{QStringLiteral("settleUnsavedEdits ask")});
}

} // namespace
} // namespace quorvane::test
