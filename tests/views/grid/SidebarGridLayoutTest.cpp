/*
 * Checks the geometry of the sidebar grid: how many lanes fit, where each tile goes, which tiles
 * an area touches and where a dropped tile belongs. A layout is built in one step from card
 * shapes, a viewport size and a flag that is true for rows, and is then just queried. Expected
 * values are worked out from a margin of 10, a gap of 10 and the tile's ratio. The larger tests
 * compare instead with a plain scan or with a second layout built separately.
 */
#include "views/grid/SidebarGridLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quorvane;

namespace {

// With the original size left at 0 the ratio comes from width and height; a given original size
// wins over them.
MasonryCardShape gridShape(CardType type, double w, double h, double ow = 0, double oh = 0)
{
    MasonryCardShape shape;
    shape.type = type;
    shape.width = w;
    shape.height = h;
    shape.originalWidth = ow;
    shape.originalHeight = oh;
    return shape;
}

struct LaneCase {
    double breadth;
    int count;
    double laneBreadth;
    bool compact;
};

class LaneTest : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LaneTest, CountAndBreadth)
{
    const auto lanes = SidebarGridLayout::lanes(GetParam().breadth);
    EXPECT_EQ(lanes.count, GetParam().count) << GetParam().breadth;
    EXPECT_NEAR(lanes.breadth, GetParam().laneBreadth, 1e-9) << GetParam().breadth;
    EXPECT_EQ(SidebarGridLayout::isCompact(GetParam().breadth), GetParam().compact);
}

// The margins take 20 and the gaps 10 each: 370 leaves 340 for two lanes of 170, and 560 leaves
// 520 for three. A lane is never under 40 here, so 50, which would leave 30, still gives 40, and
// so does 0.
INSTANTIATE_TEST_SUITE_P(Table, LaneTest,
                         ::testing::Values(LaneCase{50, 1, 40, true}, LaneCase{120, 1, 100, true},
                                           LaneCase{200, 1, 180, false}, LaneCase{370, 2, 170, false},
                                           LaneCase{560, 3, 520.0 / 3.0, false}, LaneCase{0, 1, 40, true}));

TEST(SidebarGridLayoutTest, TiesGoToTheLowestLane)
{
    // The first two tiles are equally long, so both lanes tie when the third is placed, and it
    // goes to lane 0.
    const std::vector<MasonryCardShape> cards(3, gridShape(CardType::image, 150, 100));
    const SidebarGridLayout layout(cards, QSizeF(370, 800), false);
    EXPECT_EQ(layout.lane(0), 0);
    EXPECT_EQ(layout.lane(1), 1);
    EXPECT_EQ(layout.lane(2), 0);
    // 170 / 1.5 per tile, spacing 10 between tiles of a lane.
    EXPECT_NEAR(layout.rect(2).top(), 10 + 170 / 1.5 + 10, 1e-9);
    EXPECT_NEAR(layout.rect(1).left(), 10 + 170 + 10, 1e-9);
}

TEST(SidebarGridLayoutTest, LaneLengthsUseTheRatioWithA40PointFloor)
{
    // Breadth 200: one lane of 180. Ratio 1.5 → 120, video ratio 5 → 40 (not 36).
    const std::vector<MasonryCardShape> cards{gridShape(CardType::image, 150, 100),
                                              gridShape(CardType::video, 10, 10, 500, 100),
                                              gridShape(CardType::video, 10, 10, 100, 1000)};
    const SidebarGridLayout layout(cards, QSizeF(200, 800), false);
    EXPECT_NEAR(layout.rect(0).height(), 120, 1e-9);
    EXPECT_NEAR(layout.rect(1).height(), 40, 1e-9);
    // There is no such limit upward: a ratio of 0.1 makes the tile 1800 long.
    EXPECT_NEAR(layout.rect(2).height(), 1800, 1e-9);
    EXPECT_NEAR(layout.contentLength(), 120 + 10 + 40 + 10 + 1800, 1e-9);
    EXPECT_NEAR(layout.contentSize().height(), layout.contentLength() + 20, 1e-9);
}

