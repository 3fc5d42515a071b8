/*
 * Checks what guards a board from being lost: the question before New and Open, the clearing that
 * New does, and cards or files that arrive while it runs. It also covers new notes and pasted
 * text. A typical test queues its answers first, starts an operation on ops, and then calls
 * settle(), since the work goes on through workers, posted events and timers. With nothing queued,
 * an alert counts as dismissed and a panel as cancelled. The outcome is read from the board, the
 * store, the files on disk and the requests that the doubles recorded.
 */
#include "BoardFilesFixture.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "support/CaseNames.h"
#include "viewmodels/boardfiles/PastedTextCard.h"

namespace quorvane::test {
namespace {

// Starts with a difference between disk and board: saved.qor holds the card as "Card", the board
// has it as "Renamed". The name therefore tells a test which of the two it is looking at.
class PromptTest : public BoardFilesTest {
protected:
    void SetUp() override
    {
        BoardFilesTest::SetUp();
        storeCard(makeCard(QStringLiteral("Card"), CardType::text));
        vm->refreshAllCards(false);
        board = path(QStringLiteral("saved.qor"));
        ops->saveToFile(board);
        ASSERT_TRUE(settle());
        // Without a current file, "Save" has to ask for a path, which brings the save panel into
        // these tests.
        vm->setCurrentFileURL(std::nullopt);
        // A change to a card that no board file holds.
        vm->renameCard(vm->allCardsCache().front(), QStringLiteral("Renamed"));
    }
    QString board;
};

TEST_F(PromptTest, OpenWithoutChangesGoesStraightToThePanel)
{
    // Writes the rename from SetUp() to the file, so nothing is left to ask about.
    ops->saveToFile(board);
    ASSERT_TRUE(settle());
    ops->loadData();
    EXPECT_TRUE(alerts.shown().empty());
    // The panel was reached. No answer is queued for it, so it is cancelled and the board stays.
    EXPECT_EQ(panels.openRequests.size(), 1);
}

// The store's autosave keeps the cards across launches, but no board file
// holds them: New and Open still ask, after the autosave and after a restart.
TEST_F(PromptTest, CardsNoBoardFileHoldsAreNeverReplacedWithoutAsking)
{
    // Puts the rename into the store. That settles hasUnsavedChanges() but not
    // hasChangesNoBoardFileHolds(), and the question depends on the second.
    ASSERT_TRUE(vm->saveNow());
    EXPECT_FALSE(vm->hasUnsavedChanges()) << "the autosave is as it was";
    // Buttons are pressed by index: 0 is Save, 1 is Don't Save and 2 is Cancel.
    alerts.enqueueButton(2);
    ops->createNew();
    ASSERT_TRUE(settle());
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Save Changes?"));
    EXPECT_EQ(vm->allCardsCache().size(), 1u);

    // A new launch reads the same board state.
    QuorvaneViewModel relaunched(nullptr, *defaults, notifications, scheduler, clock, usage,
                                 QuorvaneViewModelServices{windowManager, thumbnails, sounds, textPreviews, alerts,
                                                           layoutTools, media});
    // The second board shares only the services and settings with the first, so the mark must have
    // been kept outside the first board's memory.
    EXPECT_TRUE(relaunched.hasChangesNoBoardFileHolds());

    // Once a board file holds them, the board is replaced without a question.
    ops->saveToFile(board);
    ASSERT_TRUE(settle());
    ops->createNew();
    ASSERT_TRUE(settle());
    // Still the one question from before: neither the save nor this New added another.
    EXPECT_EQ(alerts.shown().size(), 1u);
    EXPECT_TRUE(vm->allCardsCache().empty());
    // An empty board has nothing to lose, whatever was done to it.
    vm->saveChanges();
    ops->loadData();
    EXPECT_EQ(alerts.shown().size(), 1u);
    // Open went straight to its panel.
    EXPECT_EQ(panels.openRequests.size(), 1);
}

// Four requests, one cancelled by its button and three dismissed, must each stop before a panel
// opens or a card is touched.
TEST_F(PromptTest, CancelAndDismissChangeNothing)
{
    alerts.enqueueButton(2); // Cancel
    ops->loadData();
    // Dismissed (no answer queued): the same as Cancel, never "Don't Save".
    ops->loadData();
    ops->createNew();
    ops->loadDataFromFile(board);
    ASSERT_TRUE(settle());
    // One alert per request: 0 and 1 come from loadData(), 2 from createNew() and 3 from
    // loadDataFromFile(). Each has its own wording, so the indexes below matter.
    EXPECT_EQ(alerts.shown().size(), 4u);
    EXPECT_EQ(alerts.shown()[0].alert.messageText, QStringLiteral("Save Changes?"));
    EXPECT_EQ(alerts.shown()[0].alert.informativeText,
              QStringLiteral("You have unsaved changes. Do you want to save them before loading another file?"));
    EXPECT_EQ(alerts.shown()[0].alert.buttons,
              (QStringList{QStringLiteral("Save"), QStringLiteral("Don't Save"), QStringLiteral("Cancel")}));
    EXPECT_EQ(alerts.shown()[2].alert.informativeText,
              QStringLiteral("You have unsaved changes. Do you want to save them before creating a new Quorvane?"));
    EXPECT_EQ(alerts.shown()[3].alert.informativeText,
              QStringLiteral("You have unsaved changes. Do you want to save them before loading \"saved.qor\"?"));
    EXPECT_TRUE(panels.openRequests.isEmpty());
    EXPECT_TRUE(panels.saveRequests.empty());
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    // A cancelled question must not count the changes as dealt with, or the next New would go
    // ahead without asking.
    EXPECT_TRUE(vm->hasUnsavedChanges());
}

// The unsaved rename is given up on purpose: the chosen file becomes the current one and the board
// counts as unchanged.
TEST_F(PromptTest, DontSaveOpensTheChosenFile)
{
    alerts.enqueueButton(1);
    panels.openAnswers.push_back(board);
    ops->loadData();
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->currentFileURL(), QUrl::fromLocalFile(board));
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

// The person asked for a save first, so a failed save has to end the whole request, with the board
// still marked as changed.
TEST_F(PromptTest, SaveThatFailsOpensNothing)
{
    alerts.enqueueButton(0);
    // The folder does not exist, so the file cannot be written there.
    panels.saveAnswers.push_back(path(QStringLiteral("no-such-folder/x.qor")));
    // Ready but never used: if the Open panel did come up, it would get a file and the checks
    // below would notice.
    panels.openAnswers.push_back(board);
    ops->loadData();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(panels.openRequests.isEmpty());
    EXPECT_EQ(alertTitles(), (QStringList{QStringLiteral("Save Changes?"), QStringLiteral("Failed to Save Board")}));
    EXPECT_TRUE(vm->hasUnsavedChanges());
}

// One request runs through the question, the save panel, the writing, the Open panel and the
// loading, in that order.
TEST_F(PromptTest, SaveThenOpenWritesFirst)
{
    alerts.enqueueButton(0);
    const QString first = path(QStringLiteral("first.qor"));
    panels.saveAnswers.push_back(first);
    panels.openAnswers.push_back(board);
    ops->loadData();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(QFileInfo(first).isFile());
    ASSERT_EQ(panels.saveRequests.size(), 1u);
    EXPECT_EQ(panels.saveRequests[0].second, QString()); // no proposed name
    // The file that was opened is current in the end, not the one just written.
    EXPECT_EQ(vm->currentFileURL(), QUrl::fromLocalFile(board));
}

// A second start hands its file over while the person is naming the file
// to save to: the board under the panel stays the one being saved, and the
// handed-over file opens after.
TEST_F(PromptTest, AFileHandedOverWhileAPanelIsUpOpensOnlyOnceTheSaveIsWritten)
{
    const QString nested = path(QStringLiteral("nested.qor"));
    alerts.enqueueButton(0); // Save
    panels.saveAnswers.push_back(nested);
    // Runs inside chooseSaveFile(), before it returns the path, so the handed-over file arrives in
    // the middle of the first loadData().
    panels.whileNextPanelIsUp = [&] {
        ops->loadDataFromFile(board);
        // Events and 0.1 seconds of timers pass here, so a load that started too early would have
        // its chance to show.
        QCoreApplication::processEvents();
        scheduler.advance(0.1);
        EXPECT_EQ(alerts.shown().size(), 1u) << "no second question over the panel";
        EXPECT_EQ(vm->allCardsCache().front()->name(), QStringLiteral("Renamed"));
    };
    ops->loadData(); // the Open panel that follows the save is cancelled
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->currentFileURL(), QUrl::fromLocalFile(board)) << "the handed-over file opened in the end";
    // The name held in saved.qor, so the board really was replaced after the save.
    EXPECT_EQ(vm->allCardsCache().front()->name(), QStringLiteral("Card"));

