/*
 * Drives drops onto the canvas through drag-enter and drop events and checks where the new cards
 * land, what the undo history records and how the import progress runs. The drop service is a
 * stub: it stores the snapshot and the completion callback, and a test plays the slow import by
 * calling the callback later, with cards or with an empty list. Several files are asked for one
 * after the other, so a callback has to be called before the next one appears. Call showCanvas()
 * before drop(), since it builds the view that gets the events.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "canvas/BoardLayoutTools.h"
#include "import/PasteboardSnapshot.h"
#include "views/canvas/CanvasDropTarget.h"

#include <QDropEvent>
#include <QMimeData>

namespace quorvane::test {
namespace {

class CanvasDrops : public CanvasViewTest {
protected:
    using Cards = CanvasDropTarget::Cards;

    void SetUp() override
    {
        // The base goes first because the tools are built from its defaults.
        CanvasViewTest::SetUp();
        tools = std::make_unique<BoardLayoutTools>(*defaults, clock, [] { return 1600.0; });
    }
    void TearDown() override
    {
        // The view was given a raw pointer to the tools, so it has to go before them.
        view.reset();
        tools.reset();
        CanvasViewTest::TearDown();
    }
    // The canvas with a drop service that answers when the test says so.
    void showCanvas()
    {
        CanvasView::Services services;
        services.settings = defaults.get();
        services.images = &images;
        services.scheduler = &scheduler;
        services.layoutTools = tools.get();
        // The callback is kept instead of run, so a test can look at the state between the drop
        // and the arrival of its cards.
        services.createDroppedCards = [this](const PasteboardSnapshot& snapshot, std::function<void(Cards)> done) {
            snapshots.push_back(snapshot);
            answers.push_back(std::move(done));
        };
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(800, 600);
        view->show();
        settle();
    }
    CardPtr newCard(const QString& name, QSizeF size)
    {
        auto card = makeCard(name);
        card->setWidth(size.width());
        card->setHeight(size.height());
        return card;
    }
    // Sends a drop of `data` at `at`, proposing `action`; returns the event's answer.
    std::pair<bool, Qt::DropAction> drop(QMimeData& data, QPointF at, Qt::DropAction action = Qt::MoveAction)
    {
        // A drop only follows an accepted drag enter, as in a real drag, so a refusal shows up
        // here and no drop event is sent. The action in the result is the one left in the event,
        // which may differ from the proposed one.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(action);
        QCoreApplication::sendEvent(view.get(), &enter);
        if (!enter.isAccepted())
            return {false, enter.dropAction()};
        QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        event.setDropAction(action);
        QCoreApplication::sendEvent(view.get(), &event);
        return {event.isAccepted(), event.dropAction()};
    }

    std::unique_ptr<BoardLayoutTools> tools;
    std::vector<PasteboardSnapshot> snapshots;
    std::vector<std::function<void(Cards)>> answers;
};

TEST_F(CanvasDrops, OneCardIsCentredOnTheDropPointAndCopyIsAnsweredToAMove)
{
    vm->canvasState().setCanvasScale(2.0);
    vm->canvasState().setCanvasOffset({100, 50});
    showCanvas();
    // View to canvas: (500 - 100) / 2 = 200 and (300 - 50) / 2 = 125. A scale of 0 must not divide
    // by zero; the expected 10000 is what 1 / 0.0001 gives.
    EXPECT_EQ(CanvasDropTarget::dropPoint({500, 300}, 2.0, {100, 50}), QPointF(200, 125));
    EXPECT_EQ(CanvasDropTarget::dropPoint({1, 1}, 0.0, {0, 0}), QPointF(10000, 10000));

    QMimeData data;
    data.setText(QStringLiteral("hello"));
    const auto [accepted, action] = drop(data, {500, 300}, Qt::MoveAction);
    EXPECT_TRUE(accepted);
    // A drag source may delete its original after a move, so a proposed move has to come back as a
    // copy.
    EXPECT_EQ(action, Qt::CopyAction);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(snapshots.front().text(), QStringLiteral("hello")); // copied during the drop
    EXPECT_TRUE(vm->isImportingFiles());

    const int entries = vm->canvasHistory().undoCount();
    auto card = newCard(QStringLiteral("dropped"), {150, 150});
    answers.front()({card});
    settle();
    // The drop point is the card's centre: 200 - 75 = 125 and 125 - 75 = 50.
    EXPECT_EQ(QPointF(card->positionX(), card->positionY()), QPointF(125, 50));
    EXPECT_EQ(vm->selectedCardIDs(), ids({card}));
    EXPECT_TRUE(stored(card->id()));
    EXPECT_EQ(vm->canvasHistory().undoCount(), entries); // inserting records nothing
    EXPECT_FALSE(vm->isImportingFiles());
}

TEST_F(CanvasDrops, SeveralCardsArePackedAndCentredAndUndoPutsThemBackOnThePoint)
{
    showCanvas();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/c.png"))});
    ASSERT_TRUE(drop(data, {400, 300}).first);
    const Cards cards = {newCard(QStringLiteral("a"), {100, 80}), newCard(QStringLiteral("b"), {120, 200}),
                         newCard(QStringLiteral("c"), {60, 60})};
    const int entries = vm->canvasHistory().undoCount();
    // One file at a time; the cards are placed together once the last is made.
    for (size_t i = 0; i < cards.size(); ++i) {
        ASSERT_EQ(answers.size(), i + 1);
        answers[i]({cards[i]});
    }
    settle();
    QRectF block;
    for (const auto& card : cards)
        block = block.united(frameOf(card));
    EXPECT_NEAR(block.center().x(), 400, 1e-6);
    EXPECT_NEAR(block.center().y(), 300, 1e-6);
    // Tallest first.
    EXPECT_LE(cards[1]->positionX(), cards[0]->positionX());
    EXPECT_EQ(vm->selectedCardIDs(), ids({cards[0], cards[1], cards[2]}));
    ASSERT_EQ(vm->canvasHistory().undoCount(), entries + 1);

    vm->canvasHistory().undo();
    // Undo takes back the packing but not the insertion: each card's top-left corner returns to
    // the drop point itself, with the cards on top of each other.
    for (const auto& card : cards)
        EXPECT_EQ(QPointF(card->positionX(), card->positionY()), QPointF(400, 300)) << card->name().toStdString();
    vm->canvasHistory().redo();
    QRectF again;
    for (const auto& card : cards)
        again = again.united(frameOf(card));
    EXPECT_EQ(again, block);
}

TEST_F(CanvasDrops, TheProgressCountsUpPerDroppedFile)
{
    showCanvas();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.png")),
                  QUrl::fromLocalFile(QStringLiteral("/tmp/c.png"))});
    ASSERT_TRUE(drop(data, {400, 300}).first);
    EXPECT_EQ(vm->importStatusLabel(), QStringLiteral("0 / 3 files"));
    ASSERT_EQ(answers.size(), 1u);
    // The first request holds only the first of the three files; the second appears as soon as the
    // first is answered, without settle().
    EXPECT_EQ(snapshots[0].urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    answers[0]({newCard(QStringLiteral("a"), {50, 50})});
    EXPECT_DOUBLE_EQ(vm->importProgress(), 1.0 / 3);
    EXPECT_TRUE(vm->importStatusLabel().startsWith(QStringLiteral("1 / 3 files"))) << vm->importStatusLabel().toStdString();
    ASSERT_EQ(answers.size(), 2u);
    answers[1]({newCard(QStringLiteral("b"), {50, 50})});
    EXPECT_TRUE(vm->importStatusLabel().startsWith(QStringLiteral("2 / 3 files")));
    EXPECT_TRUE(vm->canvasCards().empty() || vm->pendingSelectionIDs().isEmpty()) << "nothing placed yet";
    answers[2]({newCard(QStringLiteral("c"), {50, 50})});
    settle();
    EXPECT_EQ(vm->canvasCards().size(), 3u);
    EXPECT_FALSE(vm->isImportingFiles());
}

TEST_F(CanvasDrops, ADropThatYieldsNothingStillOpensAndClosesTheProgress)
{
    showCanvas();
    const auto before = vm->canvasCards().size();
    QMimeData data;
    data.setText(QStringLiteral("nothing useful"));
    ASSERT_TRUE(drop(data, {10, 10}).first);
    EXPECT_TRUE(vm->isImportingFiles());
    // An empty answer still has to finish the import, or the progress would stay open.
    answers.front()({});
    settle();
    EXPECT_FALSE(vm->isImportingFiles());
    EXPECT_EQ(vm->canvasCards().size(), before);
}

TEST_F(CanvasDrops, ASecondDropDuringASlowFirstKeepsItsProgressOpen)
{
    showCanvas();
    QMimeData first, second;
    first.setText(QStringLiteral("one"));
    second.setText(QStringLiteral("two"));
    ASSERT_TRUE(drop(first, {10, 10}).first);
    ASSERT_TRUE(drop(second, {300, 300}).first);
    // Both drops have asked the service by now, so answers[0] belongs to the first and answers[1]
    // to the second. The progress may close only when neither is outstanding.
    answers[0]({newCard(QStringLiteral("one"), {50, 50})});
    settle();
    EXPECT_TRUE(vm->isImportingFiles());
    answers[1]({newCard(QStringLiteral("two"), {50, 50})});
    settle();
    EXPECT_FALSE(vm->isImportingFiles());
}

TEST_F(CanvasDrops, DragsWithoutAcceptedTypesOrWithoutAServiceAreRefused)
{
    showCanvas();
    QMimeData custom;
    custom.setData(QStringLiteral("application/x-something"), "bytes");
    EXPECT_FALSE(drop(custom, {10, 10}).first);
    QMimeData image;
    image.setData(QStringLiteral("image/png"), "not really");
    // The format name decides: these bytes are no PNG, yet the data is accepted.
    EXPECT_TRUE(CanvasDropTarget::accepts(image));
    EXPECT_TRUE(answers.empty());

    view.reset();
    makeView(); // no drop service
    QMimeData text;
    text.setText(QStringLiteral("x"));
    // The same kind of data is accepted in the tests above, where there is a service.
    EXPECT_FALSE(drop(text, {10, 10}).first);
}

} // namespace
} // namespace quorvane::test
