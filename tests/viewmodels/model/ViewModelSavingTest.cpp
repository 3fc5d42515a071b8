/*
 * Checks when and how the view model writes the board: after a delay, at once, in the background,
 * or in small parts. Two notions of change run side by side. The context knows which objects are
 * not yet written, while the view model's unsaved flag stands for edits by the user; housekeeping
 * writes the former without clearing the latter. Time moves only when a test advances the
 * scheduler, except in the background cases, which spin the real event loop. Where it matters what
 * reached the file, it is read through a separate connection or container.
 */
#include "ViewModelFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sqlite3.h>

#include <functional>

namespace quorvane::test {
namespace {

using ViewModelSavingTest = ViewModelTest;

// One timer serves the repeated changes, and each change starts it anew. The edits fall at 0, 4
// and 8 s, so the save is due at 18 s. The loop ends at 12 s, the next check is at 17.9 s and the
// last at 18.1 s.
TEST_F(ViewModelSavingTest, RepeatedChangesLeadToOneSaveTenSecondsAfterTheLast)
{
    auto card = storeCard(makeCard(QStringLiteral("Card")));
    vm->refreshSidebarCards();
    for (int i = 0; i < 3; ++i) {
        card->setNote(QStringLiteral("edit %1").arg(i));
        vm->saveChanges();
        scheduler.advance(4);
    }
    // 12 s after the first change, 4 s after the third: nothing written yet.
    EXPECT_TRUE(context()->hasChanges());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    scheduler.advance(5.9);
    EXPECT_TRUE(context()->hasChanges());
    scheduler.advance(0.2);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    // One flush, because a successful save flushes once and the three edits led to a single save.
    EXPECT_EQ(thumbnails.flushes.size(), 1u);
    EXPECT_FALSE(vm->isAutosavePending());
}

// A test run's shorter delay moves both saves; nothing is written before it.
TEST_F(ViewModelSavingTest, AShorterSaveDelayWritesEditsAndHousekeepingThatMuchSooner)
{
    auto card = storeCard(makeCard(QStringLiteral("Card")));
    vm->refreshSidebarCards();
    // From here both delays are one second. The checks at 0.9 s and 1.1 s lie on either side of
    // it, for the edit first and then for housekeeping.
    vm->setSaveDelays(1.0);

    card->setNote(QStringLiteral("edited"));
    vm->saveChanges();
    scheduler.advance(0.9);
    EXPECT_TRUE(context()->hasChanges());
    scheduler.advance(0.2);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());

