/*
 * Checks the state the view model holds directly: its initial values, the current board file, the
 * link to the window manager and the progress of imports. Import progress runs as begin, update,
 * end, with the fake clock advanced in between, because the remaining time is estimated from what
 * has passed since begin. Imports may overlap, so a running count decides when the state is
 * cleared. Tests that need no cards, or want the lookup in the store to fail, build the view model
 * with a null context.
 */
#include "ViewModelFixture.h"

#include <QDir>

namespace quorvane::test {
namespace {

using ViewModelStateTest = ViewModelTest;

TEST_F(ViewModelStateTest, NewInstanceHoldsTheInitialValues)
{
    makeViewModel(nullptr);
    EXPECT_EQ(vm->modelContext(), nullptr);
    EXPECT_TRUE(vm->allCardsCache().empty());
    EXPECT_TRUE(vm->sidebarCards().empty());
    EXPECT_TRUE(vm->canvasCards().empty());
    EXPECT_TRUE(vm->folders().empty());
    EXPECT_EQ(vm->nextFolderNumericID(), 0);
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::importedDate);
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::descending);
    EXPECT_EQ(vm->selectedSidebarCardInfoField(), SidebarCardInfoField::modifiedDate);
    EXPECT_EQ(vm->sidebarFilterSizeUnit(), FilterSizeUnit::mb);
    EXPECT_EQ(vm->sidebarFilterNotePresence(), FilterPresenceSelection::any);
    EXPECT_EQ(vm->sidebarFilterURLPresence(), FilterPresenceSelection::any);
    EXPECT_DOUBLE_EQ(vm->textZoomScale(), 1.0);
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Untitled"));
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->sidebarFilterFacets().isEmpty());
    EXPECT_FALSE(vm->boardResetProgress().has_value());
    EXPECT_TRUE(vm->editorConfig().showLineNumbers);
    EXPECT_EQ(vm->editorConfig().language, CodeLanguage::markdown);
    EXPECT_DOUBLE_EQ(vm->editorConfig().fontSize, 14.0);
    EXPECT_FALSE(vm->isAutosavePending());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ViewModelStateTest, LastOpenedBoardFileNamesTheBoard)
{
    // The name has two dots on purpose: the last suffix alone is removed, which leaves
    // "Trip.final".
    const QString file = path(QStringLiteral("Trip.final.qor"));
    defaults->set(QStringLiteral("lastOpenedFileURL"), file);
    makeViewModel(nullptr);
    ASSERT_TRUE(vm->currentFileURL().has_value());
    EXPECT_EQ(vm->currentFileURL()->toLocalFile(), file);
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Trip.final"));

    vm->setCurrentFileURL(std::nullopt);
    EXPECT_FALSE(defaults->contains(QStringLiteral("lastOpenedFileURL")));
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Untitled"));

    // The defaults hold the plain local path, not the file URL, matching the form read at
    // construction above.
    vm->setCurrentFileURL(QUrl::fromLocalFile(QStringLiteral("/boards/Moodboard.qor")));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("lastOpenedFileURL")), QStringLiteral("/boards/Moodboard.qor"));
    EXPECT_EQ(vm->currentFileName(), QStringLiteral("Moodboard"));
}

TEST_F(ViewModelStateTest, EveryAssignmentOfAPublishedPropertySignalsAlsoWhenEqual)
{
    // These assignments repeat the values already held. Three signals are still expected, so an
    // observer cannot take a signal as proof of a difference.
    vm->setIsSaving(false);
    vm->setSelectedCardID(std::nullopt);
    vm->setHasUnsavedChanges(false);
    EXPECT_EQ(changedCount, 3);
}

TEST_F(ViewModelStateTest, ChangingTheExplorerTargetClearsTheSearchWithoutNotice)
{
    // The target is already "all", so this assignment must leave the search alone; the next one
    // really changes it and records one reset, with the flag false.
    vm->assignExplorerTarget(ExplorerTarget::all());
    EXPECT_TRUE(windowManager.searchResets.empty());
    vm->assignExplorerTarget(ExplorerTarget::trash());
    ASSERT_EQ(windowManager.searchResets.size(), 1u);
    EXPECT_FALSE(windowManager.searchResets.front());
}

