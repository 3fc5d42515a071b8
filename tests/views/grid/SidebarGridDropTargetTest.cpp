/*
 * Drives a SidebarGridDropTarget through entering, moving, leaving and dropping, and checks the
 * shown order, the stored order and the import progress. The fixture's host functions record what
 * the target asks for, and item conversions wait in a queue until convertNext answers them, so a
 * test can look at the state between two items. The last argument of the drag calls is false for
 * files from outside and true for a card of the grid itself, which is named by the board's
 * dragging ID. Some effects arrive on a later turn, so tests call flush before looking at those.
 */
#include "views/grid/GridViewFixture.h"

#include "import/PasteboardSnapshot.h"
#include "platform/system/SoundEffects.h"
#include "views/grid/SidebarGridDropTarget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Keeps the effects in the order played, so a test can check both which sound came and how often.
class CountingDropSounds final : public SoundEffectsService {
public:
    void play(SoundEffect effect) override { played.push_back(effect); }
    std::vector<SoundEffect> played;
};

// Five cards in one column, a drop target whose item conversions wait
// until the test finishes them one by one.
class GridDropTest : public GridViewTest {
protected:
    // The cards must be published before the grid is made, and both must exist before the target,
    // which takes them by reference. The five tiles fill only the upper part of the 2000 high
    // grid, which leaves empty space below them for drops outside every cell.
    void SetUp() override
    {
        GridViewTest::SetUp();
        for (int i = 0; i < 5; ++i)
            addCard(300, 200);
        publishCards();
        makeGrid(QSize(200, 2000));
        SidebarGridDropTarget::Host host;
        // The functions capture the fixture, so a test can change dockCollapsed or pointer halfway
        // through and the next call sees the new value.
        host.isDockCollapsed = [this] { return dockCollapsed; };
        host.setDockDragHover = [this](bool on) { dockHover.push_back(on); };
        host.setQorDropTarget = [this](bool on) { qorTarget = on; };
        host.hasExternalDragPayload = [] { return true; };
        host.mainWindowFrame = [] { return std::optional<QRect>(QRect(0, 0, 400, 800)); };
        host.pointerPosition = [this] { return pointer; };
        host.openBoardFile = [this](const QString& path) { openedBoards << path; };
        // Nothing is converted here: the callback is stored, and the target waits for its cards
        // until convertNext runs it.
        host.createCards = [this](const PasteboardSnapshot& item, std::function<void(SidebarGridDropTarget::Cards)> done) {
            conversions.push_back({item, std::move(done)});
        };
        host.sounds = &sounds;
        target = new SidebarGridDropTarget(*grid, *board, host);
    }

    // Finishes the oldest waiting conversion, with a card or with nothing.
    std::shared_ptr<QorCard> convertNext(bool makesCard = true)
    {
        // The entry leaves the queue before its callback runs, because that callback starts the
        // next item's conversion, which appends to the same vector. The queue must not be empty
        // when this is called.
        auto conversion = std::move(conversions.front());
        conversions.erase(conversions.begin());
        std::shared_ptr<QorCard> card;
        if (makesCard) {
            card = QorCard::create(CardType::image, QByteArray("made"));
            card->setWidth(300);
            card->setHeight(200);
        }
        // An empty list stands for an item that failed to convert.
        conversion.second(card ? SidebarGridDropTarget::Cards{card} : SidebarGridDropTarget::Cards{});
        return card;
    }

