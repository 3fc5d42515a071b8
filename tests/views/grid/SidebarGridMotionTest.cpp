/*
 * Drives the grid's animations with a manual clock and compares what is drawn with where the
 * layout puts it. The eased value is tested alone, with times passed in by hand; the button fades,
 * the slide after cards come or go and the slide after a new width follow, each group with its own
 * fixture. cardRect is a card's place in the layout and shownCardRect its place on screen now, so
 * the two agree once nothing moves. Between steps the clock is moved with scheduler.advance, which
 * makes halfway states repeatable.
 */
#include "views/grid/GridViewFixture.h"
#include "views/grid/SidebarGridMotion.h"
#include "views/players/PlayerFixtures.h"

#include <QFileInfo>
#include <QTest>

#include <algorithm>

using namespace quorvane;
using namespace quorvane::test;

namespace {

TEST(EasedValueTest, ReachesItsTargetAndReversesFromWhereItStands)
{
    // Starts at 0 and takes 0.2 s for a change, so the fade begun at 10.0 ends at 10.2.
    EasedValue fade(0.0, 0.2);
    EXPECT_TRUE(fade.isSettled(0.0));
    fade.setTarget(1.0, 10.0);
    EXPECT_DOUBLE_EQ(fade.value(10.0), 0.0);
    EXPECT_NEAR(fade.value(10.1), 0.5, 1e-9); // ease-in-out: halfway at half time
    // A linear fade would stand at 0.02 / 0.2 = 0.1 here; easing in has to be below that.
    EXPECT_LT(fade.value(10.02), 0.02 / 0.2); // slow start
    EXPECT_FALSE(fade.isSettled(10.19));
    EXPECT_DOUBLE_EQ(fade.value(10.2), 1.0);
    EXPECT_TRUE(fade.isSettled(10.2));

    // Reversed halfway back: no jump, then down to 0.
    fade.setTarget(0.0, 20.0);
    // The value is on its way from 1 down to 0 and stands between them at 20.1, where the target
    // is turned back to 1.
    const double mid = fade.value(20.1);
    fade.setTarget(1.0, 20.1);
    EXPECT_DOUBLE_EQ(fade.value(20.1), mid);
    // The turned fade starts from mid at 20.1 and has arrived one full duration later.
    EXPECT_DOUBLE_EQ(fade.value(20.3), 1.0);
    // The same target again does not restart the fade.
    fade.setTarget(1.0, 20.3);
    EXPECT_TRUE(fade.isSettled(20.3));
}

class SidebarGridHoverFadeTest : public GridViewTest {
protected:
    // The darkness of the button's circle beside its symbol, as drawn now.
    int darknessBesideSymbol(const QRectF& button)
    {
        // grab paints the viewport at once, so the image shows the fade at the scheduler's present
        // time.
        const QImage shot = grid->viewport()->grab().toImage();
        // Three units in from the left edge at mid height: inside the circle, left of the symbol.
        const QColor pixel = shot.pixelColor(QPointF(button.left() + 3, button.center().y()).toPoint());
        // White gives 0 and black 765; a grey of (100, 100, 100) gives 465. A larger number means
        // a darker circle.
        return 255 * 3 - (pixel.red() + pixel.green() + pixel.blue());
    }
};

TEST_F(SidebarGridHoverFadeTest, TheAnimatedImageButtonFadesInAndOutWithThePointer)
{
    const QString gif = makeGif(QStringLiteral("fade.gif"), 4);
    if (gif.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test animation";
    auto animated = addCard(320, 240);
    animated->setIsAnimatedImage(true);
    animated->setName(QFileInfo(gif).fileName());
    animated->setSourceFilePath(gif);
    // Serves as the place to move the pointer to, and as a card that must not get a button.
    auto still = addCard(300, 200);
    publishCards();
    makeGrid();
    scheduler.advance(1.0); // pictures settle before anything is compared
    flush();
    const QRectF button = SidebarGridView::gifButtonRect(grid->cardRect(animated->id()));
    // The baseline is taken after the picture has loaded; a picture arriving later would change
    // the pixel as well and spoil the comparisons.
    const int unhovered = darknessBesideSymbol(button);

    // Moving the pointer only starts the fade. Its opacity stays at 0 until the clock is advanced.
    QTest::mouseMove(grid->viewport(), grid->cardRect(animated->id()).center().toPoint());
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), 0.0); // fades, does not pop
    scheduler.advance(SidebarGridView::hoverFadeSeconds / 2);
    const double half = grid->hoverButtonOpacity(animated->id());
    // A wide band around one half: this checks that the fade is under way, not the shape of its
    // curve.
    EXPECT_GT(half, 0.3);
    EXPECT_LT(half, 0.7);
    const int halfway = darknessBesideSymbol(button);
    scheduler.advance(SidebarGridView::hoverFadeSeconds / 2);
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), 1.0);
    const int full = darknessBesideSymbol(button);
    // The rising darkness shows that the painted button follows the opacity and not merely that
    // the getter does.
    EXPECT_GT(halfway, unhovered);
    EXPECT_GT(full, halfway);

    // Leaving fades it out; coming back halfway turns the fade around without a jump.
    QTest::mouseMove(grid->viewport(), grid->cardRect(still->id()).center().toPoint());
    scheduler.advance(SidebarGridView::hoverFadeSeconds / 2);
    const double leaving = grid->hoverButtonOpacity(animated->id());
    EXPECT_GT(leaving, 0.3);
    EXPECT_LT(leaving, 0.7);
    QTest::mouseMove(grid->viewport(), grid->cardRect(animated->id()).center().toPoint());
    // The clock has not moved since the last reading, so a difference here would be a visible
    // jump.
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), leaving);
    // The turned fade starts partway up, and one full fade time is enough to bring it to 1.
    scheduler.advance(SidebarGridView::hoverFadeSeconds);
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), 1.0);

    QTest::mouseMove(grid->viewport(), grid->cardRect(still->id()).center().toPoint());
    scheduler.advance(SidebarGridView::hoverFadeSeconds + 0.05);
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), 0.0);
    // Exact equality: no trace of the button may remain over the picture.
    EXPECT_EQ(darknessBesideSymbol(button), unhovered);
    // A still card never gets a button to fade.
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(still->id()), 0.0);

    // A card removed under the pointer takes its fade with it.
    QTest::mouseMove(grid->viewport(), grid->cardRect(animated->id()).center().toPoint());
    scheduler.advance(SidebarGridView::hoverFadeSeconds);
    ASSERT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), 1.0);
    std::erase(cards, animated);
    // The clock is not advanced after this, so the 0 below comes from the card being gone and not
    // from a finished fade-out.
    publishCards();
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(animated->id()), 0.0);
}

