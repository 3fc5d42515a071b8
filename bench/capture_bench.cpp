// A 2560x1440 screen capture delivered to a folder: the longest stretch the
// main thread is blocked (the hand-over, then the card and the file once the
// PNG is there) beside the PNG encode itself, which now runs on a worker.
// Then the region overlay at 2560x1440 with a 500-point loupe: the repaint
// of one pointer move beside a full repaint of the frozen picture and veil.
// Medians, so that another program's burst does not decide the figures.
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "support/NullServices.h"
#include "views/capture/CaptureInterface.h"
#include "views/capture/RegionSelectionView.h"
#include "views/capture/ScreenCaptureService.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quorvane;

namespace {

// A screen-like picture: flat areas, gradients and some noise (text, photos).
QImage screenLike(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator random(20261212);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (y < h / 3)
                line[x] = qRgb(236, 236, 240);
            else if (x < w / 2)
                line[x] = qRgb(x * 255 / w, y * 255 / h, 128);
            else
                line[x] = random.generate();
        }
    }
    return image;
}

const QImage& capturePixels()
{
    static const QImage pixels = screenLike(2560, 1440);
    return pixels;
}

void BM_PngEncode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ScreenCaptureService::encodePng(capturePixels()));
}
BENCHMARK(BM_PngEncode)->Unit(benchmark::kMillisecond)->Iterations(3);

// The longest main-thread slice of one delivery, in milliseconds.
double deliverOnce(ScreenCaptureService& service, QThreadPool& pool)
{
    QElapsedTimer slice;
    slice.start();
    service.handleCapturedImage(CapturedImage{capturePixels(), QSizeF(2560, 1440)});
    double longest = slice.nsecsElapsed() / 1e6;
    while (service.workInFlight() > 0) {
        pool.waitForDone(1);
        slice.restart();
        QCoreApplication::processEvents();
        longest = std::max(longest, slice.nsecsElapsed() / 1e6);
    }
    return longest;
}

// Milliseconds per repaint of `area` of the view, over `rounds` rounds.
double repaintMs(RegionSelectionView& view, QImage& target, const QRect& area, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i)
        view.render(&target, area.topLeft(), QRegion(area));
    return timer.nsecsElapsed() / 1e6 / rounds;
}

void overlayMove()
{
    RegionSelectionView view;
    view.resize(2560, 1440);
    view.setFrozenPicture(capturePixels(), QSizeF(2560, 1440));
    view.setPaintsFrozenPicture(true);
    QPointF pointer(1200, 600);
    double zoom = 10;
    double side = 500;
    view.setPointerSource([&pointer] { return pointer; });
    view.setLoupe({[&zoom] { return zoom; }, [&side] { return side; }, {}, {}});
    QImage target(2560, 1440, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> fulls;
    for (int i = 0; i < 15; ++i)
        fulls.push_back(repaintMs(view, target, view.rect(), 1));
    std::sort(fulls.begin(), fulls.end());
    const double full = fulls[fulls.size() / 2];
    double worst = 0;
    for (const double z : {1.0, 10.0, 40.0}) {
        zoom = z;
        std::vector<double> moves;
        for (int i = 0; i < 31; ++i) {
            pointer += QPointF(3, 2);
            view.pointerMoved();
            moves.push_back(repaintMs(view, target, view.lastDirtyRect(), 1));
        }
        std::sort(moves.begin(), moves.end());
        const double move = moves[moves.size() / 2];
        std::printf("overlay move repaint at zoom %.0f ms: %.2f\n", z, move);
        worst = std::max(worst, move);
    }
    std::printf("overlay full repaint ms: %.2f\n", full);
    std::printf("overlay-move ratio: %.2f\n", worst / full);
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    defaults.registerDefaults(AppDefaults::registered());
    NullCaptureInterface windows;
    QThreadPool pool;
    const QString folder = dir.filePath(QStringLiteral("shots"));
    QDir().mkpath(folder);

    ScreenCaptureService::Dependencies deps;
    deps.defaults = &defaults;
    deps.windows = &windows;
    deps.picturesFolder = folder;
    deps.pool = &pool;
    ScreenCaptureService service(deps);
    service.setEditAfterCapture(false);
    service.setCurrentDestination(ScreenCaptureService::Destination::folder);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    capturePixels(); // made before any timing
    // The median over several deliveries: one slice can be stretched by
    // another program on a busy machine.
    std::vector<double> stalls;
    for (int i = 0; i < 9; ++i)
        stalls.push_back(deliverOnce(service, pool));
    std::sort(stalls.begin(), stalls.end());
    const double stall = stalls[stalls.size() / 2];
    QElapsedTimer encode;
    encode.start();
    const QByteArray png = ScreenCaptureService::encodePng(capturePixels());
    const double encodeMs = encode.nsecsElapsed() / 1e6;
    std::printf("PNG encode of a 2560x1440 capture ms: %.1f (%lld bytes)\n", encodeMs, static_cast<long long>(png.size()));
    std::printf("capture-main-stall ms: %.1f\n", stall);
    overlayMove();
    return 0;
}
