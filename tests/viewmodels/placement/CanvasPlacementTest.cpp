/*
 * Checks how new cards find their place on the canvas. One way moves a block beside the cards
 * already there, another lays a grid around a point, and a third lays the grid, packs it and then
 * centres the packed block. Positions are top-left corners with y growing downward, while rotation
 * turns a card about its centre and is given in radians. The calls write into the cards they are
 * given, so the tests build cards, make a call and read the positions back. Input that can't be
 * measured, such as NaN or infinity, must not move a card or count as an obstacle.
 */
#include "viewmodels/logic/LogicTestCards.h"
#include "viewmodels/placement/CanvasPlacement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quorvane {
namespace {

using CardList = CanvasPlacement::CardList;

// Sets the frame field by field on a default card. The card has no parent, no placeholder mark and
// no original size unless a test sets them, and the layout tests depend on that to see which of
// these a call reads or writes.
std::shared_ptr<QorCard> frame(double x, double y, double width, double height, double rotation = 0)
{
    auto card = test::makeCard({});
    card->setPositionX(x);
    card->setPositionY(y);
    card->setWidth(width);
    card->setHeight(height);
    card->setRotation(rotation);
    return card;
}

QPointF position(const std::shared_ptr<QorCard>& card)
{
    return {card->positionX(), card->positionY()};
}

// With nothing on the canvas there is no edge to keep a gap from, so the gap of 20 is not added:
// the block's corner goes from (120, 80) to exactly (0, 0).
TEST(CanvasPlacement, OnAnEmptyCanvasTheBlockGoesToTheOrigin)
{
    const auto card = frame(120, 80, 200, 100);
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, {}, false, 20);
    EXPECT_EQ(position(card), QPointF(0, 0));
}

// The block goes right of the whole canvas, not of a single card. The right edge 900 comes from
// the second card and gives x = 900 + 20 = 920, and the top edge 40 is the smallest y of the two.
TEST(CanvasPlacement, TheBlockLandsOneGapRightOfTheCanvasCards)
{
    const CardList canvas = {frame(-50, 300, 100, 400), frame(700, 40, 200, 100)}; // x -50..900, y 40..700
    const auto card = frame(0, 0, 50, 50);
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, canvas, false, 20);
    EXPECT_EQ(position(card), QPointF(920, 40));
}

TEST(CanvasPlacement, RotatedCardsCountWithTheirRotatedBounds)
{
    // A 100 x 100 square at the origin turned 45 degrees reaches x = 50 + 50 * sqrt(2).
    const CardList canvas = {frame(0, 0, 100, 100, M_PI / 4)};
    // The gap is 0, so the new card's corner is the corner of the turned square's bounds: about
    // (120.7, -20.7). Using the unrotated frame would give (100, 0). The comparison has a
    // tolerance because sine and cosine are rounded.
    const auto card = frame(0, 0, 10, 10);
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, canvas, false, 0);
    EXPECT_NEAR(card->positionX(), 50 + 50 * std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(card->positionY(), 50 - 50 * std::sqrt(2.0), 1e-9);
}

// Four kinds of canvas entry are passed over: a card with a parent, a placeholder, the card being
// placed itself, and one whose bounds are not finite. Nothing is left to avoid, so the block goes
// to the origin. If the grouped card counted, x would be 1100 + 20 = 1120 instead.
TEST(CanvasPlacement, GroupedPlaceholderAndNewCardsAreNoObstacles)
{
    const auto grouped = frame(1000, 0, 100, 100);
    grouped->setParentID(QUuid::createUuid());
    const auto placeholder = frame(2000, 0, 100, 100);
    placeholder->setIsPlaceholder(true);
    const auto card = frame(5000, 500, 10, 10);
    const auto damaged = frame(qQNaN(), 0, 100, 100);
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, {grouped, placeholder, card, damaged},
                                                                    false, 20);
    EXPECT_EQ(position(card), QPointF(0, 0));
}

