/*
 * Runs the canvas view over real thumbnail and image caches, from files on disk to the pixels of a
 * drawn frame. The fixture writes photos, places cards that show them, and builds the caches, the
 * provider that joins them and the view on top. Decoding happens on worker threads, so tests wait
 * until a frame is complete before reading levels or pixels. Cards are normally loaded before the
 * view is made, and teardown takes the chain apart from the view down. The crop editor tests drive
 * the editor with mouse events sent straight to it.
 */
#include "views/canvas/CanvasViewFixture.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "views/canvas/CanvasCropEditor.h"

#include <QApplication>

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QRadialGradient>
#include <QSemaphore>

namespace quorvane::test {
namespace {

// Photos written as real JPEG files: the canvas reads them through the
// thumbnail and image caches, as in the application.
class CanvasViewCaches : public CanvasViewTest {
protected:
    QString writePhoto(const QString& name, QColor centre, QColor edge, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        // The radius is two thirds of the width. For 640 x 480 that is about 427, and the corners
        // lie 400 from the middle, so they come close to the edge colour.
        QRadialGradient gradient(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() / 1.5);
        gradient.setColorAt(0, centre);
        gradient.setColorAt(1, edge);
        p.fillRect(image.rect(), gradient);
        p.end();
        const QString file = path(name);
        // An ASSERT would not compile here, as it can only return from a function without a
        // result. JPEG also loses some colour, which is why the tests compare these photos against
        // thresholds and not exact values.
        EXPECT_TRUE(image.save(file, "JPEG", 90));
        return file;
    }

    CardPtr photoCard(const QString& name, QColor colour, QRectF frame, double rotation = 0)
    {
        auto card = canvasCard(name, CardType::image, frame);
        // darker(180) divides the brightness by 1.8, so the edge keeps the hue and a test can tell
        // the card by its main channel anywhere on it.
        card->setSourceFilePath(writePhoto(name + QStringLiteral(".jpg"), colour, colour.darker(180), {640, 480}));
        card->setRotation(rotation);
        return card;
    }

    // `count` small cards in rows of `columns`, all showing one shared photo,
    // as a first show of an import.
    std::vector<CardPtr> photoCardsInRows(int count, int columns, QColor centre, QColor edge)
    {
        const QString file = writePhoto(QStringLiteral("shared.jpg"), centre, edge, {320, 240});
        std::vector<CardPtr> cards;
        for (int i = 0; i < count; ++i) {
            // Cells are 80 x 60 and cards 72 x 54, so the middle of a card is its cell's corner
            // plus (36, 27). The pixel checks in the tests rely on these numbers.
            auto card = canvasCard(QStringLiteral("card %1").arg(i), CardType::image,
                                   {double(i % columns) * 80, double(i / columns) * 60, 72, 54});
            card->setSourceFilePath(file);
            cards.push_back(card);
        }
        return cards;
    }

    // The canvas showing `card`'s crop editor, once its image is in.
    CanvasCropEditor& openCropEditor(const CardPtr& card)
    {
        load();
        makeCachedView({800, 600});
        view->show();
        vm->setCroppingCardID(card->id());
        CanvasCropEditor& editor = view->cropEditor();
        // Gives up after 200 rounds and returns the editor all the same, so callers must assert
        // hasImage() before they use it.
        for (int i = 0; i < 200 && !editor.hasImage(); ++i)
            settle();
        return editor;
    }

