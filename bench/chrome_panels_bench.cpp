// Figures of the window chrome, each against a peer measured in the same run:
// - the panel theme, read on every paint, against one plain settings read
//   ("panel-theme read ratio", target at most 1.5);
// - toolbar and island rebuilds on every placement, with no symbol rendered
//   once warm ("toolbar rebuild us", "island rebuild us", target under 1000;
//   "symbol renders after warm-up", target 0);
// - the progress panel's cost per board change while shown, against hidden
//   ("progress added us per signal", target under 5);
// - a bar painted with its cached shadow against none
//   ("shadow paint ratio", target at most 2).
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/chrome/FloatingToolbar.h"
#include "views/chrome/PanelFrame.h"
#include "views/chrome/PanelTheme.h"
#include "views/chrome/SaveProgressPresenter.h"
#include "views/chrome/SidebarControlsIsland.h"
#include "views/chrome/SymbolIcons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

using namespace quorvane;

namespace {

class NoHost final : public ToolbarHost {
public:
    void dismissToolbarImmediately() override {}
    bool toolbarIsHovered() const override { return false; }
    void setToolbarIsHovered(bool) override {}
    void handleToolbarVisibilityChange(bool) override {}
};

// Nanoseconds per call, best of five runs of `count` calls.
double nanosPerCall(int count, const std::function<void()>& call)
{
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            call();
        best = std::min(best, double(timer.nsecsElapsed()) / count);
    }
    return best;
}

void BM_PanelThemeRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PanelTheme::usesDarkPanelTheme());
}
BENCHMARK(BM_PanelThemeRead);

void BM_SettingsStringRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Defaults::standard().stringValue(SettingsKeys::appearance));
}
BENCHMARK(BM_SettingsStringRead);

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    defaults.registerDefaults(AppDefaults::registered());
    defaults.set(SettingsKeys::appearance, QStringLiteral("System"));
    Defaults::setStandard(&defaults);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Theme read against a plain settings read.
    const double themeNs = nanosPerCall(100000, [] { benchmark::DoNotOptimize(PanelTheme::usesDarkPanelTheme()); });
    const double readNs = nanosPerCall(100000, [] {
        benchmark::DoNotOptimize(Defaults::standard().stringValue(SettingsKeys::appearance));
    });
    std::printf("panel-theme read ratio: %.2f (%.0f ns against %.0f ns)\n", themeNs / readNs, themeNs, readNs);

    // Rebuilds as on every placement: alternate anchors, then paint once.
    NoHost host;
    FloatingToolbar toolbar(&host, {});
    SidebarControlsIsland island(&host, {});
    FloatingToolbar::State docked;
    FloatingToolbar::State other = docked;
    other.anchor = WindowAnchor::Top;
    other.orientation = ToolbarOrientation::horizontal;
    other.isDockCollapsed = true;
    SidebarControlsIsland::State islandA;
    islandA.explorerTitle = QStringLiteral("Inspiration");
    islandA.explorerSymbol = QStringLiteral("folder");
    SidebarControlsIsland::State islandB = islandA;
    islandB.orientation = ToolbarOrientation::vertical;
    islandB.anchor = WindowAnchor::Left;
    QImage target(600, 600, QImage::Format_ARGB32_Premultiplied);
    int toolbarFlip = 0;
    int islandFlip = 0;
    auto rebuildToolbar = [&] {
        toolbar.setState(++toolbarFlip % 2 ? other : docked);
        toolbar.adjustSize();
        toolbar.render(&target);
    };
    auto rebuildIsland = [&] {
        island.setState(++islandFlip % 2 ? islandB : islandA);
        island.adjustSize();
        island.render(&target);
    };
    for (int i = 0; i < 4; ++i) {
        rebuildToolbar();
        rebuildIsland();
    }
    const int rendersBefore = SymbolIcons::renderCount();
    const double toolbarNs = nanosPerCall(200, rebuildToolbar);
    const double islandNs = nanosPerCall(200, rebuildIsland);
    std::printf("toolbar rebuild us: %.1f\nisland rebuild us: %.1f\nsymbol renders after warm-up: %d\n",
                toolbarNs / 1000, islandNs / 1000, SymbolIcons::renderCount() - rendersBefore);

    // Board changes with the progress panel shown against hidden; the event
    // loop turns once per 100 changes, as a busy import would let it.
    NotificationCenter center;
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    UsageSignals usage;
    NullBoardServices boardServices;
    QuorvaneViewModel viewModel(nullptr, defaults, center, scheduler, clock, usage, boardServices.services());
    SaveProgressPresenter presenter(&viewModel);
    int step = 0;
    auto change = [&] {
        viewModel.setImportProgress((++step % 1000) / 1000.0);
        if (step % 100 == 0)
            QCoreApplication::processEvents();
    };
    const double hiddenNs = nanosPerCall(10000, change);
    presenter.show();
    QCoreApplication::processEvents();
    const double shownNs = nanosPerCall(10000, change);
    std::printf("progress added us per signal: %.3f (shown %.3f, hidden %.3f)\n", (shownNs - hiddenNs) / 1000,
                shownNs / 1000, hiddenNs / 1000);

    // A bar with its shadow against the same bar without, each at a size of
    // its own every time (a window being resized), so that nothing is cached
    // but the shadow's corner image.
    PanelFrameStyle withShadow = FloatingToolbar::frameStyle(true);
    PanelFrameStyle withoutShadow = withShadow;
    withoutShadow.shadow = Qt::transparent;
    QImage canvas(400, 120, QImage::Format_ARGB32_Premultiplied);
    int width = 0;
    auto paintWith = [&](const PanelFrameStyle& style) {
        return [&canvas, &width, style] {
            canvas.fill(Qt::transparent);
            QPainter painter(&canvas);
            PanelFrame::paint(painter, QRectF(20, 15, 200 + (++width % 150), 44), style);
        };
    };
    paintWith(withShadow)();
    const double shadowNs = nanosPerCall(2000, paintWith(withShadow));
    const double plainNs = nanosPerCall(2000, paintWith(withoutShadow));
    std::printf("shadow paint ratio: %.2f (%.1f us against %.1f us)\n", shadowNs / plainNs, shadowNs / 1000,
                plainNs / 1000);
    Defaults::setStandard(nullptr);
    return 0;
}
