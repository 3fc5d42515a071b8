/*
 * Drives the sidebar grid with mouse, key and wheel events and checks what reaches the board, the
 * recorded card actions, the environment and the drag runner. A test usually adds cards, publishes
 * them, makes the grid and then acts on tiles found by card identifier. Time moves only when the
 * scheduler is advanced, except where a video needs a real wait, and syncNow adopts changes
 * without waiting for the event loop. The later tests rebuild a layout or a whole board from the
 * same cards and demand equal results.
 */
#include "views/grid/GridViewFixture.h"

#include "platform/notifications/NotificationNames.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"
#include "viewmodels/explorer/ExplorerTarget.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class SidebarGridViewTest : public GridViewTest {
protected:
    // The grid shown in a window under a text field, as the sidebar has it;
    // the grid leaves the window again with it.
    struct GridWindow {
        QWidget window;
        QLineEdit* field = nullptr;
        SidebarGridView* grid = nullptr;
        // The grid belongs to the fixture's smart pointer. This body runs before the window member
        // is destroyed, so the grid is detached in time; as a child it would be deleted by the
        // window and then a second time by the fixture.
        ~GridWindow() { grid->setParent(nullptr); }
    };
    // The caller has to keep the returned holder for as long as it needs the window. Cards must be
    // published beforehand, as the grid is made in here.
    std::unique_ptr<GridWindow> showUnderATextField(const QString& text = {})
    {
        auto shown = std::make_unique<GridWindow>();
        auto* layout = new QVBoxLayout(&shown->window);
        shown->field = new QLineEdit(text, &shown->window);
        layout->addWidget(shown->field);
        makeGrid();
        shown->grid = grid.get();
        grid->setParent(&shown->window);
        layout->addWidget(grid.get());
        shown->window.resize(400, 700);
        shown->window.show();
        // Keyboard focus takes hold only in an active window, and the key tests move it between
        // the field and the grid.
        QApplication::setActiveWindow(&shown->window);
        return shown;
    }
};

TEST_F(SidebarGridViewTest, LaysOutTheSidebarCardsInColumns)
{
    for (int i = 0; i < 6; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid(QSize(370, 600));
    const auto& layout = grid->layoutModel();
    EXPECT_EQ(layout.laneCount(), 2);
    EXPECT_EQ(layout.cardCount(), 6);
    // The width of 370 holds two lanes of 170 with 10 before, between and after them: 10 + 170 +
    // 10 + 170 + 10. The second tile thus starts at 190. A card of 300 by 200 keeps its ratio of
    // 1.5, which gives the height.
    EXPECT_EQ(grid->cardRect(cards[0]->id()), QRectF(10, 10, 170, 170 / 1.5));
    EXPECT_EQ(grid->cardRect(cards[1]->id()).left(), 190);
}

TEST_F(SidebarGridViewTest, CanvasGroupAndCommentCardsStayOutOfTheGrid)
{
    addCard(300, 200);
    addCard(2000, 200, CardType::group);
    addCard(300, 200, CardType::comment);
    addCard(300, 200, CardType::text);
    publishCards();
    makeGrid(QSize(370, 600));
    EXPECT_EQ(grid->layoutModel().cardCount(), 2);
    // Leaving out cards 1 and 2 must not disturb the order of the rest.
    EXPECT_EQ(grid->displayCards(), (SidebarGridView::CardList{cards[0], cards[3]}));

    // A group made later on the canvas does not show up either.
    addCard(2000, 200, CardType::group);
    publishCards();
    EXPECT_EQ(grid->layoutModel().cardCount(), 2);
}

TEST_F(SidebarGridViewTest, DockedTopOrBottomLaysOutRows)
{
    addCard(300, 200);
    publishCards();
    // Set before the grid exists, so no notice is needed; the change of mode further down has to
    // be announced with notify() and then adopted with syncNow().
    environment.mode = CardViewEnvironment::Mode::dock;
    environment.anchor = CardViewEnvironment::Anchor::bottom;
    makeGrid(QSize(1200, 200));
    EXPECT_TRUE(grid->layoutModel().isHorizontal());

    environment.mode = CardViewEnvironment::Mode::floating;
    environment.notify();
    grid->syncNow();
    EXPECT_FALSE(grid->layoutModel().isHorizontal());
}

TEST_F(SidebarGridViewTest, AWheelOverRowsScrollsSidewaysAndPassesOnAtTheEnds)
{
    for (int i = 0; i < 30; ++i)
        addCard(300, 200);
    publishCards();
    environment.mode = CardViewEnvironment::Mode::dock;
    environment.anchor = CardViewEnvironment::Anchor::bottom;
    makeGrid(QSize(1200, 200));
    ASSERT_TRUE(grid->layoutModel().isHorizontal());
    QScrollBar* bar = grid->horizontalScrollBar();
    // Three notches need room to move, otherwise the checks below would pass or fail by the width
    // of the content.
    ASSERT_GT(bar->maximum(), 100);
    // Tells whether the grid took the wheel. A Qt event starts out accepted, so a grid at its end
    // has to ignore it for a parent to get it. One notch is 120 units, and the minus sign makes
    // positive notches move towards the end.
    const auto turn = [&](int notches) {
        QWheelEvent wheel(QPointF(600, 100), grid->viewport()->mapToGlobal(QPointF(600, 100)), QPoint(),
                          QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        return QCoreApplication::sendEvent(grid->viewport(), &wheel) && wheel.isAccepted();
    };
    EXPECT_TRUE(turn(3)) << "taken while the rows move";
    // One row 180 points across: a notch moves a quarter of it per wheel line.
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // With three lines per notch this is 3 * 45 * 3 = 405 points, cut to the bar's maximum.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), 3 * 45 * lines));
    bar->setValue(bar->maximum());
    EXPECT_FALSE(turn(1)) << "at the end the wheel goes on";
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(SidebarGridViewTest, OnlyCellsNearTheViewportHoldState)
{
    // Sizes run from 100 to 399 in both directions, so the tiles differ in height and the lanes do
    // not line up.
    for (int i = 0; i < 20000; ++i)
        addCard(100 + (i * 37) % 300, 100 + (i * 53) % 300);
    publishCards();
    makeGrid(QSize(560, 1200));
    const int atTop = grid->liveCellCount();
    EXPECT_GT(atTop, 10);
    // The bound holds for 20000 cards as it would for a few hundred: the number of live cells
    // follows the viewport, not the list.
    EXPECT_LT(atTop, 120);
    EXPECT_TRUE(grid->hasLiveCell(cards[0]->id()));

    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_FALSE(grid->hasLiveCell(cards[0]->id()));
    EXPECT_TRUE(grid->hasLiveCell(cards.back()->id()));
    EXPECT_LT(grid->liveCellCount(), 120);
}

TEST_F(SidebarGridViewTest, VisibleCellsLoadTheirPicturesAfterSettling)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    // Pictures are asked for only after a short delay on the scheduler, and the answer arrives
    // through the flush. Both steps are needed before the loader has an image.
    scheduler.advance(0.06);
    ScriptedCardSources::flush();
    ASSERT_EQ(sources.count(ScriptedCardSources::Kind::thumbnail), 1);
    EXPECT_EQ(sources.requests[0].maxPixel, 270); // the environment's scale 1
    EXPECT_FALSE(grid->loaderFor(cards[0]->id())->image().isNull());
}

TEST_F(SidebarGridViewTest, ClicksSelectMirrorIntoTheBoardAndOpenThePreview)
{
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    // The click goes through the grid's selection and is then copied to the board as the selected
    // set and the current card. The list named selected records the cards the grid asked to open.
    EXPECT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[0]->id()});
    EXPECT_EQ(board->selectedCardID(), cards[0]->id());
    EXPECT_EQ(selected, std::vector<QUuid>{cards[0]->id()});

    // The preview still shows this card, so the same click now deselects it and closes the
    // preview. The list of opened cards does not grow.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    EXPECT_TRUE(board->selectedCardIDs().isEmpty());
    EXPECT_EQ(environment.closePreviewCount, 1);
    EXPECT_EQ(selected.size(), 1u);
}

