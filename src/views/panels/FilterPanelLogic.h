#pragma once

#include "models/SidebarFilterFacets.h"
#include "models/SidebarVocabulary.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace quorvane {

class QuorvaneViewModel;

enum class FilterPanelSection { aspectRatio, name, fileType, resolution, fileSize, note, url };
enum class FilterDraftField {
    name,
    resolutionWidthMin,
    resolutionWidthMax,
    resolutionHeightMin,
    resolutionHeightMax,
    fileSizeMin,
    fileSizeMax
};
enum class FilterDraftGroup { name, resolution, fileSize };

inline constexpr std::array<FilterPanelSection, 7> allFilterPanelSections{
    FilterPanelSection::aspectRatio, FilterPanelSection::name, FilterPanelSection::fileType,
    FilterPanelSection::resolution,  FilterPanelSection::fileSize, FilterPanelSection::note,
    FilterPanelSection::url};

QString filterSectionTitle(FilterPanelSection section);
FilterDraftGroup filterDraftGroup(FilterDraftField field);

// Which group a focus change applies: the old field's, unless focus stays
// within that group (or there was no old field).
std::optional<FilterDraftGroup> groupToCommitOnFocusTransition(std::optional<FilterDraftField> from,
                                                               std::optional<FilterDraftField> to);

// The seven text drafts of the panel, one per field.
class FilterDrafts {
public:
    QString text(FilterDraftField field) const { return m_texts[size_t(field)]; }
    // What a field shows: range fields keep only what the board would store.
    void setText(FilterDraftField field, const QString& text);

    void syncAll(const QuorvaneViewModel& viewModel);
    void sync(FilterPanelSection section, const QuorvaneViewModel& viewModel);
    // Writes each draft of the group that differs from its applied text.
    void commit(FilterDraftGroup group, QuorvaneViewModel& viewModel) const;

private:
    std::array<QString, 7> m_texts;
};

QString appliedFilterText(FilterDraftField field, const QuorvaneViewModel& viewModel);

QString selectionSummary(const QSet<QString>& values);
QString rangeSummary(const QString& min, const QString& max);
QString compactNumberString(double value);
QString presenceLabel(FilterPresenceSelection selection);
QString filterSectionSummary(FilterPanelSection section, const QuorvaneViewModel& viewModel);

struct FilterChecklistItem {
    QString value;
    QString title;
    bool operator==(const FilterChecklistItem&) const = default;
};
// The keys the board's cards carry, and the ticked ones none carries (count 0).
std::vector<FilterChecklistItem> aspectRatioItems(const SidebarFilterFacets& facets, const QSet<QString>& selected);
std::vector<FilterChecklistItem> fileTypeItems(const SidebarFilterFacets& facets, const QSet<QString>& selected);
int checklistPanelHeight(int itemCount);

// "Min"/"Max" or the smallest/largest known value for the field.
QString filterPlaceholder(FilterDraftField field, const SidebarFilterFacets& facets, FilterSizeUnit unit);

void resetFilterSection(FilterPanelSection section, QuorvaneViewModel& viewModel);
bool isFilterSectionReset(FilterPanelSection section, const QuorvaneViewModel& viewModel);

} // namespace quorvane