    card->setNote(QStringLiteral("housekeeping"));
    vm->saveMetadataChange();
    scheduler.advance(0.9);
    EXPECT_TRUE(context()->hasChanges());
    scheduler.advance(0.2);
    EXPECT_FALSE(context()->hasChanges());
}

// What a program opening the store after this one was killed would read: a
// connection of its own, nothing of this process's pending state.
QString valueReadByAnotherProgram(const QString& store, const char* sql)
{
    sqlite3* db = nullptr;
    QString value;
    // Opened for reading only, so the check can neither create a missing store nor change the one
    // under test. If opening or preparing fails, or no row comes, the result is a null string,
    // which equals none of the expected counts.
    if (sqlite3_open_v2(store.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // Also reached when preparing failed; finalizing a null statement does nothing.
        sqlite3_finalize(statement);
    }
    // SQLite usually hands back a connection even when opening fails, so it is closed on that path
    // as well. Closing a null one does nothing.
    sqlite3_close_v2(db);
    return value;
}

// Runs the event loop (the write on the worker reports back through it)
// until `done`, for at most 20 s.
bool spinEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    // Waiting for events blocks until one arrives. This timer supplies one each 100 ms, so the 20
    // s limit is noticed even when nothing else happens.
    QTimer wake;
    wake.start(100);
    while (!done() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Asks once more, so a condition that came true in the last turn is not taken for a timeout.
    // `done` is called repeatedly and should therefore have no side effects.
    return done();
}

TEST_F(ViewModelSavingTest, ABackgroundSaveReportsTheBoardSavedOnlyOnceItsRowsAreInTheStore)
{
    QuorvaneViewModel::CardList cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back(storeCard(makeCard(QStringLiteral("Card %1").arg(i))));
    saveStore();
    vm->refreshSidebarCards();
    // A board saved once already holds its viewport record.
    vm->saveChanges();
    // Leaves the store complete before the cases begin, so the background writes below have only
    // the cards' changes to carry.
    ASSERT_TRUE(vm->saveNow());
    const QString store = path(QStringLiteral("Quorvane.store"));
    const char* const trashed = "SELECT COUNT(*) FROM QorCard WHERE trashedAt IS NOT NULL";
    const char* const noted = "SELECT COUNT(*) FROM QorCard WHERE note = 'later'";

    struct Case {
        const char* what;
        bool trash;
        bool editMeanwhile; // a change while the rows are written
    };
    // The order matters: the second case restores the cards that the first one trashed, so the
    // stored count goes from 0 to 300 and back to 0.
    for (const Case& c : {Case{"a delete", true, false}, Case{"its undo, with an edit meanwhile", false, true}}) {
        SCOPED_TRACE(c.what);
        if (c.trash)
            vm->moveCardsToTrash(cards, std::nullopt, clock.now(), true);
        else
            vm->restoreCardsFromTrash(cards, true);
        // Remembered per case, so that exactly one further flush can be expected from a completed
        // save.
        const size_t flushes = thumbnails.flushes.size();
        vm->saveNowInBackground();
        ASSERT_TRUE(context()->isSavingInBackground());
        // Made after the write has started, so the rows under way do not contain it. The board
        // must then stay unsaved when the write ends, or this note would be lost without notice.
        if (c.editMeanwhile)
            cards[7]->setNote(QStringLiteral("later"));
        EXPECT_TRUE(vm->hasUnsavedChanges()) << "not reported saved before the rows are in";
        ASSERT_TRUE(spinEventsUntil([&] { return !context()->isSavingInBackground(); }));
        // The outcome is reported in the turn after the write was taken in.
        QCoreApplication::processEvents();
        // Read through a connection of its own, so the count shows rows that were committed and
        // not merely objects changed in memory.
        EXPECT_EQ(valueReadByAnotherProgram(store, trashed), c.trash ? QStringLiteral("300") : QStringLiteral("0"));
        if (c.editMeanwhile) {
            EXPECT_TRUE(vm->hasUnsavedChanges()) << "the edit made meanwhile is not in the store yet";
            EXPECT_EQ(valueReadByAnotherProgram(store, noted), QStringLiteral("0"));
            // An ordinary save picks up the edit that the background write left behind, and the
            // stored count of such notes goes from 0 to 1.
            ASSERT_TRUE(vm->saveNow());
            EXPECT_EQ(valueReadByAnotherProgram(store, noted), QStringLiteral("1"));
        } else {
            EXPECT_FALSE(vm->hasUnsavedChanges());
            EXPECT_FALSE(context()->hasChanges());
            EXPECT_EQ(thumbnails.flushes.size(), flushes + 1);
        }
        EXPECT_FALSE(vm->hasUnsavedChanges());
    }
}

// A board never saved has no viewport record yet, and inserting one is a
// save on this thread: the rows of a large delete still go off it first,
// and the record follows in a save of its own.
TEST_F(ViewModelSavingTest, ABoardWithoutItsViewportRecordStillWritesALargeChangeInTheBackground)
{
    QuorvaneViewModel::CardList cards;
    for (int i = 0; i < 300; ++i)
        cards.push_back(storeCard(makeCard(QStringLiteral("Card %1").arg(i))));
    saveStore();
    vm->refreshSidebarCards();
    // Makes sure the case is the intended one: had the setup already created the record, the
    // background path would not be put to the test.
    ASSERT_EQ(storedCount<CanvasMetadata>(), 0);
    vm->canvasState().setCanvasScale(2.5);
    const QString store = path(QStringLiteral("Quorvane.store"));

    vm->moveCardsToTrash(cards, std::nullopt, clock.now(), true);
    vm->saveNowInBackground();
    EXPECT_TRUE(context()->isSavingInBackground()) << "the rows are written off this thread";
    // Both conditions are needed. Between the end of the background write and the save of the
    // record nothing runs in the background, yet the board is not fully written.
    ASSERT_TRUE(spinEventsUntil([&] { return !vm->hasUnsavedChanges() && !context()->isSavingInBackground(); }));
    EXPECT_EQ(valueReadByAnotherProgram(store, "SELECT COUNT(*) FROM QorCard WHERE trashedAt IS NOT NULL"),
              QStringLiteral("300"));
    // 2.5 has an exact binary form, so comparing the stored number for equality is reliable here.
    EXPECT_EQ(valueReadByAnotherProgram(store, "SELECT COUNT(*) FROM CanvasMetadata WHERE scale = 2.5"),
              QStringLiteral("1"));
    EXPECT_FALSE(context()->hasChanges());
}

// The change arms the timer and the flag is then cleared by hand. With nothing left to write,
// saveNow counts as a success, stops the timer, and leaves out the window state, the viewport
// record and the thumbnail flush.
TEST_F(ViewModelSavingTest, SaveNowOnACleanBoardWritesNothing)
{
    vm->saveChanges();
    vm->setHasUnsavedChanges(false);
    EXPECT_TRUE(vm->saveNow());
    EXPECT_FALSE(vm->isAutosavePending());
    EXPECT_EQ(windowManager.saveWindowStateCalls, 0);
    EXPECT_EQ(storedCount<CanvasMetadata>(), 0);
    EXPECT_TRUE(thumbnails.flushes.empty());
}

// Opening a card sets no unsaved flag, so a save that looked at the flag alone would return early
// and lose the access time when the application quits.
TEST_F(ViewModelSavingTest, SaveNowWritesAPendingHousekeepingSaveInsteadOfDroppingIt)
{
    auto card = storeCard(makeCard(QStringLiteral("Opened")));
    vm->refreshSidebarCards();
    vm->recordRecentAccess(card->id(), clock.now());
    ASSERT_TRUE(vm->isMetadataSavePending());
    ASSERT_FALSE(vm->hasUnsavedChanges());

    // The application quits (or an immediate save point comes) first.
    EXPECT_TRUE(vm->saveNow());
    EXPECT_FALSE(vm->isMetadataSavePending());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelSavingTest, FailedStoreSaveReportsAndLeavesTheBoardChanged)
{
    vm->saveChanges();
    // An id waiting for the next flush. A failed save must leave it in the set, because a
    // successful one empties the set.
    vm->localThumbnailCardIDs().insert(QUuid::createUuid());
    // Applies to one save only, which is why the second attempt further down can succeed without
    // any further setup.
    context()->setFailNextSaveForTesting(QStringLiteral("disk full"));

    EXPECT_FALSE(vm->saveNow());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_EQ(vm->localThumbnailCardIDs().size(), 1);
    EXPECT_TRUE(thumbnails.flushes.empty());
    EXPECT_TRUE(logged(QStringLiteral("Failed to auto-save: disk full")));

    const auto errors = usageSink->signalsNamed(QStringLiteral("error_occurred"));
    ASSERT_EQ(errors.size(), 1u);
    const auto& parameters = errors.front().parameters;
    EXPECT_EQ(parameters.value(QStringLiteral("function")), QStringLiteral("saveNow()"));
    EXPECT_EQ(parameters.value(QStringLiteral("file")), QStringLiteral("QuorvaneViewModel_Saving.cpp"));
    // These three are only required to be present, as their values are not fixed by the test.
    for (const char* key : {"code", "domain", "line"})
        EXPECT_FALSE(parameters.value(QString::fromLatin1(key)).isEmpty()) << key;

    // The next attempt writes what the failed one kept.
    EXPECT_TRUE(vm->saveNow());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(storedCount<CanvasMetadata>(), 1);
}

// A failed save leaves its changes in the context and tries again later,
// rather than waiting for the next edit.
TEST_F(ViewModelSavingTest, AFailedSaveIsTriedAgain)
{
    // Pairs the call that starts a timer with the question whether that timer is running, so both
    // kinds of save go through the same steps.
    struct Case {
        const char* label;
        std::function<void()> start;
        std::function<bool()> retryPending;
    };
    const Case cases[] = {
        {"autosave", [this] { vm->saveChanges(); }, [this] { return vm->isAutosavePending(); }},
        {"housekeeping save", [this] { vm->saveMetadataChange(); },
         [this] { return vm->isMetadataSavePending(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto card = storeCard(makeCard(QStringLiteral("Card")));
        card->setNote(QStringLiteral("edited"));
        c.start();
        // Armed before the clock moves, so it meets the save made by the timer at 10 s. That
        // failure starts the timer again, and the retry at 20 s finds the store working.
        context()->setFailNextSaveForTesting(QStringLiteral("disk full"));
        scheduler.advance(10.0);
        EXPECT_TRUE(context()->hasChanges());
        EXPECT_TRUE(c.retryPending());

        scheduler.advance(10.0);
        EXPECT_FALSE(context()->hasChanges());
        EXPECT_FALSE(c.retryPending());
        // Both cases share one view model, so the flag is cleared to start the next one from a
        // board without unsaved edits.
        vm->setHasUnsavedChanges(false);
    }
}

// A housekeeping save that failed left its writes in the context: the next
// save point writes them instead of reporting a clean board.
TEST_F(ViewModelSavingTest, SaveNowWritesWhatAFailedHousekeepingSaveKept)
{
    auto card = storeCard(makeCard(QStringLiteral("Opened")));
    vm->refreshSidebarCards();
    // A day ahead, so the time read back at the end cannot be mistaken for one that the card
    // already had.
    vm->recordRecentAccess(card->id(), clock.now().addDays(1));
    context()->setFailNextSaveForTesting(QStringLiteral("read-only"));
    EXPECT_FALSE(vm->saveMetadataNow());
    // With flag and timers both gone, only the context still knows of the change, and saveNow has
    // to ask it.
    vm->cancelSaveTimer(); // even with no retry waiting
    ASSERT_FALSE(vm->hasUnsavedChanges());
    ASSERT_TRUE(context()->hasChanges());

    // A second failure proves that saveNow really tries to write here. A shortcut for boards that
    // look saved would return true and leave the failure unspent.
    context()->setFailNextSaveForTesting(QStringLiteral("still read-only"));
    EXPECT_FALSE(vm->saveNow());
    EXPECT_TRUE(context()->hasChanges());

    EXPECT_TRUE(vm->saveNow());
    EXPECT_FALSE(context()->hasChanges());
    // A second container on the same file reads what was stored, not the card object held by the
    // first.
    auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
    ASSERT_TRUE(reopened.ok());
    auto cards = reopened.value()->mainContext()->fetch<QorCard>();
    ASSERT_EQ(cards->size(), 1u);
    EXPECT_EQ(cards->front()->lastAccessedAt(), clock.now().addDays(1));
}

// Having no context differs from having nothing to write: the call reports failure, the flag stays
// set, and no thumbnails are flushed.
TEST_F(ViewModelSavingTest, SaveNowWithoutAStoreIsAFailure)
{
    makeViewModel(nullptr);
    vm->saveChanges();
    EXPECT_FALSE(vm->saveNow());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(thumbnails.flushes.empty());
    EXPECT_TRUE(logged(QStringLiteral("Failed to auto-save: no board store is open")));
}

TEST_F(ViewModelSavingTest, HousekeepingSaveWritesCardEditsButLeavesTheBoardChanged)
{
    auto card = storeCard(makeCard(QStringLiteral("Card")));
    vm->refreshSidebarCards();
    card->setNote(QStringLiteral("edited"));
    vm->saveChanges();
    vm->saveMetadataChange();
    scheduler.advance(10.0);
    // Both timers were due; whichever ran first, the store has the edit.
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(windowManager.saveWindowStateCalls >= 1, true);

    card->setNote(QStringLiteral("again"));
    vm->saveChanges();
    // The housekeeping save writes whatever the context holds, the user's note included. It leaves
    // the unsaved flag and the autosave timer alone, so the board can count as unsaved although
    // the context has no changes left.
    EXPECT_TRUE(vm->saveMetadataNow());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isAutosavePending());
}

// The failure comes from a timer, with no caller to return it to, so it is logged and sent once as
// a usage signal. The signal names saveMetadataNow(), the method that does the writing, not the
// one that asked for it.
TEST_F(ViewModelSavingTest, FailedHousekeepingSaveIsReported)
{
    vm->saveMetadataChange();
    context()->setFailNextSaveForTesting(QStringLiteral("read-only"));
    scheduler.advance(10.0);
    EXPECT_TRUE(logged(QStringLiteral("Failed to save metadata change: read-only")));
    const auto errors = usageSink->signalsNamed(QStringLiteral("error_occurred"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().parameters.value(QStringLiteral("function")), QStringLiteral("saveMetadataNow()"));
}

TEST_F(ViewModelSavingTest, FirstSaveCreatesTheViewportRecordAndLaterOnesUpdateIt)
{
    vm->canvasState().setCanvasOffset(QSizeF(12, -8));
    vm->canvasState().setCanvasScale(1.5);
    vm->saveChanges();
    ASSERT_TRUE(vm->saveNow());
    auto first = CanvasMetadata::fetchCurrent(*context());
    // Two things are checked: that the read succeeded, and that it found a record. A successful
    // read may also come back with none.
    ASSERT_TRUE(first.ok() && first.value());
    EXPECT_DOUBLE_EQ(first.value()->offsetX(), 12);
    EXPECT_DOUBLE_EQ(first.value()->offsetY(), -8);
    EXPECT_DOUBLE_EQ(first.value()->scale(), 1.5);
    const QDateTime firstStamp = first.value()->updatedAt();

    // Moves the fixture's clock on, so that the second time stamp can be later than the first.
    clock.advance(60);
    vm->canvasState().setCanvasScale(3.0);
    vm->saveChanges();
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<CanvasMetadata>(), 1);
    // `first` is still the object from before. Seeing the new scale through it, with the count
    // still 1, shows that the record was changed in place.
    EXPECT_DOUBLE_EQ(first.value()->scale(), 3.0);
    EXPECT_GT(first.value()->updatedAt(), firstStamp);
}

// Moving the view is kept but is not an edit. The flag stays clear after the setters, and still
// saveNow has to write the new position, because it may be the last call before the application
// ends.
TEST_F(ViewModelSavingTest, AViewportMovedOnASavedBoardIsKeptWithoutMarkingItUnsaved)
{
    vm->saveChanges();
    ASSERT_TRUE(vm->saveNow());
    ASSERT_FALSE(vm->hasUnsavedChanges());

    // A Fit, then the quit's save straight away, before any timer ran.
    vm->canvasState().setCanvasScale(0.25);
    vm->canvasState().setCanvasOffset(QSizeF(300, -40));
    EXPECT_FALSE(vm->hasUnsavedChanges()) << "a view is no edit of the board";
    ASSERT_TRUE(vm->saveNow());
    auto record = CanvasMetadata::fetchCurrent(*context());
    ASSERT_TRUE(record.ok() && record.value());
    EXPECT_DOUBLE_EQ(record.value()->scale(), 0.25);
    EXPECT_DOUBLE_EQ(record.value()->offsetX(), 300);
    EXPECT_DOUBLE_EQ(record.value()->offsetY(), -40);

    // Left alone, the housekeeping save takes it up as well.
    vm->canvasState().setCanvasScale(2.0);
    // Sixty seconds are well past the housekeeping delay, so no explicit save is needed. The
    // record is the live object and shows the new scale directly.
    scheduler.advance(60.0);
    EXPECT_DOUBLE_EQ(record.value()->scale(), 2.0);
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    // Writing what is kept asks for no further save.
    const QDateTime stamp = record.value()->updatedAt();
    scheduler.advance(60.0);
    EXPECT_EQ(record.value()->updatedAt(), stamp);
}

// A read that fails is not the same as a read that finds nothing. If updateCanvasMetadata took the
// error for a missing record, it would insert another beside the first and the store would hold
// two.
TEST_F(ViewModelSavingTest, FailedViewportReadCreatesNoSecondRecord)
{
    vm->saveChanges();
    ASSERT_TRUE(vm->saveNow());
    // Spent by the lookup in the next line, so the save that follows finds the record again.
    context()->setFailNextFetchForTesting(QStringLiteral("I/O error"));
    vm->updateCanvasMetadata();
    vm->saveChanges();
    ASSERT_TRUE(vm->saveNow());
    EXPECT_EQ(storedCount<CanvasMetadata>(), 1);
}

TEST_F(ViewModelSavingTest, RestoreAppliesTheRecordAndAnnouncesItATenthOfASecondLater)
{
    context()->insert(CanvasMetadata::create(100, 50, 0.25, true));
    saveStore();
    int notices = 0;
    // Filled beforehand, so an empty map at the end shows that the notice arrived with no
    // information, not that the variable was never touched.
    QVariantMap info{{QStringLiteral("unexpected"), true}};
    const auto token = notifications.addObserver(NotificationNames::forceCanvasViewportUpdate, nullptr,
                                                 [&](const Notification& n) {
                                                     ++notices;
                                                     info = n.userInfo;
                                                 });
    vm->restoreViewportFromMetadata();
    EXPECT_EQ(vm->canvasState().canvasOffset(), QSizeF(100, 50));
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 0.25);
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
    // Values that come from the store need not be written back, so restoring them marks nothing as
    // unsaved.
    EXPECT_FALSE(vm->hasUnsavedChanges());

    // The checks at 0.09 s and 0.11 s enclose the tenth of a second.
    scheduler.advance(0.09);
    EXPECT_EQ(notices, 0);
    scheduler.advance(0.02);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(info.isEmpty());
    // The observer holds references to the local variables above, so it has to go before they do.
    notifications.removeObserver(token);
}

TEST_F(ViewModelSavingTest, RestoreWithoutARecordUnlocksAndAnnouncesNothing)
{
    // Starts locked, so the unlocked state at the end is the work of the restore and not the
    // default.
    vm->canvasState().setIsCanvasLocked(true);
    int notices = 0;
    const auto token = notifications.addObserver(NotificationNames::forceCanvasViewportUpdate, nullptr,
                                                 [&](const Notification&) { ++notices; });
    vm->restoreViewportFromMetadata();
    // Ten times the usual wait for the notice, so its absence is not a matter of timing.
    scheduler.advance(1.0);
    EXPECT_FALSE(vm->canvasState().isCanvasLocked());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(storedCount<CanvasMetadata>(), 0);
    notifications.removeObserver(token);
}

TEST_F(ViewModelSavingTest, RestoredViewportValuesThatAreNotFiniteAreRefused)
{
    // One value that is not a number and one that is infinite, beside a valid vertical offset.
    // Neither may reach the canvas, where calculations with them would spread the damage to other
    // coordinates. What becomes of the valid offset is not checked.
    context()->insert(CanvasMetadata::create(std::numeric_limits<double>::quiet_NaN(), 10,
                                             std::numeric_limits<double>::infinity(), false));
    saveStore();
    vm->restoreViewportFromMetadata();
    EXPECT_TRUE(std::isfinite(vm->canvasState().canvasOffset().width()));
    EXPECT_TRUE(std::isfinite(vm->canvasState().canvasScale()));
}

// Locking clears the selected set, the single selected card, the pending selection and the note
// being edited. Each is filled beforehand so that the clearing can be seen.
TEST_F(ViewModelSavingTest, LockingEmptiesTheSelectionAndEndsNoteEditing)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    vm->setSelectedCardIDs({a, b, c});
    vm->setSelectedCardID(a);
    vm->setPendingSelectionIDs({b});
    vm->canvasState().setEditingCommentID(c);

    vm->setCanvasLocked(true, true);
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    EXPECT_FALSE(vm->selectedCardID().has_value());
    EXPECT_TRUE(vm->pendingSelectionIDs().isEmpty());
    EXPECT_FALSE(vm->canvasState().isCommentEditing());
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isAutosavePending());
    // Found without any save in between: locking puts the new state into the context's record at
    // once, and the autosave later carries it to the store.
    auto record = CanvasMetadata::fetchCurrent(*context());
    ASSERT_TRUE(record.ok() && record.value());
    EXPECT_TRUE(record.value()->isCanvasLocked());

    // Unlocking does not bring back the earlier selection.
    vm->setCanvasLocked(false, false);
    EXPECT_FALSE(vm->canvasState().isCanvasLocked());
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
}

// Asking for the state the canvas is already in must not mark the board unsaved or start a timer,
// or repeated calls would cause needless saves.
TEST_F(ViewModelSavingTest, LockingALockedCanvasChangesNothing)
{
    vm->canvasState().setIsCanvasLocked(true);
    vm->setCanvasLocked(true, true);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_FALSE(vm->isAutosavePending());
}

// Only the timers go. The flag stays set, so a later saveNow still knows there is something to
// write, while 30 s pass without a save.
TEST_F(ViewModelSavingTest, CancelStopsBothTimersWithoutSaving)
{
    vm->saveChanges();
    vm->saveMetadataChange();
    vm->cancelSaveTimer();
    scheduler.advance(30);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_EQ(windowManager.saveWindowStateCalls, 0);
}

TEST_F(ViewModelSavingTest, SuccessfulSaveFlushesThumbnailsOfRemovedCardsOnly)
{
    auto kept = storeCard(makeCard(QStringLiteral("Kept")));
    vm->refreshSidebarCards();
    vm->localThumbnailCardIDs().insert(kept->id());
    vm->saveChanges();
    ASSERT_TRUE(vm->saveNow());
    ASSERT_EQ(thumbnails.flushes.size(), 1u);
    // The ids collected in the set go along with the flush. After a successful save the set is
    // empty, so the same ids are not passed again next time.
    EXPECT_EQ(thumbnails.flushes.front(), QSet<QUuid>{kept->id()});
    EXPECT_TRUE(vm->localThumbnailCardIDs().isEmpty());
}

// A board whose cards were stored without names: the load names them and the
// housekeeping save writes the names a few cards per event-loop turn.
class HousekeepingInPartsTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        for (int i = 0; i < 10; ++i) {
            auto card = makeCard(QString(), CardType::image, 100 - i);
            card->setSourceFileName(QStringLiteral("photo%1.jpg").arg(i));
            cards.push_back(storeCard(card));
        }
        // Must come before the refresh, which repairs the names and starts the housekeeping save.
        // Ten cards in parts of three are written up to card 3, 6, 9 and 10.
        vm->setHousekeepingPartSizeForTesting(3);
        vm->refreshSidebarCards();
        ASSERT_EQ(cards[9]->name(), QStringLiteral("photo9"));
        ASSERT_TRUE(vm->isMetadataSavePending());
    }

    // The names as another program reads them from the file, in store order.
    QStringList storedNames()
    {
        // Fetches directly, without a view model, since a load through one would repair the blank
        // names and hide which of them are still missing from the file.
        auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        EXPECT_TRUE(reopened.ok());
        QStringList out;
        // When the store cannot be opened the list stays empty, which matches none of the
        // ten-entry lists it is compared with.
        if (reopened.ok()) {
            const auto stored = reopened.value()->mainContext()->fetch<QorCard>();
            for (const auto& card : stored.value())
                out << card->name();
        }
        return out;
    }

    // The first `named` cards carry their names in the file, the others none.
    static QStringList namedUpTo(int named)
    {
        // For 3 this gives photo0, photo1 and photo2, followed by seven empty strings.
        QStringList out;
        for (int i = 0; i < 10; ++i)
            out << (i < named ? QStringLiteral("photo%1").arg(i) : QString());
        return out;
    }

    // Index i holds the card whose name becomes photo followed by i, the same order that
    // storedNames returns.
    CardList cards;
};

