/*
 * Pins down how a card is turned into the values the sidebar filters offer, and how the counts of
 * those values are kept. A card built from plain fields is reduced to a snapshot (ratio key, file
 * type, size, note and address flags), and snapshots are then added to or taken from a set of
 * counts. The counts can be rebuilt from a card list or moved step by step, and comparing whole
 * sets of counts shows up a leftover entry. An edit needs the snapshot from before it, because
 * cards are changed in place and the old values are gone afterwards.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/sidebar/SidebarFacets.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

using test::CardFields;
using test::makeCard;

// An empty key stands for a size with no ratio at all, as opposed to "Other", which is a usable
// size near no bucket.
struct BucketCase {
    qint64 width;
    qint64 height;
    std::optional<QString> key;
};

TEST(SidebarFacets, AspectRatioBuckets)
{
    // The near misses fence in the tolerance: 1000x700 is 1.43 against 1.5 and still counts as
    // 3:2, while 1000x400 is 2.5 against 2.33 and does not count as 21:9, so the cutoff lies
    // between 4.8 and about 7.1 percent. The extreme rows check that a tiny or enormous ratio ends
    // in "Other", and a zero or negative side gives no key.
    const std::vector<BucketCase> cases = {
        {1920, 1080, QStringLiteral("16:9")},
        {1000, 1000, QStringLiteral("1:1")},
        {1000, 700, QStringLiteral("3:2")},  // 4.8 % from 3:2
        {1000, 400, QStringLiteral("Other")}, // 7 % from 21:9
        {3000, 1000, QStringLiteral("Other")},
        {1080, 1920, QStringLiteral("9:16")},
        {900, 2100, QStringLiteral("9:21")},
        {2100, 900, QStringLiteral("21:9")},
        {1280, 800, QStringLiteral("16:10")},
        {800, 1280, QStringLiteral("10:16")},
        {1, 1, QStringLiteral("1:1")},
        {1, 100000, QStringLiteral("Other")},
        {std::numeric_limits<qint64>::max(), 1, QStringLiteral("Other")},
        {0, 1000, std::nullopt},
        {1000, 0, std::nullopt},
        {-5, 10, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarFacets::aspectRatioKey(c.width, c.height), c.key) << c.width << "x" << c.height;
}

TEST(SidebarFacets, EveryBucketRatioMapsToItsOwnKey)
{
    // Walks the table itself, so a bucket added later is checked without touching the test. The
    // key text is the reference: "16:9" splits into 16 and 9, scaled by 120 to 1920x1080, which
    // must lead back to the same key.
    for (const auto& bucket : SidebarFacets::standardAspectRatioBuckets()) {
        const QString key = QString::fromUtf16(bucket.key);
        const auto parts = key.split(QLatin1Char(':'));
        // ASSERT rather than EXPECT, since the lines below index parts[1], which a key without a
        // colon would not have.
        ASSERT_EQ(parts.size(), 2);
        EXPECT_EQ(SidebarFacets::aspectRatioKey(parts[0].toLongLong() * 120, parts[1].toLongLong() * 120), key);
        EXPECT_DOUBLE_EQ(bucket.ratio, parts[0].toDouble() / parts[1].toDouble());
    }
}

TEST(SidebarFacets, SnapshotOfACard)
{
    CardFields fields;
    fields.pixelWidth = 1920;
    fields.pixelHeight = 1080;
    fields.fileSize = 2048;
    // Dots and spaces around the extension are stripped, and a note of spaces counts as none. The
    // address of spaces would give no URL either; the captured one is what makes hasURL true.
    fields.extension = QStringLiteral(".png ");
    fields.note = QStringLiteral("   ");
    fields.url = QStringLiteral("  ");
    fields.capturedURL = QStringLiteral("https://example.com");
    const auto snapshot = SidebarFacets::sidebarFilterFacetSnapshot(*makeCard(fields));
    EXPECT_EQ(snapshot.aspectRatioKey, QStringLiteral("16:9"));
    EXPECT_EQ(snapshot.fileType, QStringLiteral("png"));
    EXPECT_EQ(snapshot.width, 1920);
    EXPECT_EQ(snapshot.height, 1080);
    EXPECT_EQ(snapshot.fileSizeBytes, 2048);
    EXPECT_FALSE(snapshot.hasNote);
    EXPECT_TRUE(snapshot.hasURL);

    // A card with nothing set gives the same snapshot as a default-made one, so absent data
    // contributes no stray key or flag.
    const auto empty = SidebarFacets::sidebarFilterFacetSnapshot(*makeCard(CardFields{}));
    EXPECT_EQ(empty, SidebarFilterFacetSnapshot{});
}

// Keys and types are remembered for the last few sizes and extensions seen:
// more of them than are kept, in an order that keeps pushing the oldest
// out, still each read as it is.
TEST(SidebarFacets, RememberedKeysAndTypesMatchTheirCards)
{
    struct Case {
        qint64 width;
        qint64 height;
        QString extension;
        std::optional<QString> key;
        std::optional<QString> type;
    };
    // Several rows share a side of 1000, so a remembered key looked up by one side alone would
    // come back wrong. Rows with no key or no type are mixed in, since an absent result must not
    // be replaced by one left from another card.
    const std::vector<Case> cases = {
        {1920, 1080, QStringLiteral("JPG"), QStringLiteral("16:9"), QStringLiteral("jpg")},
        {1080, 1920, QStringLiteral(".png."), QStringLiteral("9:16"), QStringLiteral("png")},
        {1000, 1000, QStringLiteral(" Mp4 "), QStringLiteral("1:1"), QStringLiteral("mp4")},
        {3000, 1000, QStringLiteral("  "), QStringLiteral("Other"), std::nullopt},
        {0, 1000, QString(), std::nullopt, std::nullopt},
        {1280, 800, QStringLiteral("jpg"), QStringLiteral("16:10"), QStringLiteral("jpg")},
        {800, 1280, QStringLiteral("Jpg"), QStringLiteral("10:16"), QStringLiteral("jpg")},
        {1000, 700, QStringLiteral("HEIC"), QStringLiteral("3:2"), QStringLiteral("heic")},
        {2100, 900, QStringLiteral("..webp"), QStringLiteral("21:9"), QStringLiteral("webp")},
        {900, 2100, QStringLiteral("gif"), QStringLiteral("9:21"), QStringLiteral("gif")},
        {4000, 3000, QStringLiteral("TIFF"), QStringLiteral("4:3"), QStringLiteral("tiff")},
        {3000, 4000, QStringLiteral("mov"), QStringLiteral("3:4"), QStringLiteral("mov")},
    };
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            // Stepping by 5 through 12 rows visits each row once a round, because 5 and 12 share
            // no factor: round 0 goes 0, 5, 10, 3, 8, 1 and so on, and the next rounds start one
            // row further. A row count divisible by 5 would lose this; with 15 rows a round would
            // repeat the same three.
            const Case& c = cases[(i * 5 + size_t(round)) % cases.size()];
            CardFields fields;
            fields.pixelWidth = c.width;
            fields.pixelHeight = c.height;
            fields.extension = c.extension;
            const auto snapshot = SidebarFacets::sidebarFilterFacetSnapshot(*makeCard(fields));
            EXPECT_EQ(snapshot.aspectRatioKey, c.key) << c.width << "x" << c.height;
            EXPECT_EQ(snapshot.fileType, c.type) << qPrintable(c.extension);
        }
    }
}

TEST(SidebarFacets, DimensionsAreaNeverOverflows)
{
    CardFields fields;
    // Half the largest qint64 times 4 is about twice what the type can hold, so a plain product
    // would be signed overflow; the area stops at the maximum instead.
    fields.pixelWidth = std::numeric_limits<qint64>::max() / 2;
    fields.pixelHeight = 4;
    EXPECT_EQ(SidebarFacets::dimensionsArea(*makeCard(fields)), std::numeric_limits<qint64>::max());
    fields.pixelWidth = 100;
    fields.pixelHeight = 200;
    EXPECT_EQ(SidebarFacets::dimensionsArea(*makeCard(fields)), 20000);
    // A missing side means no area at all, not an area of 0.
    fields.pixelHeight = 0;
    EXPECT_EQ(SidebarFacets::dimensionsArea(*makeCard(fields)), std::nullopt);
}

TEST(SidebarFacets, AddingAndRemovingACardLeavesTheCountsAsBefore)
{
    CardFields other;
    other.pixelWidth = 1000;
    other.pixelHeight = 1000;
    other.extension = QStringLiteral("JPG");
    // Starts from a card that shares no ratio or type with the one added, so the delta creates new
    // keys and must delete them again. Its empty note is the 1 still expected in noteEmptyCount
    // below.
    SidebarFilterFacets facets = SidebarFacets::rebuiltSidebarFilterFacets({makeCard(other)});
    const SidebarFilterFacets before = facets;

    CardFields fields;
    fields.pixelWidth = 1920;
    fields.pixelHeight = 1080;
    fields.fileSize = 99;
    fields.extension = QStringLiteral("png");
    fields.note = QStringLiteral("note");
    const auto snapshot = SidebarFacets::sidebarFilterFacetSnapshot(*makeCard(fields));
    SidebarFacets::applyFacetContribution(snapshot, facets, +1);
    EXPECT_EQ(facets.aspectRatioCounts.value(QStringLiteral("16:9")), 1);
    EXPECT_EQ(facets.fileTypeCounts.value(QStringLiteral("png")), 1);
    EXPECT_EQ(facets.notePresentCount, 1);
    EXPECT_EQ(facets.noteEmptyCount, 1);
    SidebarFacets::applyFacetContribution(snapshot, facets, -1);
    // A key left behind with a count of 0 would make the two sets of counts differ; the check
    // after this one names that case outright.
    EXPECT_EQ(facets, before);
    EXPECT_FALSE(facets.aspectRatioCounts.contains(QStringLiteral("16:9")));
}

TEST(SidebarFacets, RemovingWhatWasNeverAddedCannotGoBelowZero)
{
    SidebarFilterFacets facets;
    SidebarFilterFacetSnapshot snapshot;
    snapshot.aspectRatioKey = QStringLiteral("1:1");
    snapshot.width = 5;
    snapshot.hasNote = true;
    // The counts start out empty, so taking a card away must leave them that way, and a delta of 0
    // must not create keys either.
    SidebarFacets::applyFacetContribution(snapshot, facets, -1);
    EXPECT_EQ(facets, SidebarFilterFacets{});
    SidebarFacets::applyFacetContribution(snapshot, facets, 0);
    EXPECT_EQ(facets, SidebarFilterFacets{});
}

// One count moved by each delta in turn: keys come with their first rise,
// go when they fall to zero or below, and a count stops at the largest int.
TEST(SidebarFacets, OneCountFollowsEachDelta)
{
    constexpr int largest = std::numeric_limits<int>::max();
    struct Case {
        const char* label;
        std::vector<int> deltas;
        std::optional<int> count; // none: the key is gone
    };
    // Clipping forgets the excess: in the last row largest + 5 stays at largest, so -1 then gives
    // largest - 1 and not largest + 4.
    const Case cases[] = {
        {"a new key", {+1}, 1},
        {"a new key by more than one", {+4}, 4},
        {"a kept key rises", {+1, +1, +3}, 5},
        {"falls to zero", {+2, -2}, std::nullopt},
        {"falls below zero", {+3, -5}, std::nullopt},
        {"falls and rises again", {+2, -2, +1}, 1},
        {"falls but stays", {+3, -1}, 2},
        {"never added", {-1}, std::nullopt},
        {"nothing moved", {0}, std::nullopt},
        {"stops at the largest", {largest, +1, largest}, largest},
        {"stops, then falls", {largest, +5, -1}, largest - 1},
    };
    for (const Case& c : cases) {
        // Key 7 is a bystander with a count of 9; key 42 is the one moved.
        QHash<qint64, int> counts{{7, 9}};
        for (const int delta : c.deltas)
            SidebarFacets::adjustFacetCount(counts, std::optional<qint64>(42), delta);
        EXPECT_EQ(counts.contains(42), c.count.has_value()) << c.label;
        if (c.count) {
            EXPECT_EQ(counts.value(42), *c.count) << c.label;
        }
        // Another key is left alone; no key moves nothing.
        EXPECT_EQ(counts.value(7), 9) << c.label;
        // An absent key must add no entry, so the size stays at 2 while 42 is counted and at 1,
        // for key 7 alone, once it is gone.
        SidebarFacets::adjustFacetCount(counts, std::optional<qint64>(), +1);
        EXPECT_EQ(counts.size(), c.count ? 2 : 1) << c.label;
    }
}

TEST(SidebarFacets, TrashedCardsAreNeverCounted)
{
    CardFields live;
    live.pixelWidth = 1920;
    live.pixelHeight = 1080;
    CardFields trashed = live;
    trashed.trashed = 1;
    const auto trashedCard = makeCard(trashed);

    const auto facets = SidebarFacets::rebuiltSidebarFilterFacets({makeCard(live), trashedCard, makeCard(live)});
    EXPECT_EQ(facets.aspectRatioCounts.value(QStringLiteral("16:9")), 2);
    // A counted card falls under either empty or present, so the sum of both is the number of
    // cards counted: 2 of the 3 given.
    EXPECT_EQ(facets.noteEmptyCount + facets.notePresentCount, 2);
    EXPECT_EQ(facets.urlEmptyCount + facets.urlPresentCount, 2);

    EXPECT_EQ(SidebarFacets::addingCard(facets, *trashedCard), facets);
    // The edit turns an empty note into a present one, which would move two counts for a live
    // card; for a trashed one the result must equal what went in.
    const auto before = SidebarFacets::sidebarFilterFacetSnapshot(*trashedCard);
    trashedCard->setNote(QStringLiteral("edited in the trash"));
    EXPECT_EQ(SidebarFacets::replacingCard(facets, *trashedCard, before), facets);
}

TEST(SidebarFacets, ReplacingACardMovesOnlyWhatChanged)
{
    const auto card = makeCard(CardFields{});
    SidebarFilterFacets facets = SidebarFacets::rebuiltSidebarFilterFacets({card});
    ASSERT_EQ(facets.noteEmptyCount, 1);

    // Taken before setNote, since the card is edited in place and replacingCard needs the old
    // values to subtract.
    auto before = SidebarFacets::sidebarFilterFacetSnapshot(*card);
    card->setNote(QStringLiteral("first note"));
    facets = SidebarFacets::replacingCard(facets, *card, before);
    EXPECT_EQ(facets.notePresentCount, 1);
    EXPECT_EQ(facets.noteEmptyCount, 0);

    before = SidebarFacets::sidebarFilterFacetSnapshot(*card);
    card->setNote(QStringLiteral("second note"));
    // The counts record whether a note exists, not its text, so going from one note to another
    // changes nothing.
    const auto unchanged = SidebarFacets::replacingCard(facets, *card, before);
    EXPECT_EQ(unchanged, facets);
}

} // namespace
} // namespace quorvane