    void makeCachedView(QSize size)
    {
        makeUnsettledCachedView(size);
        waitUntilDrawn();
    }
    // The view over real caches, nothing loaded yet.
    void makeUnsettledCachedView(QSize size)
    {
        ThumbnailCache::Config config;
        config.folder = path(QStringLiteral("thumbnails"));
        config.scheduler = &scheduler;
        config.notifications = &notifications;
        config.maxThreads = 2;
        thumbnailCache = std::make_unique<ThumbnailCache>(std::move(config));
        imageCache = std::make_unique<ImageCache>();
        // Built on references to both caches, so it has to be destroyed before them; TearDown()
        // keeps that order.
        provider = std::make_unique<CacheCanvasImageProvider>(*thumbnailCache, *imageCache);
        CanvasView::Services services;
        services.images = provider.get();
        services.scheduler = &scheduler;
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(size);
    }
    // Until every visible card shows its image (decodes run on workers).
    void waitUntilDrawn()
    {
        // Each round lets the view ask for pictures, waits for the workers, lets the results be
        // delivered and then paints. After 20 seconds it returns without failing, and the test's
        // own checks report what is absent.
        QElapsedTimer waited;
        waited.start();
        bool complete = false;
        const auto connection =
            QObject::connect(view.get(), &CanvasView::framePainted, [&complete](bool all) { complete = all; });
        while (waited.elapsed() < 20000) {
            settle();
            thumbnailCache->waitForIdleForTesting();
            settle();
            view->renderFrame();
            // A complete frame is not enough by itself: a load still under way could change a card
            // after the wait has ended.
            if (complete && view->loadsInFlight() == 0)
                break;
        }
        // The slot writes to a local variable, so it must not outlive this function.
        QObject::disconnect(connection);
    }

    void TearDown() override
    {
        // Users go before what they use: the view, then the provider, then the caches. The
        // thumbnail workers finish before their cache is destroyed; the pointer is null if the
        // test never made a view.
        view.reset();
        provider.reset();
        if (thumbnailCache)
            thumbnailCache->waitForIdleForTesting();
        thumbnailCache.reset();
        imageCache.reset();
        CanvasViewTest::TearDown();
    }

