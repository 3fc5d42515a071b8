/*
 * Runs folder drops on the strip between explorer rows, and the sheet that files cards into a
 * folder. The strip tests store a small tree, mark a folder as dragged on the view model, drop at
 * a chosen x and read the children's order back. The sheet tests reuse that tree, add one filed
 * and one trashed card, and open a move request from which the sheet is built. Their results show
 * in the cards, the request and a count of dismissals. Rows stored directly are followed by a
 * refresh before the tree is used.
 */
#include "viewmodels/explorer/ExplorerFolderDragPayload.h"
#include "viewmodels/model/ViewModelFixture.h"
#include "views/explorer/FolderInsertionStrip.h"
#include "views/explorer/FolderMoveSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMimeData>
#include <QTest>

namespace quorvane::test {
namespace {

class FolderStripTest : public ViewModelTest {
protected:
    // Top level 1 and 5; 1 holds 2 and 3.
    void SetUp() override
    {
        ViewModelTest::SetUp();
        storeFolder(1, std::nullopt, 0);
        storeFolder(5, std::nullopt, 1);
        storeFolder(2, qint64(1), 0);
        storeFolder(3, qint64(1), 1);
        vm->refreshSidebarCards();
    }

    QList<qint64> childrenOf(std::optional<qint64> parent) const
    {
        QList<qint64> numbers;
        for (const auto& folder : vm->childFolders(parent))
            numbers << folder->numericID();
        return numbers;
    }

    // The strip between rows 3 and 5: [3 at 1 after, 5 at 0 before].
    FolderInsertionTargets stripBeforeFive() const
    {
        // The sort puts the shallower target first. In the tests below x 20 picks "before 5" at
        // depth 0 and x 40 picks "after 3" at depth 1.
        return sortedInsertionTargets({{vm->folder(3), 1, FolderDropPlacement::after},
                                       {vm->folder(5), 0, FolderDropPlacement::before}});
    }

    static std::unique_ptr<QMimeData> payloadFor(qint64 folder)
    {
        // Builds the explorer's own drag format, for drops that have to find the folder number in
        // the mime data instead of in the drag state.
        auto mime = std::make_unique<QMimeData>();
        mime->setData(ExplorerFolderDragPayload::contentType, ExplorerFolderDragPayload(folder).encoded());
        return mime;
    }
};

TEST_F(FolderStripTest, TheDraggedFolderMovesToThePlaceThePointerSelects)
{
    vm->setDraggingFolderID(qint64(2));
    // x 40 means after 3 inside folder 1, so 2 leaves its place ahead of 3 and the children turn
    // from 2, 3 into 3, 2.
    EXPECT_TRUE(performFolderStripDrop(*vm, stripBeforeFive(), 40, nullptr, true));
    EXPECT_FALSE(vm->draggingFolderID().has_value());
    EXPECT_EQ(childrenOf(qint64(1)), (QList<qint64>{3, 2}));

    // The drop above cleared the drag mark, so it is set again. x 20 means before 5 at the top
    // level: 3 leaves folder 1 and lands between 1 and 5.
    vm->setDraggingFolderID(qint64(3));
    EXPECT_TRUE(performFolderStripDrop(*vm, stripBeforeFive(), 20, nullptr, true));
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{1, 3, 5}));
}

TEST_F(FolderStripTest, RefusedDropsLeaveTheTreeAsItWas)
{
    const auto before = childrenOf(std::nullopt);
    // Beside itself: refused and the drag stays marked.
    vm->setDraggingFolderID(qint64(5));
    // x 20 resolves to the place before 5, and 5 is the folder being dragged.
    EXPECT_FALSE(performFolderStripDrop(*vm, stripBeforeFive(), 20, nullptr, true));
    EXPECT_EQ(vm->draggingFolderID(), qint64(5));
    // No targets at all.
    EXPECT_FALSE(performFolderStripDrop(*vm, {}, 20, nullptr, true));
    // Into its own subtree: taken by the strip, refused by the board.
    vm->setDraggingFolderID(qint64(1));
    // True means that the strip consumed the drop, not that a folder moved, so the tree itself is
    // compared as well. The target after 3 would make 1 a child of itself.
    EXPECT_TRUE(performFolderStripDrop(*vm, stripBeforeFive(), 40, nullptr, true));
    EXPECT_EQ(childrenOf(std::nullopt), before);
    EXPECT_EQ(childrenOf(qint64(1)), (QList<qint64>{2, 3}));
}

