/*
 * Builds the canvas's right-click menu at chosen points of the view and checks which entries it
 * offers, what becomes of the selection, and what choosing an entry does. The fixture hands the
 * view services made of lambdas that write into its own members, so a test can read there what
 * Copy or Add Files asked for. A test places its cards, calls load(), then makeMenuView(), and
 * asks buildContextMenu() for a menu at a point. The drag test instead sends mouse events and
 * watches for a popup.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "models/QorCard.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/menus/MenuPresenter.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

namespace quorvane::test {

namespace {

class CanvasContextMenuTest : public CanvasViewTest {
protected:
    // A view whose services record what the menus ask for.
    void makeMenuView()
    {
        CanvasView::Services services;
        services.settings = defaults.get();
        services.images = &images;
        services.scheduler = &scheduler;
        services.copyCards = [this](const CardList& cards) { copied = cards; };
        services.addFilesAt = [this](QPointF point) { addFilesPoints.push_back(point); };
        services.isGhostMode = [this] { return ghost; };
        services.toggleGhostMode = [this] { ghost = !ghost; };
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(800, 600);
        settle();
    }
    // Triggers the entry without showing the menu. A caller may pass buildContextMenu()'s result
    // directly: the temporary lives until the whole call has finished, so the menu still exists
    // while settle() runs.
    QAction* choose(const std::unique_ptr<QMenu>& menu, const QString& path)
    {
        QAction* action = MenuPresenter::findAction(*menu, path);
        if (!action) {
            // A non-fatal failure, because the ASSERT macros return without a value and can't be
            // used in a function that returns a pointer. The message lists the titles the menu did
            // have.
            ADD_FAILURE() << "no entry " << path.toStdString() << " in "
                          << MenuPresenter::titles(*menu).join(',').toStdString();
            return nullptr;
        }
        EXPECT_TRUE(action->isEnabled()) << path.toStdString();
        action->trigger();
        settle();
        return action;
    }
    // Turns "Lock,-,Copy" into three entries, the "-" standing for a separator. The comma is the
    // delimiter, so this works for titles that contain none themselves.
    static QStringList titleList(const char* titles)
    {
        return QString::fromUtf8(titles).split(QLatin1Char(','), Qt::SkipEmptyParts);
    }

    CardList copied;
    std::vector<QPointF> addFilesPoints;
    bool ghost = false;
};

} // namespace

TEST_F(CanvasContextMenuTest, EntriesFollowWhatIsUnderThePointer)
{
    // The cases below click the centre of a 100 by 100 card, such as (150, 150) for the one at
    // (100, 100). The point (700, 50) misses all four and hits the background.
    auto image = canvasCard(QStringLiteral("image"), CardType::image, {100, 100, 100, 100});
    auto group = canvasCard(QStringLiteral("group"), CardType::group, {400, 100, 100, 100});
    auto locked = canvasCard(QStringLiteral("locked"), CardType::image, {100, 400, 100, 100});
    locked->setIsLocked(true);
    auto other = canvasCard(QStringLiteral("other"), CardType::video, {400, 400, 100, 100});
    load();
    makeMenuView();

    struct Case {
        const char* name;
        std::function<void()> before;
        QPointF at;
        const char* titles;
    };
    // The cases share one view and run in order, so state carries over: the selection lasts until
    // the ghost case clears it, and ghost mode is still on for the last case. The locked canvas
    // comes last because nothing here unlocks it again.
    const Case cases[] = {
        {"background", [] {}, {700, 50}, "Add Files,Paste,Ghost Mode,-,Lock Canvas,Unlock All,-,Arrange,Normalize"},
        {"image card", [] {}, {150, 150},
         "Lock,Add Comment,-,Crop Image,Grayscale,Flip Horizontal,Flip Vertical,-,Copy,Move to Folder,Delete"},
        {"group card", [] {}, {450, 150}, "Lock,Add Comment,Ungroup,-,Color,-,Copy,Move to Folder,Delete"},
        {"locked card", [] {}, {150, 450}, "Unlock"},
        {"selection", [&] { select({image, other}); }, {450, 450},
         "Lock Selected,Group,-,Align,Arrange,Normalize,-,Grayscale,Flip Horizontal,Flip Vertical,-,Copy,Move to "
         "Folder,Delete"},
        {"ghost mode on", [&] { ghost = true; select({}); }, {700, 50},
         "Add Files,Paste,Exit Ghost Mode,-,Lock Canvas,Unlock All,-,Arrange,Normalize"},
        {"locked canvas", [&] { vm->canvasState().setIsCanvasLocked(true); }, {700, 50}, "Unlock Canvas"},
    };
    for (const Case& c : cases) {
        c.before();
        const auto menu = view->buildContextMenu(c.at);
        EXPECT_EQ(MenuPresenter::titles(*menu), titleList(c.titles)) << c.name;
    }
}

TEST_F(CanvasContextMenuTest, TheMenusTargetAndTheSelectionAfterARightClick)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {100, 100, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {300, 100, 100, 100});
    auto c = canvasCard(QStringLiteral("c"), CardType::image, {100, 400, 100, 100});
    auto d = canvasCard(QStringLiteral("d"), CardType::image, {300, 400, 100, 100});
    load();
    auto group = vm->createGroup({c, d});
    ASSERT_TRUE(group);
    vm->setPendingSelectionIDs({});
    load();
    makeMenuView();
    const QString selectionMenu = QStringLiteral(
        "Lock Selected,Group,-,Align,Arrange,Normalize,-,Grayscale,Flip Horizontal,Flip Vertical,-,Copy,Move to "
        "Folder,Delete");
    const QString imageMenu = QStringLiteral(
        "Lock,Add Comment,-,Crop Image,Grayscale,Flip Horizontal,Flip Vertical,-,Copy,Move to Folder,Delete");

    struct Case {
        const char* name;
        QSet<QUuid> selectedBefore;
        bool lockedCanvas;
        QPointF at;
        QString titles;
        QSet<QUuid> selectedAfter;
    };
    // Cards a and b cover x 100 to 200 and 300 to 400. The point at x 250 is in the gap; x 90 is
    // 10 left of a and still counts as the selection, while x 70, 30 left of it, counts as empty
    // canvas.
    const Case cases[] = {
        {"a card of a group opens its group's menu", {}, false, {150, 450},
         QStringLiteral("Lock,Add Comment,Ungroup,-,Color,-,Copy,Move to Folder,Delete"), {}},
        {"the gap between selected cards is the selection's", ids({a, b}), false, {250, 150}, selectionMenu,
         ids({a, b})},
        {"so is the margin around them", ids({a, b}), false, {90, 150}, selectionMenu, ids({a, b})},
        {"beyond the margin is the empty canvas, which clears the selection", ids({a, b}), false, {70, 150},
         QString(), {}},
        {"an unselected card leaves the selection as it is", ids({a}), false, {350, 150}, imageMenu, ids({a})},
        {"a locked canvas offers only its own menu, even over a card", ids({a, b}), true, {150, 150},
         QStringLiteral("Unlock Canvas"), {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The canvas is unlocked while the selection is set, and the case's own lock goes on
        // afterwards, so the locked case begins from a selection made on an open canvas.
        vm->canvasState().setIsCanvasLocked(false);
        vm->setSelectedCardIDs(each.selectedBefore);
        vm->canvasState().setIsCanvasLocked(each.lockedCanvas);
        const auto menu = view->buildContextMenu(each.at);
        if (!each.titles.isEmpty())
            EXPECT_EQ(MenuPresenter::titles(*menu).join(u','), each.titles);
        else
            EXPECT_TRUE(MenuPresenter::titles(*menu).contains(QStringLiteral("Paste")));
        // No entry is triggered, so this checks what building the menu, or locking the canvas,
        // does to the selection by itself.
        EXPECT_EQ(vm->selectedCardIDs(), each.selectedAfter);
    }
}

TEST_F(CanvasContextMenuTest, ARightDragOfEightPointsStillOpensTheMenuAndALongerOneNever)
{
    load();
    makeMenuView();
    view->show();
    for (const double distance : {8.0, 9.0}) {
        bool opened = false;
        // If showing the menu runs a nested event loop, the timer still fires inside it and closes
        // the popup, which lets release() return. Declared after opened, it is destroyed first, so
        // no callback outlives the flag.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&opened] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        closer.start(5);
        press({300, 300}, Qt::NoModifier, Qt::RightButton);
        move({300 + distance, 300}, Qt::NoModifier, Qt::RightButton);
        release({300 + distance, 300}, Qt::NoModifier, Qt::RightButton);
        // The limit is inclusive: 8 points must open the menu, 9 must not.
        EXPECT_EQ(opened, distance <= 8.0) << distance;
    }
}

TEST_F(CanvasContextMenuTest, ChoosingEntriesChangesTheBoard)
{
    auto image = canvasCard(QStringLiteral("image"), CardType::image, {100, 100, 100, 100});
    auto second = canvasCard(QStringLiteral("second"), CardType::image, {400, 100, 100, 100});
    load();
    makeMenuView();

    // The order matters: once locked, a card offers nothing but Unlock, so Flip and Copy come
    // before Lock, and Unlock comes before grouping.
    choose(view->buildContextMenu({150, 150}), QStringLiteral("Flip Horizontal"));
    EXPECT_TRUE(stored(image->id())->isFlippedHorizontal());
    choose(view->buildContextMenu({150, 150}), QStringLiteral("Copy"));
    EXPECT_EQ(copied, (CardList{image}));
    choose(view->buildContextMenu({150, 150}), QStringLiteral("Lock"));
    EXPECT_TRUE(stored(image->id())->isLocked());
    choose(view->buildContextMenu({150, 150}), QStringLiteral("Unlock"));
    EXPECT_FALSE(stored(image->id())->isLocked());

    // Two selected cards: one group of both.
    select({image, second});
    choose(view->buildContextMenu({450, 150}), QStringLiteral("Group"));
    // Two cards without a parent would also compare equal, so the parent has to exist first.
    ASSERT_TRUE(image->parentID().has_value());
    EXPECT_EQ(image->parentID(), second->parentID());

    // The background's "Add Files" places at the clicked canvas point.
    vm->canvasState().setCanvasScale(2.0);
    vm->canvasState().setCanvasOffset({-100, 0});
    select({});
    choose(view->buildContextMenu({700, 500}), QStringLiteral("Add Files"));
    ASSERT_EQ(addFilesPoints.size(), 1u);
    // With scale 2 and offset (-100, 0), the view point (700, 500) becomes ((700 + 100) / 2, 500 /
    // 2) = (400, 250).
    EXPECT_EQ(addFilesPoints[0], QPointF(400, 250));
    choose(view->buildContextMenu({700, 500}), QStringLiteral("Ghost Mode"));
    EXPECT_TRUE(ghost);
    choose(view->buildContextMenu({700, 500}), QStringLiteral("Lock Canvas"));
    EXPECT_TRUE(vm->canvasState().isCanvasLocked());
}

TEST_F(CanvasContextMenuTest, DeleteFromTheCardMenuTrashesTheCard)
{
    auto image = canvasCard(QStringLiteral("image"), CardType::image, {100, 100, 100, 100});
    load();
    makeMenuView();
    const auto menu = view->buildContextMenu({150, 150});
    QAction* remove = MenuPresenter::findAction(*menu, QStringLiteral("Delete"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->property("destructive").toBool());
    EXPECT_EQ(remove->shortcut(), QKeySequence(Qt::Key_Delete));
    remove->trigger();
    settle();
    // The card can still be looked up and now has a trash time, and the deletion counts as one
    // undo step.
    EXPECT_TRUE(stored(image->id())->trashedAt().has_value());
    EXPECT_EQ(vm->canvasHistory().undoCount(), 1);
}

} // namespace quorvane::test