TEST_F(SidebarGridHoverFadeTest, TheVideoPlayButtonFadesInAndOutWithThePointer)
{
    const QString clip = makeVideo(QStringLiteral("fade.mp4"), 2.0);
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    auto video = addCard(320, 180, CardType::video);
    video->setSourceFilePath(clip);
    auto still = addCard(300, 200);
    publishCards();
    makeGrid();
    scheduler.advance(1.0); // the poster settles before anything is compared
    flush();
    // Video cards have their own button rectangle, again derived from the tile, so the sample
    // point is taken from it.
    const QRectF button = SidebarGridView::videoButtonRect(grid->cardRect(video->id()));
    const int unhovered = darknessBesideSymbol(button);

    QTest::mouseMove(grid->viewport(), grid->cardRect(video->id()).center().toPoint());
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(video->id()), 0.0); // fades, does not pop
    // At opacity 0 the hovered tile must look the same as the unhovered one.
    EXPECT_EQ(darknessBesideSymbol(button), unhovered);
    scheduler.advance(SidebarGridView::hoverFadeSeconds / 2);
    const double half = grid->hoverButtonOpacity(video->id());
    EXPECT_GT(half, 0.3);
    EXPECT_LT(half, 0.7);
    const int halfway = darknessBesideSymbol(button);
    scheduler.advance(SidebarGridView::hoverFadeSeconds / 2);
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(video->id()), 1.0);
    const int full = darknessBesideSymbol(button);
    EXPECT_GT(halfway, unhovered);
    EXPECT_GT(full, halfway);

    // Leaving halfway and coming back turns the fade around without a jump.
    QTest::mouseMove(grid->viewport(), grid->cardRect(still->id()).center().toPoint());
    scheduler.advance(SidebarGridView::hoverFadeSeconds / 2);
    const double leaving = grid->hoverButtonOpacity(video->id());
    EXPECT_GT(leaving, 0.3);
    EXPECT_LT(leaving, 0.7);
    // Halfway out the circle has to be lighter than at full opacity on screen too.
    EXPECT_LT(darknessBesideSymbol(button), full);
    QTest::mouseMove(grid->viewport(), grid->cardRect(video->id()).center().toPoint());
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(video->id()), leaving);
    scheduler.advance(SidebarGridView::hoverFadeSeconds);
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(video->id()), 1.0);

    QTest::mouseMove(grid->viewport(), grid->cardRect(still->id()).center().toPoint());
    scheduler.advance(SidebarGridView::hoverFadeSeconds + 0.05);
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(video->id()), 0.0);
    EXPECT_EQ(darknessBesideSymbol(button), unhovered);
    // The pointer rests on the still card at this point, so hovering alone does not create a
    // button.
    EXPECT_DOUBLE_EQ(grid->hoverButtonOpacity(still->id()), 0.0);
}

