#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSpatialIndex.h"
#include "views/canvas/CanvasRenderer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include <atomic>
#include <memory>

namespace quorvane {
namespace {

std::shared_ptr<const CanvasNodeImage> rendererImage(QColor a, QColor b, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), a);
    p.fillRect(QRect(0, 0, side / 2, side / 2), b);
    p.end();
    return std::make_shared<const CanvasNodeImage>(CanvasNodeImage::prepare(image, side, false, false, false));
}

CanvasLayerTree rendererTree(int count, double minSide, double maxSide)
{
    QRandomGenerator random(7);
    std::vector<CanvasLayerNode> nodes;
    const auto red = rendererImage(Qt::red, Qt::yellow, 256);
    const auto blue = rendererImage(Qt::blue, Qt::white, 64);
    for (int i = 0; i < count; ++i) {
        CanvasLayerNode node;
        node.id = QUuid::createUuid();
        node.kind = CanvasNodeKind::image;
        const double w = minSide + random.bounded(maxSide - minSide);
        node.frame = QRectF(random.bounded(1500.0), random.bounded(1100.0), w, w * 0.75);
        node.angle = i % 3 == 0 ? random.bounded(6.28) : 0.0;
        node.z = i;
        node.image = i % 2 ? red : blue;
        node.level = node.image->level;
        nodes.push_back(node);
    }
    CanvasLayerTree tree;
    tree.setNodes(nodes);
    return tree;
}

QImage blackFrame()
{
    QImage image(800, 600, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

TEST(CanvasRenderer, CentreGuidesAreDashedEdgeGuidesSolidAndThreeAtMostEachWay)
{
    CanvasOverlays overlays;
    overlays.guideXs = {100, 200, 300, 400};
    overlays.guideXIsCenter = {true, false, false, false};
    overlays.guideYs = {50};
    overlays.guideYIsCenter = {true};
    QImage frame = blackFrame();
    QPainter p(&frame);
    RasterCanvasRenderer renderer;
    renderer.drawOverlays(p, overlays, {1.0, {}, frame.size()});
    p.end();
    const auto orangeRun = [&](bool vertical, int at) {
        int count = 0;
        const int length = vertical ? frame.height() : frame.width();
        for (int i = 0; i < length; ++i) {
            const QColor c = vertical ? frame.pixelColor(at, i) : frame.pixelColor(i, at);
            count += c.red() > 200 && c.green() > 100 && c.blue() < 50 ? 1 : 0;
        }
        return double(count) / length;
    };
    EXPECT_NEAR(orangeRun(true, 100), 0.5, 0.05) << "dashed 4 on, 4 off";
    EXPECT_GT(orangeRun(true, 200), 0.99) << "solid";
    EXPECT_LT(orangeRun(true, 400), 0.01) << "a fourth guide is not drawn";
    EXPECT_NEAR(orangeRun(false, 50), 0.5, 0.05);
}

TEST(CanvasRenderer, SelectionOutlinesShowWhereverTheViewportLooks)
{
    // Outlines are drawn only where they can be seen: each viewport below
    // puts the outlined card somewhere else in the frame, and it must be
    // outlined there, a card beside it and one far away drawn or not alike.
    struct Case {
        const char* name;
        double scale;
        QPointF offset;
    };
    const Case cases[] = {
        {"out of view", 1.0, {300, 200}},
        {"panned to it", 1.0, {-2300, -1700}},
        {"zoomed out", 0.25, {50, 40}},
        {"zoomed in across the edge", 3.0, {-7200, -5500}},
    };
    const QRectF near(2500, 1900, 200, 120);
    const QRectF far(-90000, 70000, 200, 120);
    for (const Case& c : cases) {
        CanvasOverlays overlays;
        overlays.selectionOutlines = {CanvasOutline::of(far, 0.0), CanvasOutline::of(near, 0.0)};
        QImage frame = blackFrame();
        const CanvasViewport viewport{c.scale, c.offset, frame.size()};
        QPainter p(&frame);
        RasterCanvasRenderer renderer;
        renderer.drawOverlays(p, overlays, viewport);
        p.end();
        const QRectF onScreen(viewport.toView(near.topLeft()), near.size() * c.scale);
        const QRect inside = onScreen.toAlignedRect() & frame.rect();
        int blue = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                const QColor colour = frame.pixelColor(x, y);
                blue += colour.blue() > 60 && colour.red() < 40 ? 1 : 0;
            }
        }
        if (!inside.isEmpty())
            EXPECT_GT(blue, inside.width()) << c.name << ": the outline in view is drawn";
        else
            EXPECT_EQ(blue, 0) << c.name;
    }
}

