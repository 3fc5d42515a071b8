#include "views/canvas/CanvasViewFixture.h"

#include "canvas/BoardLayoutTools.h"
#include "canvas/CanvasLevelOfDetail.h"
#include "views/chrome/SymbolIcons.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::test {
namespace {

bool isColor(QColor actual, QColor expected, int tolerance = 12)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

using CanvasViewRender = CanvasViewTest;

TEST_F(CanvasViewRender, ACardShowsItsImageWhereTheViewportPutsIt)
{
    canvasCard(QStringLiteral("red"), CardType::image, {100, 100, 200, 150});
    load();
    images.autoColor = Qt::red;
    vm->canvasState().setCanvasScale(2.0);
    vm->canvasState().setCanvasOffset({-50, 10});
    makeView();
    const QImage frame = view->renderFrame();
    // Canvas (100, 100)...(300, 250) shows at (150, 210)...(550, 510).
    EXPECT_TRUE(isColor(frame.pixelColor(160, 220), Qt::red));
    EXPECT_TRUE(isColor(frame.pixelColor(540, 500), Qt::red));
    EXPECT_FALSE(isColor(frame.pixelColor(140, 220), Qt::red));
    EXPECT_FALSE(isColor(frame.pixelColor(560, 500), Qt::red));
    // The backdrop is the same dark colour everywhere, far outside any card.
    EXPECT_EQ(frame.pixelColor(5, 5), frame.pixelColor(790, 590));
    EXPECT_LT(frame.pixelColor(5, 5).lightness(), 30);
}

TEST_F(CanvasViewRender, TheFirstLockShowsItsBadgeFromAPictureMadeAheadOffThePaint)
{
    // The badge's picture (a symbol over a blurred shadow) took most of the
    // frame that first showed a lock on a large board: the view makes it
    // on a worker before any card is locked.
    auto card = canvasCard(QStringLiteral("card"), CardType::image, {100, 100, 400, 300});
    load();
    images.autoColor = QColor(200, 120, 40);
    makeView();
    view->renderFrame();
    const int rendered = SymbolIcons::renderCount();
    card->setIsLocked(true);
    settle();
    ASSERT_EQ(view->layerTree().overlays().lockBadges.size(), 1u);
    const QImage frame = view->renderFrame();
    EXPECT_EQ(SymbolIcons::renderCount(), rendered) << "no symbol drawn for the lock's frame";
    // The white lock stands in its 240-point box at the card's top right.
    const QRectF box = view->layerTree().overlays().lockBadges[0].second;
    int white = 0;
    for (int y = int(box.top()); y < int(box.bottom()); ++y) {
        for (int x = int(box.left()); x < int(box.right()); ++x)
            white += frame.pixelColor(x, y).lightness() > 240 ? 1 : 0;
    }
    EXPECT_GT(white, 4000);
}

TEST_F(CanvasViewRender, TheSmoothingSwitchRedrawsAStillCanvas)
{
    canvasCard(QStringLiteral("checks"), CardType::image, {100, 100, 200, 150});
    load();
    vm->canvasState().setImageInterpolation(ImageInterpolation::medium);
    makeView();
    // Black and white squares blown up twelve times: smoothed, their edges
    // blend into greys; sharp, none are left.
    QImage checks(16, 12, QImage::Format_RGB32);
    for (int y = 0; y < checks.height(); ++y) {
        for (int x = 0; x < checks.width(); ++x)
            checks.setPixelColor(x, y, (x + y) % 2 ? Qt::white : Qt::black);
    }
    ASSERT_FALSE(images.requests.empty());
    for (size_t i = 0; i < images.requests.size(); ++i)
        images.complete(i, checks);
    settle();
    const auto greys = [](const QImage& frame) {
        int count = 0;
        for (int y = 105; y < 245; ++y) {
            for (int x = 105; x < 295; ++x) {
                const int l = frame.pixelColor(x, y).lightness();
                count += l > 40 && l < 215 ? 1 : 0;
            }
        }
        return count;
    };
    ASSERT_GT(greys(view->renderFrame()), 1000);
    for (const ImageInterpolation interpolation : {ImageInterpolation::none, ImageInterpolation::medium}) {
        vm->canvasState().setImageInterpolation(interpolation);
        settle();
        if (interpolation == ImageInterpolation::none)
            EXPECT_EQ(greys(view->renderFrame()), 0);
        else
            EXPECT_GT(greys(view->renderFrame()), 1000);
    }
}

TEST_F(CanvasViewRender, AMovingCardLeavesNoCopyAtItsStartPlace)
{
    auto card = canvasCard(QStringLiteral("red"), CardType::image, {100, 100, 200, 150});
    load();
    images.autoColor = Qt::red;
    makeView();
    select({card});
    ASSERT_TRUE(isColor(view->renderFrame().pixelColor(150, 120), Qt::red)); // the cached layer holds the card
    press({200, 175});
    move({300, 175});
    move({400, 175});
    const QImage frame = view->renderFrame();
    EXPECT_TRUE(isColor(frame.pixelColor(350, 120), Qt::red));
    EXPECT_FALSE(isColor(frame.pixelColor(150, 120), Qt::red));
    release({400, 175});
    settle();
    const QImage after = view->renderFrame();
    EXPECT_TRUE(isColor(after.pixelColor(350, 120), Qt::red));
    EXPECT_FALSE(isColor(after.pixelColor(150, 120), Qt::red));
}

TEST_F(CanvasViewRender, ARotatedCardCoversItsTurnedCorners)
{
    // A 300 x 60 card turned upright about its centre (250, 230).
    auto card = canvasCard(QStringLiteral("bar"), CardType::image, {100, 200, 300, 60});
    card->setRotation(3.14159265358979323846 / 2);
    load();
    images.autoColor = Qt::green;
    makeView();
    const QImage frame = view->renderFrame();
    EXPECT_TRUE(isColor(frame.pixelColor(250, 95), Qt::green));  // near the top end
    EXPECT_TRUE(isColor(frame.pixelColor(250, 370), Qt::green)); // near the bottom end
    EXPECT_FALSE(isColor(frame.pixelColor(110, 230), Qt::green)); // where the unrotated left end was
    EXPECT_FALSE(isColor(frame.pixelColor(390, 230), Qt::green));
}

TEST_F(CanvasViewRender, CardsWithDegenerateSizesAreSkippedWithoutTouchingTheRecord)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto broken = canvasCard(QStringLiteral("nan"), CardType::image, {0, 0, 100, 100});
    broken->setWidth(nan);
    auto flat = canvasCard(QStringLiteral("flat"), CardType::image, {0, 0, 0, 100});
    auto fine = canvasCard(QStringLiteral("fine"), CardType::image, {300, 300, 50, 50});
    load();
    images.autoColor = Qt::blue;
    makeView();
    EXPECT_EQ(view->spatialIndex().indexedCount(), 1);
    EXPECT_FALSE(view->layerTree().node(broken->id())->drawable);
    EXPECT_FALSE(view->topCardAt({10, 10}));
    const QImage frame = view->renderFrame();
    EXPECT_TRUE(isColor(frame.pixelColor(320, 320), Qt::blue));
    EXPECT_TRUE(std::isnan(broken->width()));
    EXPECT_EQ(flat->width(), 0);
    // Selecting all and moving never writes a non-finite value.
    vm->setSelectedCardIDs(ids({broken, fine}));
    settle();
    drag({320, 320}, {360, 340});
    EXPECT_TRUE(std::isfinite(broken->positionX()));
    EXPECT_DOUBLE_EQ(fine->positionX(), 340);
}

