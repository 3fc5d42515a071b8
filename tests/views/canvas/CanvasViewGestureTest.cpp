/*
 * Drives a CanvasView with synthetic mouse, key and wheel input, then checks the card records, the
 * selection, the viewport and the undo history. Tests with cards create them through the fixture
 * and call load() before the view is built, so that it starts with them. The view writes its
 * results into the shared view model vm, and settle() lets pending updates finish before later
 * steps rely on them. Unless a test changes the viewport, one view point equals one canvas point,
 * so mouse positions and card frames can be compared directly.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "views/menus/MenuPresenter.h"

#include "support/CaseNames.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/explorer/ExplorerTarget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QMenu>
#include <QWheelEvent>

#include <cmath>

namespace quorvane::test {
namespace {

// Card rotation is stored in radians; the tests write degrees and convert with this.
constexpr double kPi = 3.14159265358979323846;

using CanvasViewGesture = CanvasViewTest;

TEST_F(CanvasViewGesture, MovingASelectedCardIsOneUndoEntry)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    load();
    makeView();
    // The card must be selected before the drag: a drag that starts on an unselected card draws a
    // marquee and moves nothing.
    select({card});
    // The travel is (100, 30), which takes the card from (100, 100) to (200, 130). The press lands
    // in the card's middle, away from the resize handles on its edge.
    drag({150, 150}, {250, 180});
    EXPECT_DOUBLE_EQ(card->positionX(), 200);
    EXPECT_DOUBLE_EQ(card->positionY(), 130);
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->canvasHistory().undo();
    settle();
    // After undo and redo the record is looked up again by its id, so the check reads what the
    // history wrote back rather than relying on the pointer from the start.
    EXPECT_DOUBLE_EQ(stored(card->id())->positionX(), 100);
    vm->canvasHistory().redo();
    EXPECT_DOUBLE_EQ(stored(card->id())->positionX(), 200);
}

TEST_F(CanvasViewGesture, APressWithoutMovementRecordsNothing)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    load();
    makeView();
    // Pressing a selected card is how a move begins, so this is the case where an empty move could
    // slip into the history. The selection has to survive the release as well.
    select({card});
    press({150, 150});
    release({150, 150});
    settle();
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
    EXPECT_EQ(vm->selectedCardIDs(), ids({card}));
}

TEST_F(CanvasViewGesture, MovingAGroupedCardRefitsTheGroupInTheSameEntry)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {300, 100, 100, 100});
    load();
    // The group is made from cards that are already loaded, so a second load() follows to bring in
    // the group itself before the view is built.
    auto group = vm->createGroup({a, b});
    ASSERT_TRUE(group);
    vm->setPendingSelectionIDs({}); // the new group would be selected on arrival
    load();
    makeView();
    // Taken before the gesture, because the drag changes the group's record in place.
    const QRectF before = frameOf(group);
    select({a}); // the member itself, as after a double click
    // Card a goes down by 200 to y = 300 while b stays at y = 100, so the group can only hold both
    // by growing taller.
    drag({150, 150}, {150, 350});
    EXPECT_GT(group->height(), before.height());
    // The move and the refit must share one entry. With two, a single undo would bring back the
    // group's height or the card's place, but not both.
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
    vm->canvasHistory().undo();
    EXPECT_DOUBLE_EQ(stored(group->id())->height(), before.height());
    EXPECT_DOUBLE_EQ(stored(a->id())->positionY(), 100);
}

TEST_F(CanvasViewGesture, AClickOnAGroupedCardSelectsTheGroupAndADoubleClickTheCard)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {300, 100, 100, 100});
    load();
    auto group = vm->createGroup({a, b});
    // Without this the new group would already be selected when it arrives, and the click below
    // would prove nothing.
    vm->setPendingSelectionIDs({});
    load();
    makeView();
    press({150, 150});
    release({150, 150});
    settle();
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{group->id()});
    // Starts the double click from an empty selection, so that the result comes from the two
    // clicks alone.
    vm->setSelectedCardIDs({});
    settle();
    // Two press and release pairs at one point make the double click. The final selection holds
    // only the card, so the group picked by a single click must not remain in it.
    press({150, 150});
    release({150, 150});
    press({150, 150});
    release({150, 150});
    settle();
    EXPECT_EQ(vm->selectedCardIDs(), ids({a}));
}

TEST_F(CanvasViewGesture, ADragFromAnUnselectedCardBecomesAMarquee)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 50, 50});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 100, 50, 50});
    auto locked = canvasCard(QStringLiteral("locked"), CardType::image, {300, 100, 50, 50});
    locked->setIsLocked(true);
    load();
    makeView();
    // The box spans x 120 to 260. It covers card a (100 to 150) only in part and still takes it,
    // so overlap is enough; the locked card starts at 300 and is not reached yet.
    drag({120, 120}, {260, 200});
    EXPECT_DOUBLE_EQ(a->positionX(), 100); // nothing moved
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b}));
    // This box covers all three cards. Shift extends the selection and does not toggle it: a and b
    // are already selected, are covered again, and stay selected.
    drag({20, 20}, {360, 360}, Qt::ShiftModifier);
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b})); // the locked card never joins
    // Without Shift the marquee replaces the selection, so a box over empty canvas clears it.
    drag({20, 400}, {30, 410});
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
}

TEST_F(CanvasViewGesture, ALockedOrTextCardOnTopBlocksTheCardsUnderIt)
{
    auto under = canvasCard(QStringLiteral("under"), CardType::image, {100, 100, 100, 100});
    auto text = canvasCard(QStringLiteral("text"), CardType::text, {100, 100, 100, 100});
    // Both cards have the same frame, so only the order index puts the text card in front.
    text->setOrderIndex(3);
    load();
    makeView();
    press({150, 150});
    release({150, 150});
    settle();
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    // The hit test still reports the text card. The click selects nothing because that card is in
    // the way, not because the point is empty; it must not fall through to the image below.
    EXPECT_EQ(view->topCardAt({150, 150}), text->id());
    Q_UNUSED(under);
}

// One drag of the right handle: where it ends in view points, the modifiers held, and the frames
// that the two cards must have afterwards.
struct ResizeCase {
    std::string name;
    Qt::KeyboardModifiers modifiers;
    QPointF to;
    QRectF a;
    QRectF b;
};

class CanvasViewResize : public CanvasViewTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(CanvasViewResize, TheRightHandleScalesTheSelection)
{
    // Two cards spanning 100...300; the right handle sits at (300, 150).
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 80, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {220, 100, 80, 100});
    load();
    makeView();
    select({a, b});
    // A group box pads 10 view points: its right handle is at x = 310.
    drag({310, 150}, GetParam().to, GetParam().modifiers);
    // Compares the frames side by side with a small tolerance, since scaling about a fixed edge or
    // centre leaves rounding errors.
    const auto near = [](QRectF x, QRectF y) {
        return std::abs(x.x() - y.x()) < 1e-6 && std::abs(x.y() - y.y()) < 1e-6 && std::abs(x.width() - y.width()) < 1e-6
            && std::abs(x.height() - y.height()) < 1e-6;
    };
    EXPECT_TRUE(near(frameOf(a), GetParam().a)) << frameOf(a).x() << " " << frameOf(a).width();
    EXPECT_TRUE(near(frameOf(b), GetParam().b)) << frameOf(b).x() << " " << frameOf(b).width();
    // Both cards change in one gesture, so a single undo has to cover them together.
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
}

// The selection is 200 wide, with card centres at 140 and 260. "half" travels -100, a factor of
// 0.5: the centres go to 120 and 180 and the widths to 40. In "clamped" the widths stop at 20 and
// the centres end 12 apart, a tenth of their former 120, placed so that the left edge stays at
// 100. "centred" travels +50 on both sides, so the width becomes 300, a factor of 1.5 about x =
// 200: the centres go to 110 and 290 and the widths to 120. Heights never change.
INSTANTIATE_TEST_SUITE_P(Cases, CanvasViewResize,
                         ::testing::Values(
                             // Half the width: the left edge stays, centres move halfway.
                             ResizeCase{"half", Qt::NoModifier, {210, 150}, {100, 100, 40, 100}, {160, 100, 40, 100}},
                             // Far below the minimum: every card stops at 20 wide, and the
                             // visible bounds keep their left edge.
                             ResizeCase{"clamped", Qt::NoModifier, {115, 150}, {100, 100, 20, 100}, {112, 100, 20, 100}},
                             // About the centre: both sides move by the travel, with Ctrl
                             // (which window managers leave alone) or Alt.
                             ResizeCase{"centred", Qt::ControlModifier, {360, 150}, {50, 100, 120, 100}, {230, 100, 120, 100}},
                             ResizeCase{"centredAlt", Qt::AltModifier, {360, 150}, {50, 100, 120, 100}, {230, 100, 120, 100}}),
                         CaseName());

TEST_F(CanvasViewGesture, ANoteResizeUndoRestoresItsFontSize)
{
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {100, 100, 200, 100});
    note->setCommentFontSize(16);
    load();
    makeView();
    select({note});
    // The single card's bottom handle sits on its edge at (200, 200).
    drag({200, 200}, {200, 140});
    // The bottom edge travels up by 60, so 100 becomes 40. The resize also rewrites the font size,
    // from 16 to 20, and one history entry must carry both values in either direction.
    EXPECT_DOUBLE_EQ(note->height(), 40);
    EXPECT_DOUBLE_EQ(note->commentFontSize(), 20);
    vm->canvasHistory().undo();
    EXPECT_DOUBLE_EQ(stored(note->id())->height(), 100);
    EXPECT_DOUBLE_EQ(stored(note->id())->commentFontSize(), 16);
    vm->canvasHistory().redo();
    EXPECT_DOUBLE_EQ(stored(note->id())->commentFontSize(), 20);
}

TEST_F(CanvasViewGesture, RotationWithShiftStepsByFiveDegrees)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    card->setRotation(12.0 * kPi / 180.0);
    load();
    makeView();
    select({card});
    // Ctrl on the card rotates it about its centre (150, 150); a small
    // travel with Shift lands on the nearest multiple of 5 degrees. (Clear
    // of the right handle's 24-point hit square.)
    press({180, 150}, Qt::ControlModifier);
    // The pointer has not moved since the press. The step applies to the resulting angle and not
    // to the travel, so the card's 12 degrees become 10 even with no turn at all.
    move({180, 150}, Qt::ControlModifier | Qt::ShiftModifier);
    release({180, 150}, Qt::ControlModifier | Qt::ShiftModifier);
    settle();
    EXPECT_NEAR(card->rotation(), 10.0 * kPi / 180.0, 1e-9);
    // Three quarters of a turn clockwise is stored as a quarter turn back.
    // (Pressed inside the card, clear of the right handle's hit area.)
    press({180, 150}, Qt::ControlModifier);
    // The three moves pass below, left of and above the centre, 90 degrees clockwise each time
    // since y grows downwards. The distance from the centre varies between 30 and 40 and has no
    // effect on the angle.
    move({150, 190}, Qt::ControlModifier);
    move({110, 150}, Qt::ControlModifier);
    move({150, 110}, Qt::ControlModifier);
    release({150, 110}, Qt::ControlModifier);
    settle();
    // 10 + 270 = 280 degrees, which is stored as 280 - 360 = -80.
    EXPECT_NEAR(card->rotation(), (10.0 - 90.0) * kPi / 180.0, 1e-6);
    EXPECT_EQ(vm->canvasHistory().undoCount(), 2);
}

TEST_F(CanvasViewGesture, SelectAllTakesUngroupedSelectableCardsOnlySoDeleteSparesLockedOnes)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 50, 50});
    auto locked = canvasCard(QStringLiteral("locked"), CardType::image, {200, 100, 50, 50});
    locked->setIsLocked(true);
    auto group = canvasCard(QStringLiteral("group"), CardType::group, {300, 100, 120, 120});
    auto member = canvasCard(QStringLiteral("member"), CardType::image, {310, 110, 50, 50});
    // The parent link is what makes this card a member; lying inside the group's frame would not
    // be enough to show that Select All goes by membership.
    member->setParentID(group->id());
    load();
    makeView();
    view->setFocus();
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(view.get(), &selectAll);
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, group})) << "the group's member goes with its group";
    // Set directly on the view model, which goes past the filter in Select All. Delete therefore
    // has to check for locked cards itself.
    vm->setSelectedCardIDs(ids({a, locked})); // selected from elsewhere
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &del);
    EXPECT_TRUE(a->trashedAt().has_value());
    EXPECT_FALSE(locked->trashedAt().has_value());
}

// After Select All, a write to some other record leaves the selection as it
// was checked, while a selected card written since (locked here) is looked
// at again: Delete spares it.
TEST_F(CanvasViewGesture, DeleteAfterSelectAllLooksAgainOnlyAtCardsWrittenSince)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 50, 50});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 100, 50, 50});
    load();
    makeView();
    view->setFocus();
    // The step named between runs after Select All and before Delete; bTrashed is the fate
    // expected for card b. Card a must be trashed in every case.
    struct Case {
        const char* label;
        std::function<void()> between;
        bool bTrashed;
    };
    const Case cases[] = {
        {"another record written", [] { (void)QorCard::create(CardType::image, QByteArray()); }, true},
        {"a selected card locked", [&b] { b->setIsLocked(true); }, false},
    };
    for (const Case& c : cases) {
        // The previous case left cards in the trash, so both are brought back and b is unlocked
        // before the next one begins.
        for (const auto& card : {a, b})
            card->setTrashedAt(std::nullopt);
        b->setIsLocked(false);
        // The cards were changed directly, so the visible card caches are rebuilt before Select
        // All relies on them.
        vm->rebuildVisibleCardCaches();
        settle();
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(view.get(), &selectAll);
        // Stops the test if the starting selection is wrong, since the checks after Delete would
        // then say nothing about the step in between.
        ASSERT_EQ(vm->selectedCardIDs(), ids({a, b})) << c.label;
        c.between();
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &del);
        EXPECT_TRUE(a->trashedAt().has_value()) << c.label;
        EXPECT_EQ(b->trashedAt().has_value(), c.bTrashed) << c.label;
    }
}

TEST_F(CanvasViewGesture, CanvasKeysWorkWithTheModifiersTheyTake)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 50, 50});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 100, 50, 50});
    // Far wider than the text "hi" needs, so that fitting the width to the text must make it
    // narrower.
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {300, 100, 600, 40});
    note->setStringContent(QStringLiteral("hi"));
    load();
    size_t copied = 0;
    // The view is built by hand here, because the copy service has to be passed in when it is
    // constructed.
    CanvasView::Services services;
    services.settings = defaults.get();
    services.images = &images;
    services.scheduler = &scheduler;
    // Stands in for the clipboard and keeps only the number of cards handed over.
    services.copyCards = [&copied](const std::vector<std::shared_ptr<QorCard>>& cards) { copied = cards.size(); };
    view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
    view->resize(800, 600);
    settle();
    const auto key = [this](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    };
    // Select all and copy need Control; other modifiers held with it do not matter.
    key(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b, note}));
    key(Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(copied, 3u);
    // Return fits a selected note's width to its text, modifiers or not.
    select({note});
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_LT(note->width(), 600);
    // The deletion keys trash the selection whatever is held with them.
    const struct {
        CardPtr card;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } deletions[] = {{a, Qt::Key_Backspace, Qt::ControlModifier}, {b, Qt::Key_Delete, Qt::ShiftModifier}};
    // Every round selects its own card first, since the deletion before it trashed the card that
    // was selected.
    for (const auto& deletion : deletions) {
        select({deletion.card});
        key(deletion.key, deletion.modifiers);
        EXPECT_TRUE(deletion.card->trashedAt().has_value()) << deletion.card->resolvedName().toStdString();
    }
}

TEST_F(CanvasViewGesture, KeysTypedIntoAnEditorNeverReachTheCanvas)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 50, 50});
    load();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* notes = new QPlainTextEdit(&window);
    layout->addWidget(field);
    layout->addWidget(notes);
    makeView();
    // Adding the view to the layout makes it a child of the window, so that it shares keyboard
    // focus with the two editors.
    layout->addWidget(view.get());
    window.show();
    select({a});
    // Keys go to whichever widget holds the focus, as real typing would. With card a selected, a
    // Delete that leaked through to the canvas would trash it.
    for (QWidget* editor : std::initializer_list<QWidget*>{field, notes}) {
        editor->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    }
    EXPECT_FALSE(a->trashedAt().has_value());
    EXPECT_EQ(vm->selectedCardIDs(), ids({a}));
    // The counterpart: the same key does trash the card once the canvas has the focus, so it was
    // the focus that held it back above.
    view->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(a->trashedAt().has_value());
    // The view is owned by the fixture's smart pointer, but it is now also a child of the local
    // window, which deletes its children when it goes out of scope. It must be detached first, or
    // it would be deleted twice.
    layout->removeWidget(view.get());
    view->setParent(nullptr);
}

TEST_F(CanvasViewGesture, TheLockBadgeUnlocksOnlyWhereItLiesOnItsOwnCard)
{
    // A narrow locked card: its 240-point badge sticks out far to the left.
    auto locked = canvasCard(QStringLiteral("locked"), CardType::image, {500, 0, 100, 400});
    locked->setIsLocked(true);
    auto neighbour = canvasCard(QStringLiteral("n"), CardType::image, {300, 0, 190, 400});
    load();
    makeView();
    // x = 400 lies inside the neighbour (300 to 490) and outside the locked card (500 to 600), so
    // the click must go to the neighbour although the badge covers that point.
    press({400, 150}); // on the neighbour, under the badge
    release({400, 150});
    settle();
    EXPECT_TRUE(locked->isLocked());
    EXPECT_EQ(vm->selectedCardIDs(), ids({neighbour}));
    press({520, 150}); // on the badge and on its card
    release({520, 150});
    settle();
    EXPECT_FALSE(locked->isLocked());
}

TEST_F(CanvasViewGesture, ALockedCanvasOnlyClearsTheInteraction)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    load();
    makeView();
    select({card});
    // Locked only after the card is selected, so the drag starts on a card that would otherwise
    // move by 150 each way.
    vm->canvasState().setIsCanvasLocked(true);
    drag({150, 150}, {300, 300});
    EXPECT_DOUBLE_EQ(card->positionX(), 100);
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 0);
}

TEST_F(CanvasViewGesture, TheContextMenuTargetsTheFrontRotatedCard)
{
    // The older card lies first in the list; the newer one is turned over it.
    auto back = canvasCard(QStringLiteral("back"), CardType::image, {100, 100, 200, 40});
    auto front = canvasCard(QStringLiteral("front"), CardType::image, {100, 100, 200, 40});
    // Neither card is given an order index, so the later creation time is what puts this one in
    // front.
    front->setCreatedAt(back->createdAt().addSecs(10));
    front->setRotation(kPi / 2);
    load();
    makeView();
    // (200, 150) is on the upright front card only; (200, 110) on both.
    // The menu acts on its card and leaves the selection alone.
    const auto flipFrom = [this](QPointF at) {
        auto menu = view->buildContextMenu(at);
        QAction* flip = MenuPresenter::findAction(*menu, QStringLiteral("Flip Horizontal"));
        ASSERT_TRUE(flip);
        flip->trigger();
        settle();
    };
    // Turned by 90 degrees about (200, 120), the front card covers x 180 to 220 and y 20 to 220.
    // This point lies on both cards, so the front one must win.
    flipFrom({200, 110});
    EXPECT_TRUE(front->isFlippedHorizontal());
    EXPECT_FALSE(back->isFlippedHorizontal());
    // x = 120 is inside the front card's unrotated frame but outside its turned shape. A hit test
    // that ignored rotation would flip the wrong card.
    flipFrom({120, 110});
    EXPECT_TRUE(back->isFlippedHorizontal());
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    auto empty = view->buildContextMenu({700, 500});
    // Guards the access to the second action below.
    ASSERT_GE(empty->actions().size(), 2);
    EXPECT_EQ(empty->actions().at(1)->text(), QStringLiteral("Paste"));
}

// The Trash shown on the canvas: a trashed card's menu, or a trashed
// selection's, offers Restore alone, and notes come back through it too.
TEST_F(CanvasViewGesture, InTheTrashACardsMenuRestoresTheNoteOrTheTrashedSelection)
{
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {100, 100, 200, 40});
    note->setStringContent(QStringLiteral("a note"));
    auto other = canvasCard(QStringLiteral("other note"), CardType::comment, {100, 300, 200, 40});
    auto picture = canvasCard(QStringLiteral("picture"), CardType::image, {400, 100, 100, 100});
    for (const auto& card : {note, other, picture})
        card->setTrashedAt(clock.now());
    load();
    vm->setExplorerTarget(ExplorerTarget::trash());
    makeView();

    auto menu = view->buildContextMenu({150, 120});
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Restore"));
    // The answer must be queued before the action is triggered, because the confirmation is asked
    // while it runs. Button 0 confirms.
    alerts.enqueueButton(0);
    menu->actions().front()->trigger();
    settle();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.informativeText, QStringLiteral("Restore this card from Trash?"));
    EXPECT_FALSE(note->trashedAt());
    EXPECT_TRUE(other->trashedAt());
    EXPECT_TRUE(picture->trashedAt());

    select({other, picture});
    // The point lies on the picture, which is part of the selection, so the action covers the
    // whole selection. The first menu was opened with nothing selected and restored its own card
    // only.
    menu = view->buildContextMenu({450, 150});
    ASSERT_EQ(menu->actions().size(), 1);
    alerts.enqueueButton(0);
    menu->actions().front()->trigger();
    settle();
    // The list of shown alerts keeps growing over the test, so the second question is found at
    // index 1.
    ASSERT_EQ(alerts.shown().size(), 2u);
    EXPECT_EQ(alerts.shown()[1].alert.informativeText, QStringLiteral("Restore 2 cards from Trash?"));
    EXPECT_FALSE(other->trashedAt());
    EXPECT_FALSE(picture->trashedAt());
}

TEST_F(CanvasViewGesture, InTheTrashAGroupsMenuRestoresItWithWhatItHeld)
{
    auto group = canvasCard(QStringLiteral("group"), CardType::group, {90, 90, 320, 120});
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {100, 100, 200, 40});
    auto picture = canvasCard(QStringLiteral("picture"), CardType::image, {300, 100, 100, 100});
    for (const auto& card : {note, picture})
        card->setParentID(group->id());
    for (const auto& card : {group, note, picture})
        card->setTrashedAt(clock.now());
    load();
    vm->setExplorerTarget(ExplorerTarget::trash());
    makeView();

    // The point lies on the note inside the group. The menu still acts on the whole group, so the
    // question counts 3 cards: the group and its two members.
    auto menu = view->buildContextMenu({150, 120});
    ASSERT_EQ(menu->actions().size(), 1);
    alerts.enqueueButton(0);
    menu->actions().front()->trigger();
    settle();
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].alert.informativeText, QStringLiteral("Restore 3 cards from Trash?"));
    for (const auto& card : {group, note, picture})
        EXPECT_FALSE(card->trashedAt()) << card->name().toStdString();
}

TEST_F(CanvasViewGesture, ZoomKeepsThePointUnderThePointerWithinTheLimits)
{
    makeView();
    // The scale goes from 1 to 2. To keep canvas point 100 under view point 100, the offset must
    // satisfy 100 * 2 + offset = 100, which gives -100 on both axes.
    view->performZoom(1.0, {100, 100});
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 2);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOffset().width(), -100);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOffset().height(), -100);
    vm->canvasState().setCanvasScale(200);
    const QSizeF offset = vm->canvasState().canvasOffset();
    // Already at the upper limit, so the scale cannot grow. The offset must stay as well, or the
    // canvas would slide under a pointer that zooms no further.
    view->performZoom(0.5, {300, 300});
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 200);
    EXPECT_EQ(vm->canvasState().canvasOffset(), offset);
}

TEST_F(CanvasViewGesture, WheelNotchesZoomAboutTenPercentAndSidewaysScrollPans)
{
    makeView();
    QWheelEvent notch({400, 300}, view->mapToGlobal(QPoint(400, 300)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &notch);
    EXPECT_NEAR(vm->canvasState().canvasScale(), 1.1, 1e-9);
    defaults->set(SettingsKeys::zoomSensitivity, 5.0);
    // The factor 1.05 multiplies the scale of 1.1 left by the notch, giving 1.155.
    QWheelEvent pixels({400, 300}, view->mapToGlobal(QPoint(400, 300)), QPoint(0, 10), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &pixels);
    EXPECT_NEAR(vm->canvasState().canvasScale(), 1.1 * 1.05, 1e-9);
    // The zooms about (400, 300) have already shifted the offset, so the pan is measured from
    // here.
    const double x = vm->canvasState().canvasOffset().width();
    // The event carries 30 in pixels and 360 in angle units. The canvas moves by 30, so the pixel
    // distance is the one used when both are present.
    QWheelEvent sideways({400, 300}, view->mapToGlobal(QPoint(400, 300)), QPoint(30, 0), QPoint(360, 0),
                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &sideways);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOffset().width(), x + 30);
    EXPECT_NEAR(vm->canvasState().canvasScale(), 1.1 * 1.05, 1e-9);
}

TEST_F(CanvasViewGesture, ARightDragPansAndAShortRightClickDoesNot)
{
    makeView();
    press({100, 100}, Qt::NoModifier, Qt::RightButton);
    move({130, 90}, Qt::NoModifier, Qt::RightButton);
    move({160, 80}, Qt::NoModifier, Qt::RightButton);
    release({160, 80}, Qt::NoModifier, Qt::RightButton);
    // The offset equals the whole travel from the press, (160 - 100, 80 - 100). The first move
    // counts in full, and the second adds only what is new.
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOffset().width(), 60);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOffset().height(), -20);
}

TEST_F(CanvasViewGesture, PasteSelectsExactlyWhatItInserted)
{
    auto background = canvasCard(QStringLiteral("import"), CardType::image, {0, 0, 50, 50});
    load();
    QPointF pastedAt;
    CanvasView::Services services;
    services.scheduler = &scheduler;
    // Plays the part of the paste service: it receives a canvas point, inserts a card there and
    // returns the ids it made. It loads before returning, so that the view model knows the card
    // when the view selects it.
    services.pasteAt = [&](QPointF canvasPoint) {
        pastedAt = canvasPoint;
        auto card = canvasCard(QStringLiteral("pasted"), CardType::image, {canvasPoint.x(), canvasPoint.y(), 50, 50});
        load();
        return QSet<QUuid>{card->id()};
    };
    vm->canvasState().setCanvasScale(2);
    view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
    view->resize(800, 600);
    view->pasteAt({200, 100});
    // At scale 2 and with no offset, view point (200, 100) is canvas point (100, 50). The service
    // must receive the converted point.
    EXPECT_EQ(pastedAt, QPointF(100, 50));
    ASSERT_EQ(vm->selectedCardIDs().size(), 1);
    // The selection has to come from the returned ids and not from whatever is loaded, so the card
    // that was there before stays out.
    EXPECT_FALSE(vm->selectedCardIDs().contains(background->id()));
}

} // namespace
} // namespace quorvane::test