    ops->executeLoad(nested);
    ASSERT_TRUE(settle());
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->allCardsCache().front()->name(), QStringLiteral("Renamed")) << "the saved file holds the board saved";
}

TEST_F(PromptTest, AGivenFileMustBeABoardFileAndItsSaveCanBeCancelled)
{
    vm->saveNow();
    ops->loadDataFromFile(path(QStringLiteral("picture.png")));
    EXPECT_FALSE(ops->isBusy());
    vm->saveChanges();
    // "Save" on a board without a file asks for one; cancelling it opens nothing.
    alerts.enqueueButton(0);
    // A different file from saved.qor where file names are case-sensitive, so the current file
    // shows which one was opened.
    const QString upper = path(QStringLiteral("SAVED.QOR"));
    QFile::copy(board, upper);
    ops->loadDataFromFile(upper);
    ASSERT_TRUE(settle());
    EXPECT_EQ(panels.saveRequests.size(), 1u);
    // With a file already given, the save panel proposes a name; loadData() proposes none.
    EXPECT_EQ(panels.saveRequests[0].second, QStringLiteral("Untitled.qor"));
    EXPECT_EQ(vm->currentFileURL(), std::nullopt);
    // "Don't Save": the capitalised extension opens.
    alerts.enqueueButton(1);
    ops->loadDataFromFile(upper);
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->currentFileURL(), QUrl::fromLocalFile(upper));
}

