/*
 * Checks that SidePanelWiring puts real panels into the window manager's windows and carries
 * changes both ways between them, the manager and the view model. The fixture stores a small
 * board, builds the manager, attaches the wiring and only then hands over a main window. Tests
 * present a panel through the manager or the view model, take the content widget out of its window
 * and act on that widget. Size changes and deferred deletions arrive through Qt's event queue, so
 * several tests run it before they look.
 */
#include "app/SidePanelWiring.h"
#include "support/SteppedWindowAnimator.h"
#include "support/ManualScheduler.h"

#include "platform/x11/WindowAnimator.h"
#include "support/FakeWindowSystem.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/explorer/FolderExplorerPanel.h"
#include "views/explorer/FolderMoveSheet.h"
#include "views/panels/FilterPanel.h"
#include "views/panels/SidePanelFrame.h"
#include "views/panels/SidebarSearchPanel.h"
#include "views/panels/SortPanel.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QTest>

namespace quorvane::test {
namespace {

// The real window manager on fakes, over a board with folders 1 and 2 and
// one card filed in 1.
class SidePanelWiringTest : public ViewModelTest {
protected:
    void SetUp() override
    {
        ViewModelTest::SetUp();
        storeFolder(1, std::nullopt, 0);
        storeFolder(2, std::nullopt, 1);
        card = makeCard(QStringLiteral("filed"));
        card->setFolderID(1);
        storeCard(card);
        vm->refreshSidebarCards();

        screens.list = {FakeScreenProvider::make(1, {0, 0, 1280, 800}, {0, 0, 1280, 770})};
        WindowManagerDependencies deps;
        deps.defaults = defaults.get();
        deps.notifications = &notifications;
        deps.scheduler = &windowScheduler;
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        deps.viewModel = vm.get();
        manager = std::make_unique<WindowManager>(deps);
        wiring = std::make_unique<SidePanelWiring>(*vm, *manager, windowScheduler, false);
        window = std::make_unique<FloatingWindow>();
        window->setGeometry(100, 100, 400, 600);
        manager->setMainWindow(window.get());
        // The manager, the animator and the wiring were given the same windowScheduler, so this
        // one step runs what setMainWindow() left pending for them.
        windowScheduler.advance(0.1);
        manager->dock().setDockHovered(true);
    }

    void TearDown() override
    {
        // The wiring refers to both the manager and the view model, so it goes first; the view
        // model is left to the base class.
        wiring.reset();
        window.reset();
        manager.reset();
        ViewModelTest::TearDown();
    }

    // Explorer, Sort and Filter are shown in one shared window, so this serves all three kinds. It
    // returns null while that window does not exist. The cast is unchecked and relies on the
    // manager making a PanelWindow.
    QWidget* sidePanelContent() const
    {
        auto* panel = static_cast<PanelWindow*>(manager->explorerPanelWindow());
        return panel ? panel->content() : nullptr;
    }