TEST_F(FolderStripTest, AfterTheDragStateExpiredOnlyOurOwnPayloadIsTaken)
{
    // No folder is marked as dragged in this test, so the payload is the one source of the folder
    // number. The last argument tells whether the drag began in this process.
    const auto mime = payloadFor(2);
    // From another process: the number means another board's folder.
    EXPECT_FALSE(performFolderStripDrop(*vm, stripBeforeFive(), 20, mime.get(), false));
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{1, 5}));

    QMimeData text;
    text.setText(QStringLiteral("2"));
    // Text that reads as a folder number does not count without the payload's content type, even
    // in our own process.
    EXPECT_FALSE(performFolderStripDrop(*vm, stripBeforeFive(), 20, &text, true));

    // The payload refused above is taken once the last argument is true: 2 moves out of folder 1
    // to the place before 5.
    EXPECT_TRUE(performFolderStripDrop(*vm, stripBeforeFive(), 20, mime.get(), true));
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{1, 2, 5}));

    QMimeData broken;
    // The content type is right but the number is not readable. The strip consumes such a drop and
    // the tree stays as it was.
    broken.setData(ExplorerFolderDragPayload::contentType, "{\"folderID\":\"x\"}");
    EXPECT_TRUE(performFolderStripDrop(*vm, stripBeforeFive(), 20, &broken, true));
    EXPECT_EQ(childrenOf(std::nullopt), (QList<qint64>{1, 2, 5}));
}