TEST_F(CanvasViewRender, StackingDrawsTheSelectionInFrontAndGroupsBehind)
{
    auto under = canvasCard(QStringLiteral("under"), CardType::image, {100, 100, 100, 100});
    under->setOrderIndex(1);
    auto over = canvasCard(QStringLiteral("over"), CardType::image, {150, 150, 100, 100});
    over->setOrderIndex(5);
    load();
    makeView();
    EXPECT_EQ(view->topCardAt({175, 175}), over->id());
    select({under});
    EXPECT_EQ(view->topCardAt({175, 175}), under->id());
    EXPECT_DOUBLE_EQ(view->layerTree().node(under->id())->z, 6);
}

TEST_F(CanvasViewRender, StackPutsTheSmallerCardsInFrontSelectedOrNot)
{
    // The small card is stored behind the large one and hidden under it.
    auto small = canvasCard(QStringLiteral("small"), CardType::image, {500, 400, 80, 60});
    small->setOrderIndex(1);
    auto large = canvasCard(QStringLiteral("large"), CardType::image, {100, 100, 300, 200});
    large->setOrderIndex(5);
    auto other = canvasCard(QStringLiteral("other"), CardType::image, {600, 100, 100, 100});
    other->setOrderIndex(9);
    load();
    makeView();
    const QHash<QUuid, QColor> colours{{small->id(), Qt::blue}, {large->id(), Qt::red}, {other->id(), Qt::green}};
    const auto answer = [&] {
        for (size_t i = 0; i < images.requests.size(); ++i)
            if (images.requests[i].done)
                images.complete(i, ScriptedCanvasImages::solid(colours.value(images.requests[i].id), 400));
        settle();
    };
    answer();
    select({small, large});
    BoardLayoutTools tools(*defaults, clock);
    ASSERT_TRUE(tools.align(ids({small, large}), vm.get(), CanvasAlign::Mode::stack(std::nullopt)));
    settle();
    answer();
    // Both centred on one point: the small card in front, with the selection on and after it.
    const QPointF centre = view->currentViewport().toView(frameOf(large).center());
    EXPECT_TRUE(isColor(view->renderFrame().pixelColor(centre.toPoint()), Qt::blue));
    vm->setSelectedCardIDs({});
    settle();
    EXPECT_TRUE(isColor(view->renderFrame().pixelColor(centre.toPoint()), Qt::blue));
    EXPECT_EQ(view->topCardAt(centre), small->id());
    // A stacked card stands in front of the cards it was not stacked with.
    EXPECT_GT(view->layerTree().node(large->id())->z, view->layerTree().node(other->id())->z);
}

