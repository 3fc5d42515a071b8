// Building the context menus on a 10,000-card board.
//
//   menu-sections ms:  the four canvas menu sections (Hierarchy, Arrange,
//                      Transform, Data) as entry lists, for two selected
//                      cards among 10,000 canvas cards.
//   canvas-menu ms:    the selection menu built and turned into a QMenu
//                      (icons, widget actions), as a right click shows it.
//   grid-menu ms:      the sidebar grid's card menu of one image file: the
//                      desktop applications able to open it, the entries and
//                      the QMenu.

#include "models/QorCard.h"
#include "support/RecordingUsageSignalSink.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/menus/CanvasMenuSections.h"
#include "viewmodels/menus/SidebarCardMenu.h"
#include "views/grid/CardOpeners.h"
#include "views/menus/MenuPresenter.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

// Times menu construction on one board that is filled once and shared by the three benchmarks. The
// first call to menuBench creates the store, the cards, the view model and an image file;
// selectionContext turns these into the input of the two canvas benchmarks, while the grid
// benchmark takes just the image path. Each iteration is measured with a steady clock, handed to
// the benchmark library and appended to a global vector. Once the benchmarks have run, main
// reduces those vectors to medians and prints them.
constexpr int kMenuBoardCards = 10000;

// Holds what the view model works with. Members are constructed in declaration order, so clock
// must stay above scheduler, which receives its address.
struct MenuBench {
    QTemporaryDir dir;
    std::unique_ptr<Defaults> defaults;
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    std::shared_ptr<ModelContainer> container;
    NullBoardServices boardServices;
    std::unique_ptr<QuorvaneViewModel> board;
    QString imageFile;
};

// The static local runs the lambda on the first call and keeps the result for later ones. The
// object is never deleted, so the raw pointers put into a MenuContext stay valid until the process
// ends.
MenuBench& menuBench()
{
    static MenuBench* instance = [] {
        auto* made = new MenuBench;
        made->defaults = std::make_unique<Defaults>(made->dir.filePath(QStringLiteral("settings.json")),
                                                    &made->scheduler);
        made->usage.setSink(std::make_shared<RecordingUsageSignalSink>());
        auto opened = ModelContainer::open(made->dir.filePath(QStringLiteral("Menu.store")));
        if (!opened.ok()) {
            std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
            std::exit(1);
        }
        made->container = std::move(opened.value());
        ModelContext* context = made->container->mainContext();
        // The five entries repeat across the board: card 7 takes kinds[2], a video. Of 10,000
        // cards, 4,000 are images and 2,000 are of each other kind.
        const CardType kinds[] = {CardType::image, CardType::image, CardType::video, CardType::text, CardType::group};
        for (int i = 0; i < kMenuBoardCards; ++i) {
            const CardType kind = kinds[i % 5];
            auto card = QorCard::create(kind, kind == CardType::text ? QByteArray("words") : QByteArray());
            card->setName(QStringLiteral("card %1").arg(i));
            // A grid of 100 columns at a pitch of 210, larger than the 200 by 150 cards, so none
            // overlap. Integer division picks the row: card 1234 lands at x 7140 and y 2520.
            card->setPositionX(i % 100 * 210.0);
            card->setPositionY(i / 100 * 210.0);
            card->setWidth(200);
            card->setHeight(150);
            context->insert(card);
        }
        if (const auto saved = context->save(); !saved.ok()) {
            std::fprintf(stderr, "Failed to save the board: %s\n", qPrintable(saved.errorString()));
            std::exit(1);
        }
        made->board = std::make_unique<QuorvaneViewModel>(context, *made->defaults, made->notifications,
                                                          made->scheduler, made->clock, made->usage,
                                                          made->boardServices.services());
        // Comes before any read of canvasCards, because selectionContext counts back from the end
        // of that list.
        made->board->refreshAllCards(false);
        made->imageFile = made->dir.filePath(QStringLiteral("photo.png"));
        QImage picture(64, 48, QImage::Format_RGB32);
        // A new QImage has uninitialised pixels, so it is filled before it is saved; the file
        // suffix selects the PNG format.
        picture.fill(Qt::darkCyan);
        picture.save(made->imageFile);
        return made;
    }();
    return *instance;
}

