// Undo of canvas gestures on a board of 5,000 image cards in a store, with
// the store's own undo listening as it does in the application, the canvas
// view offscreen.
//
//   canvas-undo-5000 ms:         undo of a drag that moved all 5,000 cards
//   canvas-undo-delete-5000 ms:  undo of deleting all 5,000 cards
//
// Each figure is the wall-clock median of its runs, from the undo call to
// the canvas synchronised with the board again; "cpu ms" beside it is the
// main thread's CPU time over the same runs (median).

#include "CanvasBenchBoard.h"

#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quorvane;
using bench::CanvasBenchBoard;

namespace {

constexpr int cardCount = 5000;
constexpr int columns = 100;

bench::Figure g_undoMove, g_undoDelete;

// Made once and kept to the end of the process, past the application.
CanvasBenchBoard& board()
{
    static auto* instance = new CanvasBenchBoard(cardCount, columns);
    return *instance;
}

void BM_UndoMoveAll(benchmark::State& state)
{
    CanvasBenchBoard& b = board();
    const double x = b.vm->canvasCards().front()->positionX();
    for (auto _ : state) {
        state.PauseTiming();
        b.selectAll();
        b.dragAll(40);
        const int entries = b.vm->canvasHistory().undoCount();
        state.ResumeTiming();
        b.timed(g_undoMove, [&b] { b.vm->canvasHistory().undo(); });
        if (entries == 0 || b.vm->canvasCards().front()->positionX() != x)
            state.SkipWithError("the move was not undone");
    }
}

void BM_UndoDeleteAll(benchmark::State& state)
{
    CanvasBenchBoard& b = board();
    for (auto _ : state) {
        state.PauseTiming();
        b.selectAll();
        b.view->deleteSelection();
        b.settle();
        const bool deleted = b.vm->canvasCards().empty();
        state.ResumeTiming();
        b.timed(g_undoDelete, [&b] { b.vm->canvasHistory().undo(); });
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
    std::printf("canvas-undo-5000 ms: %.1f\n", bench::median(g_undoMove.wall) * 1000.0);
    std::printf("canvas-undo-5000 cpu ms: %.1f\n", bench::median(g_undoMove.cpu) * 1000.0);
    std::printf("canvas-undo-delete-5000 ms: %.1f\n", bench::median(g_undoDelete.wall) * 1000.0);
    std::printf("canvas-undo-delete-5000 cpu ms: %.1f\n", bench::median(g_undoDelete.cpu) * 1000.0);
    return 0;
}