TEST_F(ViewModelStateTest, ANewWindowManagerTakesOverTheSearchNotice)
{
    storeCard(makeCard(QStringLiteral("apple"), CardType::image, 2));
    storeCard(makeCard(QStringLiteral("pear"), CardType::image, 1));
    vm->refreshSidebarCards();

    RecordingWindowManager replacement;
    vm->setServices({replacement, thumbnails, sounds, textPreviews, alerts, layoutTools, media});

    replacement.searchQuery = QStringLiteral("pear");
    // The sender decides whether a notice counts. The replacement already holds the query "pear",
    // so if this one from the old manager were obeyed, the list would shrink to one card.
    notifications.post(NotificationNames::sidebarSearchQueryDidChange, &windowManager);
    EXPECT_EQ(vm->sidebarCards().size(), 2u);
    notifications.post(NotificationNames::sidebarSearchQueryDidChange, &replacement);
    EXPECT_EQ(names(vm->sidebarCards()), QStringList{QStringLiteral("pear")});
    // The replacement lives on this test's stack while the view model belongs to the fixture, so
    // the old manager goes back in before the replacement is destroyed.
    vm->setServices({windowManager, thumbnails, sounds, textPreviews, alerts, layoutTools, media});
}

TEST_F(ViewModelStateTest, CurrentCardFindsListedCardsAndThoseOnlyInTheStore)
{
    auto listed = storeCard(makeCard(QStringLiteral("Listed")));
    vm->refreshSidebarCards();
    auto pending = makeCard(QStringLiteral("Pending"));
    // Inserted without a refresh, so the card is in the context but not in the view model's lists;
    // finding it takes the second lookup, which is gone once the context is null.
    context()->insert(pending);

    EXPECT_EQ(vm->currentCard(listed->id()), listed);
    EXPECT_EQ(vm->currentCard(pending->id()), pending);
    EXPECT_EQ(vm->currentCard(QUuid::createUuid()), nullptr);

    makeViewModel(nullptr);
    EXPECT_EQ(vm->currentCard(pending->id()), nullptr);
}

struct ImportUpdateCase {
    int begin;
    int completed;
    int total;
    double advanceSeconds;
    double fraction;
    QString status;
};

TEST_F(ViewModelStateTest, ImportProgressFollowsTheTable)
{
    // The estimate is elapsed time per finished file times the files left: 10 s / 2 * 3 = 15 s,
    // and 75 s / 60 * 540 = 675 s, or 11 min 15 sec. Counts outside the range are clamped, so 7 of
    // 5 reads as done and -2 as 0. With no file finished there is no rate and no estimate, even
    // after 3 seconds. A total of zero still gives a finite fraction.
    const ImportUpdateCase cases[] = {
        {5, 2, 5, 10.0, 0.4, QStringLiteral("2 / 5 files \u2022 about 15 sec left")},
        {5, 5, 5, 0.0, 1.0, QStringLiteral("Done")},
        {0, 0, 0, 0.0, 0.0, QStringLiteral("Done")},
        {5, 7, 5, 0.0, 1.0, QStringLiteral("Done")},
        {0, 3, 0, 0.0, 1.0, QStringLiteral("1 / 0 files")},
        {4, -2, 4, 3.0, 0.0, QStringLiteral("0 / 4 files")},
        {1, 0, 1, 0.0, 0.0, QStringLiteral("0 / 1 file")},
        {600, 60, 600, 75.0, 0.1, QStringLiteral("60 / 600 files \u2022 about 11 min, 15 sec left")},
    };
    for (const auto& c : cases) {
        vm->beginFileImportProgress(c.begin);
        clock.advance(c.advanceSeconds);
        vm->updateFileImportProgress(c.completed, c.total);
        EXPECT_DOUBLE_EQ(vm->importProgress(), c.fraction) << c.completed << "/" << c.total;
        EXPECT_EQ(vm->importStatusLabel(), c.status) << c.completed << "/" << c.total;
        // Ending here brings the running count back to zero, so the next row starts as a lone
        // import.
        vm->endFileImportProgress();
    }
}