MenuContext selectionContext()
{
    MenuBench& b = menuBench();
    MenuContext context;
    context.cards = b.board->canvasCards();
    // Two images near the end of the list: selectedCards walks all of it.
    const auto& cards = context.cards;
    // Needs at least ten cards, since the unsigned subtraction would wrap on a shorter list. With
    // 10,000 cards in insertion order these are indexes 9995 and 9990, both multiples of five and
    // therefore images.
    context.selectedIDs = {cards[cards.size() - 5]->id(), cards[cards.size() - 10]->id()};
    context.firstSelectedID = cards[cards.size() - 5]->id();
    context.viewModel = b.board.get();
    context.defaults = b.defaults.get();
    context.viewportWidth = 1440;
    return context;
}

std::vector<double> g_sectionSeconds;
std::vector<double> g_canvasMenuSeconds;
std::vector<double> g_gridMenuSeconds;

// Takes a copy, so sorting leaves the recorded samples in order. An even count gives the upper of
// the two middle values: 200 samples give index 100.
double medianSeconds(std::vector<double> values)
{
    // A benchmark left out by a command-line filter records nothing, and its summary line then
    // shows zero.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using BenchClock = std::chrono::steady_clock;

void BM_MenuSections(benchmark::State& state)
{
    // Built outside the loop, so neither the context nor the board created on first use is part of
    // the measured time.
    const MenuContext context = selectionContext();
    for (auto _ : state) {
        const auto start = BenchClock::now();
        // Declared inside the loop so that each iteration starts from an empty menu; its
        // destruction falls after the clock has been read.
        MenuEntries menu;
        addSection(menu, MenuHierarchySection::build(context));
        addSection(menu, MenuArrangeSection::build(context));
        addSection(menu, MenuTransformSection::build(context));
        addSection(menu, MenuDataSection::build(context));
        benchmark::DoNotOptimize(menu.data());
        const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
        g_sectionSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

void BM_CanvasMenu(benchmark::State& state)
{
    const MenuContext context = selectionContext();
    for (auto _ : state) {
        const auto start = BenchClock::now();
        auto menu = MenuPresenter::build(CanvasMenus::selectionMenu(context));
        benchmark::DoNotOptimize(menu.get());
        const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
        g_canvasMenuSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

void BM_GridMenu(benchmark::State& state)
{
    const QString file = menuBench().imageFile;
    for (auto _ : state) {
        // The clock starts before the application lookup, so every sample includes asking for the
        // file's applications again.
        const auto start = BenchClock::now();
        SidebarCardMenuConfiguration config;
        config.supportsSaveAs = config.canRename = config.hasContextFileURL = config.canShare = true;
        config.canRevealInFinder = true;
        for (const CardOpeners::DesktopApp& app : CardOpeners::appsForFile(file))
            config.openWithApps.push_back({app.id, app.name, app.icon});
        auto menu = MenuPresenter::build(SidebarCardMenu::build(config));
        benchmark::DoNotOptimize(menu.get());
        const double seconds = std::chrono::duration<double>(BenchClock::now() - start).count();
        g_gridMenuSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
}

// Manual time makes the library report the values passed to SetIterationTime. The fixed iteration
// counts also set how many samples each median rests on.
BENCHMARK(BM_MenuSections)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasMenu)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GridMenu)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must run before QApplication is constructed, which is when Qt picks its platform plugin. A
    // value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("menu-sections ms: %.3f (target < 5)\n", medianSeconds(g_sectionSeconds) * 1000.0);
    std::printf("canvas-menu ms: %.3f\n", medianSeconds(g_canvasMenuSeconds) * 1000.0);
    std::printf("grid-menu ms: %.3f (target <= 20)\n", medianSeconds(g_gridMenuSeconds) * 1000.0);
    return 0;
}
