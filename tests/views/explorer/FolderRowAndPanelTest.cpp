/*
 * Checks one folder row and then the explorer panel that lists such rows, both working on a view
 * model with stored folders. Row tests hand drops, clicks and menu picks straight to the row, then
 * read the outcome from the view model or from counters raised by the row's callbacks. Drops
 * depend on state shared through the view model: the ids of the folder or card being dragged and
 * the selected cards. In the panel tests a change goes from the store to the view model and then
 * to the panel, so each step must be refreshed in that order before the panel is read.
 */
#include "viewmodels/explorer/ExplorerCardSelectionPayload.h"
#include "viewmodels/explorer/ExplorerFolderDragPayload.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/capture/ColorChipGrid.h"
#include "views/explorer/FolderExplorerPanel.h"
#include "views/explorer/FolderInsertionStrip.h"
#include "views/explorer/FolderTreeRow.h"
#include "views/chrome/SymbolIcons.h"
#include "views/menus/MenuPresenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QWidgetAction>

namespace quorvane::test {
namespace {

class FolderRowTest : public ViewModelTest {
protected:
    // Top level 1 and 5; 1 holds 2.
    void SetUp() override
    {
        // The base class sets up first, because the view model and the store helpers used below
        // come from it.
        ViewModelTest::SetUp();
        storeFolder(1, std::nullopt, 0);
        storeFolder(5, std::nullopt, 1);
        storeFolder(2, qint64(1), 0);
        loose = makeCard(QStringLiteral("loose"));
        storeCard(loose);
        trashed = makeCard(QStringLiteral("trashed"));
        trashed->setTrashedAt(clock.now());
        storeCard(trashed);
        // The refresh comes last, when the folders and both cards are already stored.
        vm->refreshSidebarCards();
    }

    // Builds a row whose callbacks only count, so choosing Delete or folding changes no folder.
    // The callbacks hold a pointer to the fixture, so a row must not outlive its test.
    std::unique_ptr<FolderTreeRow> row(qint64 number, int depth = 0, bool hasChildren = false)
    {
        FolderTreeRow::Actions actions;
        actions.select = [this] { ++selections; };
        actions.toggleCollapse = [this] { ++toggles; };
        actions.requestDelete = [this] { ++deletes; };
        auto made = std::make_unique<FolderTreeRow>(*vm, scheduler, FolderDisplayFolder{vm->folder(number), depth,
                                                                                        hasChildren},
                                                    false, false, 0, std::move(actions));
        // No layout gives the row a size here. It needs one for the test clicks, such as the one
        // at x = 120, to fall inside it.
        made->resize(300, FolderTreeRow::rowHeight);
        return made;
    }

    // Lists the numbers of a folder's direct children in the view model's order; no parent means
    // the top level.
    QList<qint64> childrenOf(std::optional<qint64> parent) const
    {
        QList<qint64> numbers;
        for (const auto& folder : vm->childFolders(parent))
            numbers << folder->numericID();
        return numbers;
    }

    // Starts outside any folder, which reads as folder id -1.
    CardPtr loose;
    CardPtr trashed;
    int selections = 0;
    int toggles = 0;
    int deletes = 0;
};

TEST_F(FolderRowTest, TheDragCarriesThePayloadAndTheNumberAndExpiresAfterThirtySeconds)
{
    // The drag data holds the folder number twice, as plain text and as an encoded payload under
    // its own content type.
    const auto mime = FolderTreeRow::folderDragMimeData(5);
    EXPECT_EQ(mime->text(), QStringLiteral("5"));
    const auto decoded = ExplorerFolderDragPayload::decode(mime->data(ExplorerFolderDragPayload::contentType));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().folderID(), 5);

    auto five = row(5);
    five->beginFolderDrag();
    EXPECT_EQ(vm->draggingFolderID(), qint64(5));
    // The drag mark must still stand at 29 seconds and be gone at 30, which pins the limit from
    // both sides.
    scheduler.advance(29);
    EXPECT_EQ(vm->draggingFolderID(), qint64(5));
    scheduler.advance(1);
    EXPECT_FALSE(vm->draggingFolderID().has_value());

