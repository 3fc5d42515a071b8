/*
 * Checks how the view model's sidebar settings, filters, sort and text zoom travel to and from a
 * single BoardPreferences record. The tests change settings through vm, then compare its getters
 * with the raw texts held by the record in context(). Several go the other way, writing raw texts
 * into the record and calling restoreBoardPreferences() to see what the view model makes of them.
 * Many clear the unsaved-changes flag just before an action, so that the flag read afterwards
 * speaks for that action alone.
 */
#include "ViewModelFixture.h"

namespace quorvane::test {
namespace {

class ViewModelSidebarSettingsTest : public ViewModelTest {
protected:
    // Fetches on each call, so a test sees what the record holds at that moment. EXPECT is used
    // because ASSERT needs a function returning void. A failed fetch yields null, and callers
    // dereference the result directly, so call it only once a record should exist.
    std::shared_ptr<BoardPreferences> record()
    {
        auto fetched = BoardPreferences::fetchCurrent(*context());
        EXPECT_TRUE(fetched.ok());
        return fetched.ok() ? fetched.value() : nullptr;
    }

    int preferenceRows()
    {
        auto count = context()->fetchCount<BoardPreferences>();
        // A failed count becomes -1, which matches neither the 0 nor the 1 the tests expect, so a
        // store error fails the comparison.
        return count.ok() ? count.value() : -1;
    }

