// What the application shell adds to starting on a 10,000-card board
// (QUORVANE_BENCH_CARDS or --cards=N for another count).
//
//   store-load ms:      opening the store and loading the board into the
//                       view model (the same steps the root view runs);
//   launch ms:          from making the application object to its first
//                       shown root view, the board loaded (crash guard,
//                       settings, login item, appearance, store, shortcuts,
//                       the main window);
//   launch-overhead ms: the difference (medians), measured in the same run on
//                       the same board; the first run's difference is printed too.
//
// Run it on the display the application uses (xvfb-run, QT_QPA_PLATFORM=xcb).

#include "app/Application.h"
#include "app/BoardFileOpener.h"
#include "app/RootView.h"
#include "app/WindowManagerShellWindows.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/QtScreenProvider.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/BenchCards.h"
#include "bench/BenchShell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

// Seeds one temporary board store, then times two paths over it: opening the store into a bare
// view model, and bringing up the whole application shell until its root view has appeared. Both
// benchmarks share a single Fixture, built on first use, and append their times to its vectors,
// which main reduces to medians and differences once the runs are over. The card count must be set
// before that first use, because it decides how many cards are seeded. The QApplication must exist
// by then too, since the fixture holds window system objects.
constexpr int kDefaultCardCount = 10000;
// Read both when the store is seeded and when each run checks its cache size, so changing it after
// the fixture exists would make every run report a failed load.
int g_cardCount = kDefaultCardCount;

using bench::DismissingAlerts;
using bench::NoBoardFiles;

// Everything here outlives the iterations and is built before either benchmark starts its clock,
// so creating the window layer and the settings is not part of the measured times.
struct Fixture {
    QTemporaryDir dir;
    QString storePath;
    std::unique_ptr<Defaults> defaults;
    UsageSignals usage;
    DismissingAlerts alerts;
    NoBoardFiles boardFiles;
    // The window layer of the application on X11.
    X11WindowSystem windowSystem;
    X11PointerWatcher pointer;
    QtWindowAnimator animator;
    QtScreenProvider screens;
    // One entry per iteration in run order. main pairs loadMs[i] with launchMs[i] and takes the
    // first entries as the first run, so the vectors must stay unsorted.
    std::vector<double> loadMs;
    std::vector<double> launchMs;
};

Fixture& fixture()
{
    // A function-local static runs this lambda only on the first call; later calls get the same
    // seeded store.
    static Fixture* instance = [] {
        auto* made = new Fixture;
        made->storePath = made->dir.filePath(QStringLiteral("data/Quorvane/Quorvane.store"));
        made->defaults = std::make_unique<Defaults>(made->dir.filePath(QStringLiteral("settings.json")));
        made->usage.setSink(std::make_shared<RecordingUsageSignalSink>());
        auto opened = ModelContainer::open(made->storePath);
        if (!opened.ok()) {
            std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
            std::exit(1);
        }
        ModelContext* context = opened.value()->mainContext();
        for (int i = 0; i < g_cardCount; ++i) {
            // Every tenth card is text: 10,000 cards give 1,000 text cards (9, 19, 29 and so on)
            // and 9,000 image cards.
            auto card = QorCard::create(i % 10 == 9 ? CardType::text : CardType::image, QByteArray());
            card->setName(QStringLiteral("reference %1").arg(i));
            card->setSourceFileName(QStringLiteral("IMG_%1.JPG").arg(i));
            card->setSourceFileExtension(QStringLiteral("JPG"));
            // Widths cycle from 1920 to 1926, so card 8 gets 1921. The card size below is one
            // eighth of 1920x1080.
            card->setSourcePixelWidth(1920 + i % 7);
            card->setSourcePixelHeight(1080);
            card->setSourceFileSizeBytes(100000 + i);
            card->setWidth(240);
            card->setHeight(135);
            card->setOrderIndex(i);
            context->insert(card);
        }
        // One save covers all the inserts. The benchmarks reopen the store from its path, so they
        // depend on the cards having been written here.
        if (auto saved = context->save(); !saved.ok()) {
            std::fprintf(stderr, "Failed to save the board: %s\n", qPrintable(saved.errorString()));
            std::exit(1);
        }
        return made;
    }();
    return *instance;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Uses manual timing, so only the span up to msSince counts; the size check and the teardown at
// the end of each pass are left out.
void BM_StoreLoad(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto opened = ModelContainer::open(f.storePath);
        NullBoardServices boardServices;
        QuorvaneViewModel board(nullptr, *f.defaults, NotificationCenter::shared(), Scheduler::shared(),
                                Clock::shared(), f.usage, boardServices.services());
        board.setModelContext(opened.value()->mainContext());
        board.refreshAllCards(true);
        const double ms = msSince(start);
        // Manual time is given in seconds, while the fixture keeps milliseconds: 250 ms is
        // reported as 0.25.
        state.SetIterationTime(ms / 1000.0);
        f.loadMs.push_back(ms);
        if (board.allCardsCache().size() != size_t(g_cardCount))
            state.SkipWithError("the board did not load");
        // Detaches the view model while the container its context came from is still in scope.
        board.setModelContext(nullptr);
    }
}