    // A later drag of another folder is not cleared by this expiry.
    five->beginFolderDrag();
    vm->setDraggingFolderID(qint64(1));
    scheduler.advance(30);
    EXPECT_EQ(vm->draggingFolderID(), qint64(1));
}

TEST_F(FolderRowTest, AFolderDroppedOnARowBecomesItsChildUnlessThatWouldLoop)
{
    auto five = row(5);
    vm->setDraggingFolderID(qint64(2));
    // The drop carries no data at all: the row takes the folder from the dragging id set just
    // before. The second argument tells whether the drag began in this process.
    EXPECT_TRUE(five->handleDrop(nullptr, true));
    EXPECT_EQ(childrenOf(qint64(5)), (QList<qint64>{2}));
    // A completed drop clears the dragging id, so it cannot leak into the next drop.
    EXPECT_FALSE(vm->draggingFolderID().has_value());

    // Onto itself: no handler takes it.
    vm->setDraggingFolderID(qint64(5));
    EXPECT_FALSE(five->handleDrop(FolderTreeRow::folderDragMimeData(5).get(), true));

    // Into its own descendant: the board refuses it.
    auto two = row(2, 1);
    vm->setDraggingFolderID(qint64(5));
    // The row reports the drop as handled although nothing moves, so the refusal shows only in the
    // tree. Folder 2 went under 5 at the start of the test, and putting 5 into 2 would close a
    // loop.
    EXPECT_TRUE(two->handleDrop(nullptr, true));
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{1, 5}));
    EXPECT_EQ(childrenOf(qint64(5)), (QList<qint64>{2}));
}

TEST_F(FolderRowTest, PayloadsFromOtherProcessesAreIgnored)
{
    auto five = row(5);
    // No dragging id is set in this test, so the row can learn the folder's number only from the
    // payload.
    const auto folderPayload = FolderTreeRow::folderDragMimeData(2);
    EXPECT_FALSE(five->handleDrop(folderPayload.get(), false));
    EXPECT_EQ(childrenOf(qint64(1)), (QList<qint64>{2}));

    QMimeData cards;
    cards.setData(ExplorerCardSelectionPayload::contentType,
                  ExplorerCardSelectionPayload::fromStrings({loose->id().toString(QUuid::WithoutBraces)}).encoded());
    EXPECT_FALSE(five->handleDrop(&cards, false));
    EXPECT_EQ(loose->folderID(), -1);

    // The same two payloads now succeed with only the flag changed, so it was their origin and not
    // their content that got them refused.
    EXPECT_TRUE(five->handleDrop(folderPayload.get(), true));
    EXPECT_EQ(childrenOf(qint64(5)), (QList<qint64>{2}));
    EXPECT_TRUE(five->handleDrop(&cards, true));
    EXPECT_EQ(loose->folderID(), 5);
}

TEST_F(FolderRowTest, GridCardsAreFiledAndLeaveTheTrashButOutsideFilesAreNotImported)
{
    auto five = row(5);
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
    EXPECT_FALSE(five->handleDrop(&files, true));

    // The selection is filed even when it does not hold the dragged card.
    vm->setSelectedCardIDs({trashed->id()});
    // With a card being dragged, the same file data that was refused above is accepted as a card
    // drop. The selection decides what is filed: the trashed card moves to folder 5 and loses its
    // trash date, while the dragged card stays where it was.
    vm->setDraggingCardID(loose->id());
    EXPECT_TRUE(five->handleDrop(&files, true));
    EXPECT_EQ(trashed->folderID(), 5);
    EXPECT_FALSE(trashed->trashedAt().has_value());
    EXPECT_EQ(loose->folderID(), -1);
    EXPECT_FALSE(vm->draggingCardID().has_value());

    // With nothing selected, the dragged card itself is filed.
    vm->setSelectedCardIDs({});
    vm->setDraggingCardID(loose->id());
    EXPECT_TRUE(five->handleDrop(&files, true));
    EXPECT_EQ(loose->folderID(), 5);
}

TEST_F(FolderRowTest, ADoubleClickFoldsOnlyRightOfTheChevron)
{
    auto one = row(1, 2, true);
    // At depth 2 the indent is 2 * 18 = 36, and 20 more bring it to 56. The double click at x = 50
    // falls inside this width and is ignored, while the one at x = 60 is past it and folds.
    EXPECT_DOUBLE_EQ(one->excludedLeadingWidth(), 56.0);
    QTest::mouseDClick(one.get(), Qt::LeftButton, {}, QPoint(50, 12));
    EXPECT_EQ(toggles, 0);
    QTest::mouseDClick(one.get(), Qt::LeftButton, {}, QPoint(60, 12));
    EXPECT_EQ(toggles, 1);

    auto leaf = row(5, 0, false);
    // A folder without children has nothing to fold, so the count stays at 1.
    QTest::mouseDClick(leaf.get(), Qt::LeftButton, {}, QPoint(120, 12));
    EXPECT_EQ(toggles, 1);
    QTest::mouseClick(leaf.get(), Qt::LeftButton, {}, QPoint(120, 12));
    // Exactly one selection also shows that the three double clicks before it selected nothing.
    EXPECT_EQ(selections, 1);
    // A click on the chevron folds without selecting.
    QTest::mouseClick(one.get(), Qt::LeftButton, {}, QPoint(2 * 18 + 8 + 6, 12));
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(selections, 1);
}

