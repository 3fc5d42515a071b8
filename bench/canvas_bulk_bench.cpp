// The canvas view on a board of 100,000 image cards in a store (QUORVANE_BENCH_CARDS
// or --cards=N for another count), offscreen, with the store's own undo
// listening as in the application. Each figure is one action and the
// canvas synchronised with the board after it:
//
//   canvas-delete-one-N ms:    Delete of one selected card in the middle of the list
//   canvas-undo-delete-one-N ms: its undo (the card back, selected)
//   canvas-select-all-N ms:    Select All
//   canvas-clear-selection-N ms: every card selected, then none
//
// Each figure is the wall-clock median of its runs; "cpu ms" beside it is
// the main thread's CPU time over the same runs (median), whatever the
// load of the machine.

#include "BenchCards.h"

#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/store/StoreUndoManager.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

constexpr int kDefaultCardCount = 100000;
constexpr int columns = 300;
constexpr double cardW = 150, cardH = 110, gap = 20;

// No pictures: the figures are about the cards and their nodes.
class NoImages final : public CanvasImageProvider {
public:
    void load(const QorCard&, int, bool, std::function<void(QImage)> done) override
    {
        QMetaObject::invokeMethod(qApp, [done = std::move(done)] { done(QImage()); }, Qt::QueuedConnection);
    }
    QImage cachedTiny(const QorCard&) override { return {}; }
};

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Figure {
    std::vector<double> wall, cpu;
};
Figure g_deleteOne, g_undoOne, g_selectAll, g_clear;

struct Board {
    QTemporaryDir dir{QStringLiteral("/dev/shm/quorvane-bulk-bench-XXXXXX")};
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
        const int count = bench::cardCount();
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")), &scheduler);
        defaults->registerDefaults(AppDefaults::registered());
        auto opened = ModelContainer::open(dir.filePath(QStringLiteral("Quorvane.store")));
        if (!opened.ok()) {
            std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
            std::exit(1);
        }
        container = opened.value();
        ModelContext* context = container->mainContext();
        for (int i = 0; i < count; ++i) {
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
        // A large board's first nodes are made over several turns.
        for (int turn = 0; turn < 10000 && (view->isBuildingNodes() || view->layerTree().nodes().empty()); ++turn)
            settle();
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
    // The action and the sync that shows it, timed.
    void timed(Figure& figure, const std::function<void()>& action)
    {
        const double cpu = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        action();
        view->syncNow();
        figure.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        figure.cpu.push_back(threadCpuSeconds() - cpu);
        settle();
    }
};

Board& board()
{
    static Board* instance = new Board;
    return *instance;
}

void BM_DeleteAndUndoOne(benchmark::State& state)
{
    Board& b = board();
    for (auto _ : state) {
        state.PauseTiming();
        const auto& cards = b.vm->canvasCards();
        const size_t count = cards.size();
        const auto middle = cards[count / 2];
        b.vm->setSelectedCardIDs({middle->id()});
        b.vm->setSelectedCardID(middle->id());
        b.settle();
        state.ResumeTiming();
        b.timed(g_deleteOne, [&b] { b.view->deleteSelection(); });
        const bool deleted = b.vm->canvasCards().size() == count - 1;
        b.timed(g_undoOne, [&b] { b.vm->canvasHistory().undo(); });
        if (!deleted || b.vm->canvasCards().size() != count)
            state.SkipWithError("the delete was not made and undone");
    }
}

void BM_SelectAllAndClear(benchmark::State& state)
{
    Board& b = board();
    for (auto _ : state) {
        b.timed(g_selectAll, [&b] { b.view->selectAll(); });
        const bool all = size_t(b.vm->selectedCardIDs().size()) == b.vm->canvasCards().size();
        b.timed(g_clear, [&b] { b.vm->setSelectedCardIDs({}); });
        if (!all || !b.vm->selectedCardIDs().isEmpty())
            state.SkipWithError("the selection was not made and cleared");
    }
}

BENCHMARK(BM_DeleteAndUndoOne)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SelectAllAndClear)->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::initCardCount(kDefaultCardCount, &argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto print = [](const char* name, const Figure& figure) {
        bench::printFigure(name, "ms", "%.1f", median(figure.wall) * 1000.0, kDefaultCardCount);
        bench::printFigure(name, "cpu ms", "%.1f", median(figure.cpu) * 1000.0, kDefaultCardCount);
    };
    print("canvas-delete-one", g_deleteOne);
    print("canvas-undo-delete-one", g_undoOne);
    print("canvas-select-all", g_selectAll);
    print("canvas-clear-selection", g_clear);
    return 0;
}