// The three cards share a bounding box whose corner is (10, 10), so one shift of (-10, -10)
// applies to them and their distances stay: (40, 70) becomes (30, 60). The pack callback here only
// counts its calls, so these positions come from the shift alone.
TEST(CanvasPlacement, SeveralCardsMoveAsOneBlockAndPackOnlyWhenAsked)
{
    int packed = 0;
    const auto pack = [&](const CardList&) { ++packed; };
    const CardList three = {frame(10, 10, 10, 10), frame(40, 70, 10, 10), frame(100, 20, 10, 10)};
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap(three, {}, false, 20, pack);
    EXPECT_EQ(packed, 0);
    EXPECT_EQ(position(three[0]), QPointF(0, 0));
    EXPECT_EQ(position(three[1]), QPointF(30, 60));
    EXPECT_EQ(position(three[2]), QPointF(90, 10));

    // Packing needs both the flag and more than one card. A single card with the flag set does not
    // call the callback, and the three cards with the flag set call it once for the whole block.
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap({frame(0, 0, 1, 1)}, {}, true, 20, pack);
    EXPECT_EQ(packed, 0);
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap(three, {}, true, 20, pack);
    EXPECT_EQ(packed, 1);
}

// A NaN gap added to the edge would make the position NaN too. It is read as 0, so the card
// touches the right edge at x = 100.
TEST(CanvasPlacement, NonFiniteGapCountsAsZero)
{
    const auto card = frame(0, 0, 10, 10);
    CanvasPlacement::placeSidebarInsertedCardsAvoidingCanvasOverlap({card}, {frame(0, 0, 100, 100)}, false, qQNaN());
    EXPECT_EQ(position(card), QPointF(100, 0));
}

// The expected positions are in the order of the cards given, not in reading order on the canvas:
// the first entries belong to the bottom row.
struct GridCase {
    const char* label;
    int count;
    QPointF point;
    double gap;
    std::vector<QPointF> expected;
};

// Columns are the square root of the count, rounded up. Five cards make 3 columns and 2 rows of
// 300 x 200 cells, so with a gap of 20 the grid is 940 x 420 and starts at (-470, -210). Rows fill
// from the bottom: card 0 is at y = -210 + 220 = 10, and cards 3 and 4 go above it from the left.
TEST(CanvasPlacement, DroppedCardsFormAGridCentredOnThePoint)
{
    const std::vector<GridCase> cases = {
        {"five cards", 5, {0, 0}, 20, {{-470, 10}, {-150, 10}, {170, 10}, {-470, -210}, {-150, -210}}},
        {"four cards, two by two", 4, {0, 0}, 0, {{-300, 0}, {0, 0}, {-300, -200}, {0, -200}}},
    };
    for (const auto& c : cases) {
        CardList cards;
        std::vector<QSizeF> sizes;
        for (int i = 0; i < c.count; ++i) {
            cards.push_back(frame(0, 0, 1, 1));
            // The widest and the tallest picture are different cards, so the 300 x 200 cell must
            // take its width from card 0 and its height from card 1. The cards' own 1 x 1 frames
            // play no part in the grid.
            sizes.emplace_back(i == 0 ? 300 : 100, i == 1 ? 200 : 50);
        }
        CanvasPlacement::applyLayoutToNewCards(cards, sizes, c.point, c.gap);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(position(cards[size_t(i)]), c.expected[size_t(i)]) << c.label << " card " << i;
    }
}

// The square root of 10 rounds up to 4 columns, which need 3 rows. The grid of 10 x 10 cells is 40
// x 30 and starts at (-20, -15), so the bottom row is at y = 5 and cards 8 and 9 begin the top
// row.
TEST(CanvasPlacement, TenCardsUseFourColumnsAndThreeRows)
{
    CardList cards;
    std::vector<QSizeF> sizes(10, QSizeF(10, 10));
    for (int i = 0; i < 10; ++i)
        cards.push_back(frame(0, 0, 1, 1));
    CanvasPlacement::applyLayoutToNewCards(cards, sizes, QPointF(0, 0), 0);
    EXPECT_EQ(position(cards[0]), QPointF(-20, 5));  // bottom row
    EXPECT_EQ(position(cards[3]), QPointF(10, 5));
    EXPECT_EQ(position(cards[8]), QPointF(-20, -15)); // incomplete top row, from the left
    EXPECT_EQ(position(cards[9]), QPointF(-10, -15));
}