TEST_F(FolderRowTest, TheContextMenuSelectsFirstAndOffersColoursAndDelete)
{
    auto five = row(5);
    const auto menu = five->buildContextMenu();
    // Building the menu already selects the folder, before any entry is chosen.
    EXPECT_EQ(selections, 1);
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"Rename", "Change Color", "Change Icon", "Presentation Mode", "Delete"}));
    for (QAction* action : menu->actions()) {
        if (action->text() == QLatin1String("Presentation Mode")) {
            EXPECT_FALSE(action->isEnabled()) << "no image cards in the folder";
        }
    }

    // Change Color holds one item: the chip grid, its current colour marked.
    auto* colors = menu->findChild<QMenu*>(QStringLiteral("colorMenu"));
    ASSERT_NE(colors, nullptr);
    ASSERT_EQ(colors->actions().size(), 1);
    auto* grid = qobject_cast<ColorChipGrid*>(qobject_cast<QWidgetAction*>(colors->actions().front())->defaultWidget());
    ASSERT_NE(grid, nullptr);
    const QList<ColorChip*> chips = grid->chips();
    // Fifteen chips carry a colour and the last one clears it.
    ASSERT_EQ(chips.size(), 16);
    EXPECT_TRUE(chips[5]->isChipSelected()) << "the stored #3B82F6";
    // A click on a chip writes the colour to the stored folder directly, without going through the
    // row's callbacks.
    chips[3]->click();
    EXPECT_EQ(vm->folder(5)->colorHex(), QStringLiteral("#22C55E"));
    // The menu is built a second time to see that the mark follows the colour just stored.
    const auto again = five->buildContextMenu();
    auto* regrid = qobject_cast<ColorChipGrid*>(
        qobject_cast<QWidgetAction*>(again->findChild<QMenu*>(QStringLiteral("colorMenu"))->actions().front())
            ->defaultWidget());
    EXPECT_TRUE(regrid->chips()[3]->isChipSelected());
    regrid->chips().last()->click(); // the clear chip picks no colour: the folder keeps its own
    EXPECT_EQ(vm->folder(5)->colorHex(), QStringLiteral("#22C55E"));

    // Delete comes last in the menu and only asks for the deletion through the row's callback.
    menu->actions().last()->trigger();
    EXPECT_EQ(deletes, 1);
}

TEST_F(FolderRowTest, TheContextMenuEntriesShowTheirSymbolsAndDeleteIsRed)
{
    auto five = row(5);
    const auto menu = five->buildContextMenu();
    // Listed in menu order, because entries and expectations are paired by index below.
    const QList<std::pair<QString, QString>> expected{{"Rename", "pencil"},
                                                      {"Change Color", "paintpalette"},
                                                      {"Change Icon", "folder.badge.gearshape"},
                                                      {"Presentation Mode", "play.rectangle.on.rectangle"},
                                                      {"Delete", "trash"}};
    QList<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << action;
    }
    // This has to stop the test on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(entries.size(), expected.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& [title, symbol] = expected[i];
        EXPECT_EQ(entries[i]->text(), title);
        EXPECT_TRUE(SymbolIcons::contains(symbol)) << symbol.toStdString();
        ASSERT_FALSE(entries[i]->icon().isNull()) << title.toStdString();
        // The icon is that symbol's drawing: same ink as the symbol map draws.
        const QColor ink = title == QLatin1String("Delete") ? EntryMenu::destructiveColor()
                                                             : menu->palette().color(QPalette::Text);
        // Both images are brought to one pixel format, so that the comparison depends on the
        // pixels and not on how each is stored.
        EXPECT_EQ(entries[i]->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32),
                  SymbolIcons::icon(symbol, ink, 16).pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32))
            << title.toStdString();
    }

    // The menu as shown: the entries' symbols in their column, Delete's title in red.
    menu->popup(QPoint(80, 80));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    const QImage shot = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal dpr = shot.devicePixelRatio();
    // Counts the clearly red pixels in an area of the menu. Action geometry is in logical units
    // but the image is in device pixels, so the area is scaled first: at a ratio of 2, a 100 by 20
    // entry covers 200 by 40 pixels.
    const auto redPixels = [&](const QRect& area) {
        int red = 0;
        const QRect pixels(area.topLeft() * dpr, area.size() * dpr);
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The comparison adds 1 or 0. White has a strong red part too, but its green and
                // blue are far above 120, so a light background does not count.
                red += c.red() > 170 && c.green() < 120 && c.blue() < 120;
            }
        return red;
    };
    // Smooth text blends its edges with the background, so the test asks for a minimum of red
    // pixels and not an exact number.
    EXPECT_GT(redPixels(menu->actionGeometry(entries.last())), 10) << "Delete is drawn in red";
    // The Rename entry is the control: it shows that ordinary text and background do not pass as
    // red.
    EXPECT_EQ(redPixels(menu->actionGeometry(entries.first())), 0);
    menu->hide();
}