TEST(SidebarGridLayoutTest, RowsAreNeverNarrowerThanTheWindow)
{
    const std::vector<MasonryCardShape> one{gridShape(CardType::image, 10, 10, 150, 100)};
    // The tile is 100 high and 150 long, 170 with the margins, so the content is widened to the
    // 1200 of the viewport.
    const SidebarGridLayout shortRow(one, QSizeF(1200, 120), true);
    EXPECT_DOUBLE_EQ(shortRow.contentSize().width(), 1200);
    EXPECT_TRUE(shortRow.isCompact());

    const std::vector<MasonryCardShape> many(30, gridShape(CardType::image, 10, 10, 300, 100));
    const SidebarGridLayout longRow(many, QSizeF(1200, 200), true);
    // Thirty tiles of 540 with 29 gaps come to 16490, well past the viewport, so here the length
    // plus both margins decides.
    EXPECT_DOUBLE_EQ(longRow.contentSize().width(), longRow.contentLength() + 20);
    EXPECT_DOUBLE_EQ(longRow.rect(0).height(), 180);
    EXPECT_DOUBLE_EQ(longRow.rect(1).left(), longRow.rect(0).right() + 10);
}

TEST(SidebarGridLayoutTest, VisibleRangeMatchesABruteForceScanAt20000Cards)
{
    std::vector<MasonryCardShape> cards;
    for (int i = 0; i < 20000; ++i)
        cards.push_back(gridShape(CardType::image, 100 + (i * 37) % 200, 100 + (i * 53) % 200));
    const SidebarGridLayout layout(cards, QSizeF(560, 1200), false);
    // The last start leaves 15 of the content in view, 10 of them margin, so it catches just the
    // end of the longest lane.
    for (double top : {0.0, 5000.0, layout.contentSize().height() - 1200, layout.contentSize().height() - 15.0}) {
        const QRectF area(0, top, 560, 1200);
        std::vector<int> expected;
        // The scan collects in rising order, and since the vectors are compared whole,
        // indicesIntersecting has to return its indices in that order too.
        for (int i = 0; i < layout.cardCount(); ++i)
            if (layout.rect(i).intersects(area))
                expected.push_back(i);
        EXPECT_EQ(layout.indicesIntersecting(area), expected) << top;
        EXPECT_FALSE(expected.empty());
    }
    const QRectF last = layout.rect(19999);
    EXPECT_EQ(layout.indexAt(last.center()), 19999);
    EXPECT_EQ(layout.indexAt(QPointF(5, 5)), -1); // the margin
}

TEST(SidebarGridLayoutTest, EmptyBoardHasNoLength)
{
    const SidebarGridLayout layout({}, QSizeF(300, 600), false);
    EXPECT_EQ(layout.cardCount(), 0);
    // With no tiles there is no gap to subtract either, so the length is 0 and not negative.
    EXPECT_DOUBLE_EQ(layout.contentLength(), 0);
    EXPECT_TRUE(layout.indicesIntersecting(QRectF(0, 0, 300, 600)).empty());
}

} // namespace

// A layout made in another's memory is the layout made afresh, whatever the
// other held: fewer or more cards and lanes, rows or columns, or slots a copy
// of it still shares (which must stay as they were).
TEST(SidebarGridLayoutTest, ALayoutMadeInRecycledMemoryIsTheFreshOne)
{
    std::vector<MasonryCardShape> many;
    for (int i = 0; i < 500; ++i)
        many.push_back(gridShape(CardType::image, 100 + (i * 37) % 300, 80 + (i * 53) % 400));
    const std::vector<MasonryCardShape> few(many.begin(), many.begin() + 40);
    struct Case {
        const std::vector<MasonryCardShape>* before;
        QSizeF beforeSize;
        bool beforeRows;
        const std::vector<MasonryCardShape>* after;
        QSizeF afterSize;
        bool afterRows;
        bool keepCopy;
    };
    const Case cases[] = {
        {&many, {1600, 1200}, false, &many, {1100, 1200}, false, false}, // nine lanes to six
        {&many, {1100, 1200}, false, &many, {1600, 1200}, false, false}, // six to nine
        {&few, {1600, 1200}, false, &many, {1600, 1200}, false, false},  // more cards
        {&many, {1600, 1200}, false, &few, {370, 800}, false, false},    // fewer cards and lanes
        {&many, {1600, 1200}, false, &many, {1600, 600}, true, false},   // columns to rows
        {&many, {1100, 1200}, false, &many, {1100, 1200}, false, true},  // a copy still shares the slots
    };
    for (const Case& c : cases) {
        SidebarGridLayout before(*c.before, c.beforeSize, c.beforeRows);
        // The copy has to be taken before the move below. In the other cases an empty layout
        // stands in for it and is not looked at.
        const SidebarGridLayout copy = c.keepCopy ? before : SidebarGridLayout();
        const SidebarGridLayout fresh(*c.after, c.afterSize, c.afterRows);
        // The old layout is given up here and is not read again, which is why its expected lanes
        // are rebuilt further down as a reference.
        const SidebarGridLayout recycled(*c.after, c.afterSize, c.afterRows, std::move(before));
        // The counts must match before the loops, which use the fresh layout's counts to index
        // both layouts.
        ASSERT_EQ(recycled.cardCount(), fresh.cardCount());
        ASSERT_EQ(recycled.laneCount(), fresh.laneCount());
        EXPECT_EQ(recycled.contentSize(), fresh.contentSize());
        for (int i = 0; i < fresh.cardCount(); ++i) {
            EXPECT_EQ(recycled.rect(i), fresh.rect(i)) << i;
            EXPECT_EQ(recycled.lane(i), fresh.lane(i)) << i;
        }
        for (int lane = 0; lane < fresh.laneCount(); ++lane) {
            const auto a = recycled.cardsInLane(lane);
            const auto b = fresh.cardsInLane(lane);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << lane;
        }
        if (c.keepCopy) {
            const SidebarGridLayout reference(*c.before, c.beforeSize, c.beforeRows);
            for (int lane = 0; lane < copy.laneCount(); ++lane) {
                const auto a = copy.cardsInLane(lane);
                const auto b = reference.cardsInLane(lane);
                EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "the copy's lane " << lane;
            }
        }
    }
}