// With a current file, "Save" needs no panel. None is answered here, so a panel would be cancelled
// and the file would not exist.
TEST_F(PromptTest, NewSavesToTheCurrentFileThenClears)
{
    const QString current = path(QStringLiteral("current.qor"));
    vm->setCurrentFileURL(QUrl::fromLocalFile(current));
    alerts.enqueueButton(0);
    ops->createNew();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(QFileInfo(current).isFile());
    EXPECT_TRUE(vm->allCardsCache().empty());
    // The new board must not stay tied to the old file, or the next save would write over it.
    EXPECT_EQ(vm->currentFileURL(), std::nullopt);
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Untitled"));
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

// Clearing comes only after a save that worked, whether it fails on the disk or is cancelled in
// the panel.
TEST_F(PromptTest, NewWhoseSaveFailsClearsNothing)
{
    // The folder "gone" was never made, so writing to the current file fails.
    vm->setCurrentFileURL(QUrl::fromLocalFile(path(QStringLiteral("gone/current.qor"))));
    alerts.enqueueButton(0);
    ops->createNew();
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    // Cancelling the panel of a board without a file clears nothing either.
    vm->setCurrentFileURL(std::nullopt);
    alerts.enqueueButton(0);
    ops->createNew();
    ASSERT_TRUE(settle());
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
}

// After a board file was written, only what a person changed brings the
// question back; what the application writes by itself does not.
using Card = QuorvaneViewModel::CardPtr;

// act receives the board, its only card and a time after the file was written; asks tells whether
// New must then put its question.
struct AfterTheFileCase {
    std::string name;
    std::function<void(QuorvaneViewModel&, const Card&, const QDateTime& later)> act;
    bool asks;
};

// GoogleTest finds this by argument type and prints the name of a failing case instead of its raw
// bytes.
void PrintTo(const AfterTheFileCase& change, std::ostream* out)
{
    *out << change.name;
}

class AfterTheFileTest : public BoardFilesTest, public ::testing::WithParamInterface<AfterTheFileCase> {};

// Each case is checked three ways: by the mark on the board, by its copy in the settings, and by
// what New does.
TEST_P(AfterTheFileTest, OnlyAPersonsChangeAsksBeforeNew)
{
    // Stored without a name, as a board file of another making leaves it:
    // the load names it.
    storeCard(makeCard(QString(), CardType::text));
    ops->saveToFile(path(QStringLiteral("board.qor")));
    ASSERT_TRUE(settle());
    vm->refreshAllCards(false);
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // The card was stored nameless, so the application gave this name by itself. That alone must
    // not bring the question back.
    ASSERT_FALSE(vm->allCardsCache().front()->name().isEmpty());

    GetParam().act(*vm, vm->allCardsCache().front(), clock.now().addSecs(60));
    // Lets both delayed saves come due before saveNow(), so that whatever they write had its
    // chance to set the mark wrongly.
    scheduler.advance(QuorvaneViewModel::metadataSaveDelay);
    scheduler.advance(QuorvaneViewModel::autosaveDelay);
    ASSERT_TRUE(vm->saveNow()); // as at quit
    EXPECT_FALSE(context()->hasChanges()) << "everything reached the store";
    EXPECT_EQ(vm->hasChangesNoBoardFileHolds(), GetParam().asks);
    // The settings must agree with the board, because this is the value a later launch starts
    // from.
    EXPECT_EQ(defaults->boolValue(QuorvaneViewModel::changedSinceBoardFileKey), GetParam().asks);

    // If no question comes, this answer stays in the queue and New goes on to clear the board.
    alerts.enqueueButton(2); // Cancel, if asked
    ops->createNew();
    ASSERT_TRUE(settle());
    EXPECT_EQ(alertTitles().size(), GetParam().asks ? 1 : 0);
    // Asked means cancelled here, so the card stays; not asked means the board was cleared.
    EXPECT_EQ(vm->allCardsCache().empty(), !GetParam().asks);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AfterTheFileTest,
    ::testing::Values(
        AfterTheFileCase{"NameTheLoadGave", [](QuorvaneViewModel&, const Card&, const QDateTime&) {}, false},
        AfterTheFileCase{"LookInThePreview",
                         [](QuorvaneViewModel& board, const Card& card, const QDateTime& later) {
                             // Looking at a card does write to it, but it is not a change the
                             // person would miss.
                             board.recordRecentAccess(card->id(), later);
                         },
                         false},
        AfterTheFileCase{"Rename",
                         [](QuorvaneViewModel& board, const Card& card, const QDateTime&) {
                             board.renameCard(card, QStringLiteral("Renamed"));
                         },
                         true},
        AfterTheFileCase{"NoteAndALook",
                         [](QuorvaneViewModel& board, const Card& card, const QDateTime& later) {
                             card->setNote(QStringLiteral("a note"));
                             card->setUpdatedAt(later);
                             board.saveChanges();
                             // The look comes after the edit: the mark left by the note has to
                             // survive it.
                             board.recordRecentAccess(card->id(), later);
                         },
                         true}),
    CaseName());

using WipeTest = BoardFilesTest;

// Two cards with files, one in the managed media folder and one elsewhere. New deletes the first
// file and must leave the second, which belongs to the person.
TEST_F(WipeTest, ClearsCardsFoldersAndManagedMediaInPhases)
{
    auto image = storeMediaCard(QStringLiteral("Picture"), QByteArray("bytes"));
    const QString outside = path(QStringLiteral("elsewhere/kept.txt"));
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    auto inPlace = makeCard(QStringLiteral("Text file"), CardType::text);
    inPlace->setSourceFilePath(outside);
    storeCard(inPlace);
    storeFolder(1);
    vm->refreshAllCards(false);
    vm->setCurrentFileURL(QUrl::fromLocalFile(path(QStringLiteral("b.qor"))));

    // Records the progress at each changed() signal but skips repeats, so the list holds the steps
    // and not the number of signals.
    std::vector<std::optional<double>> seen{vm->boardResetProgress()};
    QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
        if (seen.empty() || seen.back() != vm->boardResetProgress())
            seen.push_back(vm->boardResetProgress());
    });
    ops->performNewInternal();
    // The panel is already up when the call returns, while the clearing goes on during settle().
    EXPECT_TRUE(progress.visible);
    ASSERT_TRUE(settle());

    // The progress begins and ends as nullopt: a last step left at 1.0 would keep the reset
    // looking unfinished.
    EXPECT_EQ(seen, (std::vector<std::optional<double>>{std::nullopt, 0.1, 0.45, 0.7, 0.9, 1.0, std::nullopt}));
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(vm->folders().empty());
    EXPECT_EQ(storedCount<QorCard>(), 0);
    EXPECT_EQ(storedCount<ExplorerFolder>(), 0);
    // The test still holds the card, so its path can be read after the store has dropped it.
    EXPECT_FALSE(QFileInfo::exists(*image->sourceFilePath()));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(vm->currentFileURL(), std::nullopt);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(caches.clears, 1);
    EXPECT_FALSE(progress.visible);
    EXPECT_GT(ops->boardGeneration(), 0u);
}

