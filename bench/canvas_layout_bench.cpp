// The canvas geometry that runs on every drag event or on a whole board.
//
//   snap-call ms:           one snap of a moved frame against 20,000 frames
//                           (runs on every mouse-drag event); printed beside
//                           a plain loop reading the same frames.
//   optimal-1000 speedup:   the free-rectangle packer over the literal
//                           (cubic) algorithm on the same 1,000 cards, same
//                           positions checked.
//   optimal-N ms, pack-N ms, flow-N ms: the layouts on 1,000, 5,000 and
//                           20,000 cards of 60-400 points, gap 10, 1600 wide.
//
// Times are the running thread's CPU time, so that other work on a shared
// machine does not count; each is the median of its runs.

#include "../tests/canvas/LiteralOptimalPacker.h"
#include "canvas/CanvasArrange.h"
#include "canvas/CanvasSnap.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

// Times calls into CanvasSnap and CanvasArrange on generated frames and sizes, and checks the
// packer's positions against a reference layout. The BM_ functions build their input outside the
// loop, append one time per iteration to g_seconds under a text key, and main turns those lists
// into the printed medians after the library has finished. The benchmark library keeps its own
// timings as well, but the figures printed by main come from g_seconds alone. A difference in
// positions is kept in g_samePositions and becomes the exit code.
struct Clock {
    static double now()
    {
        timespec now{};
        // This clock counts the calling thread only, so both readings of an interval must come
        // from the same thread, and work that a call hands to another thread would not show.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }
};

double secondsSince(double start)
{
    return Clock::now() - start;
}

// Takes its argument by value because sorting reorders it; the recorded samples keep their order.
double median(std::vector<double> values)
{
    // An empty list gives 0, which main relies on to tell that a benchmark did not run.
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle values: 10 samples give index 5, the
    // sixth smallest.
    return values[values.size() / 2];
}

// The keys are plain text shared with main, such as "pack-5000"; a key changed in one place only
// would find an empty list there and lose its figure.
std::map<std::string, std::vector<double>> g_seconds;
bool g_samePositions = true;

std::vector<QRectF> frames(int count)
{
    // The fixed seed gives BM_Snap and BM_SnapPeerRead identical frames, without which their ratio
    // would compare different data.
    QRandomGenerator random(42);
    std::vector<QRectF> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        out.emplace_back(random.bounded(-20000, 20000), random.bounded(-20000, 20000), random.bounded(60, 400),
                         random.bounded(60, 400));
    return out;
}

std::vector<QSizeF> sizes(int count)
{
    // Seeded afresh on each call, so equal counts give equal cards, and the 1,000 sizes are the
    // first 1,000 of the 5,000.
    QRandomGenerator random(7);
    std::vector<QSizeF> out;
    out.reserve(std::size_t(count));
    // The upper bound of bounded is exclusive, so 401 lets a side reach 400.
    for (int i = 0; i < count; ++i)
        out.emplace_back(random.bounded(60, 401), random.bounded(60, 401));
    return out;
}

constexpr double kGap = 10;
constexpr double kWidth = 1600;

void BM_Snap(benchmark::State& state)
{
    const auto others = frames(20000);
    const QRectF target(103, -57, 180, 120);
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result = CanvasSnap::computeSnap(target, others, 5, std::nullopt);
        g_seconds["snap"].push_back(secondsSince(start));
        benchmark::DoNotOptimize(result.dx);
    }
}

// The peer: one pass reading every frame's four values.
void BM_SnapPeerRead(benchmark::State& state)
{
    const auto others = frames(20000);
    for (auto _ : state) {
        const auto start = Clock::now();
        double sum = 0;
        for (const QRectF& r : others)
            sum += r.x() + r.y() + r.width() + r.height();
        // Without this use of the sum the compiler could drop the whole loop, and it must come
        // before the clock is read.
        benchmark::DoNotOptimize(sum);
        g_seconds["snap-peer"].push_back(secondsSince(start));
    }
}

void BM_Optimal(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto input = sizes(count);
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto places =
            CanvasArrange::layoutOptimalPacked(input, kWidth, kGap, {0, 0}, CanvasArrange::Direction::ascending);
        g_seconds["optimal-" + std::to_string(count)].push_back(secondsSince(start));
        benchmark::DoNotOptimize(places.data());
    }
}

void BM_OptimalLiteral(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto input = sizes(count);
    for (auto _ : state) {
        const auto start = Clock::now();
        // Width, gap, origin and direction must match the call in BM_Optimal, with true standing
        // for ascending here, or neither the speedup nor the position check would mean anything.
        const auto places = reference::literalOptimalPacked(input, kWidth, kGap, {0, 0}, true);
        g_seconds["literal-" + std::to_string(count)].push_back(secondsSince(start));
        // The sample is already stored; the pause keeps the second layout out of the library's own
        // timing too.
        state.PauseTiming();
        // Once false the flag stays false, and the && then skips further layouts.
        g_samePositions = g_samePositions
            && places
                == CanvasArrange::layoutOptimalPacked(input, kWidth, kGap, {0, 0},
                                                      CanvasArrange::Direction::ascending);
        state.ResumeTiming();
    }
}

void BM_Pack(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto input = sizes(count);
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto places =
            CanvasArrange::layoutPackedSquare(input, kGap, {0, 0}, CanvasArrange::Direction::descending);
        g_seconds["pack-" + std::to_string(count)].push_back(secondsSince(start));
        benchmark::DoNotOptimize(places.data());
    }
}

void BM_Flow(benchmark::State& state)
{
    const int count = int(state.range(0));
    const auto input = sizes(count);
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto places = CanvasArrange::layoutFlow(input, kWidth, kGap, {0, 0});
        g_seconds["flow-" + std::to_string(count)].push_back(secondsSince(start));
        benchmark::DoNotOptimize(places.data());
    }
}

// A fixed iteration count stops the library from making trial runs to choose one, whose times
// would also land in g_seconds.
BENCHMARK(BM_Snap)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_SnapPeerRead)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_OptimalLiteral)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Optimal)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Optimal)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pack)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Flow)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Looking up a missing name inserts an empty list, so a benchmark left out by a command-line
    // filter reads as 0 ms.
    const auto ms = [](const std::string& name) { return median(g_seconds[name]) * 1000.0; };
    std::printf("snap-call ms: %.4f\n", ms("snap"));
    if (ms("snap-peer") > 0)
        std::printf("snap-call over plain read: %.2f\n", ms("snap") / ms("snap-peer"));
    // Both sides must have run, which also avoids a division by zero.
    if (ms("optimal-1000") > 0 && ms("literal-1000") > 0) {
        std::printf("optimal-1000 speedup: %.1f\n", ms("literal-1000") / ms("optimal-1000"));
        std::printf("optimal-1000 same positions: %s\n", g_samePositions ? "yes" : "NO");
    }
    for (const char* name : {"optimal-1000", "optimal-5000", "optimal-20000", "pack-1000", "pack-5000",
                             "pack-20000", "flow-20000"}) {
        if (!g_seconds[name].empty())
            std::printf("%s ms: %.2f\n", name, ms(name));
    }
    // The flag starts true, so a run without the literal packer also exits with 0.
    return g_samePositions ? 0 : 1;
}
