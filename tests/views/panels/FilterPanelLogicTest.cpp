/*
 * Checks the decisions behind the filter panel without making a widget. The plain tests feed
 * values to free functions for focus changes, summaries, placeholders and checklist rows. The
 * fixture tests add a view model: text goes into FilterDrafts, which cleans it, and commit() hands
 * over one group at a time. Section summaries and the reset state are then read back from the view
 * model, so they reflect committed values and not pending drafts.
 */
#include "viewmodels/model/ViewModelFixture.h"
#include "views/panels/FilterPanelLogic.h"

namespace quorvane::test {
namespace {

TEST(FilterPanelLogic, FocusMovesCommitOnlyWhenLeavingAGroup)
{
    using F = FilterDraftField;
    using G = FilterDraftGroup;
    struct Case {
        std::optional<F> from;
        std::optional<F> to;
        std::optional<G> commits;
    };
    // No value stands for focus outside the filter fields. A move commits the group it leaves, so
    // width minimum to height maximum commits nothing, as both belong to the resolution group,
    // while width maximum to file size minimum commits the resolution.
    const Case cases[] = {
        {std::nullopt, F::name, std::nullopt},
        {F::name, std::nullopt, G::name},
        {F::resolutionWidthMin, F::resolutionHeightMax, std::nullopt},
        {F::resolutionWidthMax, F::fileSizeMin, G::resolution},
        {F::fileSizeMin, F::fileSizeMax, std::nullopt},
        {F::fileSizeMax, F::name, G::fileSize},
        {F::resolutionHeightMin, std::nullopt, G::resolution},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupToCommitOnFocusTransition(c.from, c.to), c.commits);
}

TEST(FilterPanelLogic, SummariesAndSizes)
{
    EXPECT_EQ(selectionSummary({}), QStringLiteral("Any"));
    // The summary does not keep the order given: the values come out in text order, "16:9" before
    // "4:3". The checklist orders the same two by ratio, the other way round.
    EXPECT_EQ(selectionSummary({QStringLiteral("4:3"), QStringLiteral("16:9")}), QStringLiteral("16:9, 4:3"));
    // Bounds are trimmed first, so a lone space counts as no bound. A missing maximum gives an
    // open range with a plus sign, and a missing minimum is written as 0.
    const std::tuple<const char*, const char*, const char*> ranges[] = {
        {"100", "800", "100-800"}, {" 1920 ", "", "1920+"}, {"", "600", "0-600"}, {" ", "", "Any"}};
    for (const auto& [min, max, expected] : ranges)
        EXPECT_EQ(rangeSummary(QString::fromLatin1(min), QString::fromLatin1(max)), QString::fromLatin1(expected));
    EXPECT_EQ(compactNumberString(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(compactNumberString(1536), QStringLiteral("1536"));
    // The heights fit two entries to a row of 36, held between 44 and 500. Three entries need two
    // rows, 72; 26 need 13 rows, 468; 27 would need 14 rows, 504, and are cut to 500. One or two
    // entries would need 36 and are raised to 44.
    const std::pair<int, int> heights[] = {{0, 44}, {1, 44}, {2, 44}, {3, 72}, {4, 72}, {26, 468}, {27, 500}, {400, 500}};
    for (const auto& [count, height] : heights)
        EXPECT_EQ(checklistPanelHeight(count), height) << count;
}

TEST(FilterPanelLogic, PlaceholdersFollowTheFacetsAndTheUnit)
{
    SidebarFilterFacets facets;
    // With no counts there is no smallest or largest value to suggest, so the plain words stand
    // in.
    EXPECT_EQ(filterPlaceholder(FilterDraftField::resolutionWidthMin, facets, FilterSizeUnit::mb), QStringLiteral("Min"));
    EXPECT_EQ(filterPlaceholder(FilterDraftField::fileSizeMax, facets, FilterSizeUnit::kb), QStringLiteral("Max"));
    // Sizes are keyed in bytes and the placeholder converts them to the chosen unit: 1572864 is
    // 1.5 MB or 1536 KB, and 2048 is 2 KB.
    facets.fileSizeCounts = {{1572864, 1}, {2048, 2}};
    facets.widthCounts = {{640, 1}, {1920, 3}};
    EXPECT_EQ(filterPlaceholder(FilterDraftField::fileSizeMax, facets, FilterSizeUnit::mb), QStringLiteral("1.5"));
    EXPECT_EQ(filterPlaceholder(FilterDraftField::fileSizeMax, facets, FilterSizeUnit::kb), QStringLiteral("1536"));
    EXPECT_EQ(filterPlaceholder(FilterDraftField::fileSizeMin, facets, FilterSizeUnit::kb), QStringLiteral("2"));
    EXPECT_EQ(filterPlaceholder(FilterDraftField::resolutionWidthMax, facets, FilterSizeUnit::mb), QStringLiteral("1920"));
}

TEST(FilterPanelLogic, ChecklistsOrderAspectsByRatioAndTypesByText)
{
    SidebarFilterFacets facets;
    facets.aspectRatioCounts = {{QStringLiteral("16:9"), 12}, {QStringLiteral("4:3"), 2}};
    facets.fileTypeCounts = {{QStringLiteral("png"), 40}, {QStringLiteral("gif"), 1}};
    // 4:3 is about 1.33 and 16:9 about 1.78, so the ratio puts 4:3 first where text order would
    // put it last.
    EXPECT_EQ(aspectRatioItems(facets, {}),
              (std::vector<FilterChecklistItem>{{"4:3", "4:3 (2)"}, {"16:9", "16:9 (12)"}}));
    // The key keeps its lower-case form for the selection; only the label is in capitals.
    EXPECT_EQ(fileTypeItems(facets, {}), (std::vector<FilterChecklistItem>{{"gif", "GIF (1)"}, {"png", "PNG (40)"}}));
}

TEST(FilterPanelLogic, TickedKeysNoCardCarriesStayListedWithNoCount)
{
    SidebarFilterFacets facets;
    // "Other" cannot be read as a ratio. Such keys come after the real ratios, and "odd" stands
    // before "Other", which a case-sensitive comparison would turn round.
    facets.aspectRatioCounts = {{QStringLiteral("16:9"), 12}, {QStringLiteral("Other"), 1}};
    facets.fileTypeCounts = {{QStringLiteral("png"), 40}};
    // Ticked and counted, ticked and gone, ticked and never readable: each in its place.
    EXPECT_EQ(aspectRatioItems(facets, {QStringLiteral("1:1"), QStringLiteral("16:9"), QStringLiteral("odd")}),
              (std::vector<FilterChecklistItem>{
                  {"1:1", "1:1 (0)"}, {"16:9", "16:9 (12)"}, {"odd", "odd (0)"}, {"Other", "Other (1)"}}));
    EXPECT_EQ(fileTypeItems(facets, {QStringLiteral("gif"), QStringLiteral("png")}),
              (std::vector<FilterChecklistItem>{{"gif", "GIF (0)"}, {"png", "PNG (40)"}}));
    // Nothing counted at all: the ticked key is the whole list.
    EXPECT_EQ(aspectRatioItems({}, {QStringLiteral("1:1")}), (std::vector<FilterChecklistItem>{{"1:1", "1:1 (0)"}}));
}

using FilterDraftsTest = ViewModelTest;

TEST_F(FilterDraftsTest, DraftsShowOnlyWhatTheBoardWouldStoreAndCommitByGroup)
{
    vm->refreshSidebarCards();
    FilterDrafts drafts;
    // Bound fields keep only decimal digits, so the space and the unit are dropped and the draft
    // reads 1920 as soon as it is set.
    drafts.setText(FilterDraftField::resolutionWidthMin, QStringLiteral("1 920 px"));
    EXPECT_EQ(drafts.text(FilterDraftField::resolutionWidthMin), QStringLiteral("1920"));
    // Numeric characters that are not decimal digits have no reading as a bound.
    drafts.setText(FilterDraftField::resolutionHeightMax, QStringLiteral("\u00BD5\u00B2"));
    EXPECT_EQ(drafts.text(FilterDraftField::resolutionHeightMax), QStringLiteral("5"));
    // This draft is left pending to show that committing the resolution group does not carry the
    // name along.
    drafts.setText(FilterDraftField::name, QStringLiteral(" cat "));

    drafts.commit(FilterDraftGroup::resolution, *vm);
    EXPECT_EQ(vm->sidebarFilterWidthMinText(), drafts.text(FilterDraftField::resolutionWidthMin));
    EXPECT_EQ(vm->sidebarFilterHeightMaxText(), drafts.text(FilterDraftField::resolutionHeightMax));
    EXPECT_TRUE(vm->sidebarFilterNameQuery().isEmpty());
    // The section joins two range summaries: a width with only a minimum reads 1920+, and a height
    // with only a maximum reads 0-5.
    EXPECT_EQ(filterSectionSummary(FilterPanelSection::resolution, *vm), QStringLiteral("W 1920+ / H 0-5"));

    // A name of nothing but spaces must count as no filter, both in the summary and in the reset
    // state.
    drafts.setText(FilterDraftField::name, QStringLiteral("   "));
    drafts.commit(FilterDraftGroup::name, *vm);
    EXPECT_EQ(filterSectionSummary(FilterPanelSection::name, *vm), QStringLiteral("Any"));
    EXPECT_TRUE(isFilterSectionReset(FilterPanelSection::name, *vm));
    EXPECT_FALSE(vm->hasActiveSidebarFilters() && vm->sidebarFilterWidthMinText().isEmpty());
}

TEST_F(FilterDraftsTest, AUnitAloneIsNotAnActiveFilterButTheSectionCanReset)
{
    vm->refreshSidebarCards();
    vm->setSidebarFilterSizeUnit(FilterSizeUnit::kb);
    EXPECT_FALSE(vm->hasActiveSidebarFilters());
    EXPECT_EQ(filterSectionSummary(FilterPanelSection::fileSize, *vm), QStringLiteral("Any"));
    // The summary already reads "Any", yet the section is not in its reset state, because the unit
    // differs from the default MB. Without this distinction the user would have no way to reset a
    // changed unit.
    EXPECT_FALSE(isFilterSectionReset(FilterPanelSection::fileSize, *vm));
    resetFilterSection(FilterPanelSection::fileSize, *vm);
    EXPECT_EQ(vm->sidebarFilterSizeUnit(), FilterSizeUnit::mb);
    EXPECT_TRUE(isFilterSectionReset(FilterPanelSection::fileSize, *vm));
}

} // namespace
} // namespace quorvane::test