TEST_F(CanvasViewRender, LevelsFollowTheCardsWidthOnScreen)
{
    auto card = canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 200, 150});
    load();
    images.autoColor = Qt::red;
    makeView({1000, 800});
    // 200 of 1000 points: coverage 20, level 512.
    EXPECT_EQ(view->loadedLevel(card->id()), 512);
    view->performZoom(2.0, {0, 0}); // scale 3: coverage 60, the full image
    EXPECT_EQ(view->loadedLevel(card->id()), 512); // nothing loads while zooming
    vm->canvasState().setIsZooming(false);
    settle();
    EXPECT_EQ(view->loadedLevel(card->id()), 0);
    EXPECT_EQ(images.requests.back().level, 0);
}

TEST_F(CanvasViewRender, CardsTooSmallForTheTinyImageShowTheirMicroPictureWithoutALoad)
{
    auto red = canvasCard(QStringLiteral("red"), CardType::image, {0, 0, 200, 150});
    auto green = canvasCard(QStringLiteral("green"), CardType::image, {300, 0, 200, 150});
    auto bare = canvasCard(QStringLiteral("bare"), CardType::image, {600, 0, 200, 150});
    load();
    images.micro.insert(red->id(), ScriptedCanvasImages::solid(Qt::red, 16));
    images.micro.insert(green->id(), ScriptedCanvasImages::solid(Qt::green, 16));
    vm->canvasState().setCanvasScale(0.05); // 10 points on screen
    makeView({1000, 800});
    EXPECT_EQ(view->loadedLevel(red->id()), CanvasLevelOfDetail::micro);
    EXPECT_EQ(view->loadedLevel(green->id()), CanvasLevelOfDetail::micro);
    const auto* node = view->layerTree().node(red->id());
    ASSERT_TRUE(node && node->image);
    EXPECT_EQ(node->image->picture().pixelColor(3, 3), QColor(Qt::red));
    // Only the card without one is loaded, at the 64-pixel level.
    ASSERT_EQ(images.requests.size(), 1u);
    EXPECT_EQ(images.requests[0].id, bare->id());
    EXPECT_EQ(images.requests[0].level, 64);

    // Each step with its hysteresis: (scale, level shown after it).
    images.autoColor = Qt::blue;
    const std::vector<std::pair<double, int>> steps = {
        {0.07, CanvasLevelOfDetail::micro},      // 14 points: still the 16-pixel picture
        {0.1, 64},                               // 20: the 64-pixel image
        {0.05, CanvasLevelOfDetail::micro},      // 10: a larger image given up for the micro picture
        {0.035, CanvasLevelOfDetail::micro},     // 7
        {0.025, CanvasLevelOfDetail::microSmall}, // 5: the 8-pixel picture
        {0.035, CanvasLevelOfDetail::microSmall}, // 7: kept
        {0.045, CanvasLevelOfDetail::micro},     // 9
    };
    for (const auto& [scale, level] : steps) {
        SCOPED_TRACE(scale);
        vm->canvasState().setCanvasScale(scale);
        settle();
        EXPECT_EQ(view->loadedLevel(red->id()), level);
        const auto* shown = view->layerTree().node(red->id());
        ASSERT_TRUE(shown && shown->image);
        EXPECT_EQ(shown->image->size().width(), level);
    }
}