TEST_F(SidebarGridViewTest, AClickOnTheCardWhosePreviewClosedOpensItAgain)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    // This line makes the difference to the test before: with no card in the preview the second
    // click opens the card again instead of deselecting it.
    environment.previewed.reset(); // closed from the preview itself

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    EXPECT_EQ(selected, (std::vector<QUuid>{cards[0]->id(), cards[0]->id()}));
    EXPECT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[0]->id()});
    EXPECT_EQ(environment.closePreviewCount, 0);
}

TEST_F(SidebarGridViewTest, AClickHoldsToThePressedCardWhileTheListChangesUnderIt)
{
    addCard(300, 200);
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    makeGrid();
    // Cards arrive between press and release: the click is still the pressed card's.
    const QPoint point = centreOf(cards[1]);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // Card 0 and card 1 swap places, so the release at the old point falls where another card now
    // lies.
    board->setSidebarCards({cards[1], cards[0], cards[2]});
    grid->syncNow();
    // Without a real move of the tile the release would hit the pressed card anyway and prove
    // nothing.
    ASSERT_NE(centreOf(cards[1]), point);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[1]->id()});

    // The pressed card leaves the list and the release falls beside every card: no click, no harm.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[2]));
    board->setSidebarCards({cards[0]});
    grid->syncNow();
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(grid->viewport()->width() - 2,
                                                                                 grid->viewport()->height() - 2));
    EXPECT_FALSE(board->selectedCardIDs().contains(cards[2]->id()));
}

TEST_F(SidebarGridViewTest, BoardSelectionIsNeverReadBack)
{
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    makeGrid();
    // The set goes one way, from the grid to the board. A change made to it on the board leaves
    // the grid's own selection alone, while a change of the current card is followed.
    board->setSelectedCardIDs({cards[1]->id()});
    EXPECT_TRUE(grid->selection().selected().isEmpty());
    board->setSelectedCardID(cards[1]->id()); // the current card is
    EXPECT_EQ(grid->selection().selected(), QSet<QUuid>{cards[1]->id()});
}

TEST_F(SidebarGridViewTest, AHiddenGridNeverWritesTheSelectionBack)
{
    addCard(300, 200);
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    ASSERT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[0]->id()});
    grid->hide(); // canvas mode

    // The canvas grows the selection: two cards, no single current card.
    board->setSelectedCardIDs({cards[0]->id(), cards[1]->id()});
    // In a grid that is shown, losing the current card clears a selection of one. Copied to the
    // board, that would wipe the two cards the canvas has just selected.
    board->setSelectedCardID(std::nullopt);
    EXPECT_EQ(board->selectedCardIDs(), (QSet<QUuid>{cards[0]->id(), cards[1]->id()}));

    // Cards leaving the grid's list while hidden do not rewrite it either.
    board->setSidebarCards({cards[2]});
    grid->syncNow();
    EXPECT_EQ(board->selectedCardIDs(), (QSet<QUuid>{cards[0]->id(), cards[1]->id()}));
}

TEST_F(SidebarGridViewTest, EmptyCardListClearsTheSelection)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    // The selected card goes with the list, and this grid is in view, so the board's set and
    // current card are emptied too.
    board->setSidebarCards({});
    grid->syncNow();
    EXPECT_TRUE(grid->displayCards().empty());
    EXPECT_TRUE(board->selectedCardIDs().isEmpty());
    EXPECT_FALSE(board->selectedCardID().has_value());
}

TEST_F(SidebarGridViewTest, DeleteButtonOnlyWhileHoveredAndAllowed)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    const QRectF tile = grid->cardRect(cards[0]->id());
    // A point 14 in from the right edge and 14 below the top edge of the tile, which lies on the
    // delete button.
    const QPoint button = (tile.topRight() + QPointF(-14, 14)).toPoint();
    // The pointer has to be moved there first, because the button takes clicks only on the hovered
    // tile.
    QTest::mouseMove(grid->viewport(), button);
    EXPECT_EQ(grid->hoveredCardID(), cards[0]->id());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    ASSERT_EQ(actions.trashed.size(), 1u);
    EXPECT_EQ(actions.trashed[0].front()->id(), cards[0]->id());

    // The pointer has not moved and the tile is still hovered, so what stops the second click is
    // the board's target alone.
    board->setExplorerTarget(ExplorerTarget::trash());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_EQ(actions.trashed.size(), 1u); // nothing is deleted in the trash
}

namespace {
// Keeps the effects in the order they were asked for, so one comparison checks both their number
// and their kind.
class RecordingSounds final : public SoundEffectsService {
public:
    void play(SoundEffect effect) override { played.push_back(effect); }
    std::vector<SoundEffect> played;
};
} // namespace

// Through the board's own operations, both of the grid's deletes ask for the
// delete sound, as a paste asks for its own.
TEST_F(SidebarGridViewTest, TheDeleteButtonAndTheDeleteKeyPlayTheDeleteSound)
{
    RecordingSounds sounds;
    NullBoardServices services;
    services.sounds = &sounds;
    // Replaces the fixture's board before any card is published or the grid is made, so both use
    // the board that has the recording sounds. The actions set below then go through this board as
    // well, instead of only being recorded.
    board = std::make_unique<QuorvaneViewModel>(container->mainContext(), *defaults, notifications, scheduler, clock,
                                                usage, services.services());
    BoardCardActions boardActions(*board);
    gridActions = &boardActions;
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    makeGrid();

    const QRectF tile = grid->cardRect(cards[0]->id());
    const QPoint button = (tile.topRight() + QPointF(-14, 14)).toPoint();
    QTest::mouseMove(grid->viewport(), button);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    EXPECT_TRUE(cards[0]->trashedAt().has_value());
    EXPECT_EQ(sounds.played, std::vector<SoundEffect>{SoundEffect::cardDeleted});

    // The trashed card is taken out by hand and the rest published again, so cards[0] now means
    // the second card.
    cards.erase(cards.begin());
    publishCards();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Delete);
    EXPECT_TRUE(cards[0]->trashedAt().has_value());
    EXPECT_EQ(sounds.played, (std::vector<SoundEffect>{SoundEffect::cardDeleted, SoundEffect::cardDeleted}));

    // The services and the actions are this test's own.
    grid.reset();
    board.reset();
}

