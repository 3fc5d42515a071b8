/*
 * Sends mouse moves and key changes to a grid with the hover magnifier attached, and records what
 * it would show or hide. Moves reach the viewport through move, while a change of keys under a
 * resting pointer comes from the fake pointer watcher. The show callback adds a card id and a
 * point to peeks, and the hide callback counts in hides, so no magnifier window is needed.
 */
#include "app/HoverMagnifierWiring.h"
#include "platform/x11/GestureKeys.h"
#include "support/FakeWindowSystem.h"
#include "views/grid/GridViewFixture.h"

#include <QMouseEvent>

namespace quorvane::test {
namespace {

// The running grid with the magnifier attached: Ctrl+Shift over a card peeks at
// that card, moving on to the next card ends the first peek.
class HoverMagnifierWiringTest : public GridViewTest {
protected:
    void SetUp() override
    {
        GridViewTest::SetUp();
        first = addCard(400, 400);
        first->setSourcePixelWidth(400);
        first->setSourcePixelHeight(400);
        second = addCard(400, 400);
        second->setSourcePixelWidth(400);
        second->setSourcePixelHeight(400);
        note = addCard(400, 400, CardType::text);
        makeGrid();
        publishCards();
        HoverMagnifierWiring::Services services;
        services.defaults = defaults.get();
        services.show = [this](const std::shared_ptr<QorCard>& card, QPointF point) {
            peeks.push_back({card->id(), point});
        };
        services.hide = [this] { ++hides; };
        // Read at each call, so a test can switch ghost mode on and off after attaching.
        services.windowIgnoresPointer = [this] { return ghost; };
        services.pointer = &pointer;
        HoverMagnifierWiring::attach(*grid, services);
    }

    // Holds the peek keys unless told otherwise. The event goes straight to the viewport, so the
    // real pointer stays where it is.
    void move(QPointF at, Qt::KeyboardModifiers modifiers = GestureKeys::hoverPeek)
    {
        QMouseEvent event(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          modifiers);
        QCoreApplication::sendEvent(grid->viewport(), &event);
    }

    FakePointerWatcher pointer;
    CardPtr first;
    CardPtr second;
    CardPtr note;
    // The points are fractions of the card, not pixels: its centre is (0.5, 0.5).
    std::vector<std::pair<QUuid, QPointF>> peeks;
    int hides = 0;
    bool ghost = false;
};

TEST_F(HoverMagnifierWiringTest, CtrlShiftOverACardPeeksAtThePointUnderThePointer)
{
    const QRectF cell = grid->cardRect(first->id());
    ASSERT_FALSE(cell.isEmpty());
    move(cell.center());
    // A quarter of the width from the left edge must come out as x = 0.25. It also shows that
    // moving within one card reports a new point each time.
    move(QPointF(cell.left() + cell.width() / 4, cell.center().y()));
    ASSERT_EQ(peeks.size(), 2u);
    EXPECT_EQ(peeks[0].first, first->id());
    EXPECT_NEAR(peeks[0].second.x(), 0.5, 0.01);
    EXPECT_NEAR(peeks[0].second.y(), 0.5, 0.01);
    EXPECT_NEAR(peeks[1].second.x(), 0.25, 0.01);
    move(cell.center(), Qt::NoModifier);
    EXPECT_EQ(hides, 1);
}

TEST_F(HoverMagnifierWiringTest, MovingToTheNextCardEndsThePeekThenPeeksAtIt)
{
    move(grid->cardRect(first->id()).center());
    const QPointF next = grid->cardRect(second->id()).center();
    // The first move onto another card only ends the old peek; it takes one more move there, even
    // of a single pixel, to start the new one.
    move(next);
    EXPECT_EQ(hides, 1);
    ASSERT_EQ(peeks.size(), 1u);
    move(next + QPointF(1, 0));
    ASSERT_EQ(peeks.size(), 2u);
    EXPECT_EQ(peeks[1].first, second->id());
}

TEST_F(HoverMagnifierWiringTest, PressingThePeekKeysWithThePointerRestingOnACardPeeksWithoutAMove)
{
    grid->window()->show();
    const QRectF cell = grid->cardRect(first->id());
    const QPoint resting = grid->viewport()->mapToGlobal(cell.center()).toPoint();
    pointer.state.position = resting;
    pointer.state.modifiers = Qt::ControlModifier; // one key is not yet a peek
    pointer.notify();
    EXPECT_TRUE(peeks.empty());
    pointer.state.modifiers = GestureKeys::hoverPeek;
    pointer.notify();
    ASSERT_EQ(peeks.size(), 1u);
    EXPECT_EQ(peeks[0].first, first->id());
    pointer.notify(); // the pointer only, keys unchanged: nothing new
    EXPECT_EQ(peeks.size(), 1u);
    // Compared with the count so far, so that earlier hides do not matter.
    const int hidesBefore = hides;
    pointer.state.modifiers = Qt::NoModifier;
    pointer.notify();
    EXPECT_EQ(hides, hidesBefore + 1);
    // Away from the grid the keys do nothing here.
    pointer.state.position = grid->viewport()->mapToGlobal(QPoint(-50, -50));
    // The keys go from none to the full pair, as in the peek above, so only the position outside
    // the viewport can explain the silence.
    pointer.state.modifiers = GestureKeys::hoverPeek;
    pointer.notify();
    EXPECT_EQ(peeks.size(), 1u);
}

TEST_F(HoverMagnifierWiringTest, TextCardsGhostModeAndTheSwitchShowNothing)
{
    move(grid->cardRect(note->id()).center());
    EXPECT_TRUE(peeks.empty());
    ghost = true;
    move(grid->cardRect(first->id()).center());
    // Moving onto a card may only end an earlier peek, so a second move on the same card makes
    // sure that ghost mode is what holds it back.
    move(grid->cardRect(first->id()).center() + QPointF(1, 1));
    EXPECT_TRUE(peeks.empty());
    ghost = false;
    // Changed after attaching, so the setting has to take effect without the wiring being made
    // again.
    defaults->set(SettingsKeys::cmdHoverMagnify, false);
    move(grid->cardRect(first->id()).center());
    EXPECT_TRUE(peeks.empty());
}

} // namespace
} // namespace quorvane::test
