#include "views/canvas/CanvasViewFixture.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

namespace quorvane::test {
namespace {

class CanvasViewSync : public CanvasViewTest {
protected:
    // Image cards of 10 by 8 in rows of `columns`, 12 apart each way.
    std::vector<CardPtr> cardRows(int count, int columns)
    {
        std::vector<CardPtr> cards;
        for (int i = 0; i < count; ++i)
            cards.push_back(canvasCard(QStringLiteral("card %1").arg(i), CardType::image,
                                       {(i % columns) * 12.0, (i / columns) * 12.0, 10, 8}));
        return cards;
    }

    // The view agrees with one made anew from the board as it stands.
    void expectSameAsAFreshView(const std::vector<CardPtr>& cards);
};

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

// A view made from scratch on the board as it is: what the view kept in
// place must equal it. The order among the cards lifted with the selection
// follows their order before (a view made anew knows none): there, the two
// must agree on which cards stand in front, and on the z values they take.
void expectSameAsMadeAnew(const CanvasView& kept, CanvasView& fresh,
                          const std::vector<std::shared_ptr<QorCard>>& cards)
{
    fresh.resize(kept.size());
    fresh.syncNow();
    const auto& a = kept.layerTree();
    const auto& b = fresh.layerTree();
    ASSERT_EQ(a.nodes().size(), b.nodes().size());
    ASSERT_EQ(a.nodes().size(), cards.size());
    double highestBase = std::numeric_limits<double>::lowest();
    for (const auto& card : cards)
        highestBase = std::max(highestBase, CanvasStacking::baseZ(card->type() == CardType::group, card->orderIndex()));
    std::vector<double> liftedZ, keptLiftedZ;
    std::set<int> lifted;
    for (size_t i = 0; i < a.nodes().size(); ++i) {
        const CanvasLayerNode& x = a.nodes()[i];
        const CanvasLayerNode& y = b.nodes()[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(x.id, y.id);
        EXPECT_EQ(x.frame, y.frame);
        EXPECT_EQ(x.angle, y.angle);
        EXPECT_EQ(x.hidden, y.hidden);
        EXPECT_EQ(x.locked, y.locked);
        EXPECT_EQ(x.selectable, y.selectable);
        EXPECT_EQ(x.drawable, y.drawable);
        EXPECT_EQ(x.kind, y.kind);
        ASSERT_EQ(bool(x.note), bool(y.note));
        if (x.note) {
            EXPECT_EQ(*x.note, *y.note);
        }
        EXPECT_EQ(kept.spatialIndex().boundsOf(int(i)), fresh.spatialIndex().boundsOf(int(i)));
        if (y.z > highestBase) {
            lifted.insert(int(i));
            liftedZ.push_back(y.z);
            keptLiftedZ.push_back(x.z);
        } else {
            EXPECT_EQ(x.z, y.z);
        }
    }
    std::sort(liftedZ.begin(), liftedZ.end());
    std::sort(keptLiftedZ.begin(), keptLiftedZ.end());
    EXPECT_EQ(keptLiftedZ, liftedZ);
    // The rest in the same order, the lifted cards in front of all of them.
    const auto withoutLifted = [&lifted](std::vector<int> order) {
        std::erase_if(order, [&lifted](int i) { return lifted.count(i) > 0; });
        return order;
    };
    EXPECT_EQ(withoutLifted(a.drawOrder()), withoutLifted(b.drawOrder()));
    const std::set<int> front(a.drawOrder().end() - std::ptrdiff_t(lifted.size()), a.drawOrder().end());
    EXPECT_EQ(front, lifted);
    EXPECT_EQ(a.overlays().lockBadges, b.overlays().lockBadges);
    EXPECT_EQ(a.overlays().selectionOutlines, b.overlays().selectionOutlines);
    const auto sorted = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    for (const QRectF& r : {QRectF(-1000, -1000, 4000, 4000), QRectF(0, 0, 130, 90), QRectF(400, 250, 10, 10)})
        EXPECT_EQ(sorted(kept.spatialIndex().query(r)), sorted(fresh.spatialIndex().query(r)));
}

void CanvasViewSync::expectSameAsAFreshView(const std::vector<CardPtr>& cards)
{
    CanvasView::Services services;
    services.settings = defaults.get();
    services.images = &images;
    services.scheduler = &scheduler;
    CanvasView fresh(*vm, vm->canvasState(), services);
    expectSameAsMadeAnew(*view, fresh, cards);
}

TEST_F(CanvasViewSync, NodesKeptInPlaceThroughSelectionsAndEditsEqualNodesMadeAnew)
{
    // A row of twelve cards at x = 120 i (100 x 80), two of them in a group,
    // and a text note below.
    std::vector<CardPtr> c;
    for (int i = 0; i < 12; ++i)
        c.push_back(canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {i * 120.0, 0, 100, 80}));
    auto note = canvasCard(QStringLiteral("note"), CardType::comment, {0, 300, 200, 60});
    note->setContent(QByteArray("A note")); // an empty one would go when its edit ends
    load();
    auto group = vm->createGroup({c[8], c[9]});
    ASSERT_TRUE(group);
    vm->setPendingSelectionIDs({});
    load();
    makeView({1600, 600});
    const auto centre = [](int i, double nudge = 0) { return QPointF(i * 120.0 + 50 + nudge, 40); };
    const auto click = [this](QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(at, modifiers);
        release(at, modifiers);
    };

    struct Step {
        const char* what;
        std::function<void()> make;
        bool madeAnew = false; // every node, as for another list
    };
    const std::vector<Step> steps{
        {"a click selects a card", [&] { click(centre(0)); }},
        {"Shift-click adds one", [&] { click(centre(1), Qt::ShiftModifier); }},
        {"Shift-click on a selected card keeps it", [&] { click(centre(1, 10), Qt::ShiftModifier); }},
        {"a click on another card selects it alone", [&] { click(centre(3)); }},
        {"a click on the background clears", [&] { click({50, 200}); }},
        {"a rubber band selects", [&] { drag({5, 150}, {380, 20}); }},
        {"select all", [&] { view->selectAll(); }},
        {"a click on the background drops every lift", [&] { click({50, 200}); }},
        {"a card selected, then every card", [&] {
             click(centre(5));
             view->selectAll();
         }},
        {"a card locked, then every card", [&] {
             c[4]->setIsLocked(true);
             view->selectAll();
         }},
        {"unlocked, and every card again", [&] {
             c[4]->setIsLocked(false);
             view->selectAll();
         }},
        {"a click in a group selects the group", [&] { click(centre(8)); }},
        {"a card moved", [&] {
             click(centre(2));
             drag(centre(2, 5), centre(2, 45));
         }},
        {"the move undone", [&] { vm->canvasHistory().undo(); }},
        {"and redone", [&] { vm->canvasHistory().redo(); }},
        {"a written field", [&] { c[3]->setPositionY(200); }},
        {"a card locked", [&] { c[4]->setIsLocked(true); }},
        {"and unlocked", [&] { c[4]->setIsLocked(false); }},
        {"a card being cropped", [&] { vm->setCroppingCardID(c[5]->id()); }},
        {"the crop ended", [&] { vm->setCroppingCardID(std::nullopt); }},
        {"a note being edited", [&] { vm->canvasState().setEditingCommentID(note->id()); }},
        {"the edit ended", [&] { vm->canvasState().setEditingCommentID(std::nullopt); }},
        {"a card leaves its group", [&] {
             click(centre(10));
             c[9]->setParentID(std::nullopt);
         }},
        {"a click on the card that left selects it alone", [&] { click(centre(9)); }},
        {"a card deleted", [&] {
             click(centre(6));
             view->deleteSelection();
         }},
        {"the delete undone", [&] { vm->canvasHistory().undo(); }},
        {"a group deleted", [&] {
             click(centre(8));
             view->deleteSelection();
         }},
        {"and brought back", [&] { vm->canvasHistory().undo(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int builds = view->nodeBuildCount();
        step.make();
        settle();
        if (step.madeAnew)
            EXPECT_GT(view->nodeBuildCount(), builds);
        else
            EXPECT_EQ(view->nodeBuildCount(), builds);
        expectSameAsAFreshView(vm->canvasCards());
    }
}

// Select All on a board without groups lifts exactly the cards it chose
// (a locked card stays where it stood), also after a card was written and
// after the list changed, as nodes made anew have them.
TEST_F(CanvasViewSync, SelectAllLiftsTheCardsItChoseAsNodesMadeAnew)
{
    std::vector<CardPtr> c;
    for (int i = 0; i < 8; ++i)
        c.push_back(canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {i * 60.0, 0, 100, 80}));
    c[2]->setIsLocked(true);
    load();
    makeView({1600, 600});
    const std::vector<std::pair<const char*, std::function<void()>>> steps{
        {"every card", [] {}},
        {"a card locked since", [&] { c[5]->setIsLocked(true); }},
        {"a card unlocked since", [&] { c[2]->setIsLocked(false); }},
        {"a card gone", [&] { c[6]->setTrashedAt(QDateTime::currentDateTimeUtc()); }},
    };
    for (const auto& [what, before] : steps) {
        SCOPED_TRACE(what);
        vm->setSelectedCardIDs({});
        settle();
        before();
        load();
        settle();
        view->selectAll();
        settle();
        expectSameAsAFreshView(vm->canvasCards());
    }
}

TEST_F(CanvasViewSync, CardsGoneAndBackKeepEveryOtherNodeItsPlaceImageAndHits)
{
    // Ten cards in a row, 60 apart and 100 wide, so that neighbours overlap;
    // stacked out of list order, so that the card in front of an overlap is
    // not simply the later one in the list.
    std::vector<CardPtr> c;
    for (int i = 0; i < 10; ++i) {
        c.push_back(canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {i * 60.0, 0, 100, 80}));
        c.back()->setOrderIndex((i * 7) % 10);
    }
    load();
    makeView({1000, 300});
    const auto colour = [&c](const QUuid& id) {
        for (size_t i = 0; i < c.size(); ++i) {
            if (c[i]->id() == id)
                return QColor::fromHsv(int(i) * 36, 255, 255);
        }
        return QColor();
    };
    const auto answerAll = [&] {
        for (const auto& card : c)
            images.answer(card->id(), colour(card->id()));
        settle();
    };
    answerAll();
    const auto selectOnly = [&](std::initializer_list<int> which) {
        QSet<QUuid> chosen;
        for (int i : which)
            chosen.insert(c[size_t(i)]->id());
        vm->setSelectedCardIDs(chosen);
        settle();
    };

    struct Step {
        const char* what;
        std::function<void()> make;
    };
    const std::vector<Step> steps{
        {"a card in the middle deleted", [&] {
             selectOnly({4});
             view->deleteSelection();
         }},
        {"the delete undone", [&] { vm->canvasHistory().undo(); }},
        {"and redone", [&] { vm->canvasHistory().redo(); }},
        {"and undone again", [&] { vm->canvasHistory().undo(); }},
        {"the first, a middle and the last card deleted", [&] {
             selectOnly({0, 5, 9});
             view->deleteSelection();
         }},
        {"that undone, the cards selected", [&] { vm->canvasHistory().undo(); }},
        {"two neighbours deleted while others are lifted", [&] {
             selectOnly({2, 3});
             view->deleteSelection();
             selectOnly({6, 7});
         }},
        {"that undone", [&] { vm->canvasHistory().undo(); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int builds = view->nodeBuildCount();
        step.make();
        settle();
        EXPECT_EQ(view->nodeBuildCount(), builds);
        const auto& cards = vm->canvasCards();
        const auto& nodes = view->layerTree().nodes();
        ASSERT_EQ(nodes.size(), cards.size());
        // Every node stands for the card in its place, under its own lookup,
        // with that card's picture or, for one just back, none yet.
        for (size_t i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(cards[i]->name().toStdString());
            EXPECT_EQ(nodes[i].id, cards[i]->id());
            EXPECT_EQ(view->layerTree().indexOf(cards[i]->id()), int(i));
            EXPECT_EQ(nodes[i].frame, frameOf(cards[i]));
            if (nodes[i].image) {
                const QColor shown = QColor::fromRgb(nodes[i].image->meanColor);
                EXPECT_EQ(shown.rgb(), colour(cards[i]->id()).rgb());
            }
        }
        // The draw rank is the draw order's inverse.
        const auto& order = view->layerTree().drawOrder();
        ASSERT_EQ(order.size(), nodes.size());
        for (size_t rank = 0; rank < order.size(); ++rank)
            EXPECT_EQ(view->layerTree().drawRank()[size_t(order[rank])], int(rank));
        expectSameAsAFreshView(cards);

        // With nothing lifted, a point names the card of the highest order
        // under it, and nothing where no card is.
        vm->setSelectedCardIDs({});
        answerAll();
        for (double x = 5; x < 700; x += 10) {
            std::optional<QUuid> expected;
            qint64 highest = -1;
            for (const auto& card : cards) {
                if (frameOf(card).contains(QPointF(x, 40)) && card->orderIndex() > highest) {
                    highest = card->orderIndex();
                    expected = card->id();
                }
            }
            EXPECT_EQ(view->topCardAt({x, 40}), expected) << "at x " << x;
        }
        for (const auto& card : cards)
            EXPECT_TRUE(view->layerTree().node(card->id())->image) << card->name().toStdString();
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

TEST_F(CanvasViewSync, PicturesTheImagePassShowsInLaterTurnsArePainted)
{
    // 3,000 cards too small for a load: each shows its micro picture at once,
    // a slice of them per turn.
    for (int i = 0; i < 3000; ++i) {
        auto card =
            canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {(i % 60) * 12.0, (i / 60) * 12.0, 10, 8});
        images.micro.insert(card->id(), ScriptedCanvasImages::solid(Qt::green, 16));
    }
    load();
    // Shown first far from the cards, and settled there.
    vm->canvasState().setCanvasOffset({20000, 20000});
    makeUnsettledView();
    view->setTurnBudget({0, 20000});
    std::vector<bool> frames;
    QObject::connect(view.get(), &CanvasView::framePainted, [&frames](bool complete) { frames.push_back(complete); });
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const auto runPass = [this] {
        for (int turn = 0; turn < 200 && (view->isSyncPending() || view->isImagePassRunning()); ++turn)
            QCoreApplication::processEvents();
        ASSERT_FALSE(view->isImagePassRunning());
    };
    runPass();
    QTRY_VERIFY(!frames.empty() && frames.back());
    // Then the cards come into view: the pass takes a dozen turns.
    vm->canvasState().setCanvasOffset({0, 0});
    runPass();
    // The frame that follows the last turn of the pass shows every picture
    // (later, a retry of the loads the pass asked for would repaint too).
    for (int turn = 0; turn < 20 && !frames.back(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(frames.back());
    const QImage frame = view->grab().toImage();
    EXPECT_EQ(frame.pixelColor(5 + 59 * 12, 4 + 49 * 12), QColor(Qt::green)) << "the last card";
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
    std::vector<CardPtr> cards = cardRows(3000, 60);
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

// Every card but a locked one deleted and the delete undone, on a board
// large enough to make its nodes over several turns: the one card left
// stands meanwhile, and the nodes made in the end equal nodes made anew.
TEST_F(CanvasViewSync, AnUndoneDeleteOfEveryCardMakesTheirNodesOverSeveralTurnsAsMadeAnew)
{
    std::vector<CardPtr> cards = cardRows(3000, 60);
    cards[7]->setIsLocked(true);
    cards[9]->setRotation(0.4);
    load();
    makeView();
    view->setTurnBudget({0, 1000});
    view->selectAll();
    settle();
    // One outline per selected card, the turned one's bounds around its corners.
    const auto& outlines = view->layerTree().overlays().selectionOutlines;
    ASSERT_EQ(outlines.size(), 2999u);
    const auto turned = std::find_if(outlines.begin(), outlines.end(),
                                     [](const CanvasOutline& o) { return o.angle == 0.4; });
    ASSERT_NE(turned, outlines.end());
    EXPECT_EQ(turned->bounds, CanvasGeometry::rotatedPolygon(turned->frame, 0.4).boundingRect());

    view->deleteSelection();
    settle();
    ASSERT_EQ(view->layerTree().nodes().size(), 1u);
    vm->canvasHistory().undo();
    QCoreApplication::processEvents();
    if (view->isSyncPending())
        view->syncNow();
    ASSERT_TRUE(view->isBuildingNodes());
    ASSERT_EQ(view->layerTree().nodes().size(), 1u);
    EXPECT_NE(view->layerTree().node(cards[7]->id()), nullptr);
    for (int turn = 0; turn < 200 && (view->isBuildingNodes() || view->isSyncPending()); ++turn)
        QCoreApplication::processEvents();
    ASSERT_FALSE(view->isBuildingNodes());
    settle();
    expectSameAsAFreshView(vm->canvasCards());
}

// A delete that leaves few of many cards: those keep the picture and the
// image state they had (no load asked for again), the cards gone keep none,
// and an undo brings every card back with its picture.
TEST_F(CanvasViewSync, CardsLeftByALargeDeleteKeepTheirPicturesAndAskForNoneAgain)
{
    std::vector<CardPtr> cards = cardRows(3000, 60);
    cards[7]->setIsLocked(true);
    cards[2500]->setIsLocked(true);
    images.autoColor = Qt::green;
    load();
    makeView();
    settle();
    const auto left = {cards[7], cards[2500]};
    std::map<QUuid, std::optional<int>> levels;
    for (const auto& card : left) {
        levels[card->id()] = view->loadedLevel(card->id());
        ASSERT_TRUE(levels[card->id()]) << card->name().toStdString();
    }
    ASSERT_TRUE(view->loadedLevel(cards[0]->id()));
    const size_t asked = images.requests.size();

    view->selectAll();
    settle();
    view->deleteSelection();
    settle();
    ASSERT_EQ(view->layerTree().nodes().size(), 2u);
    for (const auto& card : left) {
        SCOPED_TRACE(card->name().toStdString());
        EXPECT_EQ(view->loadedLevel(card->id()), levels[card->id()]);
        const CanvasLayerNode* node = view->layerTree().node(card->id());
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(node->image);
        for (size_t i = asked; i < images.requests.size(); ++i)
            EXPECT_NE(images.requests[i].id, card->id());
    }
    for (const size_t gone : {0, 8, 2999})
        EXPECT_FALSE(view->loadedLevel(cards[gone]->id()));

    vm->canvasHistory().undo();
    for (int turn = 0; turn < 400 && (view->isBuildingNodes() || view->isSyncPending()); ++turn) {
        QCoreApplication::processEvents();
        if (view->isSyncPending())
            view->syncNow();
    }
    settle();
    ASSERT_EQ(view->layerTree().nodes().size(), cards.size());
    for (const size_t back : {0, 8, 2999})
        EXPECT_TRUE(view->layerTree().node(cards[back]->id())->image) << back;
}

// Every card of a board far larger than the view selected: whatever part of
// it a frame shows, each card there is drawn outlined, also after a pan that
// no sync has followed yet, and the handles' box holds the whole board.
TEST_F(CanvasViewSync, ALargeSelectionOutlinesEveryCardInViewWhereverTheViewGoes)
{
    // 100 columns and 50 rows of 100 x 80 cards, 120 and 100 apart.
    std::vector<CardPtr> cards;
    for (int i = 0; i < 5000; ++i)
        cards.push_back(canvasCard(QStringLiteral("card %1").arg(i), CardType::image,
                                   {(i % 100) * 120.0, (i / 100) * 100.0, 100, 80}));
    load();
    makeView({800, 600});
    view->selectAll();
    settle();
    const QRectF board(0, 0, 99 * 120.0 + 100, 49 * 100.0 + 80);
    const auto expectOutlined = [&](const char* where) {
        SCOPED_TRACE(where);
        view->renderFrame();
        const CanvasViewport vp = view->currentViewport();
        const QRectF shown(-vp.offset.x() / vp.scale, -vp.offset.y() / vp.scale, vp.size.width() / vp.scale,
                           vp.size.height() / vp.scale);
        const auto& overlays = view->layerTree().overlays();
        std::set<std::pair<double, double>> outlined;
        for (const CanvasOutline& outline : overlays.selectionOutlines)
            outlined.insert({outline.frame.x(), outline.frame.y()});
        int inView = 0;
        for (const auto& card : cards) {
            const QRectF frame = frameOf(card);
            if (!frame.intersects(shown))
                continue;
            ++inView;
            EXPECT_EQ(outlined.count({frame.x(), frame.y()}), 1u) << card->name().toStdString();
        }
        EXPECT_GT(inView, 0);
        ASSERT_TRUE(overlays.groupBox);
        EXPECT_TRUE(overlays.groupBox->contains(board));
        // Ten view points of room each side.
        EXPECT_NEAR(overlays.groupBox->width(), board.width() + 20 / vp.scale, 0.01);
    };
    expectOutlined("as selected");
    vm->canvasState().setIsPanning(true);
    vm->canvasState().setCanvasOffset({-3000, -2000});
    expectOutlined("panned, no sync yet");
    vm->canvasState().setIsPanning(false);
    settle();
    expectOutlined("after the pan's sync");
    vm->canvasState().setCanvasScale(0.06);
    vm->canvasState().setCanvasOffset({0, 0});
    settle();
    expectOutlined("zoomed out over the whole board");
}

// Bulk deletes of a board large enough to make its nodes over several
// turns, undone and redone, beside deletes of a few cards and an emptied
// trash: after each, the canvas holds exactly the cards the store file holds
// outside the trash, each node where its card is, in the board's order.
TEST_F(CanvasViewSync, BulkDeletesUndoneAndRedoneLeaveExactlyTheStoredCardsOnTheCanvas)
{
    std::vector<CardPtr> cards = cardRows(400, 20);
    cards[7]->setIsLocked(true);
    load();
    auto group = vm->createGroup({cards[30], cards[31]});
    ASSERT_TRUE(group);
    vm->setPendingSelectionIDs({});
    load();
    makeView();
    view->setTurnBudget({0, 100});
    const auto finish = [&] {
        for (int turn = 0; turn < 400 && (view->isBuildingNodes() || view->isSyncPending()); ++turn) {
            QCoreApplication::processEvents();
            if (view->isSyncPending())
                view->syncNow();
        }
        ASSERT_FALSE(view->isBuildingNodes());
        settle();
    };
    const auto selectOnly = [&](std::initializer_list<int> which) {
        QSet<QUuid> chosen;
        for (int i : which)
            chosen.insert(cards[size_t(i)]->id());
        vm->setSelectedCardIDs(chosen);
        settle();
    };
    // The cards outside the trash as a fresh container reads them from the file.
    const auto storedFrames = [&] {
        EXPECT_TRUE(vm->saveNow());
        QHash<QUuid, QRectF> frames;
        auto reopened = ModelContainer::open(path(QStringLiteral("Quorvane.store")));
        EXPECT_TRUE(reopened.ok());
        if (!reopened.ok())
            return frames;
        auto rows = reopened.value()->mainContext()->fetch<QorCard>();
        EXPECT_TRUE(rows.ok());
        for (const auto& row : rows.ok() ? rows.value() : std::vector<CardPtr>{}) {
            if (!row->trashedAt() && row->type() != CardType::text)
                frames.insert(row->id(), frameOf(row));
        }
        return frames;
    };

    struct Step {
        const char* what;
        std::function<void()> make;
        size_t shown; // cards on the canvas after it
    };
    const std::vector<Step> steps{
        {"every card deleted but the locked one", [&] {
             view->selectAll();
             settle();
             view->deleteSelection();
         }, 1},
        {"the delete undone", [&] { vm->canvasHistory().undo(); }, 401},
        {"and redone", [&] { vm->canvasHistory().redo(); }, 1},
        {"and undone again", [&] { vm->canvasHistory().undo(); }, 401},
        {"the first, a middle, the last card and a group deleted", [&] {
             selectOnly({0, 200, 399});
             vm->setSelectedCardIDs(QSet<QUuid>(vm->selectedCardIDs()) << group->id());
             settle();
             view->deleteSelection();
         }, 395},
        {"that undone", [&] { vm->canvasHistory().undo(); }, 401},
        {"every card deleted, the board read again, then undone", [&] {
             view->selectAll();
             settle();
             view->deleteSelection();
             finish();
             vm->reloadBoard();
             finish();
             vm->canvasHistory().undo();
         }, 401},
        {"most cards deleted and the trash emptied: the undo brings none back", [&] {
             view->selectAll();
             settle();
             view->deleteSelection();
             finish();
             vm->emptyTrash();
             finish();
             vm->canvasHistory().undo();
         }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.make();
        finish();
        const auto& shown = vm->canvasCards();
        const auto& nodes = view->layerTree().nodes();
        ASSERT_EQ(shown.size(), step.shown);
        ASSERT_EQ(nodes.size(), shown.size());
        const QHash<QUuid, QRectF> stored = storedFrames();
        EXPECT_EQ(size_t(stored.size()), shown.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(shown[i]->name().toStdString());
            EXPECT_EQ(nodes[i].id, shown[i]->id());
            EXPECT_EQ(view->layerTree().indexOf(nodes[i].id), int(i));
            ASSERT_TRUE(stored.contains(nodes[i].id));
            if (shown[i]->type() != CardType::group) {
                EXPECT_EQ(nodes[i].frame, stored.value(nodes[i].id));
            }
        }
        expectSameAsAFreshView(shown);
    }
}

// Select All, then something between it and Delete: the delete trashes what
// is selected and may be deleted when Delete comes, whichever way it finds
// the cards, and its undo brings back exactly those.
class CanvasViewSyncDeleteAfterSelectAll : public CanvasViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(CanvasViewSyncDeleteAfterSelectAll, TrashesTheSelectionAsItStandsAtTheDelete)
{
    struct Case {
        const char* what;
        std::function<void(const std::vector<CardPtr>&)> between;
        std::set<int> kept; // cards left out of the trash
    };
    // Card 3 is locked from the start, cards 10 and 11 are in a group, card
    // 12 is a text card.
    const std::vector<Case> cases{
        {"nothing", [](const std::vector<CardPtr>&) {}, {3, 12}},
        {"a card locked", [](const std::vector<CardPtr>& cards) { cards[5]->setIsLocked(true); }, {3, 5, 12}},
        {"a card unlocked", [](const std::vector<CardPtr>& cards) { cards[3]->setIsLocked(false); }, {3, 12}},
        {"the selection narrowed to two cards",
         [this](const std::vector<CardPtr>& cards) { vm->setSelectedCardIDs({cards[0]->id(), cards[8]->id()}); },
         {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"a card taken out",
         [this](const std::vector<CardPtr>& cards) {
             QSet<QUuid> ids = vm->selectedCardIDs();
             ids.remove(cards[6]->id());
             vm->setSelectedCardIDs(ids);
         },
         {3, 6, 12}},
    };
    {
        const Case& c = cases[size_t(GetParam())];
        SCOPED_TRACE(c.what);
        std::vector<CardPtr> cards;
        for (int i = 0; i < 20; ++i)
            cards.push_back(canvasCard(QStringLiteral("card %1").arg(i), i == 12 ? CardType::text : CardType::image,
                                       {i * 12.0, 0, 10, 8}));
        cards[3]->setIsLocked(true);
        load();
        ASSERT_TRUE(vm->createGroup({cards[10], cards[11]}));
        vm->setPendingSelectionIDs({});
        load();
        makeView();
        view->selectAll();
        settle();
        c.between(cards);
        settle();
        view->deleteSelection();
        settle();
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(cards[size_t(i)]->trashedAt().has_value(), !c.kept.count(i)) << "card " << i;
        vm->canvasHistory().undo();
        settle();
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(cards[size_t(i)]->trashedAt().has_value()) << "card " << i << " after the undo";
    }
}

INSTANTIATE_TEST_SUITE_P(Between, CanvasViewSyncDeleteAfterSelectAll, ::testing::Range(0, 5));

} // namespace
} // namespace quorvane::test
