// The global pointer path of the docked band and the coalesced dock resize,
// on a real X server (run under Xvfb). Prints
//   pointer-path ratio: X.XX   (one hover decision per event beside one
//                               xcb_query_pointer round trip; target <= 1.1)
//   dock-resize frames: N      (200 resize requests in one turn; exactly 1)
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/QtScreenProvider.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/X11WindowSystem.h"
#include "windows/DockController.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace quorvane;

namespace {

// Holds the window manager together with the services it is handed by address. Members are
// destroyed in reverse order, so the manager goes before those services, and the settings file
// closes before its folder is removed.
struct Rig {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("settings.json"))};
    NotificationCenter notifications;
    X11WindowSystem windowSystem;
    X11PointerWatcher pointer;
    QtWindowAnimator animator;
    QtScreenProvider screens;
    std::unique_ptr<WindowManager> manager;
    FloatingWindow window;

    Rig()
    {
        WindowManagerDependencies deps;
        deps.defaults = &defaults;
        deps.notifications = &notifications;
        deps.scheduler = &Scheduler::shared();
        deps.windowSystem = &windowSystem;
        deps.pointer = &pointer;
        deps.animator = &animator;
        deps.screens = &screens;
        manager = std::make_unique<WindowManager>(deps);
        manager->setMainWindow(&window);
        QApplication::processEvents();
    }
};

// Benchmark functions receive only the state, so they reach the set-up through this pointer; main
// sets it before any of them runs.
Rig* rig = nullptr;

void BM_QueryPointerRoundTrip(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(rig->pointer.current());
}
BENCHMARK(BM_QueryPointerRoundTrip)->Unit(benchmark::kMicrosecond);

// The pointer query is part of the timed work, so the excess over the plain round trip is the cost
// of the decision.
void BM_HoverDecisionPerEvent(benchmark::State& state)
{
    for (auto _ : state)
        rig->manager->dock().handleDockPointer(rig->pointer.current());
}
BENCHMARK(BM_HoverDecisionPerEvent)->Unit(benchmark::kMicrosecond);

// Counts resize events of the object it is installed on. Returning false passes the event on, so
// the window still handles it.
class FrameCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++frames;
        return false;
    }
};

// The mean of n calls with the clock read only around the whole loop: 2000 calls in 10 ms give
// 5000 ns each.
double nanosPerCall(int n, const std::function<void()>& call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i)
        call();
    return double(timer.nsecsElapsed()) / n;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    Rig made;
    rig = &made;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Both measured in the same run, interleaved, the best of five rounds.
    double floor = 1e18;
    // Starts above any real time, so the first round replaces it. Taking the minimum drops rounds
    // slowed by other load; 5.00 us and 5.25 us print a ratio of 1.05.
    double path = 1e18;
    for (int round = 0; round < 5; ++round) {
        floor = std::min(floor, nanosPerCall(2000, [] { benchmark::DoNotOptimize(rig->pointer.current()); }));
        path = std::min(path, nanosPerCall(2000, [] { rig->manager->dock().handleDockPointer(rig->pointer.current()); }));
    }
    std::printf("pointer round trip: %.2f us, hover decision with it: %.2f us\n", floor / 1000, path / 1000);
    std::printf("pointer-path ratio: %.2f\n", path / floor);

    FrameCounter counter;
    made.window.installEventFilter(&counter);
    // Asks for 100 up to 299 without returning to the event loop in between.
    for (int i = 0; i < 200; ++i)
        made.manager->scheduleDockSizeUpdate(100 + i);
    // Several passes, because handling one event can post another.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    std::printf("dock-resize frames: %d (size %.0f)\n", counter.frames, made.manager->dock().dockSize());
    return 0;
}
