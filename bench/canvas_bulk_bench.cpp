// The canvas view on a board of 100,000 image cards in a store (QUORVANE_BENCH_CARDS
// or --cards=N for another count), offscreen, with the store's own undo
// listening as in the application. Each figure is one action and the
// canvas synchronised with the board after it:
//
//   canvas-delete-one-N ms:    Delete of one selected card in the middle of the list
//   canvas-undo-delete-one-N ms: its undo (the card back, selected)
//   canvas-select-all-N ms:    Select All
//   canvas-clear-selection-N ms: every card selected, then none
//   canvas-delete-all-N ms:    Select All, then Delete of every card
//   canvas-undo-delete-all-N ms: its undo (the turn of the undo; a board
//                              this large makes its nodes over later turns)
//   canvas-redo-delete-all-N ms: its redo
//
// Each figure is the wall-clock median of its runs; "cpu ms" beside it is
// the main thread's CPU time over the same runs (median), whatever the
// load of the machine.

#include "BenchCards.h"
#include "CanvasBenchBoard.h"

#include <QElapsedTimer>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quorvane;
using bench::CanvasBenchBoard;
using bench::Figure;

namespace {

constexpr int kDefaultCardCount = 100000;
constexpr int columns = 300;

Figure g_deleteOne, g_undoOne, g_selectAll, g_clear, g_deleteAll, g_undoAll, g_redoAll;

CanvasBenchBoard& board()
{
    static auto* instance = new CanvasBenchBoard(bench::cardCount(), columns);
    return *instance;
}

// What a large change lets go in later turns is let go before the next figure.
void rest(CanvasBenchBoard& b)
{
    b.settleNodes();
    QElapsedTimer resting;
    resting.start();
    while (resting.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    b.settle();
}

void BM_DeleteAndUndoOne(benchmark::State& state)
{
    CanvasBenchBoard& b = board();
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
    CanvasBenchBoard& b = board();
    for (auto _ : state) {
        b.timed(g_selectAll, [&b] { b.view->selectAll(); });
        const bool all = size_t(b.vm->selectedCardIDs().size()) == b.vm->canvasCards().size();
        b.timed(g_clear, [&b] { b.vm->setSelectedCardIDs({}); });
        if (!all || !b.vm->selectedCardIDs().isEmpty())
            state.SkipWithError("the selection was not made and cleared");
    }
}

void BM_DeleteUndoRedoAll(benchmark::State& state)
{
    CanvasBenchBoard& b = board();
    for (auto _ : state) {
        state.PauseTiming();
        const size_t count = b.vm->canvasCards().size();
        b.view->selectAll();
        rest(b);
        state.ResumeTiming();
        b.timed(g_deleteAll, [&b] { b.view->deleteSelection(); });
        const bool deleted = b.vm->canvasCards().empty() && b.view->layerTree().nodes().empty();
        rest(b);
        b.timed(g_undoAll, [&b] { b.vm->canvasHistory().undo(); });
        rest(b);
        const bool back = b.vm->canvasCards().size() == count && b.view->layerTree().nodes().size() == count;
        b.timed(g_redoAll, [&b] { b.vm->canvasHistory().redo(); });
        rest(b);
        const bool again = b.vm->canvasCards().empty() && b.view->layerTree().nodes().empty();
        b.vm->canvasHistory().undo();
        rest(b);
        if (!deleted || !back || !again || b.view->layerTree().nodes().size() != count)
            state.SkipWithError("the delete of every card was not made, undone and redone");
    }
}

BENCHMARK(BM_DeleteAndUndoOne)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SelectAllAndClear)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_DeleteUndoRedoAll)->Unit(benchmark::kMillisecond)->Iterations(5);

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
        bench::printFigure(name, "ms", "%.1f", bench::median(figure.wall) * 1000.0, kDefaultCardCount);
        bench::printFigure(name, "cpu ms", "%.1f", bench::median(figure.cpu) * 1000.0, kDefaultCardCount);
    };
    print("canvas-delete-one", g_deleteOne);
    print("canvas-undo-delete-one", g_undoOne);
    print("canvas-select-all", g_selectAll);
    print("canvas-clear-selection", g_clear);
    print("canvas-delete-all", g_deleteAll);
    print("canvas-undo-delete-all", g_undoAll);
    print("canvas-redo-delete-all", g_redoAll);
    return 0;
}
