/*
 * Exercises a shown CanvasView through posted notifications, toolbar controls and synthetic key,
 * mouse and wheel events, then reads the outcome from the view model, its canvas state, the layer
 * tree or widget geometry. Most tests place cards, load them, show the view and only then select
 * and act. Work that the view queues becomes visible after settle(), while animated fits and held
 * zooms move on only when the scheduler is advanced by hand.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "platform/notifications/NotificationNames.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/explorer/FolderExplorerPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QApplication>

namespace quorvane::test {
namespace {

class CanvasViewCommands : public CanvasViewTest {
protected:
    // makeView() settles once while hidden, and the second settle lets the events caused by
    // showing run. Tests that need a hidden view call makeView() directly instead.
    void showView()
    {
        makeView();
        view->show();
        settle();
    }
};

TEST_F(CanvasViewCommands, AGrayscaleTogglePostedForOneCardLeavesTheCanvasSelectionAlone)
{
    auto card = canvasCard(QStringLiteral("a"), CardType::image);
    load();
    showView();
    select({card});
    notifications.post(NotificationNames::toggleGrayscale, nullptr, {}); // no object: the canvas command
    EXPECT_TRUE(card->isGrayscale());
    // The card is already gray, so if the canvas also acted on this notification the second toggle
    // would turn it back. The random id matches no card, which leaves the object's presence as the
    // only difference from the first post.
    Notification forOne;
    forOne.name = NotificationNames::toggleGrayscale;
    forOne.object = QVariant::fromValue(QUuid::createUuid());
    notifications.post(forOne);
    EXPECT_TRUE(card->isGrayscale());
    EXPECT_EQ(vm->selectedCardIDs(), ids({card}));
}

TEST_F(CanvasViewCommands, CommandsActOnlyWhileShownAndUnlocked)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    makeView(); // not shown: not canvas mode
    select({a, b});
    // The selection is already in place, so being hidden is what keeps the command from locking
    // the cards.
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas);
    EXPECT_FALSE(a->isLocked());
    view->show();
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas);
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    // With nothing selected, the same notification turns from the cards to the canvas itself.
    vm->setSelectedCardIDs({});
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas);
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas); // never unlocks the canvas
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
}

TEST_F(CanvasViewCommands, TheWindowsSelectAllSelectsTheSelectableCardsWhileShown)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    auto locked = canvasCard(QStringLiteral("c"), CardType::image, {400, 0, 100, 100});
    // A locked card is not selectable, so the expected set further down holds a and b but not this
    // one.
    locked->setIsLocked(true);
    load();
    makeView(); // not shown: the sidebar's own select all
    notifications.post(NotificationNames::selectAllCanvasCards);
    EXPECT_TRUE(vm->selectedCardIDs().isEmpty());
    view->show();
    notifications.post(NotificationNames::selectAllCanvasCards);
    EXPECT_EQ(vm->selectedCardIDs(), ids({a, b}));
}

TEST_F(CanvasViewCommands, SpaceAlternatesBetweenTheSelectionAndTheBoardAndTheFitButtonFitsTheBoard)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    // The centres tell the two framings apart: card a alone is centred at x = 50, while both cards
    // span 0 to 2100 and are centred at 1050.
    canvasCard(QStringLiteral("b"), CardType::image, {2000, 0, 100, 100});
    load();
    showView();
    view->activateWindow();
    // The key presses below go to the application's focus widget, which is null unless one of its
    // windows is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    select({a});
    // The canvas x at the middle of the view once the fit's animation is over.
    const auto framed = [this] {
        scheduler.advance(2.0);
        settle();
        // Inverts view x = canvas x * scale + offset. With a width of 800, an offset of 300 and a
        // scale of 2, the middle shows canvas x (400 - 300) / 2 = 50.
        return (view->width() / 2.0 - vm->canvasState().canvasOffset().width()) / vm->canvasState().canvasScale();
    };
    const auto near = [](double x, double expected) { return std::abs(x - expected) < 5.0; };

    // A click on a toolbar control leaves the keys with the canvas.
    QTest::mouseClick(view->toolbar().smoothingSwitch(), Qt::LeftButton);
    // Read after the click, so the later comparison shows whether Space reached the switch and
    // toggled it again.
    const bool smoothing = view->toolbar().smoothingSwitch()->isChecked();
    // Sent to whichever widget has the focus rather than straight to the view, so a switch that
    // kept the focus after its click would make the test fail.
    const auto space = [this] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); };
    space();
    EXPECT_EQ(view->toolbar().smoothingSwitch()->isChecked(), smoothing);
    EXPECT_TRUE(near(framed(), 50));
    space();
    EXPECT_TRUE(near(framed(), 1050));
    space();
    EXPECT_TRUE(near(framed(), 50));
    // The last Space left the view on card a, so arriving at 1050 has to come from the button.
    view->toolbar().fitButton()->click();
    EXPECT_TRUE(near(framed(), 1050));
}

TEST_F(CanvasViewCommands, AFitKeepsTheSameMarginBelowTheToolbarAsAtTheBottom)
{
    // Tall: the height decides the scale.
    canvasCard(QStringLiteral("tall"), CardType::image, {0, 0, 100, 1000});
    load();
    showView();
    // Where the toolbar's pills end, as drawn.
    int drawn = 0;
    // Finds the lowest edge among the visible child widgets, in view coordinates. The opacity
    // indicator is left out because it sits halfway down the view and would hide the pills' own
    // edge. QRect's bottom is the last row inside, hence the + 1: a top of 10 and a height of 30
    // give 39, and the edge is 40.
    for (QObject* child : view->toolbar().children()) {
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible()
            && widget != static_cast<QWidget*>(view->toolbar().opacityIndicator()))
            drawn = std::max(drawn, view->toolbar().mapTo(view.get(), widget->geometry().bottomLeft()).y() + 1);
    }
    // With no visible child the loop leaves 0, and the margin check below would then measure from
    // the view's top.
    ASSERT_GT(drawn, 40);
    view->toolbar().fitButton()->click();
    scheduler.advance(2.0);
    settle();
    const double s = vm->canvasState().canvasScale();
    const double top = vm->canvasState().canvasOffset().height();
    // The card starts at canvas y = 0, so the offset's height is also its top in the view. For
    // example, a top of 80 and a scale of 0.48 in a view 600 high leave 600 - (80 + 480) = 40
    // below it.
    const double bottom = view->height() - (top + 1000 * s);
    EXPECT_NEAR(bottom, 40, 1);
    EXPECT_NEAR(top - drawn, bottom, 1) << "card top " << top << ", toolbar bottom " << drawn;
}

TEST_F(CanvasViewCommands, GroupingTakesTwoOrMoreSelectedCards)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    showView();
    select({a});
    notifications.post(NotificationNames::groupSelectedCards);
    // One selected card is too few, so the first post must leave it without a parent.
    EXPECT_FALSE(a->parentID());
    select({a, b});
    notifications.post(NotificationNames::groupSelectedCards);
    settle();
    // Two cards without a parent would also compare equal, so a parent has to be there before the
    // ids are compared.
    ASSERT_TRUE(a->parentID());
    EXPECT_EQ(a->parentID(), b->parentID());
}

TEST_F(CanvasViewCommands, ANewTextNoteOpensForTypingAndIsSelectedOnArrival)
{
    showView();
    notifications.post(NotificationNames::addCommentCard);
    settle();
    // Stops the test here if no note is being edited, since the next line dereferences the id.
    ASSERT_TRUE(vm->canvasState().editingCommentID());
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{*vm->canvasState().editingCommentID()});
    EXPECT_TRUE(vm->pendingSelectionIDs().isEmpty());
}

TEST_F(CanvasViewCommands, PendingCardsAreSelectedAsTheyArriveAndDroppedWhenLocked)
{
    // These cards are not in the context yet; each insert and load below makes one of them arrive.
    auto first = makeCard(QStringLiteral("first"));
    auto second = makeCard(QStringLiteral("second"));
    showView();
    // Names both cards before either is loaded. Each id then leaves the pending set when its own
    // card turns up.
    vm->setPendingSelectionIDs(ids({first, second}));
    context()->insert(first);
    load();
    settle();
    EXPECT_EQ(vm->selectedCardIDs(), ids({first}));
    EXPECT_EQ(vm->selectedCardID(), first->id());
    EXPECT_EQ(vm->pendingSelectionIDs(), ids({second}));
    context()->insert(second);
    load();
    settle();
    // The later arrival replaces the selection instead of joining it, so the first card is no
    // longer selected.
    EXPECT_EQ(vm->selectedCardIDs(), ids({second}));
    EXPECT_TRUE(vm->pendingSelectionIDs().isEmpty());
    // No card has this id, so it can't leave the set by arriving. Loading a different card on the
    // locked canvas must empty the set all the same.
    vm->setPendingSelectionIDs({QUuid::createUuid()});
    vm->canvasState().setIsCanvasLocked(true);
    auto third = canvasCard(QStringLiteral("third"), CardType::image);
    load();
    settle();
    EXPECT_TRUE(vm->pendingSelectionIDs().isEmpty());
}

TEST_F(CanvasViewCommands, CropStartsOnASingleSelectedImage)
{
    auto image = canvasCard(QStringLiteral("image"), CardType::image);
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {300, 0, 100, 50});
    load();
    showView();
    // A comment card is a single selection but not an image, so the crop must not start.
    select({note});
    notifications.post(NotificationNames::cropSelectedImage);
    EXPECT_FALSE(vm->croppingCardID());
    select({image});
    notifications.post(NotificationNames::cropSelectedImage);
    EXPECT_EQ(vm->croppingCardID(), image->id());
    settle();
    EXPECT_TRUE(view->layerTree().node(image->id())->hidden); // the crop editor draws it
}

TEST_F(CanvasViewCommands, TheToolbarDrivesOpacitySmoothingAndHeldZoom)
{
    canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    load();
    showView();
    CanvasToolbar& toolbar = view->toolbar();
    // The slider counts in percent and the canvas state in fractions, so 40 becomes 0.4.
    toolbar.opacitySlider()->setValue(40);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOpacity(), 0.4);
    EXPECT_TRUE(vm->canvasState().showOpacitySlider());
    settle();
    // The indicator: a level bar at the leading edge, 40 % of its 150-point track.
    CanvasOpacityIndicator* indicator = toolbar.opacityIndicator();
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_DOUBLE_EQ(indicator->levelRect().height(), 60.0);
    EXPECT_EQ(indicator->x(), 20);
    EXPECT_EQ(indicator->geometry().center().y(), view->rect().center().y());
    // On: no interpolation; off: medium, whatever it was before.
    vm->canvasState().setImageInterpolation(ImageInterpolation::high);
    settle();
    toolbar.smoothingSwitch()->setChecked(true);
    EXPECT_EQ(vm->canvasState().imageInterpolation(), ImageInterpolation::none);
    toolbar.smoothingSwitch()->setChecked(false);
    EXPECT_EQ(vm->canvasState().imageInterpolation(), ImageInterpolation::medium);
    // Held, the zoom runs on while the pointer slides off the button and
    // ends when the mouse button comes up, wherever the pointer then is.
    QToolButton* zoomIn = toolbar.zoomInButton();
    QTest::mousePress(zoomIn, Qt::LeftButton, Qt::NoModifier, zoomIn->rect().center());
    EXPECT_TRUE(vm->canvasState().isContinuousZoomRunning());
    // A point 40 pixels below the button's lower edge, in the button's own coordinates.
    const QPoint off(zoomIn->width() / 2, zoomIn->height() + 40);
    // A move changes no button, so that argument is NoButton, while the left button is still
    // reported as held.
    QMouseEvent slide(QEvent::MouseMove, off, zoomIn->mapToGlobal(off), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zoomIn, &slide);
    // The button pops up once the pointer has left it, so the running zoom can't depend on its
    // pressed look.
    EXPECT_FALSE(zoomIn->isDown());
    scheduler.advance(0.5);
    EXPECT_TRUE(vm->canvasState().isContinuousZoomRunning());
    QTest::mouseRelease(zoomIn, Qt::LeftButton, Qt::NoModifier, off);
    EXPECT_FALSE(vm->canvasState().isContinuousZoomRunning());
    // The fixture starts the scale at 1.0, so anything above it comes from the half second of held
    // zoom.
    EXPECT_GT(vm->canvasState().canvasScale(), 1.0);
    // Clicks between the pills reach the canvas.
    const QRect pill = toolbar.nameLabel()->parentWidget()->geometry();
    // A widget's mask also limits where it takes the mouse, so a point outside it falls through to
    // what lies beneath.
    EXPECT_FALSE(toolbar.mask().contains(QPoint(pill.right() + 30, pill.center().y())));
    EXPECT_TRUE(toolbar.mask().contains(pill.center()));
    vm->setHasUnsavedChanges(true);
    EXPECT_TRUE(toolbar.nameLabel()->text().endsWith(QStringLiteral(" *")));
}

TEST_F(CanvasViewCommands, SuperAndTheWheelStepTheOpacityGently)
{
    load();
    showView();
    // Sends the event straight to the view with Super held, which Qt reports as the Meta modifier.
    // A mouse wheel fills in only the angle, a touchpad the pixels as well.
    const auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent event({400, 300}, view->mapToGlobal(QPoint(400, 300)), pixels, angle, Qt::NoButton,
                          Qt::MetaModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.get(), &event);
    };
    wheel({}, {0, -120}); // one notch
    EXPECT_NEAR(vm->canvasState().canvasOpacity(), 0.95, 1e-9);
    // The pixel delta decides when both are present: 0.95 - 10 * 0.01 = 0.85, so the angle sent
    // with it takes nothing more off.
    wheel({0, -10}, {0, -120}); // a touchpad: 0.01 per pixel
    EXPECT_NEAR(vm->canvasState().canvasOpacity(), 0.85, 1e-9);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasScale(), 1.0) << "no zoom";
}

TEST_F(CanvasViewCommands, TheNamePillStaysWholeBesideTheLockBadge)
{
    load();
    vm->setCurrentFileName(QStringLiteral("Untitled"));
    showView();
    vm->canvasState().setIsCanvasLocked(true);
    settle();
    // The name changes after the lock is already on, so the pill has to be laid out again with the
    // badge in place.
    vm->setHasUnsavedChanges(true); // the name grows by its star
    settle();
    CanvasToolbar& toolbar = view->toolbar();
    const QRect pill = toolbar.nameLabel()->parentWidget()->geometry();
    EXPECT_GE(pill.left(), 25 + 24) << "clear of the badge";
    // Uses the size the text asks for, not the size the label was given, so a label squeezed below
    // its text would put this right end outside the mask.
    const QRect label = QRect(toolbar.nameLabel()->mapTo(&toolbar, QPoint(0, 0)), toolbar.nameLabel()->sizeHint());
    EXPECT_TRUE(toolbar.mask().contains(QPoint(label.right(), label.center().y()))) << "its end is not cut off";
    EXPECT_TRUE(toolbar.mask().contains(QPoint(pill.right() - 1, pill.center().y())));
}

TEST_F(CanvasViewCommands, TheToolbarsExplorerSwitchesWhatTheCanvasShows)
{
    storeFolder(3);
    auto filed = canvasCard(QStringLiteral("filed"), CardType::image, {0, 0, 100, 100});
    filed->setFolderID(3);
    auto loose = canvasCard(QStringLiteral("loose"), CardType::image, {200, 0, 100, 100});
    load();
    // The folder was stored outside the view model, which has to read it before the explorer can
    // offer a row for it.
    vm->refreshFolders();
    showView();
    // Both cards are drawn at first, so the single node found later is the effect of choosing the
    // folder.
    ASSERT_EQ(view->layerTree().nodes().size(), 2u);
    CanvasToolbar& toolbar = view->toolbar();
    QToolButton* button = toolbar.explorerButton();
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(toolbar.mask().contains(button->geometry().center()));
    button->click();
    FolderExplorerPanel* panel = toolbar.explorerPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // Below the button, its left edge 8 points left of the button's.
    const QPoint corner = button->mapTo(view.get(), QPoint(0, 0));
    EXPECT_EQ(panel->geometry().topLeft(), corner + QPoint(-8, 56));
    EXPECT_EQ(panel->width(), 320);
    // The row is found by its object name, which ends in the folder's id.
    auto* row = panel->findChild<QWidget*>(QStringLiteral("folderRow-3"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(120, row->height() / 2));
    settle();
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::folder(3));
    // Must hold before front() is read below, which is undefined on an empty container.
    ASSERT_EQ(view->layerTree().nodes().size(), 1u);
    EXPECT_EQ(view->layerTree().nodes().front().id, filed->id());
    Q_UNUSED(loose);
    // The button again closes the panel.
    button->click();
    EXPECT_EQ(toolbar.explorerPanel(), nullptr);
}

TEST_F(CanvasViewCommands, TheToolbarsExplorerClosesOnEscapeAndOnAPressBesideIt)
{
    canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 100, 100});
    load();
    showView();
    CanvasToolbar& toolbar = view->toolbar();
    toolbar.explorerButton()->click();
    ASSERT_NE(toolbar.explorerPanel(), nullptr);
    // Puts the focus on the canvas, so Escape has to close the panel from there and not from
    // within the panel.
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(toolbar.explorerPanel(), nullptr);
    EXPECT_FALSE(toolbar.explorerButton()->isChecked());

    // A press on the zoom button beside it closes it and zooms all the same.
    toolbar.explorerButton()->click();
    ASSERT_NE(toolbar.explorerPanel(), nullptr);
    // Press and release are sent apart because the zoom direction is set only while the button is
    // held; the check in between would miss it after a full click.
    QTest::mousePress(toolbar.zoomInButton(), Qt::LeftButton);
    EXPECT_EQ(toolbar.explorerPanel(), nullptr);
    EXPECT_TRUE(vm->canvasState().continuousZoomDirection());
    QTest::mouseRelease(toolbar.zoomInButton(), Qt::LeftButton);
}

} // namespace
} // namespace quorvane::test