TEST_F(HousekeepingInPartsTest, EveryPartLandsATurnApart)
{
    // The first part comes with the timer itself. The pending state has to last beyond it, because
    // seven names are still to be written.
    scheduler.advance(QuorvaneViewModel::metadataSaveDelay);
    EXPECT_EQ(storedNames(), namedUpTo(3));
    EXPECT_TRUE(vm->isMetadataSavePending());
    EXPECT_TRUE(context()->hasChanges());

    // One interval brings one part: cards 3 to 5, then 6 to 8, and at last card 9 alone.
    for (int named : {6, 9, 10}) {
        scheduler.advance(QuorvaneViewModel::housekeepingPartInterval);
        EXPECT_EQ(storedNames(), namedUpTo(named));
    }
    // The last part is followed by the housekeeping save itself.
    EXPECT_FALSE(vm->isMetadataSavePending());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->hasUnsavedChanges());
    // Window state and viewport record belong to the closing save, not to the parts, so they are
    // written once however many parts there were.
    EXPECT_EQ(windowManager.saveWindowStateCalls, 1);
    EXPECT_EQ(storedCount<CanvasMetadata>(), 1);
}

// The autosave of an edit made at launch (a window moved) writes the names
// in parts too before it saves the rest whole.
TEST_F(HousekeepingInPartsTest, AnAutosaveWritesTheNamesInPartsFirst)
{
    // Starts the autosave beside the housekeeping timer that the load has already started. Both
    // fall due within the advance below and each writes three names, which makes six.
    vm->saveChanges();
    scheduler.advance(QuorvaneViewModel::autosaveDelay);
    EXPECT_EQ(storedNames(), namedUpTo(6)); // a part for each timer
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isAutosavePending());

    // Four names are left, so two more parts follow, and then the whole save. Only that last step
    // clears the flag and flushes the thumbnails, hence the single flush at the end.
    scheduler.advance(0.01);
    EXPECT_EQ(storedNames(), namedUpTo(10));
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_FALSE(vm->isAutosavePending());
    EXPECT_FALSE(vm->isMetadataSavePending());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_EQ(thumbnails.flushes.size(), 1u);
}

