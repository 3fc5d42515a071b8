// A 2560x1440 screen capture delivered to a folder: the longest stretch the
// main thread is blocked (the hand-over, then the card and the file once the
// PNG is there) beside the PNG encode itself, which now runs on a worker.
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "views/capture/CaptureInterface.h"
#include "views/capture/ScreenCaptureService.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    double stall = 0;
    for (int i = 0; i < 5; ++i)
        stall = std::max(stall, deliverOnce(service, pool));
    QElapsedTimer encode;
    encode.start();
    const QByteArray png = ScreenCaptureService::encodePng(capturePixels());
    const double encodeMs = encode.nsecsElapsed() / 1e6;
    std::printf("PNG encode of a 2560x1440 capture ms: %.1f (%lld bytes)\n", encodeMs, static_cast<long long>(png.size()));
    std::printf("capture-main-stall ms: %.1f\n", stall);
    return 0;
}
