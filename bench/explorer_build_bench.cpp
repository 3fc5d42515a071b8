// The explorer's folder list with its card counts, rebuilt on every change
// of what the panel shows.
//
//   explorer-build ms:     display list plus one-pass counts for 500 folders
//                          (nested up to four deep) and 20,000 cards.
//   card-pass ms:          one plain pass reading the folder number of the
//                          same 20,000 cards, in the same run.
//   per-row-count ms:      the peer: one scan of all cards per folder row.
//
// Times are the running thread's CPU time; each is the median of its runs.

#include "models/QorCard.h"
#include "viewmodels/folders/FolderTree.h"
#include "views/explorer/FolderTreeDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::map<std::string, std::vector<double>> g_seconds;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct ExplorerBoard {
    FolderTree::FolderList folders;
    FolderTree::FolderCaches caches;
    std::vector<std::shared_ptr<QorCard>> cards;

    ExplorerBoard()
    {
        // 100 top-level folders, each with a chain of four below it.
        for (qint64 number = 0; number < 500; ++number) {
            const std::optional<qint64> parent = number % 5 == 0 ? std::nullopt : std::optional<qint64>(number - 1);
            folders.push_back(ExplorerFolder::create(number, QStringLiteral("Folder %1").arg(number),
                                                     QStringLiteral("#3B82F6"), QStringLiteral("folder"), parent,
                                                     number));
        }
        caches = FolderTree::buildFolderCaches(folders);
        for (int i = 0; i < 20000; ++i) {
            auto card = QorCard::create(CardType::image, QByteArray());
            card->setFolderID(i % 7 == 0 ? -1 : i % 500);
            cards.push_back(card);
        }
    }
};

const ExplorerBoard& board()
{
    static const ExplorerBoard instance;
    return instance;
}

void BM_ExplorerBuild(benchmark::State& state)
{
    const auto& b = board();
    for (auto _ : state) {
        const auto start = threadSeconds();
        const auto& lookup = b.caches.folderChildrenLookup;
        FolderTreeDisplayBuilder builder(
            [&lookup](std::optional<qint64> parent) { return lookup.value(FolderTree::childrenKey(parent)); }, {});
        const auto items = builder.buildList();
        const auto counts = directCardCounts(b.cards);
        g_seconds["explorer-build"].push_back(threadSeconds() - start);
        benchmark::DoNotOptimize(items.data());
        benchmark::DoNotOptimize(counts.size());
    }
}

void BM_CardPass(benchmark::State& state)
{
    const auto& b = board();
    for (auto _ : state) {
        const auto start = threadSeconds();
        qint64 sum = 0;
        for (const auto& card : b.cards)
            sum += card->folderID();
        g_seconds["card-pass"].push_back(threadSeconds() - start);
        benchmark::DoNotOptimize(sum);
    }
}

void BM_PerRowCount(benchmark::State& state)
{
    const auto& b = board();
    for (auto _ : state) {
        const auto start = threadSeconds();
        int total = 0;
        for (const auto& folder : b.folders) {
            for (const auto& card : b.cards) {
                if (!card->trashedAt() && card->folderID() == folder->numericID())
                    ++total;
            }
        }
        g_seconds["per-row-count"].push_back(threadSeconds() - start);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_ExplorerBuild)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_CardPass)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_PerRowCount)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ms = [](const std::string& name) { return median(g_seconds[name]) * 1000.0; };
    std::printf("explorer-build ms: %.3f\n", ms("explorer-build"));
    std::printf("card-pass ms: %.3f\n", ms("card-pass"));
    std::printf("per-row-count ms: %.1f\n", ms("per-row-count"));
    return 0;
}
