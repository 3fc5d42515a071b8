// The canvas view drawing a board of 20,000 image cards (QUORVANE_BENCH_CARDS
// or --cards=N for another count) offscreen at
// 1600 x 1200, every card's 64-pixel thumbnail already in memory, with a
// QGraphicsScene holding the same 64-pixel images drawn in the same run as
// the baseline.
//
//   canvas-fitall ms:        a cold frame (no cached layer) of the whole board
//   canvas-vs-scene ratio:   that frame over the QGraphicsScene frame drawn
//                            right after it (the median of the pairs' ratios)
//   canvas-pan-frame ms:     a frame after a pan step at the fit-all zoom
//   canvas-zoomed-frame ms:  a cold frame zoomed in, about 50 cards in view
//   canvas-drag-event ms:    one drag event moving 100 selected cards, with its frame
//
// Times are wall-clock time; each figure is the median of its runs. A cold
// frame is drawn in bands on several threads, so "cpu ms" adds the CPU time
// of every thread of the process over the same frame: the work, whatever
// the load of the machine.

#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/BenchCards.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

constexpr int kDefaultCardCount = 20000;
int g_cardCount = kDefaultCardCount;
constexpr int columns = 200;
constexpr double cardW = 150, cardH = 110, gap = 20;
const QSize viewSize(1600, 1200);

double wallNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double processCpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::map<std::string, std::vector<double>> g_seconds;

// Thumbnails that exist: every level answers at once from memory.
class MemoryThumbnails final : public CanvasImageProvider {
public:
    MemoryThumbnails()
    {
        for (int i = 0; i < 16; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient gradient(0, 0, 64, 48);
            gradient.setColorAt(0, QColor::fromHsv(i * 22, 200, 230));
            gradient.setColorAt(1, QColor::fromHsv((i * 22 + 90) % 360, 160, 90));
            p.fillRect(image.rect(), gradient);
            p.end();
            m_tiny.push_back(image);
        }
    }
    void load(const QorCard& card, int level, bool, std::function<void(QImage)> done) override
    {
        const QImage& tiny = pick(card);
        const int side = level == 0 ? 1024 : level;
        QImage image = level == 64 ? tiny : tiny.scaled(side, side * 3 / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QMetaObject::invokeMethod(qApp, [done = std::move(done), image] { done(image); }, Qt::QueuedConnection);
    }
    QImage cachedTiny(const QorCard& card) override { return pick(card); }
    const QImage& pick(const QorCard& card) const { return m_tiny[size_t(qHash(card.id()) % m_tiny.size())]; }
    const std::vector<QImage>& tiny() const { return m_tiny; }

private:
    std::vector<QImage> m_tiny;
};

struct Board {
    QTemporaryDir dir;
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> vm;
    MemoryThumbnails images;
    std::unique_ptr<CanvasView> view;

    Board()
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        vm = std::make_unique<QuorvaneViewModel>(nullptr, *defaults, notifications, scheduler, clock, usage,
                                                 boardServices.services());
        QuorvaneViewModel::CardList cards;
        cards.reserve(g_cardCount);
        for (int i = 0; i < g_cardCount; ++i) {
            auto card = QorCard::create(CardType::image, QByteArray());
            card->setPositionX((i % columns) * (cardW + gap));
            card->setPositionY((i / columns) * (cardH + gap));
            card->setWidth(cardW);
            card->setHeight(cardH);
            card->setOrderIndex(i);
            cards.push_back(card);
        }
        vm->setCanvasCards(std::move(cards));
        CanvasView::Services services;
        services.images = &images;
        services.scheduler = &scheduler;
        services.notifications = &notifications;
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(viewSize);
        view->setImageBudgetBytes(256LL * 1024 * 1024);
    }

    void setViewport(double scale, QPointF offset)
    {
        vm->canvasState().setCanvasScale(scale);
        vm->canvasState().setCanvasOffset(QSizeF(offset.x(), offset.y()));
        vm->canvasState().setIsZooming(false);
        vm->canvasState().setIsPanning(false);
        settle();
    }
    void fitAll()
    {
        const double w = columns * (cardW + gap);
        const double h = (g_cardCount / columns) * (cardH + gap);
        const double s = std::min(viewSize.width() / w, viewSize.height() / h);
        setViewport(s, QPointF(0, 0));
        // Levels fall one step per pass: let them come down to 64 pixels.
        for (int pass = 0; pass < 3; ++pass) {
            view->syncNow();
            settle();
        }
    }
    // Lets syncs, loads and image preparation finish.
    void settle()
    {
        for (int round = 0; round < 8; ++round) {
            QCoreApplication::processEvents();
            view->imagePool().waitForDone();
            QCoreApplication::processEvents();
            if (view->isSyncPending())
                view->syncNow();
        }
    }
};

Board& board()
{
    static Board instance;
    return instance;
}

// The same 64-pixel images as QGraphicsPixmapItems at the cards' places,
// smoothly scaled to the cards' sizes, as a scene view draws them.
struct SceneBaseline {
    QGraphicsScene scene;
    std::vector<QPixmap> pixmaps;
    QRectF source;
    QImage target{viewSize, QImage::Format_ARGB32_Premultiplied};

    explicit SceneBaseline(Board& b)
    {
        for (const QImage& image : b.images.tiny())
            pixmaps.push_back(QPixmap::fromImage(image));
        for (const auto& card : b.vm->canvasCards()) {
            const QPixmap& pixmap = pixmaps[size_t(qHash(card->id()) % pixmaps.size())];
            auto* item = scene.addPixmap(pixmap);
            item->setTransformationMode(Qt::SmoothTransformation);
            item->setPos(card->positionX(), card->positionY());
            item->setTransform(
                QTransform::fromScale(card->width() / pixmap.width(), card->height() / pixmap.height()));
        }
        source = scene.itemsBoundingRect();
    }
    // A whole frame from nothing: backdrop, then every item.
    void render()
    {
        target.fill(Qt::black);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        scene.render(&p, QRectF(QPointF(0, 0), viewSize), source);
    }
};