TEST_F(CanvasViewRender, AReplacedLoadNeverAssigns)
{
    auto card = canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 200, 150});
    load();
    makeView({1000, 800});
    ASSERT_EQ(images.requests.size(), 1u);
    EXPECT_EQ(images.requests[0].level, 512);
    // The card changes: a new load of the same level replaces the first.
    card->setIsGrayscale(true);
    settle();
    ASSERT_EQ(images.requests.size(), 2u);
    images.complete(1, ScriptedCanvasImages::solid(Qt::green, 512));
    settle();
    images.complete(0, ScriptedCanvasImages::solid(Qt::red, 512));
    settle();
    const auto* node = view->layerTree().node(card->id());
    ASSERT_TRUE(node->image);
    // Grey green, never the stale red.
    const QColor shown = node->image->picture().pixelColor(10, 10);
    EXPECT_EQ(shown.red(), shown.green());
    EXPECT_GT(shown.green(), 100);
    EXPECT_EQ(view->loadsInFlight(), 0);
}

TEST_F(CanvasViewRender, AFailedLoadIsTriedAgainByTheNextPass)
{
    auto card = canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 200, 150});
    load();
    makeView({1000, 800});
    images.complete(0, QImage());
    settle();
    EXPECT_FALSE(view->loadedLevel(card->id()));
    view->syncNow();
    settle();
    EXPECT_EQ(images.requests.size(), 2u);
}