class SidebarGridCountChangeTest : public GridViewTest {
protected:
    // Six cards of equal width with heights from 200 to 300, so the lanes fill unevenly and a
    // changed count moves tiles. The fixture's own SetUp has to come before the cards are added.
    void SetUp() override
    {
        GridViewTest::SetUp();
        for (int i = 0; i < 6; ++i)
            addCard(300, 200 + 20 * i);
        publishCards();
        makeGrid(QSize(370, 900));
    }
    CardPtr insertAtFront()
    {
        auto card = addCard(300, 150);
        // addCard appends, and the rotation brings the last card to the front with the others in
        // their old order: a, b, new becomes new, a, b. Publishing afterwards lets the grid see a
        // single change.
        std::rotate(cards.begin(), cards.end() - 1, cards.end());
        publishCards();
        return card;
    }
    // Pass a pointer of your own, not a reference into cards: std::erase shifts the elements while
    // it still compares against this argument.
    void removeCard(const CardPtr& card)
    {
        std::erase(cards, card);
        publishCards();
    }
};

TEST_F(SidebarGridCountChangeTest, AnInsertSlidesTheOthersAndFadesTheNewCardIn)
{
    const CardPtr first = cards[0];
    const QRectF before = grid->cardRect(first->id());
    const CardPtr added = insertAtFront();
    // The layout takes its final form at once; only the drawing lags behind. The two places must
    // differ, or the midway checks below would prove nothing.
    const QRectF after = grid->cardRect(first->id());
    ASSERT_NE(before, after);
    ASSERT_TRUE(grid->isAnimatingLayout());
    EXPECT_EQ(grid->shownCardRect(first->id()), before); // starts where it stood
    // The new card has no earlier place to slide from and starts invisible, while the cards
    // already there stay opaque.
    EXPECT_DOUBLE_EQ(grid->shownCardOpacity(added->id()), 0.0);
    EXPECT_DOUBLE_EQ(grid->shownCardOpacity(first->id()), 1.0);

    scheduler.advance(SidebarGridView::layoutChangeSeconds / 2);
    const QRectF midway = grid->shownCardRect(first->id());
    EXPECT_NE(midway, before);
    EXPECT_NE(midway, after);
    // A card may move in either direction, hence min and max. Left and top are bounded separately
    // because one of them may stay the same while the rectangle changes.
    EXPECT_GE(midway.left(), std::min(before.left(), after.left()));
    EXPECT_LE(midway.left(), std::max(before.left(), after.left()));
    EXPECT_GE(midway.top(), std::min(before.top(), after.top()));
    EXPECT_LE(midway.top(), std::max(before.top(), after.top()));
    // Half the time gives about half the opacity, as with the ease-in-out curve above.
    EXPECT_NEAR(grid->shownCardOpacity(added->id()), 0.5, 0.05);

    scheduler.advance(SidebarGridView::layoutChangeSeconds / 2 + 0.05);
    EXPECT_FALSE(grid->isAnimatingLayout());
    EXPECT_EQ(grid->shownCardRect(first->id()), after);
    EXPECT_DOUBLE_EQ(grid->shownCardOpacity(added->id()), 1.0);
    EXPECT_EQ(scheduler.nextDueIn(), -1.0); // nothing keeps ticking once settled
}