namespace {

// No size is set, since the layout gives a placeholder its own ratio of 1.5: 270 long in a lane of
// 180, 113.3 high in one of 170.
MasonryCardShape dropTile()
{
    MasonryCardShape shape;
    shape.isPlaceholder = true;
    return shape;
}

// The cards with the drop tile put in at `slot`.
std::vector<MasonryCardShape> withTileAt(std::vector<MasonryCardShape> cards, int slot)
{
    // A slot equal to the number of cards is allowed and puts the tile last. The list is a copy,
    // so the caller's cards stay as they are.
    cards.insert(cards.begin() + slot, dropTile());
    return cards;
}

} // namespace

TEST(SidebarGridLayoutTest, TheDropTileGoesWhereItHoldsThePointerWhereverItStandsNow)
{
    struct Case {
        const char* what;
        QSizeF viewport;
        bool rows;
        QPointF point;
        // In the gap at 505 the tile must go to slot 1, where it spans 260 to 530; at slot 2 it
        // would start at 510. For the column gap at 280, slot 4 starts at 285, just 5 away, while
        // at slot 2 the tile would end at about 261.
        int slot;   // -1: any
        bool holds; // the tile, put there, holds the point
    };
    // Rows: a band 200 high, one lane of 180; tiles 240 long (4:3) at 10 + 250 k, the drop tile 270.
    // Columns: two lanes of 170; tiles 127.5 high, the drop tile 113.3.
    const Case cases[] = {
        {"the band's edge above the third tile", {1600, 200}, true, {630, 3}, 2, false},
        {"the middle of the third tile", {1600, 200}, true, {630, 100}, 2, true},
        {"the gap between the second and third tiles", {1600, 200}, true, {505, 100}, -1, true},
        {"the band's edge below the fifth tile", {1600, 200}, true, {1130, 197}, 4, false},
        {"before the first tile", {1600, 200}, true, {2, 100}, 0, false},
        {"past the last tile", {1600, 200}, true, {5000, 100}, 12, false},
        {"the top margin over the second column", {370, 900}, false, {270, 4}, 1, false},
        {"the middle of a tile in the second column", {370, 900}, false, {270, 350}, -1, true},
        {"the gap below the second tile of the first column", {370, 900}, false, {100, 280}, 4, false},
        {"below every tile", {370, 900}, false, {100, 5000}, 12, false},
    };
    const std::vector<MasonryCardShape> cards(12, gridShape(CardType::image, 160, 120));
    for (const Case& c : cases) {
        const SidebarGridLayout without(cards, c.viewport, c.rows);
        const int slot = without.nearestSlot(c.point, dropTile());
        if (c.slot >= 0) {
            EXPECT_EQ(slot, c.slot) << c.what;
        }
        // Where the point lies in a margin or past the tiles, no slot can hold it, so the case
        // fixes the slot instead.
        if (c.holds) {
            const SidebarGridLayout placed(withTileAt(cards, slot), c.viewport, c.rows);
            EXPECT_TRUE(placed.rect(slot).contains(c.point)) << c.what << ": slot " << slot;
        }
        // Wherever the tile stands now, the answer is the same: it never runs from the pointer.
        for (int now : {0, 3, 7, 12}) {
            const SidebarGridLayout shown(withTileAt(cards, now), c.viewport, c.rows);
            // The last argument tells which tile of this layout is the drop tile. Slots are then
            // judged as if it were not there, so the other tiles making room for it cannot change
            // the answer.
            EXPECT_EQ(shown.nearestSlot(c.point, dropTile(), now), slot) << c.what << " with the tile at " << now;
        }
    }
}