TEST_F(SidebarGridViewTest, DeleteKeysTrashTheSelectionButNeverFromATextField)
{
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    const auto shown = showUnderATextField();
    QLineEdit* field = shown->field;

    QTest::keyClick(grid.get(), Qt::Key_Backspace); // empty selection: passes
    EXPECT_TRUE(actions.trashed.empty());

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    // Two cards are selected so that the counts of 2 further down show the keys acting on the
    // whole selection.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(cards[1]));
    field->setFocus();
    // The key goes to the field while two cards are selected, so a grid that listened to the whole
    // window would delete them here.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(actions.trashed.empty());

    grid->setFocus();
    // The grid has the focus this time, yet text is being typed in the preview, and the key must
    // not delete cards under it.
    environment.previewTextInput = true;
    QTest::keyClick(grid.get(), Qt::Key_Delete);
    EXPECT_TRUE(actions.trashed.empty());
    environment.previewTextInput = false;

    // Shift+Ctrl+C is the canvas mode key: the grid leaves it to the menus.
    QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(actions.copied.empty());

    QTest::keyClick(grid.get(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(actions.copied.size(), 1u);
    EXPECT_EQ(actions.copied[0].size(), 2u);

    QTest::keyClick(grid.get(), Qt::Key_Delete);
    ASSERT_EQ(actions.trashed.size(), 1u);
    EXPECT_EQ(actions.trashed[0].size(), 2u);
    // The trashed cards leave the selection at once, with no new list published.
    EXPECT_TRUE(grid->selection().selected().isEmpty());
}

TEST_F(SidebarGridViewTest, CtrlASelectsEveryShownCardButLeavesTextFieldsAndTheCanvasAlone)
{
    for (int i = 0; i < 3; ++i)
        addCard(300, 200);
    publishCards();
    const auto shown = showUnderATextField(QStringLiteral("name"));
    QLineEdit* field = shown->field;
    const QSet<QUuid> all{cards[0]->id(), cards[1]->id(), cards[2]->id()};

    field->setFocus();
    // The field takes the shortcut for its own text. The grid's selection staying empty shows that
    // the key was not handled twice.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(grid->selection().selected().isEmpty());
    EXPECT_EQ(field->selectedText(), QStringLiteral("name"));

    // In canvas mode the grid refuses the key even with the focus on its viewport.
    environment.canvasMode = true;
    grid->viewport()->setFocus();
    QTest::keyClick(grid->viewport(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(grid->selection().selected().isEmpty());
    environment.canvasMode = false;

    // From an empty selection, with the focus on the grid's viewport.
    QTest::keyClick(grid->viewport(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->selection().selected(), all);
    EXPECT_EQ(board->selectedCardIDs(), all);
    EXPECT_FALSE(board->selectedCardID().has_value());
    // Selecting more than one card leaves no current card, so the preview is asked to close.
    EXPECT_EQ(environment.closePreviewCount, 1);

    // The Select All command reaches the grid through its invokable.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[1]));
    // The plain click brings three selected cards down to one, so that the command has something
    // to change.
    ASSERT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[1]->id()});
    // The method is looked up by its name at run time. The call returns false if selectAll is
    // renamed or can no longer be invoked, which the compiler would not notice.
    ASSERT_TRUE(QMetaObject::invokeMethod(grid.get(), "selectAll"));
    EXPECT_EQ(board->selectedCardIDs(), all);
}

TEST_F(SidebarGridViewTest, DragStartsOnlyBeyondFivePointsFromACell)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    const QPoint start = centreOf(cards[0]);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Offsets of 3 and 4 make a distance of exactly 5, which is not yet beyond the limit. The
    // events are built by hand because QTest::mouseMove takes whole points only.
    QMouseEvent exact(QEvent::MouseMove, QPointF(start) + QPointF(3, 4), grid->viewport()->mapToGlobal(QPointF(start) + QPointF(3, 4)),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &exact);
    EXPECT_TRUE(drags.empty()); // 5.00 points
    // The square root of 9 + 16.16 is about 5.02, just over the limit, and the drag starts.
    QMouseEvent beyond(QEvent::MouseMove, QPointF(start) + QPointF(3, 4.02),
                       grid->viewport()->mapToGlobal(QPointF(start) + QPointF(3, 4.02)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &beyond);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(drags[0]->hasUrls());
    EXPECT_EQ(ExplorerCardSelectionPayload::decodedCardIDs(drags[0]->data(ExplorerCardSelectionPayload::contentType)),
              QSet<QUuid>{cards[0]->id()});
    // The card was not selected when it was pressed; starting the drag selects it.
    EXPECT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[0]->id()});
    EXPECT_FALSE(board->draggingCardID().has_value()); // cleared when the drag returned
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(3, 5));
}

TEST_F(SidebarGridViewTest, APressOutsideTheCellsNeverDrags)
{
    addCard(300, 200);
    addCard(300, 200);
    publishCards();
    makeGrid();
    // Two selected cards give a wrongly started drag something to carry.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(cards[1]));
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // the margin
    // The pointer travels about 109 points, far past the limit of five, so only the place of the
    // press can hold the drag back.
    QTest::mouseMove(grid->viewport(), QPoint(80, 80));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    EXPECT_TRUE(drags.empty());
}

struct BackgroundPressCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    CardViewEnvironment::Mode mode;
    // Chooses where the press falls: the middle of the card if true, the margin at (3, 3) if
    // false.
    bool onCard;
    bool movesWindow;
};

class GridBackgroundPressTest : public GridViewTest, public ::testing::WithParamInterface<BackgroundPressCase> {};