TEST_F(CanvasViewRender, AFailedLoadIsTriedAgainLaterWithoutAnyOtherChange)
{
    // As for a card pasted a moment ago, not yet in the store the caches read.
    auto card = canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 200, 150});
    load();
    makeView({1000, 800});
    images.complete(0, QImage());
    settle();
    ASSERT_EQ(images.requests.size(), 1u);
    scheduler.advance(0.5);
    settle();
    ASSERT_EQ(images.requests.size(), 2u);
    // The next failure waits twice as long.
    images.complete(1, QImage());
    settle();
    scheduler.advance(0.9);
    settle();
    EXPECT_EQ(images.requests.size(), 2u);
    scheduler.advance(0.2);
    settle();
    ASSERT_EQ(images.requests.size(), 3u);
    images.complete(2, ScriptedCanvasImages::solid(Qt::red, images.requests[2].level));
    settle();
    EXPECT_TRUE(view->loadedLevel(card->id()));
    // A card whose image never comes is given up after a few tries.
    auto broken = canvasCard(QStringLiteral("broken"), CardType::image, {300, 0, 200, 150});
    load();
    settle();
    for (int round = 0; round < 8; ++round) {
        for (size_t i = 0; i < images.requests.size(); ++i) {
            if (images.requests[i].id == broken->id() && images.requests[i].done)
                images.complete(i, QImage());
        }
        settle();
        scheduler.advance(20);
        settle();
    }
    const auto asked = std::count_if(images.requests.begin(), images.requests.end(),
                                     [&](const auto& r) { return r.id == broken->id(); });
    EXPECT_EQ(asked, 6);
}

TEST_F(CanvasViewRender, WarmUpIsBudgetedPerPassAndInFlight)
{
    for (int i = 0; i < 30; ++i)
        canvasCard(QStringLiteral("far %1").arg(i), CardType::image, {10000.0 + i * 200, 10000, 100, 100});
    load();
    makeView();
    EXPECT_EQ(images.requests.size(), size_t(CanvasLevelOfDetail::warmupPerSync));
    EXPECT_EQ(view->warmupsInFlight(), CanvasLevelOfDetail::warmupPerSync);
    for (const auto& request : images.requests)
        EXPECT_EQ(request.level, 64);
    view->syncNow();
    EXPECT_EQ(images.requests.size(), 30u);
}

TEST_F(CanvasViewRender, OffScreenImagesFallBackToTheSmallestUnderTheBudget)
{
    std::vector<CardPtr> cards;
    for (int i = 0; i < 3; ++i)
        cards.push_back(canvasCard(QStringLiteral("c%1").arg(i), CardType::image, {i * 400.0, 0, 300, 200}));
    load();
    images.autoColor = Qt::red;
    makeView({1000, 800});
    for (const auto& card : cards)
        images.tiny.insert(card->id(), ScriptedCanvasImages::solid(Qt::red, 64));
    view->setImageBudgetBytes(1);
    // Pan far away: every card is off screen and over budget.
    vm->canvasState().setCanvasOffset({-50000, -50000});
    settle();
    for (const auto& card : cards)
        EXPECT_EQ(view->loadedLevel(card->id()), 64) << card->name().toStdString();
    EXPECT_EQ(view->offscreenImageBytes(), 0);
    // Coming back loads the big level again.
    vm->canvasState().setCanvasOffset({0, 0});
    settle();
    EXPECT_EQ(view->loadedLevel(cards[0]->id()), 512);
}

TEST_F(CanvasViewRender, ObserversAreGoneWithTheView)
{
    canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 100, 100});
    load();
    makeView();
    const int before = notifications.observerCount(NotificationNames::forceCanvasViewportUpdate);
    view.reset();
    EXPECT_EQ(notifications.observerCount(NotificationNames::forceCanvasViewportUpdate), before - 1);
    notifications.post(NotificationNames::reinitializeModelContainer);
    notifications.post(NotificationNames::forceCanvasViewportUpdate);
    makeView();
    EXPECT_EQ(view->layerTree().nodes().size(), 1u);
}

TEST_F(CanvasViewRender, AnAnimationTickFromAnotherStateChangesNothing)
{
    canvasCard(QStringLiteral("card"), CardType::image, {0, 0, 100, 100});
    load();
    makeView();
    int other = 0;
    notifications.post(NotificationNames::canvasViewportAnimationTick, &other, {{QStringLiteral("scale"), 3.0}});
    EXPECT_DOUBLE_EQ(view->currentViewport().scale, 1.0);
    notifications.post(NotificationNames::canvasViewportAnimationTick, &vm->canvasState(),
                       {{QStringLiteral("offsetWidth"), 20.0}});
    EXPECT_DOUBLE_EQ(view->currentViewport().scale, 1.0);
    EXPECT_DOUBLE_EQ(view->currentViewport().offset.x(), 20.0);
    notifications.post(NotificationNames::forceCanvasViewportUpdate);
    EXPECT_DOUBLE_EQ(view->currentViewport().offset.x(), 0.0);
}