// A crash between the two must never leave an empty board under the old
// file's name, which the next Save would empty.
TEST_F(WipeTest, TheSettingsOnDiskForgetTheBoardFileBeforeTheStoreIsCleared)
{
    storeCard(makeCard(QStringLiteral("Card")));
    vm->refreshAllCards(false);
    const QString settingsFile = path(QStringLiteral("settings.json"));
    vm->setCurrentFileURL(QUrl::fromLocalFile(path(QStringLiteral("b.qor"))));
    // Brings the settings to disk first, so that the file name is really there to be forgotten.
    ASSERT_TRUE(defaults->sync().ok());
    // A second Defaults reads the file itself, so this sees what a new launch would and not the
    // values in memory.
    ASSERT_TRUE(Defaults(settingsFile).stringValue(SettingsKeys::lastOpenedFileURL).has_value());

    ops->performNewInternal();
    // Checked before settle(): at this point the card is still stored and the file name is already
    // gone from the disk.
    EXPECT_EQ(storedCount<QorCard>(), 1) << "the store is cleared later";
    EXPECT_FALSE(Defaults(settingsFile).stringValue(SettingsKeys::lastOpenedFileURL).has_value());
    ASSERT_TRUE(settle());
    EXPECT_EQ(storedCount<QorCard>(), 0);
}