TEST_P(GridBackgroundPressTest, MovesTheWindowOnlyFromBesideTheCardsOfAFloatingWindow)
{
    addCard(300, 200);
    publishCards();
    environment.mode = GetParam().mode;
    environment.notify();
    makeGrid();
    // Puts the grid, a window of its own here, at a known place away from the screen's corner
    // before its origin is read.
    grid->move(200, 150);
    QWidget* view = grid->viewport();
    const QPoint start = GetParam().onCard ? centreOf(cards[0]) : QPoint(3, 3); // the margin
    const QPoint origin = grid->frameGeometry().topLeft();
    // Takes the local and the global position separately. Once the window follows the pointer, the
    // same global point has another local one, so neither can be worked out once and reused.
    auto send = [view](QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    const QPoint pressedAt = view->mapToGlobal(start);
    send(QEvent::MouseButtonPress, start, pressedAt, Qt::LeftButton, Qt::LeftButton);
    // Each step as the pointer is seen from where the window stands now.
    for (const QPoint step : {QPoint(20, 10), QPoint(60, 45)}) {
        const QPoint global = pressedAt + step;
        // Both steps are measured from the press, not from one another. The window must end 60 and
        // 45 away; adding the steps up would give 80 and 55.
        send(QEvent::MouseMove, view->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton);
    }
    const QPoint releasedAt = pressedAt + QPoint(60, 45);
    send(QEvent::MouseButtonRelease, view->mapFromGlobal(releasedAt), releasedAt, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(grid->frameGeometry().topLeft(), GetParam().movesWindow ? origin + QPoint(60, 45) : origin);
    // Motion after the release moves nothing.
    const QPoint later = releasedAt + QPoint(30, 30);
    // No button is held any more, so a move that still carried the window would show that the
    // release had not ended it.
    send(QEvent::MouseMove, view->mapFromGlobal(later), later, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(grid->frameGeometry().topLeft(), GetParam().movesWindow ? origin + QPoint(60, 45) : origin);
}

// The second and third case differ from the first in one point each, the mode or the place of the
// press, and either is enough to keep the window still.
INSTANTIATE_TEST_SUITE_P(
    Presses, GridBackgroundPressTest,
    ::testing::Values(BackgroundPressCase{"floatingBackground", CardViewEnvironment::Mode::floating, false, true},
                      BackgroundPressCase{"dockedBackground", CardViewEnvironment::Mode::dock, false, false},
                      BackgroundPressCase{"floatingCard", CardViewEnvironment::Mode::floating, true, false}),
    [](const ::testing::TestParamInfo<BackgroundPressCase>& info) { return std::string(info.param.name); });

TEST_F(SidebarGridViewTest, MultiCardDragCarriesTheShownSelectionAndHoldsCardListChanges)
{
    for (int i = 0; i < 3; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(cards[2]));

    // Runs while the grid is inside its drag call, so it sees the state that is undone again by
    // the time mouseMove returns.
    duringDrag = [this] {
        // The board names card 0 although card 2 was pressed; both are part of the drag.
        EXPECT_EQ(board->draggingCardID(), cards[0]->id());
        board->setSidebarCards({cards[2]}); // a card moved away meanwhile
        grid->syncNow();
        // The new list has one card, but the grid keeps the three it had. Changing the tiles under
        // a running drag would pull away the cards it carries.
        EXPECT_EQ(grid->displayCards().size(), 3u); // held during the drag
    };
    const QPoint start = centreOf(cards[2]);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(grid->viewport(), start + QPoint(20, 0));
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(drags[0]->hasUrls());
    // Has to come before urls() is read below, because reading the addresses is what makes the
    // files. hasUrls() alone does not.
    EXPECT_TRUE(QDir(path(QStringLiteral("drags"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "the drag writes no file until a target asks for them";
    EXPECT_EQ(drags[0]->urls().size(), 2);
    EXPECT_EQ(ExplorerCardSelectionPayload::decodedCardIDs(drags[0]->data(ExplorerCardSelectionPayload::contentType)),
              (QSet<QUuid>{cards[0]->id(), cards[2]->id()}));
    EXPECT_FALSE(board->draggingCardID().has_value());
    EXPECT_EQ(grid->displayCards().size(), 1u); // adopted once the drag ended
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(20, 0));
}

TEST_F(SidebarGridViewTest, FilesAskedForDuringADragThatNobodyTookAreRemovedWhenItEnds)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    const QString root = path(QStringLiteral("drags"));
    // Counts the folders under the drag root afresh on each call, so the same helper serves during
    // and after the drag.
    const auto folders = [&root] { return QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot); };
    for (const Qt::DropAction ending : {Qt::IgnoreAction, Qt::CopyAction}) {
        // Empties the root so that the folder left by one ending is not counted for the next.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        std::unique_ptr<QMimeData> kept;
        // Stands in for the system's drag: it reads the addresses as a target would and returns
        // the chosen ending.
        grid->setDragRunner([&](std::unique_ptr<QMimeData> data, const QPixmap&, Qt::DropActions) {
            // A program under the pointer asks for the files before the drop.
            EXPECT_EQ(data->urls().size(), 1);
            EXPECT_EQ(folders().size(), 1);
            // Holds the data past the end of the drag. A folder that is gone afterwards was then
            // removed by the grid's handling of the ending, not by the data's destructor.
            kept = std::move(data);
            return ending;
        });
        const QPoint start = centreOf(cards[0]);
        QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(grid->viewport(), start + QPoint(20, 0));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(20, 0));
        ASSERT_TRUE(kept);
        // Another application took them: it may still be copying.
        EXPECT_EQ(folders().size(), ending == Qt::IgnoreAction ? 0 : 1) << int(ending);
    }
}

TEST_F(SidebarGridViewTest, CtrlDragOutsideTheMainWindowOpensTheCardsWindow)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    // A frame of 10 by 10 far off the desktop leaves the pointer outside wherever the test window
    // happens to stand.
    environment.frame = QRect(-100000, -100000, 10, 10); // the pointer ends outside it
    const QPoint start = centreOf(cards[0]);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand because the move has to carry the Ctrl key, which QTest::mouseMove cannot
    // pass.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(20, 0)), grid->viewport()->mapToGlobal(QPointF(start + QPoint(20, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(grid->viewport(), &move);
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_TRUE(drags[0]->hasFormat(QStringLiteral("app.quorvane.cmd-drag-id")));
    // With no file addresses in it, another program has no files to take from this drag.
    EXPECT_FALSE(drags[0]->hasUrls());
    ASSERT_EQ(environment.perCardWindows.size(), 1u);
    EXPECT_EQ(environment.perCardWindows[0].first, cards[0]->id());
    EXPECT_FALSE(board->draggingCardID().has_value());

    // Ending inside the main window changes nothing else.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    // Now the frame reaches from -100000 to 100000 in both directions and surely holds the
    // pointer. The second drag runs, but no second window opens.
    environment.frame = QRect(-100000, -100000, 200000, 200000);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QApplication::sendEvent(grid->viewport(), &move);
    EXPECT_EQ(drags.size(), 2u);
    EXPECT_EQ(environment.perCardWindows.size(), 1u);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, start);
}

TEST_F(SidebarGridViewTest, SelectCanvasCardsAndScrollToCard)
{
    for (int i = 0; i < 60; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid(QSize(370, 400));
    // The notice carries a list of identifiers. Since it names one card, that card also becomes
    // the current one, and the grid copies both to the board.
    notifications.postObject(NotificationNames::selectCanvasCards, QVariant::fromValue(QList<QUuid>{cards[5]->id()}));
    EXPECT_EQ(grid->selection().selected(), QSet<QUuid>{cards[5]->id()});
    EXPECT_EQ(board->selectedCardID(), cards[5]->id());
    EXPECT_EQ(board->selectedCardIDs(), QSet<QUuid>{cards[5]->id()});

    // The notice is ignored while the canvas is up, so card 5 stays selected. The scroll notice
    // below still works in that mode.
    environment.canvasMode = true;
    notifications.postObject(NotificationNames::selectCanvasCards, QVariant::fromValue(QList<QUuid>{cards[6]->id()}));
    EXPECT_EQ(grid->selection().selected(), QSet<QUuid>{cards[5]->id()});

    notifications.postObject(NotificationNames::scrollSidebarToCard, QVariant::fromValue(cards[50]->id()));
    EXPECT_EQ(grid->verticalScrollBar()->value(), 0); // on the next turn
    // The scroll is put off to the event loop's next turn, so the position changes only here.
    flush();
    // The viewport is 400 high, so a card brought to the middle has its centre at 200, give or
    // take the rounding of the scroll bar.
    EXPECT_NEAR(grid->cardRect(cards[50]->id()).center().y(), 200, 1.0);
}

TEST_F(SidebarGridViewTest, ContextMenuActsOnTheSelectionOnlyWhenItHoldsTheCard)
{
    for (int i = 0; i < 3; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(cards[1]));

    // Matches the label exactly and gives null if there is no such entry. The callers use the
    // result directly, so a renamed label has to be changed here too.
    auto findAction = [](QMenu& menu, const QString& title) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    auto onSelected = grid->buildContextMenu(cards[1]);
    findAction(*onSelected, QStringLiteral("Copy"))->trigger();
    ASSERT_EQ(actions.copied.size(), 1u);
    EXPECT_EQ(actions.copied[0].size(), 2u);
    // Renaming works on one card, and this menu stands for two.
    EXPECT_FALSE(findAction(*onSelected, QStringLiteral("Rename"))->isEnabled());

    // Card 2 is not in the selection, so its menu acts on it alone. Copying leaves the selection
    // as it was, while moving and restoring select the card first, as the next test shows.
    auto onOther = grid->buildContextMenu(cards[2]);
    findAction(*onOther, QStringLiteral("Copy"))->trigger();
    ASSERT_EQ(actions.copied.size(), 2u);
    EXPECT_EQ(actions.copied[1].size(), 1u);
    EXPECT_EQ(grid->selection().selected().size(), 2u); // unchanged

    board->setExplorerTarget(ExplorerTarget::trash());
    auto inTrash = grid->buildContextMenu(cards[2]);
    // The entries for live cards are gone, which lets later code reach the restore entry as the
    // first one.
    ASSERT_EQ(inTrash->actions().size(), 1);
    EXPECT_EQ(inTrash->actions()[0]->text(), QStringLiteral("Restore"));
}

TEST_F(SidebarGridViewTest, RestoreAndMoveToFolderTakeTheSelectionOrSelectTheClickedCard)
{
    for (int i = 0; i < 4; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid();
    auto findAction = [](QMenu& menu, const QString& title) -> QAction* {
        for (QAction* action : menu.actions())
            if (action->text() == title)
                return action;
        return nullptr;
    };
    // Turns the recorded list into a set, so the order in which the cards were handed over does
    // not matter.
    const auto ids = [](const std::vector<CardPtr>& list) {
        QSet<QUuid> out;
        for (const auto& card : list)
            out.insert(card->id());
        return out;
    };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(cards[1]));

    // The menu is a temporary that lives to the end of the statement, long enough for the
    // triggered entry to run.
    findAction(*grid->buildContextMenu(cards[3]), QStringLiteral("Move to Folder"))->trigger();
    ASSERT_EQ(actions.moved.size(), 1u);
    EXPECT_EQ(actions.moved[0], QSet<QUuid>{cards[3]->id()});
    EXPECT_EQ(grid->selection().selected(), QSet<QUuid>{cards[3]->id()}) << "the clicked card is selected first";
    EXPECT_EQ(board->selectedCardID(), cards[3]->id());

    board->setExplorerTarget(ExplorerTarget::trash());
    // The plain click drops card 3 and starts the selection over; the Ctrl-click adds card 1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(cards[0]));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(cards[1]));
    grid->buildContextMenu(cards[1])->actions().front()->trigger();
    ASSERT_EQ(actions.restored.size(), 1u);
    EXPECT_EQ(ids(actions.restored[0]), (QSet<QUuid>{cards[0]->id(), cards[1]->id()}));
    EXPECT_EQ(grid->selection().selected().size(), 2u);

    // Card 2 is outside the selection of two. Only it is restored, and it replaces them as the
    // selection.
    grid->buildContextMenu(cards[2])->actions().front()->trigger();
    ASSERT_EQ(actions.restored.size(), 2u);
    EXPECT_EQ(ids(actions.restored[1]), QSet<QUuid>{cards[2]->id()});
    EXPECT_EQ(grid->selection().selected(), QSet<QUuid>{cards[2]->id()});
}

TEST_F(SidebarGridViewTest, AFlipMadeElsewhereShowsOnTheLiveTileAtOnce)
{
    QImage halves(300, 200, QImage::Format_RGB32);
    halves.fill(Qt::red);
    // The temporary painter is finished when the statement ends, so the image is complete before
    // it is handed to the sources.
    QPainter(&halves).fillRect(150, 0, 150, 200, Qt::blue);
    sources.immediate = halves;
    auto card = addCard(300, 200);
    publishCards();
    makeGrid();
    scheduler.advance(0.06);
    ScriptedCardSources::flush();
    const QRectF tile = grid->cardRect(card->id());
    // A quarter of the way across at half the height: the middle of the red half, well away from
    // the line between the colours and from the tile's edges.
    const QPoint left = (tile.topLeft() + QPointF(tile.width() * 0.25, tile.height() / 2)).toPoint();
    // Paints the viewport anew on each call. The grabbed image is in device pixels, so the point
    // is scaled by the pixel ratio before it is read.
    const auto leftColour = [&] {
        const QImage shot = grid->viewport()->grab().toImage();
        return shot.pixelColor(left * shot.devicePixelRatio());
    };
    ASSERT_EQ(leftColour(), QColor(Qt::red));

    board->toggleFlipHorizontal(card); // as the preview's flip does
    // No flush, sync or scheduler step comes between the flip and this check, so the tile must
    // have taken the change the moment the card was flipped.
    EXPECT_EQ(leftColour(), QColor(Qt::blue));
}

TEST_F(SidebarGridViewTest, PresentationModeFromTheMenuStartsAtTheClickedCard)
{
    for (int i = 0; i < 3; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid();
    // Ctrl-clicks from an empty selection add one card after another, which leaves three selected.
    for (const auto& card : cards)
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(card));
    ASSERT_EQ(grid->selection().selected().size(), 3u);
    const auto menu = grid->buildContextMenu(cards[2]);
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Presentation Mode"))
            action->trigger();
    ASSERT_EQ(environment.presentations.size(), 1u);
    // The first part holds the three selected cards, the second the card whose menu was used. The
    // start comes from the click, not from the order of the selection.
    EXPECT_EQ(environment.presentations[0].first.size(), 3u);
    EXPECT_EQ(environment.presentations[0].second, cards[2]->id());
}

TEST_F(SidebarGridViewTest, EditedCardReloadsItsPicture)
{
    addCard(300, 200);
    publishCards();
    makeGrid();
    scheduler.advance(0.06);
    ScriptedCardSources::flush();
    ASSERT_EQ(sources.count(ScriptedCardSources::Kind::thumbnail), 1);
    // Only the card is changed and no list is published, so the grid has to notice the new time by
    // itself. The second request waits for the same short delay as the first.
    cards[0]->setUpdatedAt(cards[0]->updatedAt().addSecs(3));
    scheduler.advance(0.06);
    ScriptedCardSources::flush();
    EXPECT_EQ(sources.count(ScriptedCardSources::Kind::thumbnail), 2);
}

} // namespace

#include "views/players/PlayerFixtures.h"
#include "views/players/VideoCardPlayer.h"
#include "views/players/VideoSurface.h"

namespace {

TEST_F(SidebarGridViewTest, AVideoCellGetsAPlayerOnlyWhenPlayed)
{
    const QString clip = makeVideo(QStringLiteral("cell.mp4"), 2.0);
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    auto video = addCard(320, 180, CardType::video);
    video->setSourceFilePath(clip);
    // Enough cards to fill many times the 300 points of height, so that scrolling to the end
    // leaves the first cell far behind.
    for (int i = 0; i < 40; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid(QSize(370, 300));
    EXPECT_EQ(grid->cellVideoPlayer(), nullptr);

    const QRectF tile = grid->cardRect(video->id());
    // Worked out from the tile by the grid's own function, so the test keeps hitting the button if
    // its place changes.
    const QPoint button = SidebarGridView::videoButtonRect(tile).center().toPoint();
    QTest::mouseMove(grid->viewport(), button);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    ASSERT_NE(grid->cellVideoPlayer(), nullptr);
    EXPECT_TRUE(grid->cellVideoPlayer()->isPlaying());
    EXPECT_TRUE(grid->selection().selected().isEmpty()); // the button does not select
    // The player lies one point inside the tile on all sides, which leaves the edge to the cell.
    EXPECT_EQ(grid->cellVideoPlayer()->geometry(), tile.adjusted(1, 1, -1, -1).toAlignedRect());

    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_EQ(grid->cellVideoPlayer(), nullptr); // gone with its cell
}

TEST_F(SidebarGridViewTest, APlayingVideoScrolledOutOfSightPausesAndStaysPausedWhenBack)
{
    const QString clip = makeVideo(QStringLiteral("away.webm"), 2.0);
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    auto video = addCard(320, 180, CardType::video);
    video->setSourceFilePath(clip);
    for (int i = 0; i < 40; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid(QSize(370, 300));
    const QRectF tile = grid->cardRect(video->id());
    const QPoint button = SidebarGridView::videoButtonRect(tile).center().toPoint();
    QTest::mouseMove(grid->viewport(), button);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    VideoCardPlayer* player = grid->cellVideoPlayer();
    ASSERT_NE(player, nullptr);
    // The media player is not there right after the click, and this waits in real time, up to 15
    // seconds. The checks below reach through the pointer and need it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->player() != nullptr; }, 15000));

    // Just past the top edge: the cell stays in the margin, its player with it.
    grid->verticalScrollBar()->setValue(int(std::ceil(tile.bottom())) + 2);
    // The same pointer as before shows that the player was kept and paused, not thrown away and
    // made again.
    ASSERT_EQ(grid->cellVideoPlayer(), player);
    EXPECT_FALSE(player->isPlaying());
    // The card's player and the media player below it are checked separately: a button that shows
    // a pause says nothing about a video that runs on.
    EXPECT_NE(player->player()->playbackState(), QMediaPlayer::PlayingState);

    // Coming back into view must not start the video again; that takes another click.
    grid->verticalScrollBar()->setValue(0);
    ASSERT_EQ(grid->cellVideoPlayer(), player);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NE(player->player()->playbackState(), QMediaPlayer::PlayingState);
}

TEST_F(SidebarGridViewTest, APlayingVideoKeepsTheCellsCornersAndSelectionBorder)
{
    const QString clip = makeVideo(QStringLiteral("look.mp4"), 2.0);
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    auto video = addCard(320, 180, CardType::video);
    video->setSourceFilePath(clip);
    publishCards();
    makeGrid(QSize(370, 300));
    // Selected through the board because the play button does not select, and without a selection
    // there would be no border to look for.
    board->setSelectedCardID(video->id());
    const QRectF tile = grid->cardRect(video->id());
    const QPoint button = SidebarGridView::videoButtonRect(tile).center().toPoint();
    QTest::mouseMove(grid->viewport(), button);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    ASSERT_NE(grid->cellVideoPlayer(), nullptr);
    // Waits until frames have really been converted. Before that the grab could show the cell
    // without any video over it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->cellVideoPlayer()->surface()->framesConverted() > 1; }, 10000));

    const QImage shot = grid->viewport()->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const auto at = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()); };
    // Sums the differences of the three channels, from 0 for equal colours to 765 for black
    // against white. The limits leave room for blending at the edges.
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Half a point inside the player, whose edge lies one point in from the tile's, so a player
    // that covered its whole rectangle would hide the border here.
    const QColor border = at(QPointF(tile.left() + 1.5, tile.center().y()));
    EXPECT_LT(distance(border, grid->palette().color(QPalette::Highlight)), 40)
        << "the selection border shows over the video";
    // This point lies in the tile's square corner but outside its rounding. It is compared with a
    // point just outside the tile: if they look alike, the background shows through.
    const QColor corner = at(tile.topLeft() + QPointF(1.5, 1.5));
    EXPECT_LT(distance(corner, at(tile.topLeft() - QPointF(1.5, 1.5))), 24) << "the rounded corner is not covered";
}

TEST_F(SidebarGridViewTest, AVideoCellsPlayerTakesOverTheButtonFade)
{
    const QString clip = makeVideo(QStringLiteral("fade.mp4"), 2.0);
    if (clip.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test video";
    auto video = addCard(320, 180, CardType::video);
    video->setSourceFilePath(clip);
    auto other = addCard(300, 200);
    publishCards();
    makeGrid(QSize(370, 300));

    const QPoint button = SidebarGridView::videoButtonRect(grid->cardRect(video->id())).center().toPoint();
    // Starts on the other tile so that moving to the button begins a new hover, and with it a new
    // fade.
    QTest::mouseMove(grid->viewport(), grid->cardRect(other->id()).center().toPoint());
    QTest::mouseMove(grid->viewport(), button);
    scheduler.advance(0.05); // the grid's fade is under way
    const double drawn = grid->hoverButtonOpacity(video->id());
    // Both bounds matter: at 0 or 1 the player could start from a fixed value and the comparison
    // below would not notice.
    ASSERT_GT(drawn, 0.0);
    ASSERT_LT(drawn, 1.0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, button);
    VideoCardPlayer* player = grid->cellVideoPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_NEAR(player->buttonOpacity(), drawn, 1e-9) << "no jump when the player appears";
    // As long as a whole fade, so the button is fully shown whatever value the player began with.
    scheduler.advance(0.2);
    EXPECT_EQ(player->buttonOpacity(), 1.0);

    // The pointer leaves for another cell: the player's button fades out, not at once.
    QTest::mouseMove(grid->viewport(), grid->cardRect(other->id()).center().toPoint());
    // The hover ends at once, but the button's opacity only starts to fall.
    EXPECT_FALSE(player->isHovered());
    EXPECT_EQ(player->buttonOpacity(), 1.0);
    scheduler.advance(0.1);
    // The fade takes 0.2 in an even slope, so 0.1 brings it from 1 to 0.5 and another 0.1 to 0.
    EXPECT_NEAR(player->buttonOpacity(), 0.5, 1e-9);
    scheduler.advance(0.1);
    EXPECT_EQ(player->buttonOpacity(), 0.0);
}

} // namespace

namespace {

class SidebarGridGifTest : public GridViewTest {
protected:
    CardPtr addAnimated(const QString& file)
    {
        auto card = addCard(320, 240);
        // This flag, not the file, gives a cell its play button; a card with the same file and no
        // flag is treated as a still picture.
        card->setIsAnimatedImage(true);
        card->setName(QFileInfo(file).fileName());
        card->setSourceFilePath(file);
        return card;
    }
    // Needs the grid to exist, and gives the place for the present scroll position, so it has to
    // be called again after scrolling.
    QPoint buttonOf(const CardPtr& card) const
    {
        return SidebarGridView::gifButtonRect(grid->cardRect(card->id())).center().toPoint();
    }
};

TEST_F(SidebarGridGifTest, AnAnimatedCellPlaysFromItsHoverButtonAndOnlyWhileShown)
{
    const QString gif = makeGif(QStringLiteral("cell.gif"), 5);
    if (gif.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test animation";
    auto animated = addAnimated(gif);
    for (int i = 0; i < 40; ++i)
        addCard(300, 200);
    publishCards();
    makeGrid(QSize(370, 300));
    // The cell is live and in view, yet it has no engine.
    EXPECT_EQ(grid->cellGifEngine(animated->id()), nullptr); // made only when played

    QTest::mouseMove(grid->viewport(), buttonOf(animated));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(animated));
    // Kept as a plain pointer for the checks below. It stays good while the cell lives, and the
    // later comparison with it shows that the engine was not replaced.
    GifEngine* engine = grid->cellGifEngine(animated->id());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->frameCount(), 5);
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(grid->selection().selected().isEmpty()); // the button does not select
    const int first = engine->currentIndex();
    // Long enough for a step to the next picture and, with five of them, too short to come round
    // to the first again.
    scheduler.advance(0.11);
    EXPECT_NE(engine->currentIndex(), first);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(animated));
    EXPECT_FALSE(engine->isPlaying());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(animated));
    EXPECT_TRUE(engine->isPlaying());

    // Scrolled just past it: still in the margin, so the engine is kept, paused.
    const QRectF tile = grid->layoutModel().rect(0);
    grid->verticalScrollBar()->setValue(int(std::ceil(tile.bottom())) + 1);
    ASSERT_TRUE(grid->hasLiveCell(animated->id()));
    ASSERT_EQ(grid->cellGifEngine(animated->id()), engine);
    EXPECT_FALSE(engine->isPlaying());

    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    EXPECT_EQ(grid->cellGifEngine(animated->id()), nullptr); // gone with its cell
}

