/*
 * Checks how cards are laid out in rows, in a near-square block and in the tight packing, and how
 * they are sorted beforehand. The layout calls take bare sizes and return points in input order,
 * whatever order the cards were placed in, so a result can be matched to its size by index. The
 * tight packing is also compared with a plain reference version on fixed-seed random boards, where
 * equal positions are demanded, not merely a layout as good. The sorting tests build real cards
 * and compare the returned pointers.
 */
#include "canvas/CanvasArrange.h"
#include "canvas/LiteralOptimalPacker.h"
#include "models/QorCard.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QRectF>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Points = std::vector<QPointF>;
using Sizes = std::vector<QSizeF>;
using CanvasArrange::Direction;

TEST(ArrangeFlow, RowsWrapAtTheAvailableWidthLessTwoGaps)
{
    // Right limit 5 + 380: three 100-wide cards fit, the fourth starts a row
    // one row height (the tallest, 80) and one gap lower.
    const Sizes sizes = {{100, 60}, {100, 80}, {100, 70}, {100, 90}};
    // The fourth card would span 335 to 435, past the limit of 385, so it wraps. The new row
    // starts at 7 + 80 + 10 = 97; its own height of 90 plays no part.
    EXPECT_EQ(CanvasArrange::layoutFlow(sizes, 400, 10, {5, 7}), (Points{{5, 7}, {115, 7}, {225, 7}, {5, 97}}));
}

TEST(ArrangeFlow, AFirstCardWiderThanTheLimitStartsOneGapDown)
{
    // The wrap test also applies to an empty row: the first card moves down by a row height of 0
    // plus the gap of 10. The second then starts at 10 + 100 + 10 = 120.
    EXPECT_EQ(CanvasArrange::layoutFlow({{500, 100}, {100, 100}}, 0, 10, {0, 0}),
              (Points{{0, 10}, {0, 120}}));
}

TEST(ArrangeFlow, SmallCardsAreSpacedAsFiftyByFifty)
{
    // With no gap the second card still starts at 50, not 30, because the minimum side replaces
    // the stored width.
    EXPECT_EQ(CanvasArrange::layoutFlow({{30, 20}, {30, 20}}, 1200, 0, {0, 0}), (Points{{0, 0}, {50, 0}}));
}

TEST(ArrangePack, FourSquaresMakeATwoByTwoBlock)
{
    const Sizes sizes(4, QSizeF(100, 100));
    EXPECT_EQ(CanvasArrange::layoutPackedSquare(sizes, 0, {10, 20}, Direction::ascending),
              (Points{{10, 20}, {110, 20}, {10, 120}, {110, 120}}));
}

TEST(ArrangePack, AnEmptyWidthRangeStillPlacesEveryCard)
{
    // Area 100000: twice its root (632) is narrower than one card, so no
    // candidate width exists; shelves as wide as the widest card stack them.
    const Points places = CanvasArrange::layoutPackedSquare({{1000, 50}, {1000, 50}}, 10, {0, 0},
                                                            Direction::descending);
    // The second shelf starts at the card height plus the gap, 50 + 10 = 60.
    EXPECT_EQ(places, (Points{{0, 0}, {0, 60}}));
}

TEST(ArrangePack, CardsGoByStoredHeightThenWidth)
{
    // Stored heights 40, 30 and 40 all count as 50 when placed, but sort
    // apart: ascending B (30), then C before A (equal heights, narrower first).
    // The 150 shelf makes a 150-high block: one card per shelf.
    const Sizes sizes = {{100, 40}, {100, 30}, {60, 40}};
    // Points are listed by input index, not by placing order: the second card is placed first and
    // so holds (0, 0), while the first card comes last, below two shelves of 50.
    EXPECT_EQ(CanvasArrange::layoutPackedSquare(sizes, 0, {0, 0}, Direction::ascending),
              (Points{{0, 100}, {0, 0}, {0, 50}}));
    EXPECT_EQ(CanvasArrange::layoutPackedSquare(sizes, 0, {0, 0}, Direction::descending),
              (Points{{0, 0}, {0, 100}, {0, 50}}));
}