    static std::unique_ptr<QMimeData> files(const QStringList& names)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& name : names)
            urls << QUrl::fromLocalFile(name);
        data->setUrls(urls);
        return data;
    }
    // Writes real PNG files, named drop0.png, drop1.png and so on, and hands them over as local
    // URLs in that order.
    std::unique_ptr<QMimeData> images(int count)
    {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            const QString name = path(QStringLiteral("drop%1.png").arg(i));
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(name);
            names << name;
        }
        return files(names);
    }

    // The index counts shown tiles, with the placeholder among them, so the same index can mean
    // another card once a placeholder has come in. The point lies on the tile's middle line,
    // alongLane below its top, cut to whole pixels.
    QPoint pointIn(int index, double alongLane) const
    {
        const QRectF rect = grid->cardRect(grid->displayCards()[size_t(index)]->id());
        return QPoint(int(rect.center().x()), int(rect.top() + alongLane));
    }
    std::vector<QUuid> shownIDs() const
    {
        std::vector<QUuid> ids;
        for (const auto& card : grid->displayCards())
            ids.push_back(card->id());
        return ids;
    }
    // Gives the first placeholder's shown position, or -1 when there is none; a loading card
    // counts as one too.
    int placeholderIndex() const
    {
        const auto& shown = grid->displayCards();
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i]->isPlaceholder())
                return int(i);
        }
        return -1;
    }
    // Pass the cards in the order they should have: a correct board then gives 0, 1, 2 and so on.
    static std::vector<qint64> orderOf(const std::vector<CardPtr>& list)
    {
        std::vector<qint64> order;
        for (const auto& card : list)
            order.push_back(card->orderIndex());
        return order;
    }

    SidebarGridDropTarget* target = nullptr;
    // Conversions still waiting, oldest first, each with the callback that delivers its cards.
    std::vector<std::pair<PasteboardSnapshot, std::function<void(SidebarGridDropTarget::Cards)>>> conversions;
    CountingDropSounds sounds;
    bool dockCollapsed = false;
    std::vector<bool> dockHover;
    bool qorTarget = false;
    // Starts well outside the 400 by 800 window frame, so leaving the grid counts as a real exit
    // unless a test moves it.
    QPoint pointer{-100, -100};
    QStringList openedBoards;
};

TEST_F(GridDropTest, ReorderThresholdsAtEightyPoints)
{
    struct Case {
        int from, to;
        double coordinate;
        bool moves;
    };
    // Exactly 80 passes in neither direction. Toward the start the card must be less than 80 into
    // the target, toward the end more than 80, so 10 is refused for 1 to 4.
    const Case cases[] = {
        {4, 1, 79.9, true}, {4, 1, 80.0, false}, {4, 1, 120, false},   // toward the start: under 80
        {1, 4, 80.0, false}, {1, 4, 80.1, true}, {1, 4, 10, false},     // toward the end: over 80
        {2, 2, 10, false},  {2, 2, 200, false},                          // onto itself: never
    };
    for (const Case& c : cases)
        EXPECT_EQ(SidebarGridDropTarget::reorderPasses(c.from, c.to, c.coordinate), c.moves)
            << c.from << "->" << c.to << " at " << c.coordinate;
}

TEST_F(GridDropTest, ThreeFilesOnThePlaceholderAtTwoCountUpAndTakeItsPlace)
{
    const auto data = images(3);
    ASSERT_TRUE(target->dragEntered(*data, pointIn(2, 10), false));
    ASSERT_EQ(placeholderIndex(), 2);
    EXPECT_EQ(grid->displayCards().size(), 6u);

    ASSERT_TRUE(target->dropped(*data, false));
    // The placeholder itself turns into the loading card. Holding on to it here lets the loop
    // below read its count after each conversion.
    const auto loading = grid->displayCards()[2];
    EXPECT_TRUE(loading->isLoading());
    EXPECT_EQ(loading->totalItems(), 3);
    EXPECT_TRUE(board->isImportingFiles());
    // Items convert one after another, in drop order.
    ASSERT_EQ(conversions.size(), 1u);
    EXPECT_EQ(conversions.front().first.localFilePaths(), QStringList{path(QStringLiteral("drop0.png"))});

    std::vector<CardPtr> made;
    for (int k = 1; k <= 3; ++k) {
        made.push_back(convertNext());
        // The third conversion also finishes the import and takes the loading card out, so its
        // count is read just for the first two.
        if (k < 3) {
            EXPECT_EQ(loading->loadedItems(), k);
        }
    }
    // The three new cards take 2, 3 and 4, which pushes the card that was at 2 to 5 and the last
    // one to 7.
    EXPECT_TRUE(conversions.empty());
    // Shown as the board orders them: the new cards at 2, 3 and 4.
    const std::vector<CardPtr> expected{cards[0], cards[1], made[0], made[1], made[2], cards[2], cards[3], cards[4]};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i]->orderIndex(), qint64(i)) << i;
    for (const auto& card : made)
        EXPECT_TRUE(board->currentCard(card->id())) << "inserted into the board";
    EXPECT_FALSE(grid->placeholder());
    // Three files make one sound, not three.
    EXPECT_EQ(sounds.played, std::vector<SoundEffect>{SoundEffect::clipboardPaste});
    EXPECT_EQ(board->importStatusLabel(), QStringLiteral("Done"));
    // The progress closes on a later turn.
    EXPECT_EQ(target->importsInFlight(), 1);
    flush();
    EXPECT_EQ(target->importsInFlight(), 0);
    EXPECT_FALSE(board->isImportingFiles());
}