TEST_F(SidebarGridGifTest, AStillImageNeverPlaysAndStillCellsHaveNoButton)
{
    // A file of one picture: there is nothing to step to, so the engine is made on the click but
    // does not play.
    const QString single = makeGif(QStringLiteral("single.gif"), 1);
    if (single.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test animation";
    auto still = addAnimated(single);
    auto plain = addCard(320, 240);
    plain->setSourceFilePath(single); // not flagged: a still picture
    publishCards();
    makeGrid();

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(still));
    ASSERT_NE(grid->cellGifEngine(still->id()), nullptr);
    EXPECT_FALSE(grid->cellGifEngine(still->id())->isPlaying());

    // The click lands where the button would be. Without the flag it is an ordinary click and
    // selects the card.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(plain));
    EXPECT_EQ(grid->cellGifEngine(plain->id()), nullptr);
    EXPECT_EQ(grid->selection().selected(), QSet<QUuid>{plain->id()}); // a plain click selects
}

TEST_F(SidebarGridGifTest, AChangedFileKeepsPlayingFromANewEngine)
{
    const QString first = makeGif(QStringLiteral("first.gif"), 5);
    // The different lengths, 5 and 3, tell which file the engine was made from.
    const QString second = makeGif(QStringLiteral("second.gif"), 3);
    if (first.isEmpty() || second.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test animations";
    auto animated = addAnimated(first);
    publishCards();
    makeGrid();
    scheduler.advance(0.06); // the cell's picture task has run and noted its file
    ScriptedCardSources::flush();
    ASSERT_TRUE(grid->loaderFor(animated->id())->localImageURL().has_value());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(animated));
    ASSERT_NE(grid->cellGifEngine(animated->id()), nullptr);
    ASSERT_EQ(grid->cellGifEngine(animated->id())->frameCount(), 5);

    animated->setSourceFilePath(second);
    // Asked for again, because the change of file replaces the engine and the old pointer must not
    // be used. Playing carries over to the new one without a click.
    GifEngine* engine = grid->cellGifEngine(animated->id());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->frameCount(), 3);
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(SidebarGridGifTest, HidingTheGridStopsEveryAnimation)
{
    const QString gif = makeGif(QStringLiteral("hidden.gif"), 4);
    if (gif.isEmpty())
        GTEST_SKIP() << "ffmpeg could not make the test animation";
    auto animated = addAnimated(gif);
    publishCards();
    makeGrid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, buttonOf(animated));
    GifEngine* engine = grid->cellGifEngine(animated->id());
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->isPlaying());
    grid->hide();
    EXPECT_FALSE(engine->isPlaying());
    // Pausing alone is not enough: a timer still waiting would keep waking a grid that nobody
    // sees.
    EXPECT_FALSE(engine->hasPendingTimer());
}

