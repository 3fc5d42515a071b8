/*
 * Checks which cards the sidebar lists for a given view, filter setting and search text. Filter
 * rows run twice, once through resolved filters with a facet snapshot and once through
 * filteredCards, so the two paths cannot drift apart unnoticed on these rows. The views are tested
 * on fixtures that mix live and trashed cards, and the names are compared in order. In the Recent
 * view the order of steps matters: sort by access time, cut to thirty, then search.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/sidebar/SidebarFacets.h"
#include "viewmodels/sidebar/SidebarFilter.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvane {
namespace {

using test::CardFields;
using test::makeCard;

// One filter setting, one card, and whether the card stays.
struct FilterCase {
    // Goes into the failure message, since the rows share the same check lines in the loop.
    const char* label;
    // Applied to default criteria, so a row states just the setting it is about and the rest stays
    // inactive.
    std::function<void(SidebarFilterCriteria&)> configure;
    CardFields card;
    bool kept;
};

// Leaves the other fields at their defaults; a side of 0 stands for an unknown dimension.
CardFields sized(qint64 width, qint64 height)
{
    CardFields fields;
    fields.pixelWidth = width;
    fields.pixelHeight = height;
    return fields;
}

CardFields ofSize(qint64 bytes)
{
    CardFields fields;
    fields.fileSize = bytes;
    return fields;
}

CardFields withExtension(const QString& extension)
{
    CardFields fields;
    fields.extension = extension;
    return fields;
}

TEST(SidebarFilter, FiltersKeepExactlyTheMatchingCards)
{
    // These builders return a lambda that runs later, in the loop, so it captures its values by
    // copy; a reference to the parameter would dangle by then.
    const auto ratios = [](QStringList keys) {
        return [keys](SidebarFilterCriteria& c) { c.aspectRatios = QSet<QString>(keys.begin(), keys.end()); };
    };
    const auto types = [](QStringList keys) {
        return [keys](SidebarFilterCriteria& c) { c.fileTypes = QSet<QString>(keys.begin(), keys.end()); };
    };
    // Bounds are passed as text, the form the criteria hold them in. With 1 KB at both ends, 1024
    // bytes fits exactly, 1536 is 1.5 KB and too big, and 1023 falls just short, so sizes are not
    // rounded to whole units before the compare.
    const auto kbBounds = [](QString min, QString max) {
        return [min, max](SidebarFilterCriteria& c) {
            c.sizeUnit = FilterSizeUnit::kb;
            c.sizeMinText = min;
            c.sizeMaxText = max;
        };
    };
    const auto note = [](QString text) {
        CardFields fields;
        fields.note = text;
        return fields;
    };
    // P::any leaves one of the two open, so a row tests the note or the address alone.
    const auto presence = [](FilterPresenceSelection note, FilterPresenceSelection url) {
        return [note, url](SidebarFilterCriteria& c) {
            c.notePresence = note;
            c.urlPresence = url;
        };
    };
    CardFields blackCat;
    blackCat.name = QStringLiteral("Black Cat");
    // A captured address counts as a URL even when the main one is empty, while an address of
    // spaces counts as none.
    CardFields capturedOnly;
    capturedOnly.capturedURL = QStringLiteral("https://example.com/page");
    CardFields blankURL;
    blankURL.url = QStringLiteral("   ");
    using P = FilterPresenceSelection;

    // A bound that parses hides cards whose value is unknown, even on the other side: a maximum
    // width of 500 hides 100x0. A bound that does not parse is no bound, so "wide" keeps a 0x0
    // card. With no unit set, sizes are in MB: 1048577 bytes is one byte over a maximum of 1.
    const std::vector<FilterCase> cases = {
        {"no filter keeps everything", [](SidebarFilterCriteria&) {}, CardFields{}, true},
        {"16:9 selected, 1920x1080", ratios({"16:9"}), sized(1920, 1080), true},
        {"16:9 selected, 3000x1000 is Other", ratios({"16:9"}), sized(3000, 1000), false},
        {"Other selected, 3000x1000", ratios({"Other"}), sized(3000, 1000), true},
        {"Other selected, width 0 has no key", ratios({"Other"}), sized(0, 1000), false},
        {"png selected, PNG extension", types({"png"}), withExtension(QStringLiteral("PNG")), true},
        {"png selected, dotted extension", types({"png"}), withExtension(QStringLiteral(" .png. ")), true},
        {"png selected, empty extension", types({"png"}), withExtension(QString()), false},
        {"png selected, blank extension", types({"png"}), withExtension(QStringLiteral("  ")), false},
        {"kb 1..1, 1024 bytes", kbBounds("1", "1"), ofSize(1024), true},
        {"kb 1..1, 1536 bytes", kbBounds("1", "1"), ofSize(1536), false},
        {"kb 1..1, 1023 bytes", kbBounds("1", "1"), ofSize(1023), false},
        {"mb minimum only, unknown size hidden", [](SidebarFilterCriteria& c) { c.sizeMinText = "1"; }, ofSize(0),
         false},
        {"mb minimum only, 2 MB shown", [](SidebarFilterCriteria& c) { c.sizeMinText = "1"; }, ofSize(2 * 1048576),
         true},
        {"mb counts 1048576 bytes", [](SidebarFilterCriteria& c) { c.sizeMaxText = "1"; }, ofSize(1048577), false},
        {"min width 100, width 100", [](SidebarFilterCriteria& c) { c.widthMinText = "100"; }, sized(100, 50), true},
        {"min width 100, width 99", [](SidebarFilterCriteria& c) { c.widthMinText = "100"; }, sized(99, 50), false},
        {"max width alone hides unknown height", [](SidebarFilterCriteria& c) { c.widthMaxText = "500"; },
         sized(100, 0), false},
        {"height bounds inclusive", [](SidebarFilterCriteria& c) { c.heightMaxText = "50"; }, sized(10, 50), true},
        {"unreadable bound filters nothing", [](SidebarFilterCriteria& c) { c.widthMinText = "wide"; }, sized(0, 0),
         true},
        {"name query trimmed and case-blind", [](SidebarFilterCriteria& c) { c.nameQuery = "  cat "; }, blackCat,
         true},
        {"name query keeps accents", [](SidebarFilterCriteria& c) { c.nameQuery = QString::fromUtf8("cät"); },
         blackCat, false},
        {"note yes, spaces are no note", presence(P::yes, P::any), note(QStringLiteral("   ")), false},
        {"note yes, real note", presence(P::yes, P::any), note(QStringLiteral("hi")), true},
        {"note no, spaces", presence(P::no, P::any), note(QStringLiteral(" \n ")), true},
        {"url yes, captured page only", presence(P::any, P::yes), capturedOnly, true},
        {"url yes, blank address", presence(P::any, P::yes), blankURL, false},
        {"url no, blank address", presence(P::any, P::no), blankURL, true},
    };
    // Both roads the sidebar takes: the index's filters over kept facet
    // snapshots, and the straight list (the Recent view).
    for (const auto& c : cases) {
        SidebarFilterCriteria criteria;
        // The criteria have to be filled in before ResolvedFilters is built from them.
        c.configure(criteria);
        const auto card = makeCard(c.card);
        const SidebarFilter::ResolvedFilters filters(criteria);
        EXPECT_EQ(filters.passes(*card, SidebarFacets::sidebarFilterFacetSnapshot(*card)), c.kept) << c.label;
        // One card goes in, so a list of size 1 means it stayed.
        const auto shown = SidebarFilter::filteredCards({card}, SidebarSortContext{}, {}, criteria, {});
        EXPECT_EQ(shown.size() == 1, c.kept) << c.label << " (straight list)";
    }
}

struct SearchCase {
    const char* label;
    CardFields card;
    bool matches;
};

TEST(SidebarFilter, SearchLooksAtNameFileNoteAndAddresses)
{
    // Upper case, while the fields hold trip, Trip and Trips, so the rows also show that case is
    // ignored and that part of a word is enough.
    const QString query = QStringLiteral("TRIP");
    CardFields byName;
    byName.name = QStringLiteral("trip notes");
    CardFields byFile;
    byFile.fileName = QStringLiteral("Trip.png");
    CardFields byNote;
    byNote.note = QStringLiteral("from the trip to Rome");
    CardFields byURL;
    byURL.url = QStringLiteral("https://example.com/trip");
    CardFields byCaptured;
    byCaptured.capturedURL = QStringLiteral("https://example.com/Trips");
    CardFields byNothing;
    // Given a name without the query, so that the extension is the one place holding it.
    byNothing.name = QStringLiteral("holiday");
    byNothing.extension = QStringLiteral("TRIP");
    const std::vector<SearchCase> cases = {
        {"name", byName, true},     {"file name", byFile, true},       {"note", byNote, true},
        {"address", byURL, true},   {"captured", byCaptured, true},    {"extension is not searched", byNothing, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarFilter::matchesSidebarSearch(*makeCard(c.card), query), c.matches) << c.label;

    // Text content is not searched.
    auto text = QorCard::create(CardType::text, QByteArray("a trip to the sea"));
    // Named so that the content is the single place where the query occurs.
    text->setName(QStringLiteral("Sea"));
    EXPECT_FALSE(SidebarFilter::matchesSidebarSearch(*text, query));
}

TEST(SidebarFilter, BlankSearchMatchesEverythingAndDefaultNamesAreSearched)
{
    // An unnamed card is searched under its default name, which contains "untitled". Blank text
    // means no search, and zebra shows that an unnamed card does not simply match everything.
    const auto unnamed = makeCard(CardFields{});
    EXPECT_TRUE(SidebarFilter::matchesSidebarSearch(*unnamed, QStringLiteral("  ")));
    EXPECT_TRUE(SidebarFilter::matchesSidebarSearch(*unnamed, QStringLiteral("untitled")));
    EXPECT_FALSE(SidebarFilter::matchesSidebarSearch(*unnamed, QStringLiteral("zebra")));
}

// Five cards, three live and two trashed, spread over no folder, folder 3 and folder 4. One
// CardFields is reused for them, so a value stays set for later cards until it is changed.
class SidebarTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CardFields fields;
        fields.name = "unfiled";
        cards.push_back(makeCard(fields));
        fields.name = "in 3";
        fields.folder = 3;
        cards.push_back(makeCard(fields));
        fields.name = "in 4 (child of 3)";
        fields.folder = 4;
        cards.push_back(makeCard(fields));
        fields.name = "trashed in 3";
        fields.folder = 3;
        fields.trashed = 5;
        cards.push_back(makeCard(fields));
        fields.name = "trashed unfiled";
        // Takes the card out of folder 3; trashed is still 5 from the card before, which is what
        // makes this one trashed too.
        fields.folder = -1;
        cards.push_back(makeCard(fields));
    }

    QStringList shown(ExplorerTarget target) const
    {
        SidebarSortContext context;
        context.explorerTarget = target;
        // Plays the part of the folder list: 3 and 4 exist, any other number does not.
        const auto exists = [](qint64 number) { return number == 3 || number == 4; };
        return test::namesOf(SidebarFilter::filteredCards(cards, context, exists, {}, {}));
    }

    SidebarFilter::CardList cards;
};

TEST_F(SidebarTargetTest, EachTargetTakesItsCards)
{
    // Folder 3 shows its own cards, not those of its child folder 4, and its trashed card appears
    // under trash alone. Folder 99 does not exist, so that view falls back to the one for all live
    // cards.
    EXPECT_EQ(shown(ExplorerTarget::all()), (QStringList{"unfiled", "in 3", "in 4 (child of 3)"}));
    EXPECT_EQ(shown(ExplorerTarget::unfiled()), (QStringList{"unfiled"}));
    EXPECT_EQ(shown(ExplorerTarget::folder(3)), (QStringList{"in 3"}));
    EXPECT_EQ(shown(ExplorerTarget::trash()), (QStringList{"trashed in 3", "trashed unfiled"}));
    EXPECT_EQ(shown(ExplorerTarget::folder(99)), shown(ExplorerTarget::all()));
}

TEST_F(SidebarTargetTest, SearchRunsAfterTheFiltersInEveryView)
{
    SidebarSortContext context;
    context.explorerTarget = ExplorerTarget::trash();
    // No folder exists here, yet the trash target is not replaced by the fallback to all cards.
    const auto none = [](qint64) { return false; };
    // A live card named "unfiled" matches the query as well, so getting the trashed one alone
    // shows that the view was narrowed too. Spaces around the query and its capitals make no
    // difference.
    const auto result = SidebarFilter::filteredCards(cards, context, none, {}, QStringLiteral(" UNFILED "));
    EXPECT_EQ(test::namesOf(result), (QStringList{"trashed unfiled"}));
}

// Thirty-one opened cards, one more than the view shows, with access times 1000 to 1030, so the
// number in the name gives the order. The trashed card has the latest time of all, 5000, and would
// come first if it were let in; the last card has no access time set.
class RecentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 31; ++i) {
            CardFields fields;
            fields.name = QStringLiteral("opened %1").arg(i);
            fields.accessed = 1000 + i;
            cards.push_back(makeCard(fields));
        }
        CardFields trashed;
        trashed.name = "trashed";
        trashed.accessed = 5000;
        trashed.trashed = 10;
        cards.push_back(makeCard(trashed));
        CardFields never;
        never.name = "never opened";
        cards.push_back(makeCard(never));
    }

    QStringList recent(SidebarSortDirection direction, const QString& search = {}) const
    {
        SidebarSortContext context;
        context.explorerTarget = ExplorerTarget::recent();
        context.field = SidebarSortField::accessedDate;
        context.direction = direction;
        // No folder test is passed, as the Recent target names no folder.
        return test::namesOf(SidebarFilter::filteredCards(cards, context, {}, {}, search));
    }

    SidebarFilter::CardList cards;
};

TEST_F(RecentViewTest, ShowsTheThirtyMostRecentlyOpenedInTheChosenDirection)
{
    // The list is sorted in the chosen direction first and cut to thirty after, so the direction
    // decides which card drops out: descending runs from 30 to 1 and loses "opened 0", ascending
    // runs from 0 to 29 and loses "opened 30".
    const QStringList descending = recent(SidebarSortDirection::descending);
    // Stops here on a wrong size, as first() and last() need a list that is not empty.
    ASSERT_EQ(descending.size(), 30);
    EXPECT_EQ(descending.first(), "opened 30");
    EXPECT_EQ(descending.last(), "opened 1");
    EXPECT_FALSE(descending.contains("trashed"));
    EXPECT_FALSE(descending.contains("never opened"));

    const QStringList ascending = recent(SidebarSortDirection::ascending);
    ASSERT_EQ(ascending.size(), 30);
    EXPECT_EQ(ascending.first(), "opened 0");
    EXPECT_EQ(ascending.last(), "opened 29");
}

TEST_F(RecentViewTest, FiltersAndSearchApplyToTheThirtyOnly)
{
    // "opened 0" is the oldest: cut before the search sees it.
    EXPECT_TRUE(recent(SidebarSortDirection::descending, QStringLiteral("opened 0")).isEmpty());
    // A match for a card that survives the cut shows that the empty result above comes from the
    // cut and not from the search.
    EXPECT_EQ(recent(SidebarSortDirection::descending, QStringLiteral("opened 30")), (QStringList{"opened 30"}));
}

TEST_F(RecentViewTest, PinnedCardsGetNoPriorityInRecent)
{
    // Changes the card held in the fixture's list; the next test gets a fixture of its own with
    // new cards.
    cards[0]->setIsPinned(true); // the oldest opened card
    const QStringList ascending = recent(SidebarSortDirection::ascending);
    EXPECT_EQ(ascending.first(), "opened 0");
    // The telling half: a pin with priority would lift "opened 0" to the top and save it from the
    // cut. Ascending order puts that card first with or without a pin.
    const QStringList descending = recent(SidebarSortDirection::descending);
    EXPECT_FALSE(descending.contains("opened 0"));
}

} // namespace
} // namespace quorvane