// Ascending means largest first here, so index 1 gets the origin. Rounding down matters for
// negative values: -3.2 becomes -4, where cutting off the fraction would give -3. The sizes with
// fractions must not leak into the later positions either.
TEST(ArrangeOptimal, TheLargestCardLandsOnTheOriginRoundedDownAndAllPositionsAreWhole)
{
    const Sizes sizes = {{120.5, 80}, {300, 200}, {90, 90.25}};
    const Points places = CanvasArrange::layoutOptimalPacked(sizes, 1600, 7, {10.7, -3.2}, Direction::ascending);
    EXPECT_EQ(places[1], QPointF(10, -4));
    for (const QPointF& place : places) {
        EXPECT_EQ(place.x(), std::round(place.x()));
        EXPECT_EQ(place.y(), std::round(place.y()));
    }
}

TEST(ArrangeOptimal, DescendingPlacesTheSmallestFirst)
{
    // The areas are 60000, 3600 and 10000, so index 1 goes first and takes the origin.
    const Sizes sizes = {{300, 200}, {60, 60}, {100, 100}};
    const Points places = CanvasArrange::layoutOptimalPacked(sizes, 1600, 10, {0, 0}, Direction::descending);
    EXPECT_EQ(places[1], QPointF(0, 0));
}

TEST(ArrangeOptimal, ACardWiderThanTheStripOverhangsANewStrip)
{
    // The strip is 300 wide (the minimum); the 500-wide card goes below the first.
    const Sizes sizes = {{200, 100}, {500, 60}};
    const Points places = CanvasArrange::layoutOptimalPacked(sizes, 0, 0, {0, 0}, Direction::descending);
    // The last argument of the reference is true for ascending, so false matches the descending
    // call above.
    EXPECT_EQ(places, reference::literalOptimalPacked(sizes, 0, 0, {0, 0}, false));
    EXPECT_EQ(places[0], QPointF(0, 0));
    EXPECT_EQ(places[1].x(), 0);
    EXPECT_GE(places[1].y(), 100);
}

TEST(ArrangeOptimal, EqualAreasOfDifferentShapeKeepTheirOrder)
{
    // All four areas are 20000, so the sort by area sees only ties. Because the shapes differ,
    // swapping two tied cards would change the positions; the order among ties is therefore part
    // of the result, in both directions.
    const Sizes sizes = {{100, 200}, {200, 100}, {100, 200}, {50, 400}};
    for (const Direction direction : {Direction::ascending, Direction::descending}) {
        EXPECT_EQ(CanvasArrange::layoutOptimalPacked(sizes, 800, 10, {0, 0}, direction),
                  reference::literalOptimalPacked(sizes, 800, 10, {0, 0}, direction == Direction::ascending));
    }
}

// Random boards against the literal algorithm: the same positions for every card.
TEST(ArrangeOptimal, GivesTheSamePositionsAsTheLiteralAlgorithm)
{
    // A fixed seed gives the same boards on every run, so a trial number in a failure message is
    // enough to find the board again.
    QRandomGenerator random(20261212);
    for (int trial = 0; trial < 150; ++trial) {
        // The upper bound is exclusive, so a board has 1 to 119 cards.
        const int count = random.bounded(1, 120);
        Sizes sizes;
        for (int i = 0; i < count; ++i) {
            // Whole and half sizes, some under the 50 minimum, some repeated shapes.
            if (i > 0 && random.bounded(6) == 0)
                sizes.push_back(sizes[std::size_t(random.bounded(i))]);
            else
                sizes.emplace_back(random.bounded(20, 400) + random.bounded(2) * 0.5, random.bounded(20, 400));
        }
        const double gap = random.bounded(0, 25);
        const double width = random.bounded(200, 2400);
        // The quarter fractions, on both sides of zero, keep the origin off whole numbers so that
        // its rounding is exercised in each trial.
        const QPointF origin(random.bounded(-500, 500) + 0.25, random.bounded(-500, 500) + 0.75);
        const bool ascending = random.bounded(2) == 0;
        const Points ours = CanvasArrange::layoutOptimalPacked(sizes, width, gap, origin,
                                                               ascending ? Direction::ascending : Direction::descending);
        const Points literal = reference::literalOptimalPacked(sizes, width, gap, origin, ascending);
        // Stops at the first board that differs, since a mismatch in the packing would otherwise
        // flood the output with later trials.
        ASSERT_EQ(ours, literal) << "trial " << trial << " count " << count << " gap " << gap << " width " << width;
    }
}