// The settings must forget the file before anything is cleared. When they cannot, New stops there
// and the cards and the current file stay as they were.
TEST_F(WipeTest, SettingsThatCannotBeWrittenClearNothing)
{
    storeCard(makeCard(QStringLiteral("Card")));
    vm->refreshAllCards(false);
    const QUrl file = QUrl::fromLocalFile(path(QStringLiteral("b.qor")));
    vm->setCurrentFileURL(file);
    ASSERT_TRUE(defaults->sync().ok());
    // Where the settings file was, a folder: no write can replace it.
    const QString settingsFile = path(QStringLiteral("settings.json"));
    ASSERT_TRUE(QFile::remove(settingsFile));
    ASSERT_TRUE(QDir().mkpath(settingsFile + QStringLiteral("/x")));

    // Starts as true, so that only a callback reporting failure can make the check below pass.
    bool result = true;
    ops->performNewInternal([&](bool ok) { result = ok; });
    ASSERT_TRUE(settle());
    EXPECT_FALSE(result);
    EXPECT_EQ(storedCount<QorCard>(), 1);
    EXPECT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->currentFileURL(), file);
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Failed to Clear Board")});
    // A failed run must also end, or later requests would wait behind it.
    EXPECT_FALSE(ops->isBusy());
}

// Media files are deleted only once the store has saved without the cards; otherwise the cards
// would remain and their files would be gone.
TEST_F(WipeTest, AFailedStoreSaveKeepsTheMediaAndSaysSo)
{
    auto image = storeMediaCard(QStringLiteral("Picture"), QByteArray("bytes"));
    vm->refreshAllCards(false);
    // Applies to the next save only, which here is the one that clears the store.
    context()->setFailNextSaveForTesting(QStringLiteral("disk full"));
    ops->performNewInternal();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(QFileInfo::exists(*image->sourceFilePath()));
    EXPECT_EQ(storedCount<QorCard>(), 1);
    EXPECT_EQ(alertTitles(), QStringList{QStringLiteral("Failed to Clear Board")});
}

// There is nothing to clear, so the callback reports failure before the call returns, without
// settle() and without showing the progress panel.
TEST_F(WipeTest, DoesNothingWithoutAStore)
{
    vm->setModelContext(nullptr);
    bool result = true;
    ops->performNewInternal([&](bool ok) { result = ok; });
    EXPECT_FALSE(result);
    EXPECT_EQ(progress.shows, 0);
}

// A card pasted while New clears the board belongs to the new board: it is
// kept, and the board it is on is not replaced without asking.
struct ArrivalCase {
    // The delay is counted on the test's scheduler from the start of New; savedAtOnce is passed to
    // saveCards() as it is.
    std::string name;
    double secondsAfterNew;
    bool savedAtOnce;
};

// As for the cases above, this makes a failure name its case.
void PrintTo(const ArrivalCase& arrival, std::ostream* out)
{
    *out << arrival.name;
}

class ArrivalDuringNewTest : public BoardFilesTest, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(ArrivalDuringNewTest, ACardThatComesWhileTheBoardIsClearedIsKeptAndAsksBeforeReplacing)
{
    storeCard(makeCard(QStringLiteral("Old"), CardType::text));
    vm->refreshAllCards(false);
    ops->saveToFile(path(QStringLiteral("old.qor")));
    ASSERT_TRUE(settle());
    // Needed for the rest: if the old board still had something to save, createNew() would ask, be
    // dismissed and never start.
    ASSERT_FALSE(vm->needsSaveBeforeReplacing()) << "a board file holds the old board";