    // Declared ahead of the animator and the manager, which are given its address: members are
    // destroyed in reverse order, so it outlives both.
    ManualScheduler windowScheduler;
    FakeWindowSystem windowSystem;
    FakePointerWatcher pointer;
    SteppedWindowAnimator animator{&windowScheduler};
    FakeScreenProvider screens;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<SidePanelWiring> wiring;
    std::unique_ptr<FloatingWindow> window;
    CardPtr card;
};

// Switches from kind to kind without closing in between, so the content of the shared window has
// to be replaced each time. The casts give null if a placeholder or the previous panel is still
// there.
TEST_F(SidePanelWiringTest, EachSidePanelKindShowsItsRealPanel)
{
    manager->setSidebarPanelPresented(SidebarPanelKind::Explorer);
    auto* explorer = qobject_cast<FolderExplorerPanel*>(sidePanelContent());
    ASSERT_TRUE(explorer);
    // Fills the list at once, so the test need not wait for a scheduled refresh.
    explorer->refreshNow();
    // The board's folders are listed (All, Unfiled, Recent, Trash come first).
    EXPECT_GE(explorer->displayItems().size(), 2u);
    EXPECT_TRUE(manager->explorerPanelWindow()->isVisible());
    // The panel window is sized to the panel, not to a stand-in.
    EXPECT_EQ(manager->explorerPanelWindow()->width(), FolderExplorerPanel::panelWidth);

    manager->setSidebarPanelPresented(SidebarPanelKind::Sort);
    EXPECT_TRUE(qobject_cast<SortPanel*>(sidePanelContent()));
    manager->setSidebarPanelPresented(SidebarPanelKind::Filter);
    EXPECT_TRUE(qobject_cast<FilterPanel*>(sidePanelContent()));

    manager->setSidebarPanelPresented(std::nullopt);
    // Presenting nothing hides the window but does not destroy it, which is why it can still be
    // asked here.
    EXPECT_FALSE(manager->explorerPanelWindow()->isVisible());
}

TEST_F(SidePanelWiringTest, TheControlsWindowFollowsTheFolderTitleBothWays)
{
    auto* controls = static_cast<PanelWindow*>(manager->sidebarControlsWindow());
    ASSERT_TRUE(controls && controls->content());
    // The width under the All title is the baseline for both directions: the long title must
    // exceed it by more than 30 pixels, and going back must restore it exactly.
    const int allWidth = controls->width();
    storeFolder(3, std::nullopt, 2);
    vm->refreshFolders();
    vm->renameFolder(3, QStringLiteral("Longfolder"));
    vm->setExplorerTarget(ExplorerTarget::folder(3));
    // The window takes its new size in the event loop, so its width is read only after the pending
    // events have run.
    QApplication::processEvents();
    const int longWidth = controls->width();
    EXPECT_GT(longWidth, allWidth + 30);
    EXPECT_EQ(controls->size(), controls->content()->sizeHint());

    // A shorter title gives the width back: no strip is left beside the island.
    vm->setExplorerTarget(ExplorerTarget::all());
    QApplication::processEvents();
    EXPECT_EQ(controls->width(), allWidth);
    EXPECT_EQ(controls->size(), controls->content()->sizeHint());
}

TEST_F(SidePanelWiringTest, TheWindowGrowsWithTheFiltersEditorColumn)
{
    manager->setSidebarPanelPresented(SidebarPanelKind::Filter);
    auto* filter = qobject_cast<FilterPanel*>(sidePanelContent());
    ASSERT_TRUE(filter);
    const int narrow = manager->explorerPanelWindow()->width();
    filter->selectSection(FilterPanelSection::aspectRatio);
    // One pass may not be enough: a layout request handled in one turn can post the resize that is
    // handled in the next.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_GT(manager->explorerPanelWindow()->width(), narrow + 100);
    // Matching the size hint exactly rules out a window that grew but leaves a strip or cuts the
    // editor off.
    EXPECT_EQ(manager->explorerPanelWindow()->width(), filter->sizeHint().width());
}

TEST_F(SidePanelWiringTest, ThePointerOverAPanelIsReportedToTheWindowManager)
{
    manager->setSidebarPanelPresented(SidebarPanelKind::Sort);
    auto* frame = sidePanelContent()->findChild<SidePanelFrame*>();
    ASSERT_TRUE(frame);
    // The events are made and sent by hand, so the result does not depend on where the real
    // pointer is. The same point serves as local, scene and global position.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(frame, &enter);
    EXPECT_TRUE(manager->panels().sidebarPanelIsHovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(frame, &leave);
    EXPECT_FALSE(manager->panels().sidebarPanelIsHovered());
}

TEST_F(SidePanelWiringTest, TheSearchPanelEditsTheWindowManagersDraftAndAppliesItOnReturn)
{
    manager->setSidebarSearchQuery(QStringLiteral("old"));
    manager->presentSidebarSearchPanel();
    auto* panel = qobject_cast<SidebarSearchPanel*>(static_cast<PanelWindow*>(manager->searchPanelWindow())->content());
    ASSERT_TRUE(panel);
    // The field opens on the applied text.
    EXPECT_EQ(panel->field()->text(), QStringLiteral("old"));
    // With the old text selected, typing replaces it: the draft becomes "sky" and not "oldsky".
    panel->field()->selectAll();
    QTest::keyClicks(panel->field(), QStringLiteral("sky"));
    EXPECT_EQ(manager->sidebarSearchDraftQuery(), QStringLiteral("sky"));
    // Typing changes the draft alone. The applied query stays "old" until Return, which applies
    // the draft and closes the search.
    EXPECT_EQ(manager->sidebarSearchQuery(), QStringLiteral("old"));
    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_EQ(manager->sidebarSearchQuery(), QStringLiteral("sky"));
    EXPECT_FALSE(manager->sheets().isSidebarSearchPresented());
}

// Follows one move from the request to its end. The card starts in folder 1 and goes to folder 2,
// and the move must clear both the request and the panel, so panel and sheet are not used after
// it.
TEST_F(SidePanelWiringTest, AMoveRequestShowsTheSheetAndAMoveClosesIt)
{
    vm->presentFolderMove({card->id()});
    FolderMovePanelWindow* panel = manager->folderMovePanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    auto* sheet = panel->findChild<FolderMoveSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->request().cardIDs, QSet<QUuid>{card->id()});
    // Without a compositor the window is cut to the sheet's rounded card.
    EXPECT_FALSE(panel->mask().contains(QPoint(5, 5)));
    // Two points near the corner must be cut away and one further in must stay, so neither a full
    // rectangle nor an empty mask passes.
    EXPECT_FALSE(panel->mask().contains(QPoint(14, 14)));
    EXPECT_TRUE(panel->mask().contains(QPoint(40, 40)));

    sheet->moveSelection(qint64(2));
    EXPECT_EQ(vm->currentCard(card->id())->folderID(), 2);
    EXPECT_FALSE(vm->folderMoveRequest());
    EXPECT_FALSE(manager->folderMovePanel());
}

TEST_F(SidePanelWiringTest, ClosingTheSheetEndsTheRequestAndANewRequestShowsANewSheet)
{
    vm->presentFolderMove({card->id()});
    // The QPointer turns null when the sheet is destroyed, so replacing the sheet below leaves no
    // dangling pointer behind.
    QPointer<FolderMoveSheet> first = manager->folderMovePanel()->findChild<FolderMoveSheet*>();
    ASSERT_TRUE(first);
    // A second request while the first is shown replaces the sheet.
    vm->presentFolderMove({card->id()});
    // Deletes the replaced sheet now if it was left to deleteLater(). Otherwise findChild() could
    // return the old one; the id check below tells the two apart.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* second = manager->folderMovePanel()->findChild<FolderMoveSheet*>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->request().id, vm->folderMoveRequest()->id);

    second->close();
    EXPECT_FALSE(vm->folderMoveRequest());
    EXPECT_FALSE(manager->folderMovePanel());
    // Closing is a cancel: the card is still in folder 1.
    EXPECT_EQ(vm->currentCard(card->id())->folderID(), 1);
    // The same cards again: a new request, a new panel.
    vm->presentFolderMove({card->id()});
    EXPECT_TRUE(manager->folderMovePanel());
}

} // namespace
} // namespace quorvane::test