// A relayout that keeps what did not change (the places by identifier, the
// shapes of cards not written since) lays out exactly as one from nothing.
TEST_F(SidebarGridViewTest, KeptRelayoutEqualsAFreshLayoutThroughResizesAndEdits)
{
    // The factors spread the sizes over 100 to 499. Every ninth card is a video, card 9 among
    // them, whose media size one of the steps changes.
    for (int i = 0; i < 40; ++i)
        addCard(100 + (i * 37) % 400, 100 + (i * 53) % 400, i % 9 == 0 ? CardType::video : CardType::image);
    publishCards();
    makeGrid(QSize(600, 500));
    struct Step {
        const char* label;
        std::function<void()> apply;
    };
    // The steps run on one grid and add up, so an edit meets what the earlier ones left behind.
    // Most come with a width that differs from the one before, which forces a relayout that may
    // reuse old shapes.
    const std::vector<Step> steps = {
        {"narrower", [&] { grid->resize(380, 500); }},
        {"a card made wide", [&] { cards[3]->setWidth(900); grid->resize(390, 500); }},
        {"a card's identifier replaced", [&] { cards[5]->setId(QUuid::createUuid()); grid->resize(600, 500); }},
        {"a media size changed", [&] {
             cards[9]->setOriginalWidth(50);
             cards[9]->setOriginalHeight(400);
             grid->resize(610, 500);
         }},
        {"a card became a drop placeholder", [&] { cards[7]->setIsPlaceholder(true); grid->resize(620, 500); }},
        {"and back", [&] { cards[7]->setIsPlaceholder(false); grid->resize(600, 500); }},
        {"rows", [&] {
             // Docking at the bottom turns the lanes into rows, so here the places change
             // throughout although no card did.
             environment.anchor = CardViewEnvironment::Anchor::bottom;
             environment.mode = CardViewEnvironment::Mode::dock;
             environment.notify();
             grid->syncNow();
         }},
    };
    for (const Step& step : steps) {
        step.apply();
        flush();
        grid->syncNow();
        // The shapes are read from the cards again, with nothing kept, to give the layout the kept
        // one is measured against.
        std::vector<MasonryCardShape> shapes;
        for (const auto& card : grid->displayCards())
            shapes.push_back(MasonryCardShape::from(*card));
        const SidebarGridLayout fresh(shapes, QSizeF(grid->viewport()->size()), environment.lanesAreRows());
        const SidebarGridLayout& kept = grid->layoutModel();
        ASSERT_EQ(kept.cardCount(), fresh.cardCount()) << step.label;
        for (int i = 0; i < fresh.cardCount(); ++i)
            EXPECT_EQ(kept.rect(i), fresh.rect(i)) << step.label << " card " << i;
        // Looks the cards up by identifier as well. Equal places are not enough if the replaced
        // identifier of card 5 is still filed under the old one.
        for (const auto& card : grid->displayCards())
            EXPECT_FALSE(grid->cardRect(card->id()).isEmpty()) << step.label;
    }
}

} // namespace

