#include "views/canvas/CanvasViewFixture.h"

#include "platform/notifications/NotificationNames.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/explorer/FolderExplorerPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

namespace quorvane::test {
namespace {

class CanvasViewCommands : public CanvasViewTest {
protected:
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
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas);
    EXPECT_FALSE(a->isLocked());
    view->show();
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas);
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    vm->setSelectedCardIDs({});
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas);
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
    notifications.post(NotificationNames::lockSelectedCardsOrCanvas); // never unlocks the canvas
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
}

TEST_F(CanvasViewCommands, GroupingTakesTwoOrMoreSelectedCards)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    showView();
    select({a});
    notifications.post(NotificationNames::groupSelectedCards);
    EXPECT_FALSE(a->parentID());
    select({a, b});
    notifications.post(NotificationNames::groupSelectedCards);
    settle();
    ASSERT_TRUE(a->parentID());
    EXPECT_EQ(a->parentID(), b->parentID());
}

TEST_F(CanvasViewCommands, ANewTextNoteOpensForTypingAndIsSelectedOnArrival)
{
    showView();
    notifications.post(NotificationNames::addCommentCard);
    settle();
    ASSERT_TRUE(vm->canvasState().editingCommentID());
    EXPECT_EQ(vm->selectedCardIDs(), QSet<QUuid>{*vm->canvasState().editingCommentID()});
    EXPECT_TRUE(vm->pendingSelectionIDs().isEmpty());
}

TEST_F(CanvasViewCommands, PendingCardsAreSelectedAsTheyArriveAndDroppedWhenLocked)
{
    auto first = makeCard(QStringLiteral("first"));
    auto second = makeCard(QStringLiteral("second"));
    showView();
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
    EXPECT_EQ(vm->selectedCardIDs(), ids({second}));
    EXPECT_TRUE(vm->pendingSelectionIDs().isEmpty());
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
    toolbar.opacitySlider()->setValue(40);
    EXPECT_DOUBLE_EQ(vm->canvasState().canvasOpacity(), 0.4);
    EXPECT_TRUE(vm->canvasState().showOpacitySlider());
    settle();
    EXPECT_TRUE(toolbar.opacityIndicator()->isVisible());
    EXPECT_EQ(toolbar.opacityIndicator()->text(), QStringLiteral("Opacity 40%"));
    toolbar.smoothingSwitch()->setChecked(true);
    EXPECT_EQ(vm->canvasState().imageInterpolation(), ImageInterpolation::none);
    emit toolbar.zoomInButton()->pressed();
    EXPECT_TRUE(vm->canvasState().isContinuousZoomRunning());
    scheduler.advance(0.5);
    emit toolbar.zoomInButton()->released();
    EXPECT_FALSE(vm->canvasState().isContinuousZoomRunning());
    EXPECT_GT(vm->canvasState().canvasScale(), 1.0);
    // Clicks between the pills reach the canvas.
    EXPECT_FALSE(toolbar.mask().contains(QPoint(view->width() / 2, 40)));
    EXPECT_TRUE(toolbar.mask().contains(toolbar.nameLabel()->parentWidget()->geometry().center()));
    vm->setHasUnsavedChanges(true);
    EXPECT_TRUE(toolbar.nameLabel()->text().endsWith(QStringLiteral(" *")));
}

TEST_F(CanvasViewCommands, TheFolderButtonShowsWhatTheSidebarShowsAndOpensTheExplorerBelowItself)
{
    showView();
    // Without an explorer to open there is no button.
    EXPECT_EQ(view->toolbar().explorerButton(), nullptr);

    QWidget canvas;
    canvas.resize(900, 600);
    CanvasToolbar::Actions actions;
    actions.makeExplorerPanel = [this](QWidget* parent) { return new FolderExplorerPanel(*vm, scheduler, {}, parent); };
    auto* toolbar = new CanvasToolbar(*vm, vm->canvasState(), actions, &canvas);
    toolbar->setGeometry(0, 0, canvas.width(), toolbar->sizeHint().height());
    canvas.show();
    QToolButton* button = toolbar->explorerButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(toolbar->mask().contains(button->geometry().center()));
    const int allWidth = button->minimumWidth();
    vm->setExplorerTarget(ExplorerTarget::trash());
    EXPECT_NE(button->minimumWidth(), allWidth); // the title it shows changed

    button->click();
    QWidget* panel = toolbar->explorerPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->parentWidget(), &canvas);
    EXPECT_TRUE(panel->isVisible());
    const QPoint corner = button->mapTo(&canvas, QPoint(0, 0));
    EXPECT_EQ(panel->geometry().topLeft(), corner + QPoint(-8, 56));
    EXPECT_EQ(panel->width(), 320);
    button->click();
    EXPECT_EQ(toolbar->explorerPanel(), nullptr);
}

} // namespace
} // namespace quorvane::test