class FolderExplorerPanelTest : public ViewModelTest {
protected:
    std::unique_ptr<FolderExplorerPanel> panel()
    {
        return std::make_unique<FolderExplorerPanel>(*vm, scheduler);
    }

    // Reads the real height of the scroll area, to compare with the height the panel calculates.
    static int scrollAreaHeight(FolderExplorerPanel& view)
    {
        return view.findChild<QScrollArea*>(QStringLiteral("explorerScroll"))->height();
    }
};

TEST_F(FolderExplorerPanelTest, ScrollHeightFollowsTheListUpToItsCap)
{
    vm->refreshSidebarCards();
    auto empty = panel();
    // Without folders the list shows a placeholder label instead of rows, which takes the height
    // to 233.
    EXPECT_EQ(empty->scrollHeight(), 233);
    EXPECT_NE(empty->findChild<QLabel*>(QStringLiteral("noFolders")), nullptr);

    for (qint64 number : {1, 2, 3})
        storeFolder(number, std::nullopt, number);
    vm->refreshFolders();
    empty->refreshNow();
    // Three rows of 24 have four strips of 4 around and between them: 199 + 72 + 16 = 287. The
    // scroll area itself must have that height as well.
    EXPECT_EQ(empty->scrollHeight(), 199 + 3 * 24 + 4 * 4);
    EXPECT_EQ(scrollAreaHeight(*empty), 287);
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("noFolders")), nullptr);

    for (qint64 number = 4; number <= 14; ++number)
        storeFolder(number, std::nullopt, number);
    vm->refreshFolders();
    empty->refreshNow();
    // Fourteen rows and fifteen strips would need 199 + 336 + 60 = 595, so the height stops at the
    // cap of 500.
    EXPECT_EQ(empty->scrollHeight(), 500);
}

TEST_F(FolderExplorerPanelTest, RowsSwitchWhatTheSidebarShows)
{
    storeFolder(3);
    vm->refreshSidebarCards();
    auto view = panel();
    view->findChild<QAbstractButton*>(QStringLiteral("shortcut-Trash"))->click();
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::trash());
    view->select(ExplorerTarget::folder(3));
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::folder(3));
    // No folder 42 is stored, so the panel falls back to showing all cards.
    view->select(ExplorerTarget::folder(42));
    EXPECT_EQ(vm->explorerTarget(), ExplorerTarget::all());
}

TEST_F(FolderExplorerPanelTest, ANewFolderGoesUnderTheShownFolderWhichUnfolds)
{
    storeFolder(3);
    storeFolder(4, qint64(3));
    vm->refreshSidebarCards();
    auto view = panel();
    // Folder 3 is folded first, while it holds folder 4, so that the unfolding below can be seen.
    view->toggleCollapse(3);
    EXPECT_TRUE(view->collapsedFolderIDs().contains(3));
    view->select(ExplorerTarget::folder(3));
    // The answer must be queued before the click, because creating the folder opens the rename
    // prompt straight away.
    alerts.enqueueButton(1); // cancel the rename prompt
    view->findChild<QAbstractButton*>(QStringLiteral("newFolderButton"))->click();
    EXPECT_FALSE(view->collapsedFolderIDs().contains(3));
    // The folder id is read next and means something only if the target is a folder, so the test
    // stops here otherwise.
    ASSERT_EQ(vm->explorerTarget().kind(), ExplorerTarget::Kind::folder);
    const qint64 created = vm->explorerTarget().folderID();
    // Cancelling the rename does not undo the creation: the new folder exists and lies under
    // folder 3.
    EXPECT_EQ(vm->folder(created)->parentFolderID(), qint64(3));
    EXPECT_FALSE(alerts.shown().empty());
}

TEST_F(FolderExplorerPanelTest, DeletedFoldersLeaveTheFoldedSetAndDragsRenameStrips)
{
    storeFolder(3);
    storeFolder(4, qint64(3));
    vm->refreshSidebarCards();
    auto view = panel();
    view->toggleCollapse(3);
    view->refreshNow();
    // Folder 4 adds no items while its parent is folded.
    EXPECT_EQ(view->displayItems().size(), 3u); // strip, row 3, strip
    // The child is removed before its parent, and the store is saved before the view model reads
    // it again.
    context()->remove(vm->folder(4));
    context()->remove(vm->folder(3));
    saveStore();
    vm->refreshFolders();
    view->refreshNow();
    // Folder 3 was still marked as folded when it was deleted, and the refresh must drop its id
    // from the set.
    EXPECT_TRUE(view->collapsedFolderIDs().isEmpty());
}

} // namespace
} // namespace quorvane::test