namespace {

// A list the board made with what it keeps of each card lays out, and finds
// its cards, exactly as a layout read from the cards themselves, also when
// cards change between the board's rebuild and the grid's next turn.
TEST_F(SidebarGridViewTest, TheBoardsKeptFactsLayOutAsTheCardsThemselves)
{
    for (int i = 0; i < 60; ++i) {
        // The first match counts: card 0 is a comment, card 17 a group, card 9 a video. The steps
        // below rely on cards 9 and 13 having these types.
        const CardType type = i % 13 == 0 ? CardType::comment : i % 17 == 0 ? CardType::group
                            : i % 9 == 0  ? CardType::video
                                          : CardType::image;
        auto card = addCard(100 + (i * 37) % 400, 100 + (i * 53) % 400, type);
        // As 7 and 60 share no factor, the 60 names are all different and out of order, so sorting
        // by name really moves the cards.
        card->setName(QStringLiteral("card %1").arg((i * 7) % 60));
        // Every fifth card has no original width, so the layout has to cope with an incomplete
        // media size too.
        card->setOriginalWidth(i % 5 == 0 ? 0 : 800 + i);
        card->setOriginalHeight(600);
    }
    // The board fetches its cards from the store, so they are saved first.
    EXPECT_TRUE(container->mainContext()->save().ok());
    board->fetchAllCards();
    ASSERT_EQ(board->allCardsCache().size(), cards.size());
    board->rebuildVisibleCardCaches();
    makeGrid(QSize(600, 500));
    const auto rebuild = [&] { board->rebuildVisibleCardCaches(); };
    struct Step {
        const char* label;
        std::function<void()> apply;
    };
    // Where the rebuild comes before the edit, the board's facts describe the card as it was and
    // the grid has to see that they are out of date. The steps add up, as the board and the grid
    // are not reset.
    const std::vector<Step> steps = {
        {"sorted by name", [&] { board->setSelectedSidebarSortField(SidebarSortField::name); }},
        {"the same list again", rebuild},
        {"a card made wide after the rebuild", [&] { rebuild(); cards[3]->setWidth(900); }},
        {"an identifier replaced after the rebuild", [&] { rebuild(); cards[5]->setId(QUuid::createUuid()); }},
        {"a video's media size changed after the rebuild", [&] {
             rebuild();
             cards[9]->setOriginalWidth(50);
             cards[9]->setOriginalHeight(400);
         }},
        {"cards trashed", [&] {
             // Trashes cards 0, 4, 8 and so on up to 56, fifteen in all. Cards 9 and 13 are not
             // among them.
             for (int i = 0; i < 60; i += 4)
                 cards[size_t(i)]->setTrashedAt(QDateTime::currentDateTimeUtc());
             rebuild();
         }},
        {"a comment made an image", [&] {
             // Card 13 was a comment and so kept out of the grid. With its new type it has to
             // appear.
             cards[13]->setTypeString(toString(CardType::image));
             rebuild();
         }},
        {"a list set without facts", [&] { board->setSidebarCards({cards.begin(), cards.begin() + 20}); }},
        {"the board's list again, then narrower", [&] { rebuild(); grid->resize(380, 500); }},
        {"an animated image", [&] { cards[7]->setIsAnimatedImage(true); rebuild(); }},
    };
    for (const Step& step : steps) {
        step.apply();
        flush();
        grid->syncNow();
        // Made from the board's own list by leaving out the two types the grid does not show,
        // without using the kept facts.
        SidebarGridView::CardList expected;
        for (const auto& card : board->sidebarCards()) {
            const CardType type = card->type();
            if (type != CardType::comment && type != CardType::group)
                expected.push_back(card);
        }
        ASSERT_EQ(grid->displayCards(), expected) << step.label;
        std::vector<MasonryCardShape> shapes;
        for (const auto& card : expected)
            shapes.push_back(MasonryCardShape::from(*card));
        const SidebarGridLayout fresh(shapes, QSizeF(grid->viewport()->size()), environment.lanesAreRows());
        const SidebarGridLayout& kept = grid->layoutModel();
        ASSERT_EQ(kept.cardCount(), fresh.cardCount()) << step.label;
        // A card's rectangle is measured in the viewport and the layout's in the content, so the
        // fresh one is shifted by the scroll offset before the two are compared.
        const QPointF offset(grid->scrollOffset());
        for (int i = 0; i < fresh.cardCount(); ++i) {
            EXPECT_EQ(kept.rect(i), fresh.rect(i)) << step.label << " card " << i;
            EXPECT_EQ(grid->cardRect(expected[size_t(i)]->id()), fresh.rect(i).translated(-offset))
                << step.label << " card " << i;
        }
    }
    // A card no longer shown is not found.
    EXPECT_TRUE(grid->cardRect(cards[0]->id()).isEmpty());
}

} // namespace