TEST(CanvasRenderer, BandsDrawExactlyWhatOnePainterDraws)
{
    // Cards big enough on screen to take the painter's path in both, many
    // of them turned across the band edges.
    CanvasLayerTree tree = rendererTree(400, 80, 300);
    CanvasSpatialIndex index;
    index.rebuild(tree);
    CanvasViewport viewport{0.5, QPointF(10, -20), QSize(800, 600)};
    RasterCanvasRenderer banded;
    QImage a = blackFrame();
    banded.renderCards(a, tree, index, viewport, {});
    RasterCanvasRenderer single;
    QImage b = blackFrame();
    QPainter p(&b);
    single.drawCards(p, tree, index, viewport, QRect(0, 0, 800, 600), {});
    p.end();
    // Rows on either side of a band edge may round a turned edge differently
    // by a pixel; nothing else may differ.
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            const int d = std::max({std::abs(ca.red() - cb.red()), std::abs(ca.green() - cb.green()),
                                    std::abs(ca.blue() - cb.blue())});
            if (d > 0)
                ++differing;
            worst = std::max(worst, d);
        }
    }
    EXPECT_LT(differing, 50) << worst;
}

// Room made ahead for a large board's first frame (its memory faulted in
// elsewhere meanwhile) draws the same frames, and is handed out only when new.
TEST(CanvasRenderer, RoomMadeAheadDrawsTheSameFrames)
{
    CanvasLayerTree tree = rendererTree(6000, 4, 40);
    CanvasSpatialIndex index;
    index.rebuild(tree);
    std::vector<std::pair<const void*, size_t>> blocks;
    const auto touch = [&blocks](const void* data, size_t bytes) { blocks.emplace_back(data, bytes); };
    RasterCanvasRenderer ahead;
    ahead.reserveFor(tree.nodes().size(), touch);
    ASSERT_FALSE(blocks.empty());
    for (const auto& [data, bytes] : blocks)
        EXPECT_TRUE(data != nullptr && bytes > 0);
    blocks.clear();
    ahead.reserveFor(tree.nodes().size(), touch);
    EXPECT_TRUE(blocks.empty()) << "room already there is not handed out again";
    RasterCanvasRenderer plain;
    // Zoomed out (small copies on every band thread), then nearer.
    for (double scale : {0.3, 1.0}) {
        const CanvasViewport viewport{scale, QPointF(0, 0), QSize(800, 600)};
        QImage a = blackFrame();
        ahead.renderCards(a, tree, index, viewport, {});
        QImage b = blackFrame();
        plain.renderCards(b, tree, index, viewport, {});
        EXPECT_EQ(a, b) << scale;
    }
}

TEST(CanvasRenderer, TinyCardsShowTheirColoursAndNothingOutside)
{
    CanvasLayerNode node;
    node.id = QUuid::createUuid();
    node.kind = CanvasNodeKind::image;
    node.frame = QRectF(100, 100, 100, 100);
    node.image = rendererImage(Qt::green, Qt::green, 64);
    node.level = 64;
    CanvasLayerTree tree;
    tree.setNodes({node});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    RasterCanvasRenderer renderer;
    for (double scale : {0.1, 0.02}) { // a 10-pixel copy, then a 2-pixel dot
        QImage frame = blackFrame();
        renderer.renderCards(frame, tree, index, {scale, QPointF(0, 0), QSize(800, 600)}, {});
        const int inside = int(150 * scale);
        EXPECT_EQ(frame.pixelColor(inside, inside), QColor(Qt::green)) << scale;
        EXPECT_EQ(frame.pixelColor(int(210 * scale) + 1, inside), QColor(Qt::black)) << scale;
    }
}

