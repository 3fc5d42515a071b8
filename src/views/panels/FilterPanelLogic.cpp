/*
 * Turns the filter state held by the view model into the texts, checklists and reset state of a
 * filter panel, and carries typed text back the other way. The typed text waits in FilterDrafts:
 * sync and syncAll copy the applied texts in, setText changes only the draft, and commit writes
 * one group of fields back to the view model. Which group is due for a commit follows from where
 * focus was and where it went. The free functions keep no state of their own, so summaries and
 * reset checks read the view model afresh and show applied values, not drafts.
 */
#include "views/panels/FilterPanelLogic.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/sidebar/NumericFilterInput.h"

#include <algorithm>
#include <cmath>

namespace quorvane {

// The switch has no default branch, so the empty string after it is reached only by a value that
// matches no case.
QString filterSectionTitle(FilterPanelSection section)
{
    switch (section) {
    case FilterPanelSection::aspectRatio:
        return QStringLiteral("Aspect Ratio");
    case FilterPanelSection::name:
        return QStringLiteral("Name");
    case FilterPanelSection::fileType:
        return QStringLiteral("File Type");
    case FilterPanelSection::resolution:
        return QStringLiteral("Resolution");
    case FilterPanelSection::fileSize:
        return QStringLiteral("File Size");
    case FilterPanelSection::note:
        return QStringLiteral("Note");
    case FilterPanelSection::url:
        return QStringLiteral("URL");
    }
    return QString();
}

// Fields in one group are committed together, so the four width and height bounds count as a
// single edit.
FilterDraftGroup filterDraftGroup(FilterDraftField field)
{
    switch (field) {
    case FilterDraftField::name:
        return FilterDraftGroup::name;
    case FilterDraftField::fileSizeMin:
    case FilterDraftField::fileSizeMax:
        return FilterDraftGroup::fileSize;
    // Besides the four resolution bounds, this also takes in any field added to the enum later, so
    // a new field of another group needs its own case above.
    default:
        return FilterDraftGroup::resolution;
    }
}

// Gives the group whose drafts must be applied when focus moves, or nothing. Going from the
// minimum width to the maximum height stays inside resolution and commits nothing. Going from the
// minimum width to the minimum file size, or to no field at all, commits resolution.
std::optional<FilterDraftGroup> groupToCommitOnFocusTransition(std::optional<FilterDraftField> from,
                                                               std::optional<FilterDraftField> to)
{
    // Without a field that had focus before, there is no edit to finish, whatever gains focus now.
    if (!from)
        return std::nullopt;
    if (to && filterDraftGroup(*to) == filterDraftGroup(*from))
        return std::nullopt;
    return filterDraftGroup(*from);
}

// The reading half of a pair with writeAppliedFilterText. Both must map a field to the same view
// model property, because commit compares through this one and writes through the other.
QString appliedFilterText(FilterDraftField field, const QuorvaneViewModel& viewModel)
{
    switch (field) {
    case FilterDraftField::name:
        return viewModel.sidebarFilterNameQuery();
    case FilterDraftField::resolutionWidthMin:
        return viewModel.sidebarFilterWidthMinText();
    case FilterDraftField::resolutionWidthMax:
        return viewModel.sidebarFilterWidthMaxText();
    case FilterDraftField::resolutionHeightMin:
        return viewModel.sidebarFilterHeightMinText();
    case FilterDraftField::resolutionHeightMax:
        return viewModel.sidebarFilterHeightMaxText();
    case FilterDraftField::fileSizeMin:
        return viewModel.sidebarFilterSizeMinText();
    case FilterDraftField::fileSizeMax:
        return viewModel.sidebarFilterSizeMaxText();
    }
    return QString();
}

namespace {

void writeAppliedFilterText(FilterDraftField field, const QString& text, QuorvaneViewModel& viewModel)
{
    switch (field) {
    case FilterDraftField::name:
        viewModel.setSidebarFilterNameQuery(text);
        break;
    case FilterDraftField::resolutionWidthMin:
        viewModel.setSidebarFilterWidthMinText(text);
        break;
    case FilterDraftField::resolutionWidthMax:
        viewModel.setSidebarFilterWidthMaxText(text);
        break;
    case FilterDraftField::resolutionHeightMin:
        viewModel.setSidebarFilterHeightMinText(text);
        break;
    case FilterDraftField::resolutionHeightMax:
        viewModel.setSidebarFilterHeightMaxText(text);
        break;
    case FilterDraftField::fileSizeMin:
        viewModel.setSidebarFilterSizeMinText(text);
        break;
    case FilterDraftField::fileSizeMax:
        viewModel.setSidebarFilterSizeMaxText(text);
        break;
    }
}

// Must agree with filterDraftGroup: a field missing here would still name its group on a focus
// change, yet its draft would be neither committed nor reloaded by sync.
std::vector<FilterDraftField> fieldsOf(FilterDraftGroup group)
{
    switch (group) {
    case FilterDraftGroup::name:
        return {FilterDraftField::name};
    case FilterDraftGroup::resolution:
        return {FilterDraftField::resolutionWidthMin, FilterDraftField::resolutionWidthMax,
                FilterDraftField::resolutionHeightMin, FilterDraftField::resolutionHeightMax};
    case FilterDraftGroup::fileSize:
        return {FilterDraftField::fileSizeMin, FilterDraftField::fileSizeMax};
    }
    return {};
}

QString trimmedText(const QString& text)
{
    return text.trimmed();
}

} // namespace

// Changes the draft alone; the view model sees the text once commit runs for the field's group.
// The name is kept exactly as typed, spaces included.
void FilterDrafts::setText(FilterDraftField field, const QString& text)
{
    // The same cleaning as the board's setter, so a field never shows a
    // bound that is not the one applied.
    m_texts[size_t(field)] =
        field == FilterDraftField::name ? text : NumericFilterInput::sanitizedNumericFilterInput(text);
}

// Overwrites every draft, so text typed but not committed is lost.
void FilterDrafts::syncAll(const QuorvaneViewModel& viewModel)
{
    // The index is cast straight to a field, so the enum values must run from 0 without gaps and
    // match the size of m_texts.
    for (size_t i = 0; i < m_texts.size(); ++i)
        m_texts[i] = appliedFilterText(FilterDraftField(i), viewModel);
}

// Reloads the drafts of one section and leaves those of the others as they are, so pending text
// elsewhere survives.
void FilterDrafts::sync(FilterPanelSection section, const QuorvaneViewModel& viewModel)
{
    std::optional<FilterDraftGroup> group;
    if (section == FilterPanelSection::name)
        group = FilterDraftGroup::name;
    else if (section == FilterPanelSection::resolution)
        group = FilterDraftGroup::resolution;
    else if (section == FilterPanelSection::fileSize)
        group = FilterDraftGroup::fileSize;
    // Aspect ratio, file type, note and URL have no typed fields, so there is nothing to reload
    // for them.
    if (!group)
        return;
    for (FilterDraftField field : fieldsOf(*group))
        m_texts[size_t(field)] = appliedFilterText(field, viewModel);
}

void FilterDrafts::commit(FilterDraftGroup group, QuorvaneViewModel& viewModel) const
{
    for (FilterDraftField field : fieldsOf(group)) {
        // A setter is called only for a field whose text really differs, so committing an
        // untouched group changes nothing in the view model.
        if (appliedFilterText(field, viewModel) != text(field))
            writeAppliedFilterText(field, text(field), viewModel);
    }
}

QString selectionSummary(const QSet<QString>& values)
{
    if (values.isEmpty())
        return QStringLiteral("Any");
    // A QSet has no fixed order. Sorting keeps the summary the same for the same selection.
    QStringList sorted(values.begin(), values.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QStringLiteral(", "));
}

// Gives "100-500" for both bounds, "100+" for a minimum alone, "0-500" for a maximum alone and
// "Any" for none. The bounds are joined as text, with no check that the minimum is the smaller
// one.
QString rangeSummary(const QString& min, const QString& max)
{
    const QString low = trimmedText(min);
    const QString high = trimmedText(max);
    if (!low.isEmpty() && !high.isEmpty())
        return low + QLatin1Char('-') + high;
    if (!low.isEmpty())
        return low + QLatin1Char('+');
    if (!high.isEmpty())
        return QStringLiteral("0-") + high;
    return QStringLiteral("Any");
}

// Whole numbers lose their decimals and others are rounded to one: 2.0 gives "2" and 1.5 gives
// "1.5". The test comes before the rounding, so 2.96 gives "3.0", not "3".
QString compactNumberString(double value)
{
    if (value == std::round(value))
        return QString::number(qint64(std::llround(value)));
    return QString::asprintf("%.1f", value);
}

QString presenceLabel(FilterPresenceSelection selection)
{
    switch (selection) {
    case FilterPresenceSelection::any:
        return QStringLiteral("Any");
    case FilterPresenceSelection::yes:
        return QStringLiteral("True");
    case FilterPresenceSelection::no:
        return QStringLiteral("False");
    }
    return QString();
}

QString filterSectionSummary(FilterPanelSection section, const QuorvaneViewModel& viewModel)
{
    switch (section) {
    case FilterPanelSection::aspectRatio:
        return selectionSummary(viewModel.selectedSidebarAspectRatios());
    case FilterPanelSection::name: {
        // A name of nothing but spaces reads as "Any", in line with isFilterSectionReset, which
        // treats it as reset too.
        const QString query = trimmedText(viewModel.sidebarFilterNameQuery());
        return query.isEmpty() ? QStringLiteral("Any") : query;
    }
    case FilterPanelSection::fileType:
        return selectionSummary(viewModel.selectedSidebarFileTypes());
    case FilterPanelSection::resolution: {
        const QString width = rangeSummary(viewModel.sidebarFilterWidthMinText(), viewModel.sidebarFilterWidthMaxText());
        const QString height =
            rangeSummary(viewModel.sidebarFilterHeightMinText(), viewModel.sidebarFilterHeightMaxText());
        // "Any" from rangeSummary doubles as the sign for no bounds, here and for the file size
        // below, so the wording must change in all these places together. With only a minimum
        // width of 100 the result is "W 100+ / H Any".
        if (width == QLatin1String("Any") && height == QLatin1String("Any"))
            return QStringLiteral("Any");
        return QStringLiteral("W %1 / H %2").arg(width, height);
    }
    case FilterPanelSection::fileSize: {
        const QString range = rangeSummary(viewModel.sidebarFilterSizeMinText(), viewModel.sidebarFilterSizeMaxText());
        // Returns before the unit is added, so an open range never reads "Any MB".
        if (range == QLatin1String("Any"))
            return range;
        return range + (viewModel.sidebarFilterSizeUnit() == FilterSizeUnit::mb ? QStringLiteral(" MB")
                                                                                  : QStringLiteral(" KB"));
    }
    case FilterPanelSection::note:
        return presenceLabel(viewModel.sidebarFilterNotePresence());
    case FilterPanelSection::url:
        return presenceLabel(viewModel.sidebarFilterURLPresence());
    }
    return QString();
}

namespace {

// The counted keys, and the ticked ones no card carries any more with a count
// of 0: what is ticked must stay in reach to be unticked.
QStringList checklistKeys(const QHash<QString, int>& counts, const QSet<QString>& selected)
{
    // Hash keys come in no fixed order, so both callers sort the list. No key appears twice, since
    // a selected value is added only when it has no count.
    QStringList keys = counts.keys();
    for (const QString& value : selected) {
        if (!counts.contains(value))
            keys.append(value);
    }
    return keys;
}

} // namespace

// The item carries the bare key next to its label, so the label can change without touching the
// value that gets selected.
std::vector<FilterChecklistItem> aspectRatioItems(const SidebarFilterFacets& facets, const QSet<QString>& selected)
{
    QStringList keys = checklistKeys(facets.aspectRatioCounts, selected);
    std::sort(keys.begin(), keys.end(), compareAspectRatioKeys);
    std::vector<FilterChecklistItem> items;
    // For a selected key that has no count, value() returns 0, which gives the "(0)" in its label.
    for (const QString& key : keys)
        items.push_back({key, QStringLiteral("%1 (%2)").arg(key).arg(facets.aspectRatioCounts.value(key))});
    return items;
}

std::vector<FilterChecklistItem> fileTypeItems(const SidebarFilterFacets& facets, const QSet<QString>& selected)
{
    QStringList keys = checklistKeys(facets.fileTypeCounts, selected);
    // Sorts the keys as stored, before the label turns them to upper case, so keys that differ in
    // case are ordered by their stored form.
    std::sort(keys.begin(), keys.end());
    std::vector<FilterChecklistItem> items;
    for (const QString& key : keys)
        items.push_back({key, QStringLiteral("%1 (%2)").arg(key.toUpper()).arg(facets.fileTypeCounts.value(key))});
    return items;
}

// Height for a checklist laid out in two columns.
int checklistPanelHeight(int itemCount)
{
    // Rounds up to full rows, so 5 items need 3. An empty list still counts as one row.
    const int rows = (std::max(itemCount, 1) + 1) / 2;
    // Rows of 28 with gaps of 8 between them and 8 extra: 3 rows give 84 + 16 + 8 = 108. One row
    // would give 36 and is raised to 44; from 27 items on, 14 rows would give 504 and are held at
    // 500.
    return std::clamp(28 * rows + 8 * (rows - 1) + 8, 44, 500);
}

// Hints at the smallest or largest value among the counted ones, and falls back to a plain word
// when nothing has been counted.
QString filterPlaceholder(FilterDraftField field, const SidebarFilterFacets& facets, FilterSizeUnit unit)
{
    const bool isMin = field == FilterDraftField::resolutionWidthMin || field == FilterDraftField::resolutionHeightMin
                       || field == FilterDraftField::fileSizeMin;
    const QHash<qint64, int>* counts = nullptr;
    if (field == FilterDraftField::resolutionWidthMin || field == FilterDraftField::resolutionWidthMax)
        counts = &facets.widthCounts;
    else if (field == FilterDraftField::resolutionHeightMin || field == FilterDraftField::resolutionHeightMax)
        counts = &facets.heightCounts;
    else if (field == FilterDraftField::fileSizeMin || field == FilterDraftField::fileSizeMax)
        counts = &facets.fileSizeCounts;
    const QString fallback = isMin ? QStringLiteral("Min") : QStringLiteral("Max");
    if (!counts || counts->isEmpty())
        return fallback;
    // Kept in a local because keys() builds a new list on each call, and begin and end must belong
    // to the same one. The check above ensures it is not empty, so the result can be dereferenced.
    const auto keys = counts->keys();
    const qint64 value = isMin ? *std::min_element(keys.begin(), keys.end()) : *std::max_element(keys.begin(), keys.end());
    // The pointer tells which table was chosen. Widths and heights are shown as they are; only
    // file sizes are converted to the chosen unit.
    if (counts != &facets.fileSizeCounts)
        return QString::number(value);
    // A size of 1572864 shows as "1.5" in MB and as "1536" in KB.
    return compactNumberString(double(value) / (unit == FilterSizeUnit::mb ? 1048576.0 : 1024.0));
}

// Writes to the view model only. Drafts keep their old text until sync or syncAll is called, and a
// later commit would apply that text again.
void resetFilterSection(FilterPanelSection section, QuorvaneViewModel& viewModel)
{
    switch (section) {
    case FilterPanelSection::aspectRatio:
        viewModel.setSelectedSidebarAspectRatios({});
        break;
    case FilterPanelSection::name:
        viewModel.setSidebarFilterNameQuery(QString());
        break;
    case FilterPanelSection::fileType:
        viewModel.setSelectedSidebarFileTypes({});
        break;
    case FilterPanelSection::resolution:
        viewModel.setSidebarFilterWidthMinText(QString());
        viewModel.setSidebarFilterWidthMaxText(QString());
        viewModel.setSidebarFilterHeightMinText(QString());
        viewModel.setSidebarFilterHeightMaxText(QString());
        break;
    case FilterPanelSection::fileSize:
        viewModel.setSidebarFilterSizeMinText(QString());
        viewModel.setSidebarFilterSizeMaxText(QString());
        // The unit is part of the section's state, and MB is its reset value. isFilterSectionReset
        // tests for the same unit, so the two must change together.
        viewModel.setSidebarFilterSizeUnit(FilterSizeUnit::mb);
        break;
    case FilterPanelSection::note:
        viewModel.setSidebarFilterNotePresence(FilterPresenceSelection::any);
        break;
    case FilterPanelSection::url:
        viewModel.setSidebarFilterURLPresence(FilterPresenceSelection::any);
        break;
    }
}

// The counterpart of resetFilterSection: each section must test the same properties that are
// cleared there, or a section just reset would still count as filtered.
bool isFilterSectionReset(FilterPanelSection section, const QuorvaneViewModel& viewModel)
{
    switch (section) {
    case FilterPanelSection::aspectRatio:
        return viewModel.selectedSidebarAspectRatios().isEmpty();
    case FilterPanelSection::name:
        return trimmedText(viewModel.sidebarFilterNameQuery()).isEmpty();
    case FilterPanelSection::fileType:
        return viewModel.selectedSidebarFileTypes().isEmpty();
    case FilterPanelSection::resolution:
        return viewModel.sidebarFilterWidthMinText().isEmpty() && viewModel.sidebarFilterWidthMaxText().isEmpty()
               && viewModel.sidebarFilterHeightMinText().isEmpty() && viewModel.sidebarFilterHeightMaxText().isEmpty();
    case FilterPanelSection::fileSize:
        // Choosing KB with both bounds empty already counts as a change, although the summary
        // still reads "Any".
        return viewModel.sidebarFilterSizeMinText().isEmpty() && viewModel.sidebarFilterSizeMaxText().isEmpty()
               && viewModel.sidebarFilterSizeUnit() == FilterSizeUnit::mb;
    case FilterPanelSection::note:
        return viewModel.sidebarFilterNotePresence() == FilterPresenceSelection::any;
    case FilterPanelSection::url:
        return viewModel.sidebarFilterURLPresence() == FilterPresenceSelection::any;
    }
    return true;
}

} // namespace quorvane