TEST_F(CanvasViewRender, CardsOnScreenAreAskedForFirstAndAheadOfTheMarginAroundTheView)
{
    // Made first: cards just right of an 800-point view, inside its margin.
    std::vector<CardPtr> margin;
    for (int i = 0; i < 4; ++i) {
        margin.push_back(canvasCard(QStringLiteral("margin %1").arg(i), CardType::image, {820, 20.0 + i * 120, 100, 80}));
        margin.back()->setOrderIndex(i);
    }
    auto shown = canvasCard(QStringLiteral("shown"), CardType::image, {100, 100, 200, 150});
    shown->setOrderIndex(10);
    load();
    makeView();
    ASSERT_EQ(images.requests.size(), 5u);
    EXPECT_EQ(images.requests[0].id, shown->id());
    EXPECT_TRUE(images.requests[0].highPriority);
    for (size_t i = 1; i < images.requests.size(); ++i) {
        EXPECT_NE(images.requests[i].id, shown->id());
        EXPECT_FALSE(images.requests[i].highPriority) << i;
    }
}

// The raster renderer, counting whole frames and rectangles drawn.
class CountingRenderer final : public CanvasRenderer {
public:
    void drawCards(QPainter& painter, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                   const CanvasViewport& viewport, const QRect& clip, const CanvasRenderOptions& options) override
    {
        ++rectangles;
        raster.drawCards(painter, tree, index, viewport, clip, options);
    }
    void drawNodes(QPainter& painter, const CanvasLayerTree& tree, const std::vector<int>& nodes,
                   const CanvasViewport& viewport, const CanvasRenderOptions& options) override
    {
        raster.drawNodes(painter, tree, nodes, viewport, options);
    }
    void drawOverlays(QPainter& painter, const CanvasOverlays& overlays, const CanvasViewport& viewport) override
    {
        raster.drawOverlays(painter, overlays, viewport);
    }
    void renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                     const CanvasViewport& viewport, const CanvasRenderOptions& options) override
    {
        ++wholeFrames;
        if (onWholeFrame)
            onWholeFrame();
        raster.renderCards(target, tree, index, viewport, options);
    }
    RasterCanvasRenderer raster;
    int wholeFrames = 0;
    int rectangles = 0;
    std::function<void()> onWholeFrame;
};

CountingRenderer* countFrames(CanvasView& view)
{
    auto counting = std::make_unique<CountingRenderer>();
    CountingRenderer* renderer = counting.get();
    view.setRenderer(std::move(counting));
    return renderer;
}