// A large board's lists come with their facts, and the grid makes each list
// in the memory of one it let go. Every list must still be laid out as
// itself, whether its memory was written ahead in an idle moment or not, and
// memory kept must never hold a card.
TEST_F(SidebarGridViewTest, ListsMadeInTheMemoryOfOldOnesShowTheirOwnCardsAndHoldNoneOfTheOld)
{
    for (int i = 0; i < 5000; ++i)
        addCard(300, 200 + i % 50);
    ASSERT_TRUE(container->mainContext()->save().ok());
    // The facts are added in the order of the list, and the latest revision is noted after the
    // last card was read. The grid then adopts the list at once.
    const auto publish = [this](const SidebarGridView::CardList& list) {
        SidebarListFacts facts;
        for (const auto& card : list)
            facts.cards.push_back(SidebarCardFacts::from(*card));
        facts.checkedRevision = Record::latestRevision();
        board->setSidebarCards(list, std::move(facts));
        grid->syncNow();
    };
    const SidebarGridView::CardList all = cards;
    const SidebarGridView::CardList front(all.begin(), all.begin() + 2000);
    SidebarGridView::CardList back(all.begin() + 2000, all.end());
    // The fixture's own list lets go of the cards, so that only the lists here and the store hold
    // them.
    cards.clear();
    // A weak pointer watches the last card without adding to the count it reads.
    const std::weak_ptr<QorCard> dropped = back.back();
    // Counted before the grid is made, so nothing of the grid is in it.
    const long heldOutside = dropped.use_count(); // by the lists here and the store
    makeGrid();
    const auto expectShown = [this](const SidebarGridView::CardList& list, const char* label) {
        ASSERT_EQ(grid->displayCards().size(), list.size()) << label;
        EXPECT_EQ(grid->layoutModel().cardCount(), int(list.size())) << label;
        // Looks up every 97th card, 52 of the full 5000, which reaches all parts of the list at
        // little cost.
        for (size_t i = 0; i < list.size(); i += 97)
            EXPECT_FALSE(grid->cardRect(list[i]->id()).isEmpty()) << label << " " << i;
    };
    publish(all);
    expectShown(all, "all");
    scheduler.advance(1.0); // the idle moment writes the memory of the next lists
    // The lists hold 2000, 3000 and 5000 cards, so memory passes from longer to shorter lists and
    // back. Only the list after the wait above is sure to find its memory written ahead.
    for (const auto& [list, label] : std::vector<std::pair<const SidebarGridView::CardList*, const char*>>{
             {&front, "front"}, {&back, "back"}, {&all, "all again"}, {&front, "front again"}, {&back, "back again"}}) {
        publish(*list);
        expectShown(*list, label);
        if (list != &all) {
            const SidebarGridView::CardList& other = list == &front ? back : front;
            // The first card of the other half is not in this list. Finding it would mean that an
            // entry of an old list had survived in the reused memory.
            EXPECT_TRUE(grid->cardRect(other.front()->id()).isEmpty()) << label;
        }
    }
    // The last card leaves the lists; once the grid has laid out lists
    // without it, only what held it outside the grid still does.
    back.pop_back();
    // Two lists without the card are laid out, so that memory used in turn is written over and not
    // just the newest. The wait then gives the idle work its chance.
    publish(front);
    publish(back);
    scheduler.advance(1.0);
    // One less than at the start, for the place in the back half given up above. A higher count
    // would mean that kept memory still holds the card.
    EXPECT_EQ(dropped.use_count(), heldOutside - 1);
}

#include "viewmodels/actions/CardActions.h"
#include "viewmodels/history/CanvasHistory.h"

namespace {

// Every card deleted on the canvas while the grid is hidden (canvas mode),
// undone, redone, and a few deleted and brought back: on a board past the
// size from which the board counts and marks such a change at once, the
// grid shown again lays out exactly the board's list, and the board's lists
// and facet numbers are those of a board loaded afresh from the same cards.
TEST_F(SidebarGridViewTest, ABulkDeleteAndItsUndoOnTheCanvasLeaveTheGridAsAFreshBoardShowsIt)
{
    // The last entry is empty, so a quarter of the cards have no extension.
    const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif"), QString()};
    for (int i = 0; i < 700; ++i) {
        const CardType type = i % 31 == 0 ? CardType::text : i % 9 == 0 ? CardType::video : CardType::image;
        auto card = addCard(100 + (i * 37) % 400, 100 + (i * 53) % 400, type);
        // 700 cards share 113 names, so sorting meets many equal names, and their order must also
        // be that of a fresh board.
        card->setName(QStringLiteral("card %1").arg((i * 7) % 113));
        card->setSourcePixelWidth(i % 5 == 0 ? 0 : 640 + (i * 13) % 900);
        card->setSourcePixelHeight(480 + (i * 29) % 700);
        card->setSourceFileSizeBytes(1000 * (i % 17));
        card->setSourceFileExtension(extensions[i % extensions.size()]);
        card->setNote(i % 6 == 0 ? QStringLiteral("noted") : QString());
        card->setIsPinned(i % 23 == 0);
        // One card is locked. The helper below leaves it out, so the lists do not become empty
        // even after the largest delete.
        card->setIsLocked(i == 11);
        // Cards 0, 41, 82 and so on, 18 in all, are in the trash from the start, so the shown
        // lists are shorter than the store.
        if (i % 41 == 0)
            card->setTrashedAt(QDateTime::currentDateTimeUtc().addDays(-1));
    }
    ASSERT_TRUE(container->mainContext()->save().ok());
    board->setSelectedSidebarSortField(SidebarSortField::name);
    board->fetchAllCards();
    board->rebuildVisibleCardCaches();
    makeGrid(QSize(600, 500));
    grid->hide(); // the sidebar out of sight while the canvas is up

    // Picks the first unlocked cards in the canvas order, up to the given count, and deletes them
    // through the canvas action so that the change can be undone.
    const auto deleteOnCanvas = [this](size_t count) {
        QSet<QUuid> ids;
        for (const auto& card : board->canvasCards()) {
            if (size_t(ids.size()) < count && !card->isLocked())
                ids.insert(card->id());
        }
        CardActions::deleteCanvasCards(board->canvasCards(), *board, ids);
    };
    struct Step {
        const char* label;
        std::function<void()> apply;
    };
    // The order matters: each undo or redo acts on the step before it. The count of size_t(-1) is
    // the largest there is and so sets no limit.
    const std::vector<Step> steps = {
        {"every card deleted", [&] { deleteOnCanvas(size_t(-1)); }},
        {"the delete undone", [&] { board->canvasHistory().undo(); }},
        {"and redone", [&] { board->canvasHistory().redo(); }},
        {"undone again", [&] { board->canvasHistory().undo(); }},
        {"a few deleted", [&] { deleteOnCanvas(3); }},
        {"the few back", [&] { board->canvasHistory().undo(); }},
    };
    for (const Step& step : steps) {
        step.apply();
        flush();
        // The change has been worked off with the grid hidden; showing it now makes it catch up
        // with the board's present list.
        grid->show();
        flush();
        grid->syncNow();

        // Reads the same cards from the same store but keeps nothing from the steps. It needs the
        // same sort field, or the lists would differ in order alone.
        QuorvaneViewModel fresh(container->mainContext(), *defaults, notifications, scheduler, clock, usage,
                                boardServices.services());
        fresh.setSelectedSidebarSortField(SidebarSortField::name);
        fresh.fetchAllCards();
        fresh.rebuildVisibleCardCaches();
        EXPECT_EQ(board->sidebarCards(), fresh.sidebarCards()) << step.label;
        EXPECT_EQ(board->canvasCards(), fresh.canvasCards()) << step.label;
        EXPECT_TRUE(board->sidebarFilterFacets() == fresh.sidebarFilterFacets()) << step.label;

        // Taken from the fresh board's list, so the grid is not measured against lists the changed
        // board may have got wrong.
        SidebarGridView::CardList expected;
        for (const auto& card : fresh.sidebarCards()) {
            if (card->type() != CardType::comment && card->type() != CardType::group)
                expected.push_back(card);
        }
        ASSERT_EQ(grid->displayCards(), expected) << step.label;
        std::vector<MasonryCardShape> shapes;
        for (const auto& card : expected)
            shapes.push_back(MasonryCardShape::from(*card));
        const SidebarGridLayout laidOut(shapes, QSizeF(grid->viewport()->size()), environment.lanesAreRows());
        ASSERT_EQ(grid->layoutModel().cardCount(), laidOut.cardCount()) << step.label;
        const QPointF offset(grid->scrollOffset());
        // Stops at the first card out of place; a single shift early in the list would otherwise
        // report hundreds of cards after it.
        for (int i = 0; i < laidOut.cardCount(); ++i)
            ASSERT_EQ(grid->cardRect(expected[size_t(i)]->id()), laidOut.rect(i).translated(-offset))
                << step.label << " card " << i;
        // Out of sight again, so that the next change also happens behind a hidden grid.
        grid->hide();
    }
}

} // namespace