// Ours and the scene's cold fit-all frames taken in turns, so that both meet
// the same load on the machine and the same state of the CPU caches (each
// frame follows the other's, never a copy of itself). The first pair, which
// builds the scene's index and faults in the targets, is not counted.
void BM_FitAllFrame(benchmark::State& state)
{
    Board& b = board();
    b.fitAll();
    SceneBaseline baseline(b);
    b.view->dropCachedFrame();
    b.view->renderFrame();
    baseline.render();
    for (auto _ : state) {
        b.view->dropCachedFrame();
        double start = wallNow();
        const double cpu = processCpuNow();
        benchmark::DoNotOptimize(b.view->renderFrame());
        g_seconds["fitall"].push_back(wallNow() - start);
        g_seconds["fitall-cpu"].push_back(processCpuNow() - cpu);
        start = wallNow();
        baseline.render();
        g_seconds["scene"].push_back(wallNow() - start);
        g_seconds["ratio"].push_back(g_seconds["fitall"].back() / g_seconds["scene"].back());
    }
}

void BM_PanFrame(benchmark::State& state)
{
    Board& b = board();
    b.fitAll();
    b.view->renderFrame();
    int step = 0;
    for (auto _ : state) {
        const QSizeF offset = b.vm->canvasState().canvasOffset();
        const double dx = (step++ % 2) ? -7 : 7;
        const double start = wallNow();
        // As a wheel or right-drag pan does: the panning flag holds the sync off.
        b.vm->canvasState().markPanningActivity();
        b.vm->canvasState().setCanvasOffset(offset + QSizeF(dx, 3));
        benchmark::DoNotOptimize(b.view->renderFrame());
        g_seconds["pan"].push_back(wallNow() - start);
    }
    b.vm->canvasState().setIsPanning(false);
}

void BM_ZoomedFrame(benchmark::State& state)
{
    Board& b = board();
    // About 7 x 7 cards in view, in the middle of the board.
    const double s = 1.3;
    b.setViewport(s, QPointF(-80 * (cardW + gap) * s, -40 * (cardH + gap) * s));
    b.view->renderFrame();
    for (auto _ : state) {
        b.view->dropCachedFrame();
        const double start = wallNow();
        const double cpu = processCpuNow();
        benchmark::DoNotOptimize(b.view->renderFrame());
        g_seconds["zoomed"].push_back(wallNow() - start);
        g_seconds["zoomed-cpu"].push_back(processCpuNow() - cpu);
    }
}

void BM_DragEvent(benchmark::State& state)
{
    Board& b = board();
    const double s = 0.35;
    b.setViewport(s, QPointF(-20 * (cardW + gap) * s, -20 * (cardH + gap) * s));
    // 100 cards selected: a 10 x 10 block around the pressed one.
    QSet<QUuid> selected;
    const auto& cards = b.vm->canvasCards();
    for (int r = 20; r < 30; ++r) {
        for (int c = 20; c < 30; ++c)
            selected.insert(cards[size_t(r * columns + c)]->id());
    }
    b.vm->setSelectedCardIDs(selected);
    b.settle();
    const auto& pressed = cards[size_t(25 * columns + 25)];
    const QPointF centre(pressed->positionX() + cardW / 2, pressed->positionY() + cardH / 2);
    QPointF point = centre * s + QPointF(b.vm->canvasState().canvasOffset().width(),
                                         b.vm->canvasState().canvasOffset().height());
    QMouseEvent down(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b.view.get(), &down);
    b.view->renderFrame();
    int step = 0;
    for (auto _ : state) {
        point += QPointF((step++ % 20) < 10 ? 3 : -3, 1);
        QMouseEvent move(QEvent::MouseMove, point, point, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        const double start = wallNow();
        QCoreApplication::sendEvent(b.view.get(), &move);
        benchmark::DoNotOptimize(b.view->renderFrame());
        g_seconds["drag"].push_back(wallNow() - start);
    }
    QMouseEvent up(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b.view.get(), &up);
}

BENCHMARK(BM_FitAllFrame)->Unit(benchmark::kMillisecond)->Iterations(61);
BENCHMARK(BM_PanFrame)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ZoomedFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_DragEvent)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    g_cardCount = bench::initCardCount(kDefaultCardCount, &argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ms = [](const char* name) { return median(g_seconds[name]) * 1000.0; };
    // An optional look at the fit-all frame.
    if (qEnvironmentVariableIsSet("QUORVANE_CANVAS_BENCH_SHOT")) {
        board().fitAll();
        board().view->renderFrame().save(qEnvironmentVariable("QUORVANE_CANVAS_BENCH_SHOT"));
    }
    const auto print = [](const char* name, const char* unit, double value) {
        bench::printFigure(name, unit, "%.2f", value, kDefaultCardCount);
    };
    print("canvas-fitall", "ms", ms("fitall"));
    print("canvas-fitall", "cpu ms", ms("fitall-cpu"));
    print("canvas-vs-scene", "ratio", median(g_seconds["ratio"]));
    print("canvas-scene-frame", "ms", ms("scene"));
    print("canvas-pan-frame", "ms", ms("pan"));
    print("canvas-zoomed-frame", "ms", ms("zoomed"));
    print("canvas-zoomed-frame", "cpu ms", ms("zoomed-cpu"));
    print("canvas-drag-event", "ms", ms("drag"));
    return 0;
}