TEST_F(CanvasViewRender, AnArrivingImageRedrawsItsRectangleUnderTheCardsInFrontOfIt)
{
    auto back = canvasCard(QStringLiteral("back"), CardType::image, {100, 100, 200, 150});
    back->setOrderIndex(1);
    auto front = canvasCard(QStringLiteral("front"), CardType::image, {200, 150, 200, 150});
    front->setOrderIndex(2);
    auto apart = canvasCard(QStringLiteral("apart"), CardType::image, {500, 400, 150, 100});
    apart->setOrderIndex(3);
    load();
    makeView();
    CountingRenderer* renderer = countFrames(*view);
    ASSERT_EQ(images.requests.size(), 3u);
    std::map<QUuid, QColor> colours{{back->id(), Qt::red}, {front->id(), Qt::green}, {apart->id(), Qt::blue}};
    const auto arrive = [&](const CardPtr& card) {
        images.answer(card->id(), colours[card->id()]);
        settle();
    };
    arrive(front);
    arrive(apart);
    view->renderFrame();
    EXPECT_EQ(renderer->wholeFrames, 1);
    // The card behind arrives last: only its rectangle is drawn again.
    arrive(back);
    const QImage incremental = view->renderFrame().copy();
    EXPECT_EQ(renderer->wholeFrames, 1);
    EXPECT_GE(renderer->rectangles, 1);
    EXPECT_TRUE(isColor(incremental.pixelColor(150, 120), Qt::red));
    EXPECT_TRUE(isColor(incremental.pixelColor(250, 200), Qt::green)); // the front card stays in front
    EXPECT_TRUE(isColor(incremental.pixelColor(600, 450), Qt::blue));
    // Exactly what a whole frame draws.
    view->dropCachedFrame();
    const QImage whole = view->renderFrame().copy();
    EXPECT_EQ(renderer->wholeFrames, 2);
    EXPECT_TRUE(incremental == whole);
    // Anything else that changes the cards, a sync, draws a whole frame again.
    view->syncNow();
    view->renderFrame();
    EXPECT_EQ(renderer->wholeFrames, 3);
}

TEST_F(CanvasViewRender, PicturesArrivingTogetherLandOnTheirCardsInViewOrNotAndSkipACardDeletedMeanwhile)
{
    auto kept = canvasCard(QStringLiteral("kept"), CardType::image, {100, 100, 200, 150});
    auto gone = canvasCard(QStringLiteral("gone"), CardType::image, {400, 100, 200, 150});
    auto far = canvasCard(QStringLiteral("far"), CardType::image, {5000, 100, 200, 150});
    load();
    makeView();
    const auto asked = [&](const CardPtr& card) {
        return std::any_of(images.requests.begin(), images.requests.end(),
                           [&](const auto& request) { return request.id == card->id(); });
    };
    ASSERT_TRUE(asked(kept) && asked(gone) && asked(far));
    select({gone});
    view->deleteSelection();
    settle();
    // Every answer is handed over in one delivery, the deleted card's too.
    images.answer(kept->id(), Qt::red);
    images.answer(gone->id(), Qt::green);
    images.answer(far->id(), Qt::blue);
    settle();
    EXPECT_TRUE(view->loadedLevel(kept->id()).has_value());
    EXPECT_TRUE(view->loadedLevel(far->id()).has_value()) << "a card out of view keeps what arrived for it";
    EXPECT_FALSE(view->loadedLevel(gone->id()).has_value());
    const QImage frame = view->renderFrame().copy();
    EXPECT_TRUE(isColor(frame.pixelColor(200, 170), Qt::red));
    EXPECT_FALSE(isColor(frame.pixelColor(500, 170), Qt::green)) << "nothing drawn where the deleted card was";
    // Brought into view, the card out of sight shows the picture it got then.
    vm->canvasState().setCanvasOffset({-4900, 0});
    settle();
    EXPECT_TRUE(isColor(view->renderFrame().pixelColor(200, 170), Qt::blue));
}

TEST_F(CanvasViewRender, AnImageArrivingDuringAPanIsDrawnWhereTheShiftedLayerShowsIt)
{
    auto back = canvasCard(QStringLiteral("back"), CardType::image, {100, 100, 200, 150});
    back->setOrderIndex(1);
    auto front = canvasCard(QStringLiteral("front"), CardType::image, {200, 150, 200, 150});
    front->setOrderIndex(2);
    load();
    makeView();
    CountingRenderer* renderer = countFrames(*view);
    ASSERT_EQ(images.requests.size(), 2u);
    // Delivered without a sync: the pan goes on.
    const auto arrive = [&](const CardPtr& card, QColor colour) {
        images.answer(card->id(), colour);
        images.deliver();
        view->imagePool().waitForDone();
        QCoreApplication::processEvents();
    };
    arrive(front, Qt::green);
    view->renderFrame();
    ASSERT_EQ(renderer->wholeFrames, 1);
    // A pan step, and the card behind arrives before the frame is drawn.
    vm->canvasState().setIsPanning(true);
    vm->canvasState().setCanvasOffset({-30, 20});
    arrive(back, Qt::red);
    const QImage panned = view->renderFrame().copy();
    EXPECT_EQ(renderer->wholeFrames, 1);
    EXPECT_TRUE(isColor(panned.pixelColor(80, 130), Qt::red));    // canvas (110, 110)
    EXPECT_TRUE(isColor(panned.pixelColor(220, 230), Qt::green)); // the front card stays in front
    // Exactly what a whole frame draws.
    view->dropCachedFrame();
    EXPECT_TRUE(panned == view->renderFrame());
    EXPECT_EQ(renderer->wholeFrames, 2);
    vm->canvasState().setIsPanning(false);
}