    ops->createNew();
    scheduler.advance(GetParam().secondsAfterNew);
    QCoreApplication::processEvents();
    // Guards the delays in the cases: if New were over by now, the card would simply land on a
    // finished board and the test would prove nothing.
    ASSERT_TRUE(ops->isBusy()) << "New is still running";
    auto pasted = makeCard(QStringLiteral("Pasted"), CardType::text);
    vm->saveCards({pasted}, std::nullopt, QStringLiteral("paste"), GetParam().savedAtOnce);
    ASSERT_TRUE(settle());

    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    // The old card is gone and the pasted one is left, so the clearing took only what was there
    // before.
    EXPECT_EQ(vm->allCardsCache().front()->id(), pasted->id());
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<QorCard>(), 1);
    EXPECT_TRUE(vm->hasChangesNoBoardFileHolds());
    // New asked nothing, so the single title expected below comes from loadData().
    EXPECT_TRUE(alerts.shown().empty());
    ops->loadData();
    // No answer is queued, so the question is dismissed and the Open panel never comes.
    ASSERT_EQ(alertTitles(), QStringList{QStringLiteral("Save Changes?")});
    EXPECT_TRUE(panels.openRequests.empty()) << "cancelled";
}

INSTANTIATE_TEST_SUITE_P(Moments, ArrivalDuringNewTest,
                         ::testing::Values(ArrivalCase{"BeforeTheWipeSavedAtOnce", 0.1, true},
                                           ArrivalCase{"BeforeTheWipeSavedLater", 0.1, false},
                                           ArrivalCase{"AfterTheWipeSavedAtOnce", 0.25, true},
                                           ArrivalCase{"AfterTheWipeSavedLater", 0.25, false},
                                           ArrivalCase{"WhileNewWindsDownSavedAtOnce", 0.35, true}),
                         CaseName());

// Cards from outside go to the board the person sees once what they asked
// for before has ended: never to a board that is being replaced.
using SettledBoardTest = BoardFilesTest;