    // Counts the rebuilds of the visible lists that an action runs.
    int rebuildsDuring(const std::function<void()>& action)
    {
        int rebuilds = 0;
        // Holds the flag seen at the previous signal, so several signals within one rebuild count
        // once. Only a step from false to true adds to the total; two rebuilds are told apart only
        // if a signal arrives between them with the flag down.
        bool inside = false;
        const auto connection = QObject::connect(vm.get(), &QuorvaneViewModel::changed, [&] {
            const bool rebuilding = vm->isRebuildingVisibleLists();
            if (rebuilding && !inside)
                ++rebuilds;
            inside = rebuilding;
        });
        action();
        // The lambda captures locals by reference and vm outlives this call, so the connection
        // must end before those locals do.
        QObject::disconnect(connection);
        return rebuilds;
    }
};

TEST_F(ViewModelSidebarSettingsTest, FirstChangeCreatesOneRecordHoldingEverySetting)
{
    EXPECT_EQ(preferenceRows(), 0);
    vm->setShowSidebarCardName(true);
    ASSERT_EQ(preferenceRows(), 1);
    EXPECT_TRUE(record()->showSidebarCardName());
    // The sort field was never touched here, so the new record also carries values for settings
    // other than the one that created it.
    EXPECT_EQ(record()->sidebarSortFieldRawValue(), QStringLiteral("importedDate"));
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_TRUE(vm->isAutosavePending());

    vm->setSidebarSortDirection(SidebarSortDirection::ascending);
    // Passed as png, gif, jpg but stored as "gif,jpg,png": the text is sorted and does not depend
    // on the order of selection.
    vm->setSelectedSidebarFileTypes({QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg")});
    EXPECT_EQ(preferenceRows(), 1);
    EXPECT_EQ(record()->sidebarSortDirectionRawValue(), QStringLiteral("ascending"));
    EXPECT_EQ(record()->sidebarFilterFileTypesRawValue(), QStringLiteral("gif,jpg,png"));
}

TEST_F(ViewModelSidebarSettingsTest, RestoreWithoutARecordOnlyResetsTheTextZoom)
{
    {
        // Settings changed without a store: nothing is written anywhere.
        makeViewModel(nullptr);
        vm->setSelectedSidebarSortField(SidebarSortField::name);
        vm->setTextZoomScale(2.0);
        // With no record to read, the sort field stays at name while the zoom falls from 2.0 to
        // 1.0.
        vm->restoreBoardPreferences();
        EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::name);
        EXPECT_DOUBLE_EQ(vm->textZoomScale(), 1.0);
    }
    makeViewModel(context());
    vm->setShowSidebarCardInfo(true);
    // Drops the record the setter has just inserted, leaving the view model with a changed setting
    // and the store with no record to restore from.
    context()->rollback();
    vm->restoreBoardPreferences();
    EXPECT_TRUE(vm->showSidebarCardInfo());
}

// The first five members are written to the record; the expected ones are what the view model must
// report after restoring them.
struct RestoreCase {
    QString field;
    QString direction;
    QString unit;
    QString note;
    double zoom;
    SidebarSortField expectedField;
    SidebarSortDirection expectedDirection;
    FilterSizeUnit expectedUnit;
    FilterPresenceSelection expectedNote;
    double expectedZoom;
};

TEST_F(ViewModelSidebarSettingsTest, StoredTextsAreReadExactlyWithDefaultsForEverythingElse)
{
    using F = SidebarSortField;
    using D = SidebarSortDirection;
    // Matching is case-sensitive: in the second row "Ascending", "kb" and "No" are not recognised
    // and give descending, mb and any. In the same row accessedDate gives importedDate, because
    // that sort is refused outside the Recent view. Zoom values are clamped and rounded on
    // reading, so 3.5 becomes 3.0 and 1.125 becomes 1.13.
    const RestoreCase cases[] = {
        {"name", "ascending", "KB", "yes", 1.234, F::name, D::ascending, FilterSizeUnit::kb, FilterPresenceSelection::yes, 1.23},
        {"accessedDate", "Ascending", "kb", "No", 3.5, F::importedDate, D::descending, FilterSizeUnit::mb, FilterPresenceSelection::any, 3.0},
        {"Name", "", "MB", "no", 0.2, F::importedDate, D::descending, FilterSizeUnit::mb, FilterPresenceSelection::no, 0.5},
        {"manual", "descending", "", "", 1.125, F::manual, D::descending, FilterSizeUnit::mb, FilterPresenceSelection::any, 1.13},
    };
    for (const auto& c : cases) {
        // Later rounds reuse the record of the first, so each case sets all five fields and
        // inherits nothing from the one before.
        auto prefs = BoardPreferences::fetchOrInsert(*context());
        ASSERT_TRUE(prefs.ok());
        prefs.value()->setSidebarSortFieldRawValue(c.field);
        prefs.value()->setSidebarSortDirectionRawValue(c.direction);
        prefs.value()->setSidebarFilterSizeUnitRawValue(c.unit);
        prefs.value()->setSidebarFilterNotePresenceRawValue(c.note);
        prefs.value()->setTextZoomScale(c.zoom);
        // Saving first means that pending changes found after the restore could only come from the
        // restore itself.
        saveStore();

        vm->restoreBoardPreferences();
        EXPECT_EQ(vm->selectedSidebarSortField(), c.expectedField) << c.field.toStdString();
        EXPECT_EQ(vm->sidebarSortDirection(), c.expectedDirection) << c.direction.toStdString();
        EXPECT_EQ(vm->sidebarFilterSizeUnit(), c.expectedUnit) << c.unit.toStdString();
        EXPECT_EQ(vm->sidebarFilterNotePresence(), c.expectedNote) << c.note.toStdString();
        EXPECT_DOUBLE_EQ(vm->textZoomScale(), c.expectedZoom) << c.zoom;
        EXPECT_EQ(vm->lastNonRecentSidebarSortField(), c.expectedField);
        EXPECT_FALSE(vm->hasUnsavedChanges());
        EXPECT_FALSE(context()->hasChanges());
    }
}

TEST_F(ViewModelSidebarSettingsTest, StoredRangeTextIsCleanedButWrittenBackOnlyWithTheNextChange)
{
    auto prefs = BoardPreferences::fetchOrInsert(*context());
    // Written straight to the record, so the text skips the cleaning done by the view model's
    // setter.
    prefs.value()->setSidebarFilterWidthMinText(QStringLiteral("12px"));
    saveStore();
    vm->restoreBoardPreferences();
    EXPECT_EQ(vm->sidebarFilterWidthMinText(), QStringLiteral("12"));
    EXPECT_EQ(record()->sidebarFilterWidthMinText(), QStringLiteral("12px"));
    EXPECT_FALSE(context()->hasChanges());

    // Changing an unrelated setting writes the range text too, so the cleaned "12" now replaces
    // "12px".
    vm->setShowSidebarCardName(true);
    EXPECT_EQ(record()->sidebarFilterWidthMinText(), QStringLiteral("12"));
}

TEST_F(ViewModelSidebarSettingsTest, RangeTextsKeepDigitsAndADroppedCharacterStillCounts)
{
    vm->setSidebarFilterWidthMinText(QStringLiteral("1a2"));
    EXPECT_EQ(vm->sidebarFilterWidthMinText(), QStringLiteral("12"));
    EXPECT_EQ(record()->sidebarFilterWidthMinText(), QStringLiteral("12"));

    vm->setHasUnsavedChanges(false);
    // "12a" differs from the held "12", so it counts as a change and rebuilds once, although
    // cleaning gives "12" again. Passing exactly "12" below does nothing.
    const int rebuilds = rebuildsDuring([&] { vm->setSidebarFilterWidthMinText(QStringLiteral("12a")); });
    EXPECT_EQ(vm->sidebarFilterWidthMinText(), QStringLiteral("12"));
    EXPECT_TRUE(vm->hasUnsavedChanges());
    EXPECT_EQ(rebuilds, 1);

    vm->setHasUnsavedChanges(false);
    EXPECT_EQ(rebuildsDuring([&] { vm->setSidebarFilterWidthMinText(QStringLiteral("12")); }), 0);
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelSidebarSettingsTest, TheRecentViewSortsByAccessDateWithADirectionOfItsOwn)
{
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);

    // Entering the Recent view switches to the access date and its own direction, while name and
    // ascending stay behind as the saved sort.
    vm->setExplorerTarget(ExplorerTarget::recent());
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::accessedDate);
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::descending);
    // One field more than the nine offered after switching to the all view.
    EXPECT_EQ(vm->availableSidebarSortFields().size(), 10u);