TEST(CanvasRenderer, TextCardsLeaveTheCanvasBareAtEverySize)
{
    CanvasLayerNode node;
    node.id = QUuid::createUuid();
    node.kind = CanvasNodeKind::text;
    node.frame = QRectF(100, 100, 150, 150);
    CanvasLayerTree tree;
    tree.setNodes({node});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    RasterCanvasRenderer renderer;
    // Full size through the painter, then small enough for the direct copy.
    for (double scale : {1.0, 0.1}) {
        QImage frame = blackFrame();
        renderer.renderCards(frame, tree, index, {scale, QPointF(0, 0), QSize(800, 600)}, {});
        const int inside = int(175 * scale);
        EXPECT_EQ(frame.pixelColor(inside, inside), QColor(Qt::black)) << scale;
    }
}

TEST(CanvasRenderer, ATinyCardShowsItsNewImageAfterTheImageIsReplaced)
{
    // Many tiny cards, so the frame is drawn in bands from the small copies;
    // from parallelSmallCopiesFrom on, the band threads bring them up to date.
    for (const int count : {200, 6000}) {
        SCOPED_TRACE(count);
        const int columns = count / 60 > 20 ? 100 : 20;
        std::vector<CanvasLayerNode> nodes;
        const auto green = rendererImage(Qt::green, Qt::green, 64);
        for (int i = 0; i < count; ++i) {
            CanvasLayerNode node;
            node.id = QUuid::createUuid();
            node.kind = CanvasNodeKind::image;
            node.frame = QRectF((i % columns) * 200.0, (i / columns) * 200.0, 150, 150);
            node.image = green;
            node.level = 64;
            nodes.push_back(node);
        }
        CanvasLayerTree tree;
        tree.setNodes(nodes);
        CanvasSpatialIndex index;
        index.rebuild(tree);
        RasterCanvasRenderer renderer;
        // The whole board across the 800-pixel frame: cards of 15 or 6 pixels.
        const double scale = 800.0 / (columns * 200.0);
        const CanvasViewport viewport{scale, QPointF(0, 0), QSize(800, 600)};
        const auto middle = [scale, columns](int i) {
            return QPoint(int(((i % columns) * 200.0 + 75) * scale), int(((i / columns) * 200.0 + 75) * scale));
        };
        QImage frame = blackFrame();
        renderer.renderCards(frame, tree, index, viewport, {});
        EXPECT_EQ(frame.pixelColor(middle(0)), QColor(Qt::green));
        EXPECT_EQ(frame.pixelColor(middle(count - 1)), QColor(Qt::green));
        // A new image for the first and the last card, and the second card's
        // place taken by another card: each shows its own image, never a
        // copy kept from before.
        tree.mutableNodes()[0].image = rendererImage(Qt::red, Qt::red, 64);
        tree.mutableNodes()[size_t(count - 1)].image = rendererImage(Qt::red, Qt::red, 64);
        nodes[1].image = rendererImage(Qt::blue, Qt::blue, 64);
        std::swap(nodes[1], nodes[2]);
        std::swap(nodes[1].frame, nodes[2].frame);
        nodes[0] = tree.nodes()[0];
        nodes.back() = tree.nodes().back();
        tree.setNodes(nodes);
        index.rebuild(tree);
        frame = blackFrame();
        renderer.renderCards(frame, tree, index, viewport, {});
        EXPECT_EQ(frame.pixelColor(middle(0)), QColor(Qt::red));
        EXPECT_EQ(frame.pixelColor(middle(1)), QColor(Qt::green)); // now the old third card
        EXPECT_EQ(frame.pixelColor(middle(2)), QColor(Qt::blue));
        EXPECT_EQ(frame.pixelColor(middle(count - 1)), QColor(Qt::red));
        // A card losing its image shows the placeholder, not its old pixels.
        tree.mutableNodes()[0].image.reset();
        frame = blackFrame();
        renderer.renderCards(frame, tree, index, viewport, {});
        EXPECT_NE(frame.pixelColor(middle(0)), QColor(Qt::red));
        EXPECT_EQ(frame.pixelColor(middle(0)).green(), frame.pixelColor(middle(0)).red());
    }
}

