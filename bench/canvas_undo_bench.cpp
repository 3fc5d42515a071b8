// Undo of canvas gestures on a board of 5,000 image cards in a store, with
// the store's own undo listening as it does in the application, the canvas
// view offscreen.
//
//   canvas-undo-5000 ms:         undo of a drag that moved all 5,000 cards
//   canvas-undo-delete-5000 ms:  undo of deleting all 5,000 cards
//
// Each figure is the wall-clock median of its runs, from the undo call to
// the canvas synchronised with the board again.

#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreUndoManager.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

constexpr int cardCount = 5000;
constexpr int columns = 100;
constexpr double cardW = 150, cardH = 110, gap = 20;

// No pictures: the figures are about the cards' records.
class NoImages final : public CanvasImageProvider {
public:
    void load(const QorCard&, int, bool, std::function<void(QImage)> done) override
    {
        QMetaObject::invokeMethod(qApp, [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
    }
    QImage cachedTiny(const QorCard&) override { return {}; }
};

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<double> g_undoMove, g_undoDelete;

struct Board {
    QTemporaryDir dir{QStringLiteral("/dev/shm/quorvane-undo-bench-XXXXXX")};
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<ModelContainer> container;
    std::unique_ptr<StoreUndoManager> storeUndo;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> vm;
    NoImages images;
    std::unique_ptr<CanvasView> view;

    Board()
    {
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("Quorvane.store")));
        if (!opened.ok()) {
            std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
            std::exit(1);
        }
        container = opened.value();
        ModelContext* context = container->mainContext();
        for (int i = 0; i < cardCount; ++i) {
            auto card = QorCard::create(CardType::image, QByteArray());
            card->setName(QStringLiteral("card %1").arg(i));
            card->setSourceFilePath(QStringLiteral("/home/user/Pictures/IMG_%1.jpg").arg(i));
            card->setPositionX((i % columns) * (cardW + gap));
            card->setPositionY((i / columns) * (cardH + gap));
            card->setWidth(cardW);
            card->setHeight(cardH);
            card->setOrderIndex(i);
            context->insert(card);
        }
        if (!context->save().ok())
            std::exit(1);
        storeUndo = std::make_unique<StoreUndoManager>(&notifications, &scheduler);
        vm = std::make_unique<QuorvaneViewModel>(context, *defaults, notifications, scheduler, clock, usage,
                                                 boardServices.services());
        storeUndo->setContext(context);
        vm->setStoreUndoManager(storeUndo.get());
        vm->refreshAllCards(false);
        vm->canvasState().setCanvasScale(1.0);
        vm->canvasState().setCanvasOffset({0, 0});
        CanvasView::Services services;
        services.images = &images;
        services.scheduler = &scheduler;
        services.notifications = &notifications;
        view = std::make_unique<CanvasView>(*vm, vm->canvasState(), services);
        view->resize(1600, 1200);
        view->show();
        settle();
    }
    ~Board() { vm->setStoreUndoManager(nullptr); }

    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::processEvents();
            scheduler.advance(0.05);
            if (view->isSyncPending())
                view->syncNow();
        }
    }
    void selectAll()
    {
        QSet<QUuid> ids;
        for (const auto& card : vm->canvasCards())
            ids.insert(card->id());
        vm->setSelectedCardIDs(ids);
        settle();
    }
    void mouse(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, p, view->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    // Drags the first card, and with it the whole selection, by (dx, 0).
    void dragAll(double dx)
    {
        const QPointF from(cardW / 2, cardH / 2);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPointF(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseMove, from + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton);
        settle();
    }
    // The undo, timed until the canvas shows the board again.
    double timedUndo()
    {
        const auto start = Clock::now();
        vm->canvasHistory().undo();
        view->syncNow();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        settle();
        return seconds;
    }
};

// Made once and kept to the end of the process, past the application.
Board& board()
{
    static Board* instance = new Board;
    return *instance;
}

void BM_UndoMoveAll(benchmark::State& state)
{
    Board& b = board();
    const double x = b.vm->canvasCards().front()->positionX();
    for (auto _ : state) {
        state.PauseTiming();
        b.selectAll();
        b.dragAll(40);
        const int entries = b.vm->canvasHistory().undoCount();
        state.ResumeTiming();
        g_undoMove.push_back(b.timedUndo());
        if (entries == 0 || b.vm->canvasCards().front()->positionX() != x)
            state.SkipWithError("the move was not undone");
    }
}

void BM_UndoDeleteAll(benchmark::State& state)
{
    Board& b = board();
    for (auto _ : state) {
        state.PauseTiming();
        b.selectAll();
        b.view->deleteSelection();
        b.settle();
        const bool deleted = b.vm->canvasCards().empty();
        state.ResumeTiming();
        g_undoDelete.push_back(b.timedUndo());
        if (!deleted || b.vm->canvasCards().size() != size_t(cardCount))
            state.SkipWithError("the delete was not undone");
    }
}

BENCHMARK(BM_UndoMoveAll)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_UndoDeleteAll)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("canvas-undo-5000 ms: %.1f\n", median(g_undoMove) * 1000.0);
    std::printf("canvas-undo-delete-5000 ms: %.1f\n", median(g_undoDelete) * 1000.0);
    return 0;
}