    // Choosing another field in the Recent view keeps the access date and writes nothing.
    vm->setHasUnsavedChanges(false);
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::accessedDate);
    // Changes only the Recent direction, which is not treated as an unsaved change.
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_EQ(record()->sidebarSortDirectionRawValue(), QStringLiteral("ascending"));

    vm->setExplorerTarget(ExplorerTarget::all());
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::name);
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::ascending);
    EXPECT_EQ(vm->availableSidebarSortFields().size(), 9u);

    // The Recent direction survives leaving and coming back.
    vm->setExplorerTarget(ExplorerTarget::recent());
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::ascending);
}

TEST_F(ViewModelSidebarSettingsTest, ChangingAFilterInTheRecentViewKeepsTheSavedSort)
{
    vm->setSelectedSidebarSortField(SidebarSortField::size);
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);
    vm->setExplorerTarget(ExplorerTarget::recent());
    vm->setSidebarSortDirection(SidebarSortDirection::descending);

    // The view shows accessedDate descending at this point, but the write triggered by the filter
    // must store the saved pair, size and ascending.
    vm->setSidebarFilterNotePresence(FilterPresenceSelection::yes);
    EXPECT_EQ(record()->sidebarFilterNotePresenceRawValue(), QStringLiteral("yes"));
    EXPECT_EQ(record()->sidebarSortFieldRawValue(), QStringLiteral("size"));
    EXPECT_EQ(record()->sidebarSortDirectionRawValue(), QStringLiteral("ascending"));
}

TEST_F(ViewModelSidebarSettingsTest, AReloadInTheRecentViewKeepsItsOwnSort)
{
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setExplorerTarget(ExplorerTarget::recent());
    // Differs from the descending default, so a reload that reset the Recent direction would be
    // noticed.
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);

    vm->refreshSidebarCards();
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::accessedDate);
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::ascending);

    vm->setExplorerTarget(ExplorerTarget::all());
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::name);
    // The direction outside Recent was never changed, so the ascending chosen there must not leak
    // into it.
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::descending);
}

TEST_F(ViewModelSidebarSettingsTest, AccessDateOutsideTheRecentViewIsRefusedQuietly)
{
    // Not the default field, so a refusal that fell back to importedDate would show up.
    vm->setSelectedSidebarSortField(SidebarSortField::fileName);
    vm->setHasUnsavedChanges(false);
    const int rebuilds = rebuildsDuring([&] { vm->setSelectedSidebarSortField(SidebarSortField::accessedDate); });
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::fileName);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelSidebarSettingsTest, DisplaySettingsPersistWithoutRebuilding)
{
    EXPECT_EQ(rebuildsDuring([&] { vm->setShowSidebarCardName(true); }), 0);
    EXPECT_TRUE(vm->hasUnsavedChanges());
    vm->setHasUnsavedChanges(false);
    // Repeating the value already held leaves the cleared flag alone.
    vm->setShowSidebarCardName(true);
    EXPECT_FALSE(vm->hasUnsavedChanges());
}