TEST_F(GridDropTest, APlaceholderOutsideEveryCellGoesLastAndSoDoTheNewCards)
{
    const auto data = images(1);
    // A point far below the last tile. Five cards take places 0 to 4, so the placeholder goes to 5
    // and no existing card has to be renumbered.
    ASSERT_TRUE(target->dragEntered(*data, QPoint(100, 1990), false));
    EXPECT_EQ(placeholderIndex(), 5);
    target->dropped(*data, false);
    const auto card = convertNext();
    EXPECT_EQ(card->orderIndex(), 5);
    EXPECT_EQ(orderOf(cards), (std::vector<qint64>{0, 1, 2, 3, 4}));
}

TEST_F(GridDropTest, APlaceholderEnteringAboveTheTilesStandsUnderThePointerAndFollowsItAtOnce)
{
    const auto data = images(1);
    // In at the grid's top edge, above the first tile: not at the end of the list.
    ASSERT_TRUE(target->dragEntered(*data, QPoint(100, 3), false));
    EXPECT_EQ(placeholderIndex(), 0);
    // Over the middle of the tile shown fourth, then far into the second one:
    // each time it takes that place, whichever way it goes and however far in.
    target->dragMoved(pointIn(3, 60), false);
    EXPECT_EQ(placeholderIndex(), 3);
    // The 80 point rule of reorderPasses does not hold for files: moving from 3 to 1 at 110 would
    // be refused for a grid card, but the placeholder goes there, and without a flush.
    target->dragMoved(pointIn(1, 110), false);
    EXPECT_EQ(placeholderIndex(), 1);
    // Still over it, the placeholder stays.
    target->dragMoved(pointIn(1, 20), false);
    EXPECT_EQ(placeholderIndex(), 1);
    ASSERT_TRUE(target->dropped(*data, false));
    const auto card = convertNext();
    EXPECT_EQ(card->orderIndex(), 1);
    // The new card took place 1, so the cards from there on each moved up by one.
    EXPECT_EQ(orderOf({cards[0], card, cards[1], cards[2], cards[3], cards[4]}), (std::vector<qint64>{0, 1, 2, 3, 4, 5}));
}

TEST_F(GridDropTest, ADropWhoseItemsAllFailLeavesNothingBehind)
{
    const auto data = images(2);
    target->dragEntered(*data, pointIn(1, 10), false);
    target->dropped(*data, false);
    convertNext(false);
    convertNext(false);
    // The loading card goes with the last failure, while the import itself is closed on a later
    // turn, hence the flush before the last check.
    EXPECT_EQ(placeholderIndex(), -1);
    EXPECT_EQ(shownIDs().size(), 5u);
    EXPECT_TRUE(sounds.played.empty());
    flush();
    EXPECT_FALSE(board->isImportingFiles());
}

