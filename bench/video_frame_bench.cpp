// Video frames on their way to the screen, 1920x1080 YUV 4:2:0 as the media
// backend hands them out.
//
//   video-frame main-thread ms:      main-thread time per frame of a playing
//                                    video surface (frame handed over, picture
//                                    taken in, painted), at the sizes of a
//                                    canvas card (480x270) and a preview
//                                    (1600x900); the conversion itself runs
//                                    on a worker meanwhile.
//   video-frame worker ms:           the conversion on the worker, per frame.
//   video-frame toImage ms:          the peer: QVideoFrame::toImage() of the
//                                    same frame, which used to run on the
//                                    main thread at paint time.
//
// Times are CPU time of the thread that does the work; medians of the runs.

#include "views/players/VideoFrameConversion.h"
#include "views/players/VideoSurface.h"

#include <QApplication>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

double cpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double medianMs(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2] * 1000.0;
}

std::map<std::string, std::vector<double>> g_seconds;

// A moving gradient, different in every frame.
QVideoFrame fullHdFrame(int index)
{
    QVideoFrameFormat format(QSize(1920, 1080), QVideoFrameFormat::Format_YUV420P);
    format.setColorSpace(QVideoFrameFormat::ColorSpace_BT709);
    QVideoFrame frame(format);
    frame.map(QVideoFrame::WriteOnly);
    for (int y = 0; y < 1080; ++y) {
        uchar* line = frame.bits(0) + y * frame.bytesPerLine(0);
        for (int x = 0; x < 1920; ++x)
            line[x] = uchar(16 + (x + y + index * 7) % 220);
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < 540; ++y)
            std::fill_n(frame.bits(plane) + y * frame.bytesPerLine(plane), 960, uchar(plane == 1 ? 90 + index % 60 : 160));
    }
    frame.unmap();
    return frame;
}

std::vector<QVideoFrame>& frames()
{
    static std::vector<QVideoFrame> all = [] {
        std::vector<QVideoFrame> made;
        for (int i = 0; i < 8; ++i)
            made.push_back(fullHdFrame(i));
        return made;
    }();
    return all;
}

void BM_SurfaceMainThread(benchmark::State& state)
{
    const QSize size(int(state.range(0)), int(state.range(1)));
    const std::string key = "main-" + std::to_string(size.width());
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    VideoSurface surface;
    surface.setConversionPool(&pool);
    surface.resize(size);
    surface.setAttribute(Qt::WA_DontShowOnScreen);
    surface.show();
    int index = 0;
    for (auto _ : state) {
        const QVideoFrame& frame = frames()[size_t(index++ % int(frames().size()))];
        double spent = 0.0;
        double start = cpuNow();
        surface.sink()->setVideoFrame(frame);
        spent += cpuNow() - start;
        // The worker converts; the main thread is free meanwhile.
        pool.waitForDone();
        start = cpuNow();
        QCoreApplication::processEvents(); // the picture arrives
        surface.repaint();
        spent += cpuNow() - start;
        g_seconds[key].push_back(spent);
    }
}

void BM_WorkerConversion(benchmark::State& state)
{
    const QSize bound(int(state.range(0)), int(state.range(1)));
    const std::string key = "worker-" + std::to_string(bound.width());
    int index = 0;
    for (auto _ : state) {
        const QVideoFrame& frame = frames()[size_t(index++ % int(frames().size()))];
        const double start = cpuNow();
        const auto image = VideoFrameConversion::convert(frame, bound);
        g_seconds[key].push_back(cpuNow() - start);
        benchmark::DoNotOptimize(image->constBits());
    }
}

void BM_ToImagePeer(benchmark::State& state)
{
    int index = 0;
    for (auto _ : state) {
        // A fresh frame each time: a frame keeps the picture it made once.
        state.PauseTiming();
        const QVideoFrame frame = fullHdFrame(index++);
        state.ResumeTiming();
        const double start = cpuNow();
        const QImage image = frame.toImage();
        g_seconds["toImage"].push_back(cpuNow() - start);
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_SurfaceMainThread)->Args({480, 270})->Args({1600, 900})->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkerConversion)->Args({480, 270})->Args({1600, 900})->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToImagePeer)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("video-frame main-thread ms (480x270): %.3f\n", medianMs(g_seconds["main-480"]));
    std::printf("video-frame main-thread ms (1600x900): %.3f\n", medianMs(g_seconds["main-1600"]));
    std::printf("video-frame main-thread ms: %.3f\n",
                std::max(medianMs(g_seconds["main-480"]), medianMs(g_seconds["main-1600"])));
    std::printf("video-frame worker ms (480x270): %.3f\n", medianMs(g_seconds["worker-480"]));
    std::printf("video-frame worker ms (1600x900): %.3f\n", medianMs(g_seconds["worker-1600"]));
    std::printf("video-frame toImage ms: %.3f\n", medianMs(g_seconds["toImage"]));
    benchmark::Shutdown();
    return 0;
}
