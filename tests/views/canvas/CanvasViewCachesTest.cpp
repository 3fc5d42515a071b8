#include "views/canvas/CanvasViewFixture.h"

#include "media/images/ImageCache.h"
#include "media/thumbnails/ThumbnailCache.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QRadialGradient>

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
        QRadialGradient gradient(QPointF(size.width() / 2.0, size.height() / 2.0), size.width() / 1.5);
        gradient.setColorAt(0, centre);
        gradient.setColorAt(1, edge);
        p.fillRect(image.rect(), gradient);
        p.end();
        const QString file = path(name);
        EXPECT_TRUE(image.save(file, "JPEG", 90));
        return file;
    }

    CardPtr photoCard(const QString& name, QColor colour, QRectF frame, double rotation = 0)
    {
        auto card = canvasCard(name, CardType::image, frame);
        card->setSourceFilePath(writePhoto(name + QStringLiteral(".jpg"), colour, colour.darker(180), {640, 480}));
        card->setRotation(rotation);
        return card;
    }

    void makeCachedView(QSize size)
    {
        ThumbnailCache::Config config;
        config.folder = path(QStringLiteral("thumbnails"));
        config.scheduler = &scheduler;
        config.notifications = &notifications;
        config.maxThreads = 2;
        thumbnailCache = std::make_unique<ThumbnailCache>(std::move(config));
        imageCache = std::make_unique<ImageCache>();
        provider = std::make_unique<CacheCanvasImageProvider>(*thumbnailCache, *imageCache);
        CanvasView::Services services;
        services.images = provider.get();
        services.scheduler = &scheduler;
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(size);
        // Until every visible card shows its image (decodes run on workers).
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
            if (complete && view->loadsInFlight() == 0)
                break;
        }
        QObject::disconnect(connection);
    }

    void TearDown() override
    {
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
    const QColor centre = frame.pixelColor(390, 300);
    EXPECT_GT(centre.red(), 180);
    EXPECT_LT(centre.green(), 90);
    EXPECT_GT(frame.pixelColor(860, 105).green(), 120);
    EXPECT_GT(frame.pixelColor(950, 400).blue(), 150);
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
    for (double scale : {0.5, 1.0}) {
        vm->canvasState().setCanvasScale(scale);
        settle();
        const QImage frame = view->renderFrame();
        if (qEnvironmentVariableIsSet("QUORVANE_CANVAS_TEST_SHOT"))
            frame.save(qEnvironmentVariable("QUORVANE_CANVAS_TEST_SHOT").replace(QStringLiteral(".png"),
                                                                                 QStringLiteral("-%1.png").arg(scale)));
        // The group box's top-left handle: 8 view points, white, at the
        // padded corner of the selection's bounds.
        const auto& handle = view->layerTree().overlays().handles[0];
        ASSERT_TRUE(handle);
        EXPECT_NEAR(handle->width() * scale, 8.0, 1e-9);
        const QPointF centre = handle->center() * scale;
        EXPECT_EQ(frame.pixelColor(centre.toPoint()), QColor(Qt::white)) << scale;
    }
    // The badge scales with its card: 240 canvas points.
    ASSERT_EQ(view->layerTree().overlays().lockBadges.size(), 1u);
    EXPECT_EQ(view->layerTree().overlays().lockBadges[0].second.width(), 240);
}

} // namespace
} // namespace quorvane::test
