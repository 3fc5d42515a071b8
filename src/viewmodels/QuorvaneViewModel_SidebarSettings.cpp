/*
 * Keeps the sidebar's sort, filters, display options and text zoom in view model members and
 * mirrors them in one stored BoardPreferences record. An edit enters through a setter, which
 * publishes the member; sort and range edits then go on to persistBoardPreferences and
 * rebuildVisibleCardCaches. restoreBoardPreferences runs the other way, from the record through
 * the same setters. The shared flag m_isApplyingBoardPreferences marks such bulk changes, so that
 * a half-applied state is not saved. The Recent view has a sort of its own that stays in memory,
 * so applySortStateForExplorerTargetTransition is needed whenever that view is entered or left.
 */
#include "viewmodels/QuorvaneViewModel.h"

#include "models/BoardPreferences.h"
#include "platform/Log.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "viewmodels/selection/SelectionSetEncoding.h"
#include "viewmodels/services/WindowManagerService.h"
#include "viewmodels/sidebar/NumericFilterInput.h"

#include <QScopedValueRollback>

#include <cmath>

namespace quorvane {

namespace {

// Decides which of two sorts is in play: inside Recent the sort setters leave the record alone,
// elsewhere an accepted change is written to it.
bool isRecent(const ExplorerTarget& target)
{
    return target.kind() == ExplorerTarget::Kind::recent;
}

// The stored text of the sort field: accessedDate is never stored.
QString storedSortField(std::optional<SidebarSortField> field)
{
    // A missing field is stored as importedDate too, so a cleared sort field comes back from a
    // restore as importedDate.
    if (!field || *field == SidebarSortField::accessedDate)
        return toString(SidebarSortField::importedDate);
    return toString(*field);
}

} // namespace

// Copies the members into the record first and saves second, since the save would otherwise miss
// the edit that led here. When no record can be had the copy is skipped, but saveChanges still
// runs.
void QuorvaneViewModel::persistBoardPreferences()
{
    updateBoardPreferences();
    saveChanges();
}

// ---- Sort field and direction ----------------------------------------------------

void QuorvaneViewModel::setSelectedSidebarSortField(std::optional<SidebarSortField> field)
{
    // The old value is kept for the comparison below, because publish runs first. A bulk caller
    // gets just the publish: the flag ends the call before the remembered sort, the record or the
    // lists are touched.
    const auto previous = m_selectedSidebarSortField;
    publish(m_selectedSidebarSortField, field);
    if (field == previous || m_isApplyingBoardPreferences)
        return;

    if (isRecent(m_explorerTarget)) {
        // The Recent view always sorts by access date.
        if (field != SidebarSortField::accessedDate) {
            // With the flag set, this nested call publishes accessedDate and returns at once, so
            // the recursion is one level deep. The inner scope puts the flag back before the
            // rebuild.
            const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
            setSelectedSidebarSortField(SidebarSortField::accessedDate);
        }
        // Rebuilt but not saved: updateBoardPreferences ignores the selected field while Recent is
        // open, so a save would carry nothing new.
        rebuildVisibleCardCaches();
        return;
    }

    if (field == SidebarSortField::accessedDate) {
        // Only the Recent view sorts by access date; the lists are still
        // sorted by the previous field.
        const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
        // Example: with importedDate in use, a request for accessedDate publishes accessedDate and
        // then importedDate again, while the record and the lists stay as they were.
        setSelectedSidebarSortField(m_lastNonRecentSidebarSortField);
        return;
    }
    // An empty field leaves the remembered one alone, so there is still a real field to go back to
    // when Recent is left or accessedDate is refused.
    if (field)
        m_lastNonRecentSidebarSortField = *field;
    persistBoardPreferences();
    rebuildVisibleCardCaches();
}

void QuorvaneViewModel::setSidebarSortDirection(SidebarSortDirection direction)
{
    // Works like the sort field setter, except that no direction is refused: Recent and the other
    // views differ just in where the direction is remembered.
    const auto previous = m_sidebarSortDirection;
    publish(m_sidebarSortDirection, direction);
    if (direction == previous || m_isApplyingBoardPreferences)
        return;
    // Recent's direction is used again on the next visit. It is not written to the record, so it
    // lives no longer than this object.
    if (isRecent(m_explorerTarget)) {
        m_recentSidebarSortDirection = direction;
        rebuildVisibleCardCaches();
        return;
    }
    // updateBoardPreferences writes this copy instead of the visible direction while Recent is
    // open.
    m_lastNonRecentSidebarSortDirection = direction;
    persistBoardPreferences();
    rebuildVisibleCardCaches();
}

// ---- Display settings (persisted, lists untouched) -------------------------------------

void QuorvaneViewModel::setShowSidebarCardName(bool value)
{
    publishBoardSetting(m_showSidebarCardName, value, AfterSettingChange::persist);
    // Emitted on every call, even when the value is the same or a bulk load is running, so
    // listeners must cope with repeats. The next two setters do likewise.
    emit sidebarDisplayChanged();
}

void QuorvaneViewModel::setShowSidebarCardInfo(bool value)
{
    publishBoardSetting(m_showSidebarCardInfo, value, AfterSettingChange::persist);
    emit sidebarDisplayChanged();
}

void QuorvaneViewModel::setSelectedSidebarCardInfoField(SidebarCardInfoField field)
{
    publishBoardSetting(m_selectedSidebarCardInfoField, field, AfterSettingChange::persist);
    emit sidebarDisplayChanged();
}

void QuorvaneViewModel::setTextZoomScale(double scale)
{
    // Takes the scale as given. The limits hold because adjustTextZoom and restoreBoardPreferences
    // pass their computed or stored values through clampedTextZoom first.
    publishBoardSetting(m_textZoomScale, scale, AfterSettingChange::persist);
}

// ---- Filters (persisted and rebuilt) ------------------------------------------------------

void QuorvaneViewModel::setSelectedSidebarAspectRatios(QSet<QString> value)
{
    // A filter decides which cards are listed, so a save alone would leave the lists showing the
    // result of the old filter.
    publishBoardSetting(m_selectedSidebarAspectRatios, std::move(value), AfterSettingChange::persistAndRebuild);
}

void QuorvaneViewModel::setSidebarFilterNameQuery(QString value)
{
    publishBoardSetting(m_sidebarFilterNameQuery, std::move(value), AfterSettingChange::persistAndRebuild);
}

void QuorvaneViewModel::setSelectedSidebarFileTypes(QSet<QString> value)
{
    publishBoardSetting(m_selectedSidebarFileTypes, std::move(value), AfterSettingChange::persistAndRebuild);
}

void QuorvaneViewModel::setSidebarFilterSizeUnit(FilterSizeUnit value)
{
    publishBoardSetting(m_sidebarFilterSizeUnit, std::move(value), AfterSettingChange::persistAndRebuild);
}

void QuorvaneViewModel::setSidebarFilterNotePresence(FilterPresenceSelection value)
{
    publishBoardSetting(m_sidebarFilterNotePresence, std::move(value), AfterSettingChange::persistAndRebuild);
}

void QuorvaneViewModel::setSidebarFilterURLPresence(FilterPresenceSelection value)
{
    publishBoardSetting(m_sidebarFilterURLPresence, std::move(value), AfterSettingChange::persistAndRebuild);
}

// Shared body of the six range setters. The member pointer picks the text to clean, publish and
// compare, so all six treat an edit alike.
void QuorvaneViewModel::applyRangeText(QString QuorvaneViewModel::*member, QString text)
{
    // A copy, not a reference: the member is replaced before the comparison with the old text is
    // made.
    const QString previous = this->*member;
    // Cleaned even while settings are applied in bulk.
    const QString cleaned = NumericFilterInput::sanitizedNumericFilterInput(text);
    publish(this->*member, cleaned);
    // A typed character that the cleaner dropped still counts as an edit.
    const bool changedValue = cleaned != text || text != previous;
    // Example: the field holds 12 and 12a is typed. If the cleaner returns 12, cleaned equals
    // previous but differs from text, so the edit still saves and rebuilds. Entering a plain 12
    // again differs in neither test and stops here.
    if (!changedValue || m_isApplyingBoardPreferences)
        return;
    persistBoardPreferences();
    rebuildVisibleCardCaches();
}

void QuorvaneViewModel::setSidebarFilterWidthMinText(QString text)
{
    applyRangeText(&QuorvaneViewModel::m_sidebarFilterWidthMinText, std::move(text));
}

void QuorvaneViewModel::setSidebarFilterWidthMaxText(QString text)
{
    applyRangeText(&QuorvaneViewModel::m_sidebarFilterWidthMaxText, std::move(text));
}

void QuorvaneViewModel::setSidebarFilterHeightMinText(QString text)
{
    applyRangeText(&QuorvaneViewModel::m_sidebarFilterHeightMinText, std::move(text));
}

void QuorvaneViewModel::setSidebarFilterHeightMaxText(QString text)
{
    applyRangeText(&QuorvaneViewModel::m_sidebarFilterHeightMaxText, std::move(text));
}

void QuorvaneViewModel::setSidebarFilterSizeMinText(QString text)
{
    applyRangeText(&QuorvaneViewModel::m_sidebarFilterSizeMinText, std::move(text));
}

void QuorvaneViewModel::setSidebarFilterSizeMaxText(QString text)
{
    applyRangeText(&QuorvaneViewModel::m_sidebarFilterSizeMaxText, std::move(text));
}

// ---- The board preferences record ----------------------------------------------------------

std::shared_ptr<BoardPreferences> QuorvaneViewModel::boardPreferences(bool createIfMissing)
{
    // Callers have to test for null: it comes back without a model context and also after a failed
    // read, which is logged below.
    if (!m_modelContext)
        return nullptr;
    // A failed read never creates a record: the store may already hold one.
    auto record = createIfMissing ? BoardPreferences::fetchOrInsert(*m_modelContext)
                                  : BoardPreferences::fetchCurrent(*m_modelContext);
    if (!record.ok()) {
        logFailure(QStringLiteral("read the board preferences"), record.errorString());
        return nullptr;
    }
    return record.value();
}

double QuorvaneViewModel::clampedTextZoom(double value)
{
    // NaN is caught first because ordering comparisons with it are false: it would slip past the
    // lower limit and through std::min, and come out as NaN.
    if (std::isnan(value))
        return 1.0;
    // Minus infinity ends here as well. Plus infinity is brought down to textZoomMax by std::min
    // below.
    if (value <= textZoomMin)
        return textZoomMin;
    // Rounding to hundredths removes the drift of repeated 0.1 steps. In a double, 1.1 plus 0.1 is
    // 1.2000000000000002; times 100 it rounds to 120, and the division gives 1.2, as long as that
    // lies within the limits.
    return std::round(std::min(value, textZoomMax) * 100.0) / 100.0;
}

void QuorvaneViewModel::restoreBoardPreferences()
{
    // Asks without creating, so that merely loading the settings does not insert a record.
    const auto record = boardPreferences(false);
    if (!record) {
        // Without a record just the zoom goes back to its default. The sort, filters and display
        // options keep the values they already have.
        const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
        setTextZoomScale(1.0);
        return;
    }

    // Stored text that names no known value falls back to a default instead of stopping the
    // restore: importedDate, descending, modifiedDate, MB, and any for both presence filters. A
    // stored accessedDate also becomes importedDate, because this field ends up as the sort for
    // the views outside Recent.
    auto field = sidebarSortFieldFromString(record->sidebarSortFieldRawValue()).value_or(SidebarSortField::importedDate);
    if (field == SidebarSortField::accessedDate)
        field = SidebarSortField::importedDate;
    const auto direction =
        sidebarSortDirectionFromString(record->sidebarSortDirectionRawValue()).value_or(SidebarSortDirection::descending);
    const auto infoField =
        sidebarCardInfoFieldFromString(record->sidebarCardInfoFieldRawValue()).value_or(SidebarCardInfoField::modifiedDate);
    const auto unit = filterSizeUnitFromString(record->sidebarFilterSizeUnitRawValue()).value_or(FilterSizeUnit::mb);
    const auto presence = [](const QString& text) {
        return filterPresenceSelectionFromString(text).value_or(FilterPresenceSelection::any);
    };

    {
        // Without the flag, the first sort or range setter that sees a change would call
        // persistBoardPreferences and write members not yet restored over the stored values.
        const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
        if (isRecent(m_explorerTarget)) {
            // The Recent view keeps its own sort through a reload; the stored
            // sort comes back when the view is left.
            setSelectedSidebarSortField(SidebarSortField::accessedDate);
            setSidebarSortDirection(m_recentSidebarSortDirection);
        } else {
            setSelectedSidebarSortField(field);
            setSidebarSortDirection(direction);
        }
        setShowSidebarCardName(record->showSidebarCardName());
        setShowSidebarCardInfo(record->showSidebarCardInfo());
        setSelectedSidebarCardInfoField(infoField);
        setSelectedSidebarAspectRatios(
            SelectionSetEncoding::decodedSelectionSet(record->sidebarFilterAspectRatiosRawValue()));
        setSidebarFilterNameQuery(record->sidebarFilterNameQuery());
        setSelectedSidebarFileTypes(SelectionSetEncoding::decodedSelectionSet(record->sidebarFilterFileTypesRawValue()));
        // These texts pass through applyRangeText, which cleans them under the flag too, so
        // characters the cleaner rejects do not reach the members from the record.
        setSidebarFilterWidthMinText(record->sidebarFilterWidthMinText());
        setSidebarFilterWidthMaxText(record->sidebarFilterWidthMaxText());
        setSidebarFilterHeightMinText(record->sidebarFilterHeightMinText());
        setSidebarFilterHeightMaxText(record->sidebarFilterHeightMaxText());
        setSidebarFilterSizeMinText(record->sidebarFilterSizeMinText());
        setSidebarFilterSizeMaxText(record->sidebarFilterSizeMaxText());
        setSidebarFilterSizeUnit(unit);
        setSidebarFilterNotePresence(presence(record->sidebarFilterNotePresenceRawValue()));
        setSidebarFilterURLPresence(presence(record->sidebarFilterURLPresenceRawValue()));
        // A stored scale may lie outside the limits or be NaN, so it is clamped before use.
        setTextZoomScale(clampedTextZoom(record->textZoomScale()));
    }
    // Set directly, because the sort setters returned early under the flag. With Recent open, this
    // pair holds the stored sort until another view is chosen.
    m_lastNonRecentSidebarSortField = field;
    m_lastNonRecentSidebarSortDirection = direction;
}

void QuorvaneViewModel::updateBoardPreferences()
{
    // Creates the record if there is none yet. On null nothing is copied, and the members keep
    // their values unsaved.
    const auto record = boardPreferences(true);
    if (!record)
        return;
    if (isRecent(m_explorerTarget)) {
        // The Recent view's sort lives in memory only; the record keeps the
        // sort the user chose for the other views.
        record->setSidebarSortFieldRawValue(storedSortField(m_lastNonRecentSidebarSortField));
        record->setSidebarSortDirectionRawValue(toString(m_lastNonRecentSidebarSortDirection));
    } else {
        record->setSidebarSortFieldRawValue(storedSortField(m_selectedSidebarSortField));
        record->setSidebarSortDirectionRawValue(toString(m_sidebarSortDirection));
    }
    // The settings from here down to the zoom are read back in restoreBoardPreferences. A new
    // setting has to be added in both places, or it will not survive a reload.
    record->setShowSidebarCardName(m_showSidebarCardName);
    record->setShowSidebarCardInfo(m_showSidebarCardInfo);
    record->setSidebarCardInfoFieldRawValue(toString(m_selectedSidebarCardInfoField));
    record->setSidebarFilterAspectRatiosRawValue(SelectionSetEncoding::encodedSelectionSet(m_selectedSidebarAspectRatios));
    record->setSidebarFilterNameQuery(m_sidebarFilterNameQuery);
    record->setSidebarFilterFileTypesRawValue(SelectionSetEncoding::encodedSelectionSet(m_selectedSidebarFileTypes));
    record->setSidebarFilterWidthMinText(m_sidebarFilterWidthMinText);
    record->setSidebarFilterWidthMaxText(m_sidebarFilterWidthMaxText);
    record->setSidebarFilterHeightMinText(m_sidebarFilterHeightMinText);
    record->setSidebarFilterHeightMaxText(m_sidebarFilterHeightMaxText);
    record->setSidebarFilterSizeMinText(m_sidebarFilterSizeMinText);
    record->setSidebarFilterSizeMaxText(m_sidebarFilterSizeMaxText);
    // The literal must stay a text that filterSizeUnitFromString understands, since
    // restoreBoardPreferences turns unknown text into MB and a stored KB would be lost.
    record->setSidebarFilterSizeUnitRawValue(m_sidebarFilterSizeUnit == FilterSizeUnit::kb ? QStringLiteral("KB")
                                                                                          : QStringLiteral("MB"));
    record->setSidebarFilterNotePresenceRawValue(toString(m_sidebarFilterNotePresence));
    record->setSidebarFilterURLPresenceRawValue(toString(m_sidebarFilterURLPresence));
    record->setTextZoomScale(m_textZoomScale);
    // Stamped on every update, even when no setting differs from what the record held.
    record->setUpdatedAt(m_clock.now());
}

// ---- Recent view, resets, derived values ---------------------------------------------------

void QuorvaneViewModel::applySortStateForExplorerTargetTransition(ExplorerTarget from, ExplorerTarget to)
{
    const bool entering = isRecent(to);
    const bool leaving = isRecent(from);
    // Equal flags mean that Recent is not involved, as from All to Trash, or that it is at both
    // ends. The sort then carries over unchanged.
    if (entering == leaving)
        return;
    // The choice rests on from and to, not on m_explorerTarget. Under the flag the setters return
    // before they look at the target, so this works both before and after the target itself is
    // changed.
    const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
    if (entering) {
        // The current sort must be remembered before the setters below overwrite it. If no field
        // is chosen, the one remembered earlier stays.
        if (m_selectedSidebarSortField) {
            m_lastNonRecentSidebarSortField = *m_selectedSidebarSortField == SidebarSortField::accessedDate
                                                  ? SidebarSortField::importedDate
                                                  : *m_selectedSidebarSortField;
        }
        m_lastNonRecentSidebarSortDirection = m_sidebarSortDirection;
        setSelectedSidebarSortField(SidebarSortField::accessedDate);
        setSidebarSortDirection(m_recentSidebarSortDirection);
    } else {
        // Recent's direction needs no saving here, as setSidebarSortDirection noted it when it was
        // changed. Neither branch saves or rebuilds.
        setSelectedSidebarSortField(m_lastNonRecentSidebarSortField);
        setSidebarSortDirection(m_lastNonRecentSidebarSortDirection);
    }
}

void QuorvaneViewModel::resetSidebarFilters()
{
    // With no filter active, both the save and the rebuild are spared.
    if (!hasActiveSidebarFilters())
        return;
    {
        // The twelve filters are cleared as one change: a single save and a single rebuild follow
        // after the block, when the whole set is in its final state.
        const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
        setSelectedSidebarAspectRatios({});
        setSelectedSidebarFileTypes({});
        setSidebarFilterNameQuery(QString());
        setSidebarFilterWidthMinText(QString());
        setSidebarFilterWidthMaxText(QString());
        setSidebarFilterHeightMinText(QString());
        setSidebarFilterHeightMaxText(QString());
        setSidebarFilterSizeMinText(QString());
        setSidebarFilterSizeMaxText(QString());
        setSidebarFilterSizeUnit(FilterSizeUnit::mb);
        setSidebarFilterNotePresence(FilterPresenceSelection::any);
        setSidebarFilterURLPresence(FilterPresenceSelection::any);
    }
    persistBoardPreferences();
    rebuildVisibleCardCaches();
}

void QuorvaneViewModel::resetSidebarPreferencesToDefaults()
{
    // The flag stays set to the end of the function. Unlike resetSidebarFilters, nothing is saved
    // or rebuilt afterwards, so a caller that needs either has to ask for it.
    const QScopedValueRollback<bool> applying(m_isApplyingBoardPreferences, true);
    // Assigned directly, since the setters leave the remembered sorts alone under the flag. With
    // Recent open, the old sort would otherwise return on leaving it.
    m_lastNonRecentSidebarSortField = SidebarSortField::importedDate;
    m_lastNonRecentSidebarSortDirection = SidebarSortDirection::descending;
    m_recentSidebarSortDirection = SidebarSortDirection::descending;
    setSelectedSidebarSortField(SidebarSortField::importedDate);
    setSidebarSortDirection(SidebarSortDirection::descending);
    setShowSidebarCardName(false);
    setShowSidebarCardInfo(false);
    setSelectedSidebarCardInfoField(SidebarCardInfoField::modifiedDate);
    setSelectedSidebarAspectRatios({});
    setSidebarFilterNameQuery(QString());
    setSelectedSidebarFileTypes({});
    setSidebarFilterWidthMinText(QString());
    setSidebarFilterWidthMaxText(QString());
    setSidebarFilterHeightMinText(QString());
    setSidebarFilterHeightMaxText(QString());
    setSidebarFilterSizeMinText(QString());
    setSidebarFilterSizeMaxText(QString());
    setSidebarFilterSizeUnit(FilterSizeUnit::mb);
    setSidebarFilterNotePresence(FilterPresenceSelection::any);
    setSidebarFilterURLPresence(FilterPresenceSelection::any);
    setTextZoomScale(1.0);
}

bool QuorvaneViewModel::hasActiveSidebarFilters() const
{
    return filterCriteria().hasActiveFilters();
}

bool QuorvaneViewModel::hasActiveSidebarSearch() const
{
    // A query made of spaces alone counts as no search.
    return !windowManager().sidebarSearchQuery().trimmed().isEmpty();
}

std::vector<SidebarSortField> QuorvaneViewModel::availableSidebarSortFields() const
{
    std::vector<SidebarSortField> fields;
    // Keeps the order of allCases. accessedDate is offered in Recent alone, in line with
    // setSelectedSidebarSortField, which turns it down elsewhere.
    for (const auto field : SidebarVocabulary<SidebarSortField>::allCases) {
        if (field != SidebarSortField::accessedDate || isRecent(m_explorerTarget))
            fields.push_back(field);
    }
    return fields;
}

} // namespace quorvane