// The given size centres the card: 500 - 300 / 2 = 350 and 400 - 200 / 2 = 300. An original size
// counts as known only when both sides are set, and a known one is kept.
TEST(CanvasPlacement, OneDroppedCardIsCentredAndTakesItsOriginalSizeOnlyWhenUnknown)
{
    const auto unknown = frame(0, 0, 1, 1);
    CanvasPlacement::applyLayoutToNewCards({unknown}, {QSizeF(300, 200)}, QPointF(500, 400), 20);
    EXPECT_EQ(position(unknown), QPointF(350, 300));
    EXPECT_EQ(unknown->originalWidth(), 300);
    EXPECT_EQ(unknown->originalHeight(), 200);

    const auto known = frame(0, 0, 1, 1);
    known->setOriginalWidth(1000);
    known->setOriginalHeight(800);
    CanvasPlacement::applyLayoutToNewCards({known}, {QSizeF(300, 200)}, QPointF(500, 400), 20);
    EXPECT_EQ(known->originalWidth(), 1000);
    EXPECT_EQ(known->originalHeight(), 800);

    // The width is set and the height is not. Both sides are replaced together, as keeping 1000
    // beside a height of 200 would give a wrong aspect ratio.
    const auto halfKnown = frame(0, 0, 1, 1);
    halfKnown->setOriginalWidth(1000);
    CanvasPlacement::applyLayoutToNewCards({halfKnown}, {QSizeF(300, 200)}, QPointF(0, 0), 20);
    EXPECT_EQ(halfKnown->originalWidth(), 300);
    EXPECT_EQ(halfKnown->originalHeight(), 200);
}

// One card goes through four calls: no point, no sizes, a NaN point and an infinite width. Each is
// refused before anything is written, so neither the position nor the original size, still 0, has
// changed at the end.
TEST(CanvasPlacement, BadLayoutInputLeavesCardsWhereTheyAre)
{
    const auto card = frame(7, 8, 1, 1);
    CanvasPlacement::applyLayoutToNewCards({card}, {QSizeF(1, 1)}, std::nullopt, 0);
    CanvasPlacement::applyLayoutToNewCards({card}, {}, QPointF(0, 0), 0);
    CanvasPlacement::applyLayoutToNewCards({card}, {QSizeF(1, 1)}, QPointF(qQNaN(), 0), 0);
    CanvasPlacement::applyLayoutToNewCards({card}, {QSizeF(qInf(), 1)}, QPointF(0, 0), 0);
    EXPECT_EQ(position(card), QPointF(7, 8));
    EXPECT_EQ(card->originalWidth(), 0);
}

// Stands for the canvas pack: the cards in one row from their top-left corner.
int packInARow(const CardList& cards)
{
    // The box is read before the loop starts moving cards, since its corner is where the row
    // begins. It is dereferenced unchecked, so the block must hold a card with finite bounds.
    const auto box = CanvasPlacement::calculateBoundingBox(cards);
    double x = box->left();
    for (const auto& card : cards) {
        card->setPositionX(x);
        card->setPositionY(box->top());
        x += card->width();
    }
    // The caller adds this up, so a total equal to the number of cards shows that the pack ran
    // once and got the whole block.
    return int(cards.size());
}

CardList sizedCards(const std::vector<QSizeF>& sizes)
{
    CardList cards;
    for (const QSizeF& size : sizes)
        cards.push_back(frame(0, 0, size.width(), size.height()));
    return cards;
}