TEST_F(ViewModelStateTest, BeginAndEndOfAnImportShowAndHideTheProgress)
{
    vm->beginFileImportProgress(3);
    EXPECT_TRUE(vm->isImportingFiles());
    EXPECT_EQ(vm->importStatusLabel(), QStringLiteral("0 / 3 files"));
    EXPECT_EQ(windowManager.showProgressCalls, 1);

    vm->endFileImportProgress();
    EXPECT_FALSE(vm->isImportingFiles());
    EXPECT_DOUBLE_EQ(vm->importProgress(), 0.0);
    EXPECT_TRUE(vm->importStatusLabel().isEmpty());
    EXPECT_FALSE(vm->importStartedAt().has_value());
    EXPECT_EQ(windowManager.hideProgressCalls, 1);

    // After the end there is no start time, so no estimate.
    clock.advance(5);
    vm->updateFileImportProgress(1, 4);
    EXPECT_EQ(vm->importStatusLabel(), QStringLiteral("1 / 4 files"));

    vm->setBoardResetProgress(0.45);
    // Ending a board reset hides the same progress display, which takes the count from 1 to 2.
    vm->endBoardResetProgress();
    EXPECT_FALSE(vm->boardResetProgress().has_value());
    EXPECT_EQ(windowManager.hideProgressCalls, 2);
}

TEST_F(ViewModelStateTest, OverlappingImportsKeepImportingUntilTheLastEnds)
{
    vm->beginFileImportProgress(4);
    vm->updateFileImportProgress(1, 4);
    // The later begin takes over the display: the label restarts at its own total although the
    // first import is still running.
    vm->beginFileImportProgress(2);
    EXPECT_EQ(vm->runningImportCount(), 2);
    EXPECT_EQ(vm->importStatusLabel(), QStringLiteral("0 / 2 files"));

    // The first to end leaves the other's state alone.
    vm->updateFileImportProgress(1, 2);
    vm->endFileImportProgress();
    EXPECT_TRUE(vm->isImportingFiles());
    EXPECT_DOUBLE_EQ(vm->importProgress(), 0.5);
    // Just the start is compared, since an estimate may follow the counts.
    EXPECT_TRUE(vm->importStatusLabel().startsWith(QStringLiteral("1 / 2 files"))) << vm->importStatusLabel().toStdString();
    EXPECT_TRUE(vm->importStartedAt().has_value());
    EXPECT_EQ(windowManager.showProgressCalls, 2);
    // Show and hide calls are paired per import, so the first end already hides once while the
    // state stays.
    EXPECT_EQ(windowManager.hideProgressCalls, 1);

    vm->endFileImportProgress();
    EXPECT_FALSE(vm->isImportingFiles());
    EXPECT_TRUE(vm->importStatusLabel().isEmpty());
    EXPECT_EQ(windowManager.hideProgressCalls, 2);

    // An unmatched end does not go below zero: the next import counts from one.
    vm->endFileImportProgress();
    vm->beginFileImportProgress(1);
    vm->endFileImportProgress();
    EXPECT_FALSE(vm->isImportingFiles());
    // Had the unmatched end taken the count to -1, this pair would have returned it to -1 instead
    // of 0.
    EXPECT_EQ(vm->runningImportCount(), 0);
}

TEST_F(ViewModelStateTest, ShortDurationsUseAtMostTwoUnits)
{
    EXPECT_EQ(QuorvaneViewModel::formatShortDuration(15), QStringLiteral("15 sec"));
    EXPECT_EQ(QuorvaneViewModel::formatShortDuration(125), QStringLiteral("2 min, 5 sec"));
    // 3725 s is 1 hr, 2 min and 5 sec; the third unit is dropped. A unit of zero is left out, as
    // with 3600, unless nothing else remains, as with 0.2. Infinite and negative input gives no
    // text.
    EXPECT_EQ(QuorvaneViewModel::formatShortDuration(3725), QStringLiteral("1 hr, 2 min"));
    EXPECT_EQ(QuorvaneViewModel::formatShortDuration(3600), QStringLiteral("1 hr"));
    EXPECT_EQ(QuorvaneViewModel::formatShortDuration(0.2), QStringLiteral("0 sec"));
    EXPECT_FALSE(QuorvaneViewModel::formatShortDuration(std::numeric_limits<double>::infinity()).has_value());
    EXPECT_FALSE(QuorvaneViewModel::formatShortDuration(-1).has_value());
}

} // namespace
} // namespace quorvane::test