// Edits between parts all land: a card the user edited waits for the whole
// save with its name, so that an edit is never written in parts; a name the
// user gives a card goes with the parts.
TEST_F(HousekeepingInPartsTest, EditsBetweenPartsAllLand)
{
    scheduler.advance(QuorvaneViewModel::metadataSaveDelay);
    // Card 8 has not been reached yet, while card 1 was already written in the first part. The two
    // edits therefore test a card ahead of the parts and one behind them.
    cards[8]->setNote(QStringLiteral("edited between parts"));
    cards[1]->setName(QStringLiteral("renamed"));
    vm->saveChanges();
    scheduler.advance(QuorvaneViewModel::housekeepingPartInterval);
    // The second part writes cards 3 to 5. In the file card 1 still has its repaired name, not the
    // new one.
    EXPECT_EQ(storedNames(), namedUpTo(6));
    scheduler.advance(QuorvaneViewModel::housekeepingPartInterval);
    QStringList expected = namedUpTo(10);
    // The third part takes 6, 7 and 9 and passes over 8, whose name waits together with its note.
    expected[8].clear();
    EXPECT_EQ(storedNames(), expected);

    scheduler.advance(QuorvaneViewModel::housekeepingPartInterval);
    expected = namedUpTo(10);
    expected[1] = QStringLiteral("renamed");
    EXPECT_EQ(storedNames(), expected);
    EXPECT_FALSE(context()->hasChanges());
    // The rows are all stored by now, but housekeeping does not speak for the user's edits, so the
    // flag waits for the autosave.
    EXPECT_TRUE(vm->hasUnsavedChanges()); // until its own autosave
    auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
    ASSERT_TRUE(reopened.ok());
    const auto stored = reopened.value()->mainContext()->fetch<QorCard>().value();
    EXPECT_EQ(stored[8]->note(), QStringLiteral("edited between parts"));
    scheduler.advance(QuorvaneViewModel::autosaveDelay);
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(HousekeepingInPartsTest, QuittingMidWayWritesTheRest)
{
    scheduler.advance(QuorvaneViewModel::metadataSaveDelay);
    ASSERT_EQ(storedNames(), namedUpTo(3));
    // An immediate save does not wait for further turns: the seven remaining names are written in
    // this one call, and the housekeeping timer has nothing left to do.
    EXPECT_TRUE(vm->saveNow());
    EXPECT_EQ(storedNames(), namedUpTo(10));
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->isMetadataSavePending());
}