// The first frame on screen of a board of many cards has its layer drawn
// in the sync before the paint, which only copies it; below the size, the
// paint draws it. Either way that first frame shows every card with its picture.
TEST_F(CanvasViewRender, TheFirstFrameOnScreenOfALargeBoardIsDrawnAheadOfItsPaint)
{
    for (int i = 0; i < 40; ++i)
        canvasCard(QStringLiteral("card %1").arg(i), CardType::image, {(i % 8) * 90.0, (i / 8) * 90.0, 80, 80});
    load();
    images.autoColor = Qt::red;
    for (const size_t aheadFrom : {size_t(40), size_t(41)}) {
        SCOPED_TRACE(aheadFrom);
        makeView();
        view->setTurnBudget({8, 20000, aheadFrom});
        CountingRenderer* renderer = countFrames(*view);
        std::vector<bool> inPaint;
        renderer->onWholeFrame = [&] { inPaint.push_back(view->testAttribute(Qt::WA_WState_InPaintEvent)); };
        std::vector<bool> frames;
        QObject::connect(view.get(), &CanvasView::framePainted,
                         [&frames](bool complete) { frames.push_back(complete); });
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        for (QDeadlineTimer deadline(5000); frames.empty() && !deadline.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_TRUE(frames.front());
        ASSERT_EQ(inPaint.size(), 1u);
        EXPECT_EQ(inPaint.front(), aheadFrom > 40);
        // A card's middle below the toolbar, on the window itself.
        const QImage shown = view->screen()->grabWindow(view->winId()).toImage();
        EXPECT_TRUE(isColor(shown.pixelColor(130, 310), Qt::red));
        view.reset();
    }
}

// A picture that arrives right after a frame waits for the loaded pictures'
// spacing from that frame, however the frame came: a repaint at once after
// the first frame of a show waited for the display server to take that one
// in. The picture still shows in the next frame.
TEST_F(CanvasViewRender, APictureArrivingRightAfterAFrameIsShownAFrameSpacingLater)
{
    auto card = canvasCard(QStringLiteral("late"), CardType::image, {100, 100, 200, 150});
    load();
    makeView();
    std::vector<std::pair<bool, qint64>> frames;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(view.get(), &CanvasView::framePainted,
                     [&](bool complete) { frames.emplace_back(complete, clock.elapsed()); });
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (QDeadlineTimer deadline(5000); frames.empty() && !deadline.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(frames.empty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frames.back().first); // its picture is still on its way
    const qint64 lastFrame = frames.back().second;
    images.answer(card->id(), Qt::red);
    images.deliver();
    const auto complete = [&frames] {
        return std::find_if(frames.begin(), frames.end(), [](const auto& frame) { return frame.first; });
    };
    for (QDeadlineTimer deadline(5000); complete() == frames.end() && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        view->imagePool().waitForDone();
    }
    ASSERT_NE(complete(), frames.end());
    // A timer never fires early: well past most of the spacing, whatever the load.
    EXPECT_GE(complete()->second - lastFrame, 200);
}

} // namespace
} // namespace quorvane::test