// The order is grid, pack, then centring. Centring must come last, since the pack gives the block
// a new size and the grid's cells are as large as the largest picture. Without a pack the grid
// block is centred by its real bounds as well, not by its cells.
TEST(CanvasPlacement, CardsImportedTogetherAreCentredOnThePointOnceTheyArePacked)
{
    // One large picture among small ones: its cell size once pushed the
    // packed block far up and left of the point.
    const std::vector<QSizeF> sizes = {{2400, 1600}, {100, 100}, {800, 600}, {300, 200},
                                       {640, 480}, {120, 400}, {500, 500}, {200, 150}};
    for (const bool packed : {true, false}) {
        const CardList cards = sizedCards(sizes);
        int packs = 0;
        CanvasPlacement::PackBlock pack;
        if (packed)
            pack = [&packs](const CardList& block) { packs += packInARow(block); };
        CanvasPlacement::placeNewCardsAtPoint(cards, sizes, QPointF(800, 500), 20, pack);
        const auto box = CanvasPlacement::calculateBoundingBox(cards);
        // An assertion, not an expectation, because the next line dereferences the box.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->center(), QPointF(800, 500)) << (packed ? "packed" : "grid only");
        EXPECT_EQ(packs, packed ? int(sizes.size()) : 0);
        if (packed) {
            // Moved as one block: the row the pack made is still a row.
            for (size_t i = 1; i < cards.size(); ++i) {
                EXPECT_EQ(cards[i]->positionX(), cards[i - 1]->positionX() + cards[i - 1]->width());
                EXPECT_EQ(cards[i]->positionY(), cards[0]->positionY());
            }
        }
    }
}

// One card is centred by the given 300 x 200 and not by its own 10 x 10 frame, which gives (350,
// 300). The other cases must stop before the grid and the pack: one bad size or a missing one
// refuses the whole set, so the first card stays at (7, 8).
TEST(CanvasPlacement, OneImportedCardIsCentredWithoutPackingAndBadInputPlacesNothing)
{
    struct Case {
        const char* label;
        std::vector<QSizeF> sizes;
        size_t cardCount;
        QPointF point;
        std::optional<QPointF> firstAt; // none: left where it was
    };
    const std::vector<Case> cases = {
        {"one card", {{300, 200}}, 1, {500, 400}, QPointF(350, 300)},
        {"no cards", {}, 0, {0, 0}, std::nullopt},
        {"sizes missing", {{300, 200}}, 2, {0, 0}, std::nullopt},
        {"point not finite", {{10, 10}, {10, 10}}, 2, {qQNaN(), 0}, std::nullopt},
        {"size not finite", {{10, 10}, {qInf(), 10}}, 2, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        CardList cards;
        for (size_t i = 0; i < c.cardCount; ++i)
            cards.push_back(frame(7, 8, 10, 10));
        bool packed = false;
        CanvasPlacement::placeNewCardsAtPoint(cards, c.sizes, c.point, 20,
                                              [&packed](const CardList&) { packed = true; });
        EXPECT_FALSE(packed) << c.label;
        if (!cards.empty()) {
            EXPECT_EQ(position(cards.front()), c.firstAt.value_or(QPointF(7, 8))) << c.label;
        }
    }
}

// A quarter turn swaps the sides about the centre: 200 x 100 around (100, 50) becomes 100 x 200
// starting at (50, -50). A box over cards is the union of their bounds, here x 0..25 and y -5..10,
// and there is none when no card has finite bounds.
TEST(CanvasPlacement, BoundsHelpers)
{
    EXPECT_EQ(CanvasPlacement::boundsForRect(QRectF(1, 2, 3, 4), 0), QRectF(1, 2, 3, 4));
    const QRectF quarter = CanvasPlacement::boundsForRect(QRectF(0, 0, 200, 100), M_PI / 2);
    EXPECT_NEAR(quarter.left(), 50, 1e-9);
    EXPECT_NEAR(quarter.top(), -50, 1e-9);
    EXPECT_NEAR(quarter.width(), 100, 1e-9);
    EXPECT_NEAR(quarter.height(), 200, 1e-9);
    EXPECT_EQ(CanvasPlacement::calculateBoundingBox({}), std::nullopt);
    EXPECT_EQ(CanvasPlacement::calculateBoundingBox({frame(qQNaN(), 0, 1, 1)}), std::nullopt);
    EXPECT_EQ(CanvasPlacement::calculateBoundingBox({frame(0, 0, 10, 10), frame(20, -5, 5, 5)}),
              QRectF(0, -5, 25, 15));
}

} // namespace
} // namespace quorvane