// A part that fails writes nothing of itself, is reported, and the parts go
// on from the same card when the retry comes.
TEST_F(HousekeepingInPartsTest, AFailedPartIsReportedAndTriedAgain)
{
    scheduler.advance(QuorvaneViewModel::metadataSaveDelay);
    // Armed after the first part has landed, so it is the second part, cards 3 to 5, that fails.
    context()->setFailNextSaveForTesting(QStringLiteral("disk full"));
    scheduler.advance(QuorvaneViewModel::housekeepingPartInterval);
    EXPECT_EQ(storedNames(), namedUpTo(3));
    EXPECT_TRUE(logged(QStringLiteral("Failed to save metadata change: disk full")));
    EXPECT_TRUE(context()->hasChanges());
    EXPECT_TRUE(vm->isMetadataSavePending());

    // The retry waits for the full housekeeping delay and not for the short interval between
    // parts. Just before it is due the file still has three names.
    scheduler.advance(QuorvaneViewModel::metadataSaveDelay - 0.01);
    EXPECT_EQ(storedNames(), namedUpTo(3));
    scheduler.advance(0.01);
    EXPECT_EQ(storedNames(), namedUpTo(6));
    // Once the retried part has succeeded the short interval applies again, and one second is
    // enough for cards 6 to 9.
    scheduler.advance(1.0);
    EXPECT_EQ(storedNames(), namedUpTo(10));
    EXPECT_FALSE(context()->hasChanges());
}

} // namespace
} // namespace quorvane::test