TEST_F(GridDropTest, CardsWhosePlaceholderWentMeanwhileAreAddedLastNotLost)
{
    const auto data = images(1);
    target->dragEntered(*data, pointIn(1, 10), false);
    target->dropped(*data, false);
    // Something took the slot away while the item converted.
    grid->setPlaceholder(nullptr, std::nullopt);
    const auto card = convertNext();
    EXPECT_TRUE(board->currentCard(card->id()));
    // The slot at 1 is gone, so the card goes after the five existing ones. It still counts as a
    // successful import and plays the sound.
    EXPECT_EQ(card->orderIndex(), 5);
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(GridDropTest, LeavingTheGridRemovesThePlaceholderButNotALoadingCard)
{
    const auto data = images(1);
    target->dragEntered(*data, pointIn(3, 10), false);
    // Moving over other cells moves the one placeholder along (next turn).
    target->dragMoved(pointIn(1, 10), false);
    flush();
    EXPECT_EQ(placeholderIndex(), 1);
    EXPECT_EQ(grid->displayCards().size(), 6u);
    target->dragLeft(false);
    EXPECT_EQ(placeholderIndex(), -1);

    target->dragEntered(*data, pointIn(3, 10), false);
    target->dropped(*data, false);
    // A second drag while the first converts makes no second placeholder,
    // and its leaving keeps the loading card.
    target->dragEntered(*data, pointIn(0, 10), false);
    target->dragMoved(pointIn(0, 10), false);
    flush();
    target->dragLeft(false);
    // The loading card is still at 3, where it was dropped: the second drag, over the first tile,
    // neither moved it nor added a seventh tile.
    ASSERT_EQ(placeholderIndex(), 3);
    EXPECT_TRUE(grid->displayCards()[3]->isLoading());
    EXPECT_EQ(grid->displayCards().size(), 6u);
}

TEST_F(GridDropTest, AnExitCloseToTheCollapsedDockIsNoExit)
{
    dockCollapsed = true;
    const auto data = images(1);
    target->dragEntered(*data, pointIn(2, 10), false);
    EXPECT_EQ(dockHover, std::vector<bool>{true});
    // The window frame ends at about 400, so 405 is still close enough to be taken for a move to
    // the dock. At 420 the pointer is about 20 away, and the exit counts.
    pointer = QPoint(405, 300); // within 8 of the window
    target->dragLeft(false);
    EXPECT_EQ(placeholderIndex(), 2);
    pointer = QPoint(420, 300);
    target->dragLeft(false);
    EXPECT_EQ(placeholderIndex(), -1);
    // The first exit reported nothing; a single false comes with the real one.
    EXPECT_EQ(dockHover, (std::vector<bool>{true, false}));
}

TEST_F(GridDropTest, ALocalBoardFileOpensTheBoardAndImportsNothing)
{
    // The upper-case ending shows that the match ignores case.
    const QString boardFile = path(QStringLiteral("Mood.QOR"));
    auto data = images(2);
    QList<QUrl> urls = data->urls();
    // Placed between two pictures, the board file still decides the whole drop: no placeholder
    // appears and neither picture is converted.
    urls.insert(1, QUrl::fromLocalFile(boardFile));
    data->setUrls(urls);
    ASSERT_TRUE(target->dragEntered(*data, pointIn(2, 10), false));
    EXPECT_TRUE(qorTarget);
    EXPECT_EQ(placeholderIndex(), -1);
    EXPECT_TRUE(target->dropped(*data, false));
    EXPECT_FALSE(qorTarget);
    EXPECT_EQ(openedBoards, QStringList{boardFile});
    EXPECT_TRUE(conversions.empty());
}

TEST_F(GridDropTest, AWebAddressEndingInQorIsNoBoardFile)
{
    auto data = std::make_unique<QMimeData>();
    // Both addresses end in .qor, but one is a web page and the other names a file on another
    // host. The drag is then an ordinary import, with a placeholder and a first conversion.
    data->setUrls({QUrl(QStringLiteral("https://example.com/board.qor")),
                   QUrl(QStringLiteral("file://otherhost/tmp/board.qor"))});
    EXPECT_FALSE(SidebarGridDropTarget::droppedBoardFile(*data));
    ASSERT_TRUE(target->dragEntered(*data, pointIn(2, 10), false));
    EXPECT_FALSE(qorTarget);
    EXPECT_EQ(placeholderIndex(), 2);
    EXPECT_TRUE(target->dropped(*data, false));
    EXPECT_TRUE(openedBoards.isEmpty());
    EXPECT_EQ(conversions.size(), 1u);
}

TEST_F(GridDropTest, AGridCardReordersLiveOnlyWhenSortedByHand)
{
    // Empty on purpose: the card being dragged is known from the board's dragging ID, not from the
    // drag's data.
    QMimeData data;
    // Sorted by date: refused, nothing moves.
    board->setDraggingCardID(cards[4]->id());
    EXPECT_FALSE(target->dragEntered(data, pointIn(1, 10), true));
    EXPECT_FALSE(target->dragMoved(pointIn(1, 10), true));
    flush();
    EXPECT_EQ(shownIDs()[4], cards[4]->id());

    // The drag is ended before the sort changes, and syncNow brings the grid up to date at once,
    // so the second half starts from the order 0 to 4 with no drag under way.
    board->setDraggingCardID(std::nullopt);
    board->setSelectedSidebarSortField(SidebarSortField::manual);
    board->setSidebarCards(cards);
    grid->syncNow();
    board->setDraggingCardID(cards[4]->id());
    ASSERT_TRUE(target->dragEntered(data, pointIn(1, 10), true));
    // Card 4 over card 1: 80 into the cell does not move it, 79 does.
    target->dragMoved(pointIn(1, 80), true);
    flush();
    EXPECT_EQ(shownIDs()[4], cards[4]->id());
    target->dragMoved(pointIn(1, 79), true);
    flush();
    const std::vector<QUuid> moved{cards[0]->id(), cards[4]->id(), cards[1]->id(), cards[2]->id(), cards[3]->id()};
    EXPECT_EQ(shownIDs(), moved);

    EXPECT_TRUE(target->dropped(data, true));
    EXPECT_FALSE(board->draggingCardID());
    // The drop writes the shown order into the cards' order indices, so card 4 now has 1 and cards
    // 1 to 3 have moved up by one.
    EXPECT_EQ(orderOf({cards[0], cards[4], cards[1], cards[2], cards[3]}), (std::vector<qint64>{0, 1, 2, 3, 4}));
}

TEST_F(GridDropTest, AGridCardLeavingTheGridPutsTheStoredOrderBack)
{
    board->setSelectedSidebarSortField(SidebarSortField::manual);
    board->setSidebarCards(cards);
    grid->syncNow();
    QMimeData data;
    board->setDraggingCardID(cards[3]->id());
    ASSERT_TRUE(target->dragEntered(data, pointIn(0, 10), true));
    // From 3 to 0 runs toward the start, and 10 is under 80, so the card moves at once in the
    // shown order.
    target->dragMoved(pointIn(0, 10), true);
    flush();
    EXPECT_EQ(shownIDs()[0], cards[3]->id());
    target->dragLeft(true);
    // The stored order is back without a flush, so the exit restores it directly.
    EXPECT_EQ(shownIDs()[0], cards[0]->id());
    EXPECT_EQ(shownIDs()[3], cards[3]->id());
}

TEST_F(GridDropTest, AnInternalDropWithoutManualSortPutsTheShownOrderBack)
{
    QMimeData data;
    board->setDraggingCardID(cards[0]->id());
    // Puts the shown order out of step with the date sort the fixture starts with, as a live
    // reorder would. The drop is refused, yet it must still end the drag and undo this.
    grid->moveDisplayedCard(0, 3);
    EXPECT_FALSE(target->dropped(data, true));
    EXPECT_FALSE(board->draggingCardID());
    EXPECT_EQ(shownIDs()[0], cards[0]->id());
}

TEST_F(GridDropTest, RealDropEventsAreCopiedAndAnsweredWithCopy)
{
    const auto data = images(1);
    // Both actions are offered, but the answer must be copy: after a move, a drag's source may
    // delete its originals. The event does not own the data, which must outlive it.
    QDragEnterEvent enter(pointIn(2, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(pointIn(2, 10)), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    ASSERT_EQ(conversions.size(), 1u);
    // A drag with nothing the board takes is refused.
    QMimeData nothing;
    // The host says that there is an external payload, so the refusal has to come from the data's
    // type.
    nothing.setData(QStringLiteral("application/x-unknown"), "?");
    QDragEnterEvent refused(pointIn(0, 10), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

} // namespace
