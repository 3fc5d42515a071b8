#include "views/canvas/CanvasViewFixture.h"

#include "canvas/CanvasLevelOfDetail.h"

#include <algorithm>
#include <functional>

namespace quorvane::test {
namespace {

using CanvasViewSync = CanvasViewTest;

TEST_F(CanvasViewSync, AViewportSyncKeepsTheNodesAndEveryChangeTheyAreMadeFromShows)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    auto b = canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    makeView();
    const auto node = [this](const CardPtr& card) { return *view->layerTree().node(card->id()); };

    // Panning and zooming changes nothing the nodes are made of.
    const quint64 generation = view->layerTree().contentGeneration();
    vm->canvasState().setCanvasOffset({-40, 25});
    vm->canvasState().setCanvasScale(1.5);
    settle();
    EXPECT_EQ(view->layerTree().contentGeneration(), generation);
    EXPECT_EQ(node(a).frame, QRectF(0, 0, 100, 100));

    struct Change {
        const char* what;
        std::function<void()> make;
        std::function<bool()> shows;
    };
    const std::vector<Change> changes{
        {"a written field", [&] { a->setPositionX(50); }, [&] { return node(a).frame.x() == 50; }},
        {"the selection lifts its card", [&] { vm->setSelectedCardIDs({b->id()}); },
         [&] { return node(b).z > node(a).z; }},
        {"the canvas lock", [&] { vm->canvasState().setIsCanvasLocked(true); },
         [&] { return !node(a).selectable && !node(b).selectable; }},
        {"the lock lifted", [&] { vm->canvasState().setIsCanvasLocked(false); },
         [&] { return node(a).selectable; }},
        {"the card being cropped", [&] { vm->setCroppingCardID(a->id()); }, [&] { return node(a).hidden; }},
        {"the crop ended", [&] { vm->setCroppingCardID(std::nullopt); }, [&] { return !node(a).hidden; }},
        {"a moved card put back by a cancelled drag",
         [&] {
             vm->setSelectedCardIDs({b->id()});
             settle();
             // b's centre (250, 50) shows at (335, 100) in this viewport.
             press({335, 100});
             move({385, 130});
             move({435, 160});
             ASSERT_NE(node(b).frame.topLeft(), QPointF(200, 0));
             view->clearInteractionState();
         },
         [&] { return node(b).frame.topLeft() == QPointF(200, 0); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        settle();
        EXPECT_TRUE(change.shows());
    }
}

TEST_F(CanvasViewSync, AnotherCardInTheSamePlaceOfTheListIsMadeAnew)
{
    auto a = canvasCard(QStringLiteral("a"), CardType::image, {0, 0, 100, 100});
    canvasCard(QStringLiteral("b"), CardType::image, {200, 0, 100, 100});
    load();
    makeView();
    // One card out and one in: the list keeps its length.
    vm->permanentlyRemoveCards({a});
    auto c = canvasCard(QStringLiteral("c"), CardType::image, {400, 0, 100, 100});
    load();
    settle();
    ASSERT_EQ(vm->canvasCards().size(), 2u);
    EXPECT_EQ(view->layerTree().node(a->id()), nullptr);
    ASSERT_NE(view->layerTree().node(c->id()), nullptr);
    EXPECT_EQ(view->layerTree().node(c->id())->frame, QRectF(400, 0, 100, 100));
}

TEST_F(CanvasViewSync, ALongImagePassGoesOnInLaterTurnsAndAsksForEachCardOnce)
{
    // 1,000 small cards, all on screen, and 40 far away to warm up.
    for (int i = 0; i < 1000; ++i)
        canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {(i % 40) * 20.0, (i / 40) * 20.0, 16, 12});
    for (int i = 0; i < 40; ++i)
        canvasCard(QStringLiteral("far %1").arg(i), CardType::image, {20000.0 + i * 100, 20000, 50, 50});
    load();
    makeUnsettledView();
    // Every turn sees the fewest cards it may.
    view->setTurnBudget({0, 20000});
    view->syncNow();
    EXPECT_TRUE(view->isImagePassRunning());
    EXPECT_EQ(images.requests.size(), CanvasView::imagePassSlice);

    // A sync in the middle starts the walk again; loads already running are
    // not asked for twice.
    QCoreApplication::processEvents();
    view->syncNow();
    for (int turn = 0; turn < 100 && view->isImagePassRunning(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(view->isImagePassRunning());
    QHash<QUuid, int> asked;
    for (const auto& request : images.requests)
        ++asked[request.id];
    int onScreen = 0, warmups = 0;
    for (const auto& card : vm->canvasCards()) {
        const int times = asked.value(card->id());
        if (card->positionX() < 20000) {
            EXPECT_EQ(times, 1) << card->name().toStdString();
            ++onScreen;
        } else {
            warmups += times;
        }
    }
    EXPECT_EQ(onScreen, 1000);
    // The warm-ups keep their budget per sync, however many turns it took.
    EXPECT_LE(warmups, 2 * CanvasLevelOfDetail::warmupPerSync);
    // On-screen cards were asked for first, at high priority.
    for (size_t i = 0; i < 1000; ++i)
        EXPECT_TRUE(images.requests[i].highPriority);
}

TEST_F(CanvasViewSync, APanStopsTheImagePassUntilItsEnd)
{
    for (int i = 0; i < 600; ++i)
        canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {(i % 30) * 20.0, (i / 30) * 20.0, 16, 12});
    load();
    makeUnsettledView();
    view->setTurnBudget({0, 20000});
    view->syncNow();
    ASSERT_TRUE(view->isImagePassRunning());
    const size_t before = images.requests.size();
    vm->canvasState().setIsPanning(true);
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(view->isImagePassRunning());
    EXPECT_EQ(images.requests.size(), before);
    vm->canvasState().setIsPanning(false);
    for (int turn = 0; turn < 100 && (view->isSyncPending() || view->isImagePassRunning()); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(images.requests.size(), 600u);
}

TEST_F(CanvasViewSync, ALargeBoardMakesItsFirstNodesOverSeveralTurnsFromTheBoardAsItIsThen)
{
    std::vector<CardPtr> cards;
    for (int i = 0; i < 3000; ++i)
        cards.push_back(
            canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {(i % 60) * 12.0, (i / 60) * 12.0, 10, 8}));
    load();
    images.autoColor = Qt::red;
    std::vector<bool> frames;
    const auto startView = [&] {
        makeUnsettledView();
        view->setTurnBudget({0, 1000});
        QObject::connect(view.get(), &CanvasView::framePainted,
                         [&frames](bool complete) { frames.push_back(complete); });
        view->syncNow();
        ASSERT_TRUE(view->isBuildingNodes());
    };
    const auto finish = [&] {
        for (int turn = 0; turn < 200 && (view->isBuildingNodes() || view->isSyncPending()); ++turn)
            QCoreApplication::processEvents();
        ASSERT_FALSE(view->isBuildingNodes());
        ASSERT_EQ(view->layerTree().nodes().size(), 3000u);
    };

    startView();
    EXPECT_TRUE(view->layerTree().nodes().empty());
    EXPECT_TRUE(images.requests.empty());
    // Nothing shown yet is no complete frame.
    view->renderFrame();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(frames.back());
    // A card written after its node was made shows as written.
    cards[0]->setPositionY(-500);
    finish();
    EXPECT_EQ(view->layerTree().node(cards[0]->id())->frame.y(), -500);
    settle();
    EXPECT_EQ(images.requests.size(), 3000u);
    view->renderFrame();
    EXPECT_TRUE(frames.back());

    // A selection made meanwhile starts it again: the selected card stands
    // in front of every other.
    startView();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view->isBuildingNodes());
    vm->setSelectedCardIDs({cards[1]->id()});
    finish();
    double highest = 0;
    for (const auto& node : view->layerTree().nodes()) {
        if (node.id != cards[1]->id())
            highest = std::max(highest, node.z);
    }
    EXPECT_GT(view->layerTree().node(cards[1]->id())->z, highest);
}

} // namespace
} // namespace quorvane::test