TEST(CanvasRenderer, TinyCardsDrawTheSameWhateverSizesTheyWereSeenAtBefore)
{
    // The small copies' pixels come and go as the zoom passes the sizes that
    // read them; a renderer that has seen other sizes and images draws each
    // frame exactly as a new one does. Two-tone pictures, so that a copy of
    // the wrong picture or part of one shows.
    for (const int count : {200, 6000}) {
        SCOPED_TRACE(count);
        const int columns = 100;
        std::vector<CanvasLayerNode> nodes;
        const auto first = rendererImage(Qt::red, Qt::yellow, 64);
        const auto second = rendererImage(Qt::blue, Qt::white, 256);
        for (int i = 0; i < count; ++i) {
            CanvasLayerNode node;
            node.id = QUuid::createUuid();
            node.kind = CanvasNodeKind::image;
            node.frame = QRectF((i % columns) * 170.0, (i / columns) * 130.0, 150, 110);
            node.image = i % 3 ? first : second;
            node.level = node.image->level;
            nodes.push_back(node);
        }
        CanvasLayerTree tree;
        tree.setNodes(nodes);
        CanvasSpatialIndex index;
        index.rebuild(tree);
        RasterCanvasRenderer kept;
        // Longer sides of 6 pixels (the copies made for the next frame, then
        // drawn from), 2 (mean colours: no copy needed), 5, 12 (the images'
        // larger copies drawn, the small ones kept) and 7; the pictures
        // change while the cards are mean colours.
        struct Step {
            double longer;
            bool roomHeld; // after the frame
        };
        int step = 0;
        for (const Step& c : std::vector<Step>{
                 {6, true}, {6, true}, {2, false}, {5, true}, {5, true}, {12, true}, {7, true}, {7, true}}) {
            SCOPED_TRACE(step);
            const double longer = c.longer;
            const CanvasViewport viewport{longer / 150.0, QPointF(3, 2), QSize(800, 600)};
            QImage seen = blackFrame();
            kept.renderCards(seen, tree, index, viewport, {});
            RasterCanvasRenderer fresh;
            QImage expected = blackFrame();
            fresh.renderCards(expected, tree, index, viewport, {});
            EXPECT_EQ(seen, expected);
            // The copies' room is held while cards draw from it, and let go
            // once none does.
            EXPECT_EQ(kept.smallPixelRooms() > 0, c.roomHeld);
            if (step++ == 2) {
                for (size_t i = 0; i < tree.nodes().size(); i += 2) {
                    auto& node = tree.mutableNodes()[i];
                    node.image = node.image == first ? second : first;
                    node.level = node.image->level;
                }
            }
        }
    }
}

// Counts the images let go: an image made through it is one allocation with
// its control block, freed once no owner and no watcher is left.
std::atomic<int> g_imagesFreed{0};
template <typename T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    template <typename U>
    CountingAllocator(const CountingAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, size_t n)
    {
        ++g_imagesFreed;
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const CountingAllocator<U>&) const
    {
        return true;
    }
};