TEST(ArrangeOptimal, CardsDoNotOverlapBeyondRounding)
{
    // The fractional sizes make whole-number positions impossible to fit exactly, which is the
    // case where rounding could cause an overlap. Each pair of the 300 cards is compared once.
    QRandomGenerator random(7);
    Sizes sizes;
    for (int i = 0; i < 300; ++i)
        sizes.emplace_back(random.bounded(60, 400) + 0.3, random.bounded(60, 400) + 0.6);
    const Points places = CanvasArrange::layoutOptimalPacked(sizes, 1600, 0, {0, 0}, Direction::ascending);
    for (std::size_t a = 0; a < sizes.size(); ++a) {
        // At gap 0 rounding may push neighbours together by less than a point.
        const QRectF ra = QRectF(places[a], sizes[a]).adjusted(0.5, 0.5, -0.5, -0.5);
        for (std::size_t b = a + 1; b < sizes.size(); ++b)
            ASSERT_FALSE(ra.intersects(QRectF(places[b], sizes[b]).adjusted(0.5, 0.5, -0.5, -0.5))) << a << " " << b;
    }
}

// Both names are optional, so a test can tell a missing name from one that is present but null.
// The picture data is empty, as sorting is tested on names, order indices and times alone.
std::shared_ptr<QorCard> card(std::optional<QString> fileName, std::optional<QString> path = std::nullopt)
{
    auto made = QorCard::create(CardType::image, QByteArray());
    made->setSourceFileName(fileName);
    made->setSourceFilePath(path);
    return made;
}

// The locale is fixed so that the expected order does not depend on the machine's language
// settings. Ignoring case puts "a.png" before "B.png"; comparing character codes would reverse
// them, as capitals have the lower codes.
QCollator englishCollator()
{
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

TEST(ArrangeOrder, NamesCompareWithoutCaseAndFallBackToPathThenIdentifier)
{
    const auto upper = card(QStringLiteral("B.png"));
    const auto lower = card(QStringLiteral("a.png"));
    const auto pathOnly = card(std::nullopt, QStringLiteral("c/z.png"));
    const auto ordered =
        CanvasArrange::orderCards({upper, pathOnly, lower}, CanvasArrange::Mode::name, Direction::ascending,
                                  englishCollator());
    EXPECT_EQ(ordered, (std::vector<std::shared_ptr<QorCard>>{lower, upper, pathOnly}));

    // One card has no file name at all, the other a null string, and neither has a path.
    const auto first = card(std::nullopt);
    const auto second = card(QString());
    EXPECT_EQ(CanvasArrange::nameKey(*first), first->id().toString(QUuid::WithoutBraces).toUpper());
    const auto byID = CanvasArrange::orderCards({first, second}, CanvasArrange::Mode::name, Direction::descending,
                                                englishCollator());
    // The test does not choose the identifiers, so the expected first card is worked out from the
    // two keys. Descending puts the greater key in front.
    EXPECT_EQ(byID.front(), CanvasArrange::nameKey(*first) > CanvasArrange::nameKey(*second) ? first : second);
}

// Each mode must read its own field, so the index order and the time order disagree: the card with
// the highest index is also the oldest.
TEST(ArrangeOrder, OrderIndexAdditionAndOptimalDirections)
{
    const auto a = card(std::nullopt);
    const auto b = card(std::nullopt);
    const auto c = card(std::nullopt);
    a->setOrderIndex(2);
    b->setOrderIndex(9);
    c->setOrderIndex(2);
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    a->setCreatedAt(base.addSecs(30));
    b->setCreatedAt(base);
    c->setCreatedAt(base.addSecs(10));
    using List = std::vector<std::shared_ptr<QorCard>>;
    const auto collator = englishCollator();
    // Two cards share index 2 and keep their input order even when descending; reversing an
    // ascending result would swap them.
    EXPECT_EQ(CanvasArrange::orderCards({a, b, c}, CanvasArrange::Mode::order, Direction::descending, collator),
              (List{b, a, c}));
    EXPECT_EQ(CanvasArrange::orderCards({a, b, c}, CanvasArrange::Mode::addition, Direction::ascending, collator),
              (List{b, c, a}));
    // Descending turns the given list round for this mode, while the pack mode below hands it back
    // untouched.
    EXPECT_EQ(CanvasArrange::orderCards({a, b, c}, CanvasArrange::Mode::optimal, Direction::descending, collator),
              (List{c, b, a}));
    EXPECT_EQ(CanvasArrange::orderCards({a, b, c}, CanvasArrange::Mode::pack, Direction::descending, collator),
              (List{a, b, c}));
}

} // namespace
} // namespace quorvane