TEST_F(SidebarGridCountChangeTest, ARemovalMidwayStartsFromWhereCardsAreDrawnAndFadesTheRemovedOneOut)
{
    // Index 1 before the insert. Afterwards this card sits at index 2, and index 1 holds the
    // former first card, which is the one removed.
    const CardPtr survivor = cards[1];
    insertAtFront();
    scheduler.advance(SidebarGridView::layoutChangeSeconds / 3);
    const QRectF drawn = grid->shownCardRect(survivor->id());

    const CardPtr removed = cards[1]; // the old first card
    ASSERT_NE(removed, survivor);
    // Read before the removal, because afterwards the layout has no place for this card.
    const QRectF removedDrawn = grid->shownCardRect(removed->id());
    removeCard(removed);
    ASSERT_TRUE(grid->isAnimatingLayout());
    // The second animation has to start from the drawn place. Starting from the layout's place
    // would make the card jump, since the first slide was only a third done.
    EXPECT_EQ(grid->shownCardRect(survivor->id()), drawn); // no jump
    EXPECT_EQ(grid->shownCardRect(removed->id()), removedDrawn);
    EXPECT_DOUBLE_EQ(grid->shownCardOpacity(removed->id()), 1.0);
    // Half of the new animation, counted from the removal and not from the insert.
    scheduler.advance(SidebarGridView::layoutChangeSeconds / 2);
    EXPECT_NEAR(grid->shownCardOpacity(removed->id()), 0.5, 0.05);

    scheduler.advance(SidebarGridView::layoutChangeSeconds);
    EXPECT_FALSE(grid->isAnimatingLayout());
    EXPECT_DOUBLE_EQ(grid->shownCardOpacity(removed->id()), 0.0);
    // Once faded out, the card is forgotten: its rectangle is empty and its opacity 0.
    EXPECT_TRUE(grid->shownCardRect(removed->id()).isEmpty());
    EXPECT_EQ(grid->shownCardRect(survivor->id()), grid->cardRect(survivor->id()));

    // The last card leaves a spot no other card slides into: it is drawn
    // there, fading, and the spot is bare once the fade is over.
    const CardPtr last = cards.back();
    const QPoint spot = grid->cardRect(last->id()).center().toPoint();
    // The grid's background colour, which a pixel must show when no card covers it.
    const QColor bare = grid->palette().color(QPalette::Window);
    removeCard(last);
    scheduler.advance(SidebarGridView::layoutChangeSeconds / 2);
    EXPECT_NE(grid->viewport()->grab().toImage().pixelColor(spot), bare);
    scheduler.advance(SidebarGridView::layoutChangeSeconds);
    EXPECT_EQ(grid->viewport()->grab().toImage().pixelColor(spot), bare);
}

TEST_F(SidebarGridCountChangeTest, NoAnimationWhileResizingOrForAReorder)
{
    // While the user resizes, even a changed count puts the cards in place directly.
    environment.resizing = true;
    insertAtFront();
    EXPECT_FALSE(grid->isAnimatingLayout());
    // Cleared first, so that the next check rests on the unchanged count and not on the resizing
    // flag.
    environment.resizing = false;

    std::reverse(cards.begin(), cards.end()); // same count
    publishCards();
    EXPECT_FALSE(grid->isAnimatingLayout());
    EXPECT_EQ(grid->shownCardRect(cards[0]->id()), grid->cardRect(cards[0]->id()));
}

class SidebarGridResizeMotionTest : public GridViewTest {
protected:
    void SetUp() override
    {
        GridViewTest::SetUp();
        for (int i = 0; i < 9; ++i)
            addCard(300, 200 + 20 * i);
        // 200 more cards make the content far longer than the viewport, so the last card is off
        // screen at both widths used below.
        for (int i = 0; i < 200; ++i)
            addCard(300, 200);
        publishCards();
        makeGrid(QSize(370, 700)); // two lanes
        scheduler.advance(1.0);    // pictures settle
        flush();
    }
    // The flush lets pending work finish, so the checks see the grid with its new width.
    void resizeGrid(QSize size)
    {
        grid->resize(size);
        flush();
    }
    // The bounds may come in either order: between(5, 8, 2) holds. The 1e-9 absorbs rounding at
    // the ends.
    static bool between(double value, double a, double b)
    {
        return value >= std::min(a, b) - 1e-9 && value <= std::max(a, b) + 1e-9;
    }
};