TEST_F(FolderStripTest, TheStripTakesDropsOnlyWhileAFolderIsDragged)
{
    FolderInsertionStrip strip(*vm, stripBeforeFive());
    EXPECT_EQ(strip.height(), FolderInsertionStrip::stripHeight);
    // The strip is built once and must follow the view model's drag state from then on, without
    // being rebuilt.
    EXPECT_FALSE(strip.acceptDrops());
    vm->setDraggingFolderID(qint64(2));
    EXPECT_TRUE(strip.acceptDrops());

    strip.resize(300, 4);
    const auto mime = payloadFor(2);
    // The events go straight to the widget, so no real drag session is needed. x 10 selects the
    // depth 0 target, and the move to x 45 switches to the depth 1 target.
    QDragEnterEvent enter(QPoint(10, 2), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(strip.activeTargetID(), QStringLiteral("5-0-before"));
    QDragMoveEvent move(QPoint(45, 2), Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &move);
    EXPECT_TRUE(strip.isTargeted());
    EXPECT_EQ(strip.activeTargetID(), QStringLiteral("3-1-after"));

    // No leave event is sent: the end of the drag in the view model has to clear the highlight and
    // the active target by itself.
    vm->setDraggingFolderID(std::nullopt);
    EXPECT_FALSE(strip.acceptDrops());
    EXPECT_FALSE(strip.isTargeted());
    EXPECT_FALSE(strip.activeTargetID().has_value());
}

class FolderMoveSheetTest : public FolderStripTest {
protected:
    void SetUp() override
    {
        FolderStripTest::SetUp();
        filed = makeCard(QStringLiteral("filed"));
        filed->setFolderID(5);
        storeCard(filed);
        trashed = makeCard(QStringLiteral("trashed"));
        trashed->setTrashedAt(clock.now());
        storeCard(trashed);
        vm->refreshSidebarCards();
        // Both cards are in the request, so a choice made in the sheet applies to the trashed one
        // too. The cards have to be stored and refreshed before this.
        vm->presentFolderMove({filed->id(), trashed->id()});
    }

    // Dereferences the open request, so one must exist. After a sheet has ended it,
    // presentFolderMove has to run again before the next call.
    std::unique_ptr<FolderMoveSheet> sheet()
    {
        return std::make_unique<FolderMoveSheet>(*vm, *vm->folderMoveRequest(), [this] { ++dismissals; });
    }

    CardPtr filed;
    CardPtr trashed;
    int dismissals = 0;
};

TEST_F(FolderMoveSheetTest, ListsEveryFolderDepthFirst)
{
    storeFolder(4, qint64(3), 0);
    vm->refreshFolders();
    // Pairs of folder number and depth. 4 sits under 3, which sits under 1, so it comes at depth 2
    // between 3 and 5.
    const std::vector<std::pair<qint64, int>> expected{{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 0}};
    EXPECT_EQ(sheet()->folderOptions(), expected);
}

TEST_F(FolderMoveSheetTest, AFolderRowFilesTheCardsAndRestoresNothingFromTheTrash)
{
    auto view = sheet();
    auto* row = view->findChild<QAbstractButton*>(QStringLiteral("folderRow-2"));
    ASSERT_NE(row, nullptr);
    row->click();
    // The filed card leaves folder 5 for 2. The trashed card takes the new folder too but keeps
    // its trash date, so filing does not bring it back.
    EXPECT_EQ(filed->folderID(), 2);
    EXPECT_EQ(trashed->folderID(), 2);
    EXPECT_TRUE(trashed->trashedAt().has_value());
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(vm->folderMoveRequest().has_value());
}

TEST_F(FolderMoveSheetTest, AFolderRowShowsTheFoldersChosenSymbol)
{
    auto view = sheet();
    view->resize(380, 480);
    // Deferred deletes are sent by hand because processEvents alone can leave them pending, and
    // findChild could then return an outdated row of the same name. A missing row is reported with
    // EXPECT, since ASSERT cannot return from a lambda that yields an image.
    auto glyphOf = [&view] {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* row = view->findChild<QAbstractButton*>(QStringLiteral("folderRow-5"));
        EXPECT_NE(row, nullptr);
        return row ? row->grab(QRect(0, 0, 40, row->height())).toImage() : QImage();
    };
    const QImage plain = glyphOf();
    // A name without a drawing of its own keeps the folder.
    vm->updateFolderIcon(5, QStringLiteral("no.such.symbol"));
    EXPECT_EQ(glyphOf(), plain);
    // A chosen symbol replaces it, and the open sheet follows the change.
    vm->updateFolderIcon(5, QStringLiteral("star"));
    const QImage star = glyphOf();
    EXPECT_NE(star, plain);
    // Star against heart shows that the drawing depends on which symbol is chosen, not merely on
    // one being set.
    vm->updateFolderIcon(5, QStringLiteral("heart"));
    EXPECT_NE(glyphOf(), star);
}

TEST_F(FolderMoveSheetTest, AFolderWithoutAColourIsDrawnInTheLightSheetsTextColour)
{
    vm->updateFolderColor(5, QString());
    auto view = sheet();
    view->setDarkTheme(false);
    view->resize(380, 480);
    QApplication::processEvents();
    auto* row = view->findChild<QAbstractButton*>(QStringLiteral("folderRow-5"));
    ASSERT_NE(row, nullptr);
    const QImage glyph = row->grab(QRect(0, 0, 40, row->height())).toImage();
    // Dark ink, as the explorer row draws it; white is all but invisible here.
    int inked = 0;
    // Counts pixels with a lightness below 90 on the scale of 0 to 255. More than ten are
    // required, so a few stray dark pixels do not pass.
    for (int y = 0; y < glyph.height(); ++y) {
        for (int x = 0; x < glyph.width(); ++x)
            inked += QColor(glyph.pixel(x, y)).lightness() < 90;
    }
    EXPECT_GT(inked, 10);
}

TEST_F(FolderMoveSheetTest, NoFolderUnfilesTheCards)
{
    auto view = sheet();
    view->findChild<QAbstractButton*>(QStringLiteral("noFolderRow"))->click();
    // -1 is the folder number of a card that lies in no folder.
    EXPECT_EQ(filed->folderID(), -1);
    EXPECT_EQ(dismissals, 1);
}

TEST_F(FolderMoveSheetTest, CloseAndEscapeLeaveTheCardsAndEndTheRequest)
{
    auto view = sheet();
    view->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(vm->folderMoveRequest().has_value());
    EXPECT_EQ(filed->folderID(), 5);

    // Closing the first sheet ended its request, so the Escape case needs a new one before its
    // sheet can be built.
    vm->presentFolderMove({filed->id()});
    auto second = sheet();
    QTest::keyClick(second.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissals, 2);
    EXPECT_FALSE(vm->folderMoveRequest().has_value());
    EXPECT_EQ(filed->folderID(), 5);
}

TEST_F(FolderMoveSheetTest, ASelfParentedFolderDoesNotHang)
{
    // Folder 8 is its own parent, so a walk that starts at the top level never meets it and cannot
    // loop on it.
    storeFolder(8, qint64(8), 0);
    vm->refreshFolders();
    for (const auto& [number, depth] : sheet()->folderOptions())
        EXPECT_NE(number, 8) << "unreachable from the top level";
}

} // namespace
} // namespace quorvane::test