    std::unique_ptr<ThumbnailCache> thumbnailCache;
    std::unique_ptr<ImageCache> imageCache;
    std::unique_ptr<CacheCanvasImageProvider> provider;
};

TEST_F(CanvasViewCaches, PhotosArriveThroughTheCachesAtTheirLevels)
{
    auto big = photoCard(QStringLiteral("big"), QColor(220, 40, 40), {40, 40, 700, 520});
    auto small = photoCard(QStringLiteral("small"), QColor(40, 180, 60), {800, 60, 120, 90});
    auto turned = photoCard(QStringLiteral("turned"), QColor(40, 90, 220), {800, 300, 300, 200}, 0.35);
    load();
    makeCachedView({1200, 700});
    // 700 of 1200 points: the full image; 120: 256; 300: 512.
    EXPECT_EQ(view->loadedLevel(big->id()), 0);
    EXPECT_EQ(view->loadedLevel(small->id()), 256);
    EXPECT_EQ(view->loadedLevel(turned->id()), 512);
    const QImage frame = view->renderFrame();
    if (qEnvironmentVariableIsSet("QUORVANE_CANVAS_TEST_SHOT"))
        frame.save(qEnvironmentVariable("QUORVANE_CANVAS_TEST_SHOT"));
    // The middle of the big card: 40 + 700 / 2 and 40 + 520 / 2. The other two points are the
    // middles of their cards as well, and a turn about the middle leaves that point where it was.
    const QColor centre = frame.pixelColor(390, 300);
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 90);
    EXPECT_GT(frame.pixelColor(860, 105).green(), 120);
    EXPECT_GT(frame.pixelColor(950, 400).blue(), 150);
}

TEST_F(CanvasViewCaches, EveryOneOfManyPhotosArrivingTogetherReachesItsCard)
{
    // Small cards side by side, as a first show of an import: their images
    // come back in bursts and are handed to the cards together.
    const std::vector<CardPtr> cards = photoCardsInRows(150, 15, QColor(220, 200, 40), QColor(90, 80, 10));
    load();
    makeCachedView({1200, 600});
    EXPECT_EQ(view->loadsInFlight(), 0);
    int shown = 0;
    // A card counts once it has a level at all; which level it got does not matter here.
    for (const auto& card : cards)
        shown += view->loadedLevel(card->id()).has_value() ? 1 : 0;
    EXPECT_EQ(shown, int(cards.size()));
    const QImage frame = view->renderFrame();
    // The last card, number 149, stands in column 14 of row 9, so its middle is at (1156, 567),
    // just inside the 1200 x 600 view.
    EXPECT_GT(frame.pixelColor(14 * 80 + 36, 9 * 60 + 27).green(), 60) << "the last card shows its picture";
}

TEST_F(CanvasViewCaches, ACardDeletedWhileItsPictureIsMadeGetsNoneAndTheOthersAllGetTheirs)
{
    const std::vector<CardPtr> cards = photoCardsInRows(60, 10, QColor(40, 200, 220), QColor(10, 80, 90));
    load();
    makeUnsettledCachedView({1000, 600});
    // The decoders held while the view asks for every picture.
    QSemaphore hold;
    // With a single thread, occupied by a job that waits on the semaphore, no picture can be made
    // until release(). Without this the loads might be over before the card is deleted, and the
    // test would prove nothing.
    thumbnailCache->threadPool().setMaxThreadCount(1);
    thumbnailCache->threadPool().start([&hold] { hold.acquire(); });
    settle();
    ASSERT_GT(view->loadsInFlight(), 0);
    // Ten to a row, card 25 stands in row 2, column 5; the pixel checks at the end use that place
    // and its right-hand neighbour.
    const CardPtr deleted = cards[25];
    vm->setSelectedCardIDs({deleted->id()});
    view->deleteSelection();
    settle();
    // Has to come before waitUntilDrawn(), which waits for the same thread pool and would
    // otherwise never see it idle.
    hold.release();
    waitUntilDrawn();
    EXPECT_EQ(view->loadsInFlight(), 0);
    EXPECT_FALSE(view->loadedLevel(deleted->id()).has_value());
    for (size_t i = 0; i < cards.size(); ++i) {
        if (cards[i] != deleted) {
            EXPECT_TRUE(view->loadedLevel(cards[i]->id()).has_value()) << "card " << i;
        }
    }
    // Where the deleted card stood, the backdrop shows.
    const QImage frame = view->renderFrame();
    EXPECT_LT(frame.pixelColor(5 * 80 + 36, 2 * 60 + 27).lightness(), 40);
    EXPECT_GT(frame.pixelColor(6 * 80 + 36, 2 * 60 + 27).blue(), 60);
}

TEST_F(CanvasViewCaches, FarOutCardsDrawTheStoresMicroPicturesAndKeepThemWhenItsFileIsRewritten)
{
    auto red = photoCard(QStringLiteral("red"), QColor(230, 30, 30), {0, 0, 200, 150});
    auto grey = photoCard(QStringLiteral("grey"), QColor(30, 200, 30), {300, 0, 200, 150});
    // Grey and flipped, this card cannot use the stored pixels as they are, unlike the red one.
    grey->setIsGrayscale(true);
    grey->setIsFlippedHorizontal(true);
    load();
    // 20 points: the 64-pixel thumbnails, which make the micro pictures.
    vm->canvasState().setCanvasScale(0.1);
    makeCachedView({800, 600});
    ASSERT_EQ(view->loadedLevel(red->id()), 64);
    // An ASSERT in here leaves only the lambda, so the test goes on after a failure.
    const auto expectMicroPictures = [&](const char* when) {
        SCOPED_TRACE(when);
        vm->canvasState().setCanvasScale(0.05); // 10 points
        waitUntilDrawn();
        ASSERT_EQ(view->loadedLevel(red->id()), CanvasLevelOfDetail::micro);
        ASSERT_EQ(view->loadedLevel(grey->id()), CanvasLevelOfDetail::micro);
        const CanvasNodeImage* plain = view->layerTree().node(red->id())->image.get();
        ASSERT_TRUE(plain && !plain->isNull());
        EXPECT_TRUE(plain->image.isNull()) << "the store's pixels, borrowed";
        EXPECT_FALSE(view->layerTree().node(grey->id())->image->image.isNull()) << "greyed: a copy of its own";
        const QImage frame = view->renderFrame();
        // At 0.05 the red card covers 10 x 7.5 pixels from the origin and the grey one starts at x
        // = 15, so x = 5 and x = 20 are their middles.
        const QColor r = frame.pixelColor(5, 3), g = frame.pixelColor(20, 3);
        EXPECT_GT(r.red(), 120);
        EXPECT_LT(r.green(), 60);
        // Equal red and green show that the green photo was drawn without its colour; the next
        // check rules out plain black.
        EXPECT_NEAR(g.red(), g.green(), 2);
        EXPECT_GT(g.green(), 40);
    };
    expectMicroPictures("made in this session");
    // The file is written and read back: the cards keep what they borrowed.
    thumbnailCache->writeMicroStoreNow();
    settle();
    const QImage frame = view->renderFrame();
    EXPECT_GT(frame.pixelColor(5, 3).red(), 120);
    // Back to 20 points, so that the cards leave the micro level and the second call has to bring
    // them down to it again.
    vm->canvasState().setCanvasScale(0.1);
    waitUntilDrawn();
    expectMicroPictures("from the file");
}

TEST_F(CanvasViewCaches, AThumbnailLoadCallsBackOnceAndOnlyAfterReturningMadeOrInMemory)
{
    auto card = photoCard(QStringLiteral("photo"), QColor(40, 200, 90), {0, 0, 300, 200});
    load();
    makeCachedView({800, 600});
    // The first pass has to make the 128-pixel thumbnail; the second asks for the same one again,
    // when it is already there.
    for (const char* when : {"made now", "in memory"}) {
        int calls = 0;
        QImage delivered;
        provider->load(*card, 128, true, [&](QImage image) {
            ++calls;
            delivered = std::move(image);
        });
        // No call may come from inside load(), even when the picture is ready, so callers can
        // finish their own bookkeeping first.
        EXPECT_EQ(calls, 0) << when;
        QElapsedTimer waited;
        waited.start();
        while (calls == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The loop stops at the first call. Letting the workers and the event queue run dry gives
        // a wrong second call the time to be counted.
        thumbnailCache->waitForIdleForTesting();
        settle();
        EXPECT_EQ(calls, 1) << when;
        ASSERT_FALSE(delivered.isNull()) << when;
        // The 640 x 480 photo fits into 128 by its longer side, whatever the proportions of the
        // card's frame.
        EXPECT_EQ(std::max(delivered.width(), delivered.height()), 128) << when;
        EXPECT_GT(delivered.pixelColor(delivered.width() / 2, delivered.height() / 2).green(), 150) << when;
    }
}

TEST_F(CanvasViewCaches, ACardNotSavedYetGetsItsThumbnailFromItsOwnBytesWithItsCrop)
{
    // Made while the board is still empty, and load() is not called in this test, so the card
    // below exists only in memory.
    makeCachedView({800, 600});
    // Inserted after the last save: the store the thumbnail cache reads has no row for it.
    auto fresh = canvasCard(QStringLiteral("fresh"), CardType::image, {0, 0, 400, 300});
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG loses nothing, so the delivered colour can be compared exactly at the end.
    picture.save(&buffer, "PNG");
    fresh->setContent(bytes);
    fresh->setCropWidth(0.5);
    // Tells the provider which cards have no row yet, so that it turns to the card's own bytes for
    // them.
    provider->setUnsavedCards([&fresh](const QUuid& id) { return id == fresh->id(); });
    QImage delivered;
    bool called = false;
    provider->load(*fresh, 256, true, [&](QImage image) {
        delivered = std::move(image);
        called = true;
    });
    EXPECT_FALSE(called); // never before load() returns
    QElapsedTimer waited;
    waited.start();
    while (!called && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(called);
    ASSERT_FALSE(delivered.isNull());
    // 400 x 300 scales to 256 x 192 first, and the crop of half the width then leaves 128.
    EXPECT_EQ(delivered.size(), QSize(128, 192)); // 256 x 192, the left half kept
    EXPECT_EQ(delivered.pixelColor(10, 10), QColor(30, 160, 220));
}

TEST_F(CanvasViewCaches, SelectionHandlesAndLockBadgesKeepTheirSizeOnScreen)
{
    auto a = photoCard(QStringLiteral("a"), QColor(200, 120, 40), {100, 100, 400, 300});
    auto b = photoCard(QStringLiteral("b"), QColor(120, 60, 200), {600, 150, 300, 300}, -0.2);
    auto locked = photoCard(QStringLiteral("locked"), QColor(60, 160, 160), {100, 500, 500, 350});
    locked->setIsLocked(true);
    load();
    vm->canvasState().setCanvasScale(0.5);
    makeCachedView({800, 600});
    select({a, b});
    // Clear of the toolbar across the top.
    vm->canvasState().setCanvasOffset({0, 100});
    for (double scale : {0.5, 1.0}) {
        vm->canvasState().setCanvasScale(scale);
        settle();
        const QImage frame = view->renderFrame();
        // One picture for each scale: a name such as shot.png becomes shot-0.5.png and shot-1.png.
        if (qEnvironmentVariableIsSet("QUORVANE_CANVAS_TEST_SHOT"))
            frame.save(qEnvironmentVariable("QUORVANE_CANVAS_TEST_SHOT").replace(QStringLiteral(".png"),
                                                                                 QStringLiteral("-%1.png").arg(scale)));
        // The group box's top-left corner: a blue bracket whose vertex lies 4
        // view points outside the padded corner of the selection's bounds,
        // its arm reaching 8 past the corner; the top edge handle an 8-point
        // white square. The hit squares are 24 view points.
        const auto& overlays = view->layerTree().overlays();
        // Both are dereferenced below, so the test has to stop here if either is absent.
        ASSERT_TRUE(overlays.handles[0] && overlays.handles[1]);
        // Overlays are kept in canvas points, so their size must change against the scale: 16
        // points wide at 0.5 and 8 at 1.0 both give 8 on screen.
        EXPECT_NEAR(overlays.handles[1]->width() * scale, 8.0, 1e-9);
        EXPECT_NEAR(overlays.handleHitAreas[0]->width() * scale, 24.0, 1e-9);
        // Canvas to view by hand: times the scale, plus the canvas offset of (0, 100) set above.
        const QPointF corner = overlays.handles[0]->center() * scale + QPointF(0, 100);
        const auto blue = [&](QPointF p) {
            const QColor c = frame.pixelColor(p.toPoint());
            return c.blue() > 200 && c.red() < 80;
        };
        // With the vertex at (-4, -4) and arms reaching to 8, the points at 6 lie on the arms and
        // the one at 12 is past the end.
        EXPECT_TRUE(blue(corner + QPointF(-4, -4))) << scale;
        EXPECT_TRUE(blue(corner + QPointF(6, -4))) << scale;
        EXPECT_TRUE(blue(corner + QPointF(-4, 6))) << scale;
        EXPECT_FALSE(blue(corner + QPointF(12, -4))) << "the arm ends" << scale;
        const QPointF top = overlays.handles[1]->center() * scale + QPointF(0, 100);
        EXPECT_EQ(frame.pixelColor(top.toPoint()), QColor(Qt::white)) << scale;
    }
    // The badge scales with its card: 240 canvas points.
    ASSERT_EQ(view->layerTree().overlays().lockBadges.size(), 1u);
    EXPECT_EQ(view->layerTree().overlays().lockBadges[0].second.width(), 240);
}

TEST_F(CanvasViewCaches, CropHandlesAreHaloedAccentBracketsWithResizeCursorsAndA24PointHitSquare)
{
    auto card = photoCard(QStringLiteral("crop"), QColor(40, 160, 60), {100, 100, 400, 300});
    CanvasCropEditor& editor = openCropEditor(card);
    ASSERT_TRUE(editor.hasImage());
    const QRectF image = editor.imageRectInCard();
    const QTransform toView = editor.cardToView();
    const QImage shot = editor.grab().toImage();
    const QColor accent = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // A tolerance of 40 in each channel allows for the soft edges of thin lines.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
            && std::abs(a.blue() - b.blue()) < 40;
    };
    // The top-left bracket runs 1.5 points inside the rectangle's sides, 16 long.
    EXPECT_TRUE(near(shot.pixelColor(toView.map(image.topLeft() + QPointF(1.5, 10)).toPoint()), accent));
    EXPECT_TRUE(near(shot.pixelColor(toView.map(image.topLeft() + QPointF(10, 1.5)).toPoint()), accent));
    EXPECT_TRUE(near(shot.pixelColor(toView.map(image.topLeft() + QPointF(3, 10)).toPoint()), Qt::white))
        << "the white halo beside the bracket";
    EXPECT_LT(shot.pixelColor(toView.map(image.topLeft() + QPointF(8, 8)).toPoint()).lightness(), 120)
        << "the photo, no filled square, inside the bracket";

    // The handle's centre lies 8 points inside the corner on both axes, half of the bracket's
    // length of 16.
    const QPointF handle = toView.map(image.topLeft() + QPointF(8, 8));
    // Sent straight to the editor with no button down, so the real pointer's position plays no
    // part.
    const auto hover = [&](QPointF p) {
        QMouseEvent move(QEvent::MouseMove, p, editor.mapToGlobal(p), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(&editor, &move);
        return editor.cursor().shape();
    };
    // The square reaches 12 points from its centre, so 11 is inside and 14, tried below, is
    // outside.
    EXPECT_EQ(hover(handle + QPointF(11, 11)), Qt::SizeFDiagCursor) << "inside the 24-point square";
    EXPECT_EQ(hover(toView.map(image.topRight() + QPointF(-8, 8))), Qt::SizeBDiagCursor);
    EXPECT_NE(hover(handle + QPointF(14, 14)), Qt::SizeFDiagCursor) << "outside it";

    // A press 14 points off the handle's centre moves the rectangle rather than reshaping it.
    const auto dragFrom = [&](QPointF from) {
        // Presses and moves but does not release, so the crop returned is the one in mid-drag and
        // the caller has to end the drag.
        const QPointF to = from + QPointF(30, 30);
        QMouseEvent down(QEvent::MouseButtonPress, from, editor.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&editor, &down);
        QMouseEvent drag(QEvent::MouseMove, to, editor.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&editor, &drag);
        return editor.workingCrop();
    };
    const QRectF whole = editor.workingCrop();
    EXPECT_DOUBLE_EQ(dragFrom(handle + QPointF(14, 14)).width(), whole.width());
    // Ends the first drag, so that the next press starts a new one and can take hold of the
    // handle.
    QMouseEvent up(QEvent::MouseButtonRelease, handle, editor.mapToGlobal(handle), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&editor, &up);
    EXPECT_LT(dragFrom(handle + QPointF(11, 11)).width(), whole.width());
}

TEST_F(CanvasViewCaches, TheCropEditorShowsTheWholeImageAndWritesTheCropAtTheEndOfADrag)
{
    // A 640 x 480 photo on a card of the same proportions, turned a quarter.
    auto card = photoCard(QStringLiteral("crop"), QColor(200, 60, 60), {100, 100, 400, 300}, 3.14159265358979323846 / 2);
    CanvasCropEditor& editor = openCropEditor(card);
    ASSERT_TRUE(editor.hasImage());
    EXPECT_TRUE(editor.isVisible());
    // The layer tree leaves the card out while the editor draws it, or the cropped card would show
    // along with the whole image.
    EXPECT_TRUE(view->layerTree().node(card->id())->hidden);
    if (qEnvironmentVariableIsSet("QUORVANE_CANVAS_TEST_SHOT"))
        view->grab().save(qEnvironmentVariable("QUORVANE_CANVAS_TEST_SHOT").replace(QStringLiteral(".png"),
                                                                                    QStringLiteral("-crop.png")));
    // The top-left handle, wherever the turn puts it on screen, dragged a
    // quarter of the image inward along the card's own axes.
    const QRectF image = editor.imageRectInCard();
    const QTransform toView = editor.cardToView();
    const QPointF handle = toView.map(image.topLeft() + QPointF(8, 8));
    // Worked out in the card's own axes and only then mapped, so the quarter turn is accounted for
    // and the drag runs inward on screen too.
    const QPointF target = toView.map(image.topLeft() + QPointF(8 + image.width() / 4, 8 + image.height() / 4));
    QMouseEvent down(QEvent::MouseButtonPress, handle, editor.mapToGlobal(handle), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&editor, &down);
    // Several moves, as in a real drag: the crop must depend on where the pointer ends and must
    // not add up the steps.
    for (double f : {0.3, 0.6, 1.0}) {
        const QPointF p = handle + (target - handle) * f;
        QMouseEvent drag(QEvent::MouseMove, p, editor.mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&editor, &drag);
    }
    QMouseEvent up(QEvent::MouseButtonRelease, target, editor.mapToGlobal(target), Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(&editor, &up);
    // The pointer ends a quarter in from the handle, which sits 8 points
    // inside the corner.
    const double u = (8 + image.width() / 4) / image.width();
    // If the image rectangle is 400 x 300, u is 108 / 400 = 0.27 and v is 83 / 300, about 0.277.
    // The corner goes to the pointer itself; the 8 points between corner and grip are not
    // subtracted.
    const double v = (8 + image.height() / 4) / image.height();
    EXPECT_NEAR(card->cropX(), u, 1e-6);
    EXPECT_NEAR(card->cropY(), v, 1e-6);
    // Only the top-left corner moves, so the right edge stays at 1 and the width is what remains.
    EXPECT_NEAR(card->cropWidth(), 1 - u, 1e-6);
    // Done: the card takes the crop's proportions, width kept.
    editor.done();
    EXPECT_FALSE(vm->croppingCardID());
    EXPECT_FALSE(editor.isVisible());
    // With u = 0.27 and v = 0.277 the crop is about 467 x 347 pixels, so a width of 400 gives a
    // height of about 297.
    EXPECT_NEAR(card->height(), 400.0 / ((640 * card->cropWidth()) / (480 * card->cropHeight())), 1e-6);
    const double croppedHeight = card->height();
    // Reset: the whole image again with the card's size kept, one undo
    // entry that takes it back.
    vm->setCroppingCardID(card->id());
    settle();
    // Counted after cropping has begun again, so that the difference below belongs to reset()
    // alone.
    const int entries = vm->canvasHistory().undoCount();
    editor.reset();
    settle();
    EXPECT_DOUBLE_EQ(card->cropWidth(), 1.0);
    EXPECT_NEAR(card->height(), croppedHeight, 1e-6);
    EXPECT_EQ(vm->canvasHistory().undoCount(), entries + 1);
    EXPECT_FALSE(vm->croppingCardID());
    vm->canvasHistory().undo();
    // Looked up again by id, so the checks read the card the board holds after the undo and not
    // the pointer from before it.
    const auto undone = vm->currentCard(card->id());
    ASSERT_TRUE(undone);
    EXPECT_NEAR(undone->cropWidth(), 1 - u, 1e-6);
    EXPECT_NEAR(undone->height(), croppedHeight, 1e-6);
}

} // namespace
} // namespace quorvane::test