TEST_F(ViewModelSidebarSettingsTest, ResetFiltersPersistsAndRebuildsOnce)
{
    vm->setSidebarFilterSizeUnit(FilterSizeUnit::kb);
    vm->setHasUnsavedChanges(false);
    // A size unit alone is not an active filter, so this reset does nothing and kb stays.
    vm->resetSidebarFilters();
    EXPECT_EQ(vm->sidebarFilterSizeUnit(), FilterSizeUnit::kb);
    EXPECT_FALSE(vm->hasUnsavedChanges());

    vm->setSelectedSidebarAspectRatios({QStringLiteral("16:9")});
    vm->setSidebarFilterNameQuery(QStringLiteral("cat"));
    vm->setSidebarFilterURLPresence(FilterPresenceSelection::no);
    EXPECT_TRUE(vm->hasActiveSidebarFilters());
    // Three filters are active, yet clearing them together must cost one rebuild, not one each.
    // This time the unit returns to mb as well.
    const int rebuilds = rebuildsDuring([&] { vm->resetSidebarFilters(); });
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(vm->hasActiveSidebarFilters());
    EXPECT_EQ(vm->sidebarFilterSizeUnit(), FilterSizeUnit::mb);
    EXPECT_EQ(record()->sidebarFilterNameQuery(), QString());
    EXPECT_EQ(record()->sidebarFilterURLPresenceRawValue(), QStringLiteral("any"));
}

TEST_F(ViewModelSidebarSettingsTest, OnlyASearchWithTextCountsAsActive)
{
    const struct {
        const char* query;
        bool active;
    } cases[] = {{"", false}, {"   ", false}, {"\t\n", false}, {"cat", true}, {"  cat ", true}};
    for (const auto& c : cases) {
        // Text made only of spaces, tabs or newlines counts as no search, while "  cat " counts
        // despite its padding.
        postSearch(QString::fromUtf8(c.query));
        EXPECT_EQ(vm->hasActiveSidebarSearch(), c.active) << '"' << c.query << '"';
    }
}

TEST_F(ViewModelSidebarSettingsTest, ResetToDefaultsWritesNothing)
{
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setTextZoomScale(2.0);
    vm->setExplorerTarget(ExplorerTarget::recent());
    vm->setSidebarSortDirection(SidebarSortDirection::ascending);
    // Discards the record changes made by the setters above, so pending changes seen after the
    // reset would be its own.
    context()->rollback();
    vm->setHasUnsavedChanges(false);

    vm->resetSidebarPreferencesToDefaults();
    // Recent was the target when the reset ran, yet the field must be importedDate, not the
    // accessedDate that view imposes.
    EXPECT_EQ(vm->selectedSidebarSortField(), SidebarSortField::importedDate);
    EXPECT_EQ(vm->sidebarSortDirection(), SidebarSortDirection::descending);
    EXPECT_EQ(vm->recentSidebarSortDirection(), SidebarSortDirection::descending);
    EXPECT_DOUBLE_EQ(vm->textZoomScale(), 1.0);
    EXPECT_FALSE(vm->hasUnsavedChanges());
    EXPECT_FALSE(context()->hasChanges());
    EXPECT_FALSE(vm->isApplyingBoardPreferences());
}

TEST_F(ViewModelSidebarSettingsTest, TextZoomRuleClampsAndRoundsHalvesAwayFromZero)
{
    // 1.125 is exact in binary, so it is a true half: rounding away from zero gives 1.13, where
    // rounding to even would give 1.12. The sum 2.95 + 0.1 is about 3.05 and is clamped to 3.0.
    const std::pair<double, double> cases[] = {{3.5, 3.0}, {0.2, 0.5}, {0.5, 0.5}, {1.234, 1.23},
                                               {1.125, 1.13}, {2.95 + 0.1, 3.0}, {-4.0, 0.5}};
    for (const auto& [input, expected] : cases)
        EXPECT_DOUBLE_EQ(QuorvaneViewModel::clampedTextZoom(input), expected) << input;
    // NaN compares false against both bounds, so plain clamping comparisons would let it through;
    // the rule maps it to 1.0.
    EXPECT_DOUBLE_EQ(QuorvaneViewModel::clampedTextZoom(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

} // namespace
} // namespace quorvane::test