// whenBoardSettled() runs its action at once on an idle board and holds it back while an operation
// runs.
TEST_F(SettledBoardTest, AnImportWaitsForNewAndGoesToTheNewBoard)
{
    storeCard(makeCard(QStringLiteral("Old"), CardType::text));
    vm->refreshAllCards(false);
    int added = 0;
    ops->whenBoardSettled([&] { ++added; });
    EXPECT_EQ(added, 1) << "nothing under way: at once";

    ops->performNewInternal();
    auto pasted = makeCard(QStringLiteral("Pasted"), CardType::text);
    // The saving happens inside the action, so the card goes to whichever board is there when the
    // action runs.
    ops->whenBoardSettled([&] {
        ++added;
        vm->saveCards({pasted}, std::nullopt, QStringLiteral("paste"), true);
    });
    EXPECT_EQ(added, 1) << "waits while New runs";
    ASSERT_TRUE(settle());
    // One more turn for the waiting action, since settle() may return as soon as the operation
    // itself has ended.
    scheduler.advance(0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(added, 2);
    ASSERT_EQ(vm->allCardsCache().size(), 1u);
    EXPECT_EQ(vm->allCardsCache().front()->id(), pasted->id());
    // The pasted card is in no board file yet, so the next New or Open has to ask.
    EXPECT_TRUE(vm->needsSaveBeforeReplacing());
}

// Pastes and New requests share one order: the second paste must wait for the New asked before it,
// not just for the one already running.
TEST_F(SettledBoardTest, ImportsAndBoardRequestsRunInTheOrderAsked)
{
    QStringList order;
    ops->performNewInternal();
    ops->whenBoardSettled([&] { order << QStringLiteral("first paste"); });
    ops->createNew(); // waits; the board is empty then: no question
    ops->whenBoardSettled([&] { order << QStringLiteral("second paste"); });
    // Connected after the first New has started but before it ends, so both endings are recorded.
    QObject::connect(ops.get(), &BoardFileOperations::operationFinished, [&] { order << QStringLiteral("ended"); });
    ASSERT_TRUE(settle());
    // settle() looks only at running work and can return between two waiting requests. The extra
    // turns let the rest start and finish.
    for (int turn = 0; turn < 5; ++turn) {
        scheduler.advance(0.1);
        QCoreApplication::processEvents();
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(order, (QStringList{QStringLiteral("ended"), QStringLiteral("first paste"), QStringLiteral("ended"),
                                  QStringLiteral("second paste")}));
}

// existing lists the text cards on the board before the name is chosen; expected is the name the
// next note gets.
struct NoteNameCase {
    std::string name;
    std::vector<std::pair<QString, bool>> existing; // source file name, trashed
    QString expected;
};

class NoteNameTest : public BoardFilesTest, public ::testing::WithParamInterface<NoteNameCase> {};

TEST_P(NoteNameTest, PicksTheNextFreeUntitledName)
{
    for (const auto& [fileName, trashed] : GetParam().existing) {
        auto card = makeCard(fileName, CardType::text);
        card->setSourceFileName(fileName);
        // A card in the trash can come back, so its name still counts as taken.
        if (trashed)
            card->setTrashedAt(clock.now());
        storeCard(card);
    }
    vm->refreshAllCards(false);
    EXPECT_EQ(ops->nextMarkdownNoteFileName(), GetParam().expected);
}

// Names are tried from the lowest up, ignoring case: with "Untitled.md" and "untitled 2.md" taken,
// the next is "Untitled 3.md". With only "Untitled 2.md" taken, the plain "Untitled.md" is still
// free.
INSTANTIATE_TEST_SUITE_P(
    Names, NoteNameTest,
    ::testing::Values(NoteNameCase{"empty_board", {}, QStringLiteral("Untitled.md")},
                      NoteNameCase{"case_insensitive",
                                   {{QStringLiteral("Untitled.md"), false}, {QStringLiteral("untitled 2.md"), false}},
                                   QStringLiteral("Untitled 3.md")},
                      NoteNameCase{"trashed_counts", {{QStringLiteral("Untitled.md"), true}}, QStringLiteral("Untitled 2.md")},
                      NoteNameCase{"gap_is_filled", {{QStringLiteral("Untitled 2.md"), false}}, QStringLiteral("Untitled.md")}),
    CaseName{});

using NoteTest = BoardFilesTest;

TEST_F(NoteTest, NewNoteIsFiledSelectedAndMarksTheBoardChanged)
{
    // Clears the unsaved state first, so that the check further down can only be met by the new
    // note.
    vm->saveNow();
    auto note = ops->createNewNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->type(), CardType::text);
    EXPECT_EQ(note->sourceFileName(), QStringLiteral("Untitled.md"));
    EXPECT_EQ(vm->selectedCardID(), note->id());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->localThumbnailCardIDs().contains(note->id()));
    // The first note is already on the board and holds "Untitled.md", so the second gets the next
    // number.
    EXPECT_EQ(ops->createNewNote()->sourceFileName(), QStringLiteral("Untitled 2.md"));
}

TEST_F(NoteTest, PastedTextBecomesATextCardAtThePoint)
{
    QVariant selected;
    // The observer writes to a local variable, so it is removed again before the test ends.
    auto token = notifications.addObserver(NotificationNames::selectCanvasCards, nullptr,
                                           [&](const Notification& n) { selected = n.object; });
    // Without a point the card gets the narrower width, stays at 0 and is not announced as
    // selected.
    auto loose = PastedTextCard::create(*vm, QStringLiteral("hello"), std::nullopt);
    EXPECT_EQ(loose->width(), 150);
    EXPECT_EQ(loose->positionX(), 0);
    EXPECT_FALSE(selected.isValid());

    auto placed = PastedTextCard::create(*vm, QStringLiteral("héllo"), QPointF(300, 200));
    // The text is kept as UTF-8: the five letters take six bytes, because é needs two.
    EXPECT_EQ(placed->content(), QStringLiteral("héllo").toUtf8());
    EXPECT_EQ(placed->width(), 200);
    EXPECT_EQ(placed->height(), 100);
    // The card is centred on the point: 300 - 200 / 2 = 200 across and 200 - 100 / 2 = 150 down.
    EXPECT_EQ(placed->positionX(), 200);
    EXPECT_EQ(placed->positionY(), 150);
    EXPECT_EQ(selected.value<QList<QUuid>>(), QList<QUuid>{placed->id()});
    notifications.removeObserver(token);
}

} // namespace
} // namespace quorvane::test