TEST(CanvasRenderer, ImagesOfCardsGoneAreLetGoAndTheCardsLeftDrawAsBefore)
{
    // Every tiny card its own image, as on a board. After most cards went,
    // the next frame draws the few left exactly as a new renderer does, and
    // the images of the others are no longer held, however many went.
    const auto base = rendererImage(Qt::red, Qt::yellow, 64);
    const size_t many = RasterCanvasRenderer::releasedAsideFrom;
    struct Case {
        size_t count;
        size_t left;
    };
    for (const Case& c : {Case{40, 3}, Case{many * 2, 3}, Case{many * 4, many * 2}}) {
        const size_t count = c.count;
        const size_t left = c.left;
        SCOPED_TRACE(testing::Message() << count << " cards, " << left << " left");
        // Every card in view, each some 5 pixels across.
        const CanvasViewport viewport{0.35, QPointF(3, 2), QSize(800, 600)};
        RasterCanvasRenderer renderer;
        CanvasLayerTree kept;
        g_imagesFreed = 0;
        {
            std::vector<CanvasLayerNode> nodes;
            for (size_t i = 0; i < count; ++i) {
                CanvasLayerNode node;
                node.id = QUuid::createUuid();
                node.kind = CanvasNodeKind::image;
                node.frame = QRectF(double(i % 128) * 17.0, double(i / 128) * 13.0, 15, 11);
                node.image = std::allocate_shared<const CanvasNodeImage>(CountingAllocator<CanvasNodeImage>(), *base);
                node.level = node.image->level;
                nodes.push_back(node);
            }
            CanvasLayerTree all;
            all.setNodes(nodes);
            CanvasSpatialIndex index;
            index.rebuild(all);
            for (int frame = 0; frame < 2; ++frame) { // the small copies made, then drawn from
                QImage seen = blackFrame();
                renderer.renderCards(seen, all, index, viewport, {});
            }
            nodes.resize(left);
            kept.setNodes(nodes);
        }
        // Watched by the renderer only, the images of the cards gone are not freed yet.
        EXPECT_EQ(g_imagesFreed, 0);
        CanvasSpatialIndex index;
        index.rebuild(kept);
        QImage seen = blackFrame();
        renderer.renderCards(seen, kept, index, viewport, {});
        EXPECT_EQ(renderer.smallCopyCount(), left);
        RasterCanvasRenderer fresh;
        QImage expected = blackFrame();
        fresh.renderCards(expected, kept, index, viewport, {});
        EXPECT_EQ(seen, expected);
        renderer.waitForReleases();
        EXPECT_EQ(size_t(g_imagesFreed), count - left);
    }
}

TEST(CanvasRenderer, AWholeFrameLaysTheBackdropWhetherBandedOrNot)
{
    const QColor backdrop(0, 0, 0, 230);
    for (int count : {1, 400}) {
        CanvasLayerTree tree = rendererTree(count, 4, 20);
        CanvasSpatialIndex index;
        index.rebuild(tree);
        RasterCanvasRenderer renderer;
        QImage frame(800, 600, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::red);
        CanvasRenderOptions options;
        options.backdrop = backdrop;
        // The cards lie in the top-left; the bottom-right corner is bare.
        renderer.renderCards(frame, tree, index, {0.3, QPointF(0, 0), QSize(800, 600)}, options);
        EXPECT_EQ(frame.pixelColor(799, 599), backdrop) << count;
        EXPECT_EQ(frame.pixelColor(700, 5), backdrop) << count;
    }
}

int worstDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor ca = a.pixelColor(x, y), cb = b.pixelColor(x, y);
            worst = std::max({worst, std::abs(ca.red() - cb.red()), std::abs(ca.green() - cb.green()),
                              std::abs(ca.blue() - cb.blue())});
        }
    }
    return worst;
}