TEST_F(SidebarGridResizeMotionTest, ANewWidthSlidesTheShownCardsIntoTheirNewLanes)
{
    std::vector<CardPtr> shown;
    std::vector<QRectF> before;
    for (const CardPtr& card : cards) {
        // Tiles that touch the viewport count as shown. The two vectors grow together, so index i
        // means the same card in both.
        if (grid->cardRect(card->id()).intersects(QRectF(grid->viewport()->rect()))) {
            shown.push_back(card);
            before.push_back(grid->cardRect(card->id()));
        }
    }
    ASSERT_GE(shown.size(), 6u);
    const CardPtr farBelow = cards.back();

    resizeGrid(QSize(560, 700)); // three lanes
    ASSERT_EQ(grid->layoutModel().laneCount(), 3);
    ASSERT_TRUE(grid->isAnimatingLayout());
    int moving = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(grid->shownCardRect(shown[i]->id()), before[i]) << i; // starts where it stood
        // Counts the cards whose layout place changed, adding 0 or 1 for each. A minimum is asked
        // for below because a slide of nothing would pass the other checks.
        moving += before[i] != grid->cardRect(shown[i]->id());
    }
    EXPECT_GE(moving, 4);
    // Cards off screen before and after take no part.
    EXPECT_EQ(grid->shownCardRect(farBelow->id()), grid->cardRect(farBelow->id()));

    scheduler.advance(SidebarGridView::layoutChangeSeconds / 2);
    const QImage midway = grid->viewport()->grab().toImage();
    const QColor bare = grid->palette().color(QPalette::Window);
    for (size_t i = 0; i < shown.size(); ++i) {
        const QRectF drawn = grid->shownCardRect(shown[i]->id());
        const QRectF after = grid->cardRect(shown[i]->id());
        EXPECT_TRUE(between(drawn.left(), before[i].left(), after.left())) << i;
        EXPECT_TRUE(between(drawn.top(), before[i].top(), after.top())) << i;
        EXPECT_TRUE(between(drawn.width(), before[i].width(), after.width())) << i;
        // A card whose rectangle is the same at both widths would fail the strict checks, so it is
        // left out of them.
        if (before[i] != after) {
            EXPECT_NE(drawn, before[i]) << i;
            EXPECT_NE(drawn, after) << i;
        }
        // The picture is painted where the card is on its way.
        if (QRectF(midway.rect()).contains(drawn.center())) {
            // Sampled only if the centre lies inside the grabbed image, since a card may be
            // sliding out of view and pixelColor needs valid coordinates.
            EXPECT_NE(midway.pixelColor(drawn.center().toPoint()), bare) << i;
        }
    }

    // The small extra carries the clock clearly past the end despite rounding.
    scheduler.advance(SidebarGridView::layoutChangeSeconds / 2 + 0.02);
    EXPECT_FALSE(grid->isAnimatingLayout());
    for (const CardPtr& card : shown)
        EXPECT_EQ(grid->shownCardRect(card->id()), grid->cardRect(card->id()));
    EXPECT_EQ(scheduler.nextDueIn(), -1.0); // nothing keeps ticking once settled
}

TEST_F(SidebarGridResizeMotionTest, NothingMovesWhileResizingByHandOrWhenOnlyTheLengthChanges)
{
    const CardPtr first = cards[1];
    // Going from two lanes to three would normally start a slide; the flag alone must prevent it.
    environment.resizing = true;
    resizeGrid(QSize(560, 700));
    EXPECT_FALSE(grid->isAnimatingLayout());
    EXPECT_EQ(grid->shownCardRect(first->id()), grid->cardRect(first->id()));
    environment.resizing = false;
    // Ending the resize brings another notification and sync, which must not set off a late slide
    // for the width already applied.
    environment.notify();
    grid->syncNow();
    EXPECT_FALSE(grid->isAnimatingLayout()) << "the resize ending moves nothing";

    // Taller columns show more cards, but none of them moves.
    const QRectF stays = grid->cardRect(first->id());
    // Only the height grows. The lanes run downwards and their width depends on the unchanged 560,
    // so the tiles stay put.
    resizeGrid(QSize(560, 900));
    EXPECT_FALSE(grid->isAnimatingLayout());
    EXPECT_EQ(grid->shownCardRect(first->id()), stays);
}

TEST_F(SidebarGridResizeMotionTest, AResizeMidwayStartsFromWhereCardsAreDrawn)
{
    const CardPtr card = cards[2];
    resizeGrid(QSize(560, 700));
    // A third of the way, so the card is drawn at neither its two-lane nor its three-lane place.
    scheduler.advance(SidebarGridView::layoutChangeSeconds / 3);
    const QRectF drawn = grid->shownCardRect(card->id());
    // The target is the first layout again, but the card must travel back from where it is drawn
    // now.
    resizeGrid(QSize(370, 700)); // back to two lanes before the slide ends
    ASSERT_TRUE(grid->isAnimatingLayout());
    EXPECT_EQ(grid->shownCardRect(card->id()), drawn); // no jump
    // The duration counts anew from the second resize, so a full one is needed before the drawn
    // and laid-out places agree.
    scheduler.advance(SidebarGridView::layoutChangeSeconds + 0.02);
    EXPECT_EQ(grid->shownCardRect(card->id()), grid->cardRect(card->id()));
}

} // namespace