// The clock starts before the view model is made, as in BM_StoreLoad, so subtracting the two
// medians cancels the shared work and leaves the shell's share.
void BM_LaunchToFirstRootView(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        NullBoardServices boardServices;
        QuorvaneViewModel board(nullptr, *f.defaults, NotificationCenter::shared(), Scheduler::shared(),
                                Clock::shared(), f.usage, boardServices.services());
        WindowManagerDependencies windowDeps;
        windowDeps.defaults = f.defaults.get();
        windowDeps.notifications = &NotificationCenter::shared();
        windowDeps.scheduler = &Scheduler::shared();
        windowDeps.viewModel = &board;
        windowDeps.windowSystem = &f.windowSystem;
        windowDeps.pointer = &f.pointer;
        windowDeps.animator = &f.animator;
        windowDeps.screens = &f.screens;
        windowDeps.alerts = &f.alerts;
        auto windowManager = std::make_unique<WindowManager>(windowDeps);
        WindowManagerShellWindows windows(*windowManager, board);
        Application::Services services;
        services.defaults = f.defaults.get();
        services.usageSignals = &f.usage;
        services.board = &board;
        services.alerts = &f.alerts;
        services.windows = &windows;
        services.boardFiles = &f.boardFiles;
        services.makeMainWindow = [] { return new FloatingWindow; };
        Application::Options options;
        options.storePath = f.storePath;
        // Resolves to default.store beside the main store, inside data/Quorvane of the temporary
        // directory.
        options.fallbackStorePath = QFileInfo(f.storePath).dir().filePath(QStringLiteral("default.store"));
        // Also under the temporary directory, so the login item step is pointed away from the
        // user's own autostart folder.
        options.autostartFolder = f.dir.filePath(QStringLiteral("autostart"));
        auto application = std::make_unique<Application>(services, options);
        application->launch();
        // The root view may not exist yet, so the null test comes first. processEvents returns
        // once nothing is pending, which makes this a polling loop that lets queued start-up work
        // run.
        while (!application->rootView() || !application->rootView()->hasAppeared())
            QCoreApplication::processEvents();
        const double ms = msSince(start);
        state.SetIterationTime(ms / 1000.0);
        f.launchMs.push_back(ms);
        if (board.allCardsCache().size() != size_t(g_cardCount))
            state.SkipWithError("the board did not load");
        // The application goes first because its services reach the window manager through the
        // shell windows. Events posted by the teardown are then run here, so they do not fall into
        // the next iteration's time.
        application.reset();
        windowManager.reset();
        QCoreApplication::processEvents();
    }
}

// The fixed count yields five samples per benchmark, enough for a median that one slow run cannot
// shift much.
BENCHMARK(BM_StoreLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LaunchToFirstRootView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Takes a copy, so sorting leaves the caller's run order intact. It picks the upper middle value
// without averaging: index 2 for both four and five values.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    g_cardCount = bench::initCardCount(kDefaultCardCount, &argc, argv);
    QApplication app(argc, argv);
    // Each launch iteration tears down its windows; without this, closing the last one could ask
    // the application to quit between runs.
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const Fixture& f = fixture();
    // A benchmark filter can leave either vector empty; then there is no difference to report, and
    // front() below would have no element to read.
    if (!f.loadMs.empty() && !f.launchMs.empty()) {
        const double load = median(f.loadMs);
        const double launch = median(f.launchMs);
        for (size_t i = 0; i < f.loadMs.size() && i < f.launchMs.size(); ++i)
            std::printf("  run %zu: store load %.1f ms, launch %.1f ms\n", i + 1, f.loadMs[i], f.launchMs[i]);
        bench::printFigure("store-load", "ms", "%.1f", load, kDefaultCardCount);
        bench::printFigure("launch", "ms", "%.1f", launch, kDefaultCardCount);
        // With medians of 120 ms for loading and 300 ms for launching, this prints 180.0. It is a
        // difference of medians, not the median of the per-run differences.
        bench::printFigure("launch-overhead", "ms", "%.1f", launch - load, kDefaultCardCount);
        // The first run also pays for the process's first window, fonts and
        // desktop services, as a real start does once.
        bench::printFigure("first launch-overhead", "ms", "%.1f", f.launchMs.front() - f.loadMs.front(),
                           kDefaultCardCount);
    }
    return 0;
}