TEST(CanvasRenderer, ACardSeenTwiceAtOneSizeIsBlittedFromACopyThatLooksTheSame)
{
    CanvasLayerNode card;
    card.id = QUuid::createUuid();
    card.kind = CanvasNodeKind::image;
    card.frame = QRectF(10, 10, 300, 225);
    card.image = rendererImage(Qt::red, Qt::yellow, 256);
    card.level = 256;
    CanvasLayerNode turned = card;
    turned.id = QUuid::createUuid();
    turned.frame = QRectF(400, 200, 200, 150);
    turned.angle = 0.5;
    CanvasLayerTree tree;
    tree.setNodes({card, turned});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    RasterCanvasRenderer renderer;
    const CanvasViewport viewport{0.8, QPointF(0, 0), QSize(800, 600)};
    QImage first = blackFrame();
    renderer.renderCards(first, tree, index, viewport, {});
    EXPECT_EQ(renderer.scaledCopyCount(), 0u); // seen once: resampled
    QImage second = blackFrame();
    renderer.renderCards(second, tree, index, viewport, {});
    EXPECT_EQ(renderer.scaledCopyCount(), 1u); // the unrotated card only
    EXPECT_LE(worstDifference(first, second), 2);
    // A zoom step is a new size: no copy is made for a size seen once.
    QImage zoomed = blackFrame();
    renderer.renderCards(zoomed, tree, index, {0.81, QPointF(0, 0), QSize(800, 600)}, {});
    EXPECT_EQ(renderer.scaledCopyCount(), 1u);
}

TEST(CanvasRenderer, ScaledCopiesStayWithinTheirCap)
{
    CanvasLayerNode card;
    card.id = QUuid::createUuid();
    card.kind = CanvasNodeKind::image;
    card.frame = QRectF(0, 0, 800, 600);
    card.image = rendererImage(Qt::blue, Qt::white, 512);
    card.level = 512;
    CanvasLayerTree tree;
    tree.setNodes({card});
    CanvasSpatialIndex index;
    index.rebuild(tree);
    RasterCanvasRenderer renderer;
    // Eight sizes of about 1.3 MB each, every one seen twice: more than the cap.
    for (int step = 0; step < 8; ++step) {
        const CanvasViewport viewport{0.6 + step * 0.05, QPointF(0, 0), QSize(800, 600)};
        for (int twice = 0; twice < 2; ++twice) {
            QImage frame = blackFrame();
            renderer.renderCards(frame, tree, index, viewport, {});
            EXPECT_LE(renderer.scaledCopyBytes(),
                      RasterCanvasRenderer::minScaledCopyBytes + qint64(800) * 600 * 4);
        }
    }
    EXPECT_GT(renderer.scaledCopyCount(), 0u);
}

} // namespace
} // namespace quorvane

#include "views/canvas/CanvasThumbnailProgress.h"

#include <QLabel>
#include <QProgressBar>

namespace quorvane {
namespace {

TEST(CanvasThumbnailProgress, ShowsOnlyWhileAPassHasTasks)
{
    QWidget canvas;
    canvas.resize(800, 600);
    auto* progress = new CanvasThumbnailProgress(&canvas);
    canvas.show();
    progress->setProgress(0, 0, QStringLiteral("L4"));
    EXPECT_FALSE(progress->isVisible());
    // A pass that has not reached its first level names none.
    progress->setProgress(0, 3, QString());
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->titleLabel()->text(), QStringLiteral("Optimizing Assets..."));
    progress->setProgress(0, 1, QStringLiteral("L4"));
    EXPECT_TRUE(progress->isVisible());
    // Bottom-leading, 25 points in, also after the canvas changes size.
    EXPECT_EQ(progress->geometry().bottomLeft(), QPoint(25, 600 - 25 - 1));
    canvas.resize(1000, 700);
    EXPECT_EQ(progress->geometry().bottomLeft(), QPoint(25, 700 - 25 - 1));
    EXPECT_EQ(progress->countLabel()->text(), QStringLiteral("0 / 1"));
    EXPECT_EQ(progress->bar()->value(), 0);
    EXPECT_EQ(progress->titleLabel()->text(), QStringLiteral("Optimizing Assets (L4)..."));
    progress->setProgress(7, 10, QStringLiteral("L2"));
    EXPECT_EQ(progress->bar()->value(), 7);
    EXPECT_EQ(progress->countLabel()->text(), QStringLiteral("7 / 10"));
    progress->setProgress(10, 0, QString());
    EXPECT_FALSE(progress->isVisible());
}

} // namespace
} // namespace quorvane
