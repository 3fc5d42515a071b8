// A large animated GIF playing: 1000x800 frames, 50 of them (more than are
// ever cached, so every frame is decoded anew each loop).
//
//   gif-main-thread-frame ms: main-thread time per shown frame while the
//                             engine plays (the tick that shows the frame
//                             decoded ahead, and taking in the worker's
//                             results); the median over two loops.
//   gif-worker-decode ms:     the peer: decoding one frame, which is what the
//                             main thread paid per frame when it decoded
//                             frames itself.
//   gif-late-frames:          ticks whose frame was not decoded yet.
//
// Times are CPU time of the thread that does the work; medians of the runs.

#include "media/animated/GifEngine.h"
#include "support/ManualScheduler.h"
#include "platform/time/Scheduler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::map<std::string, std::vector<double>> g_seconds;
int g_lateFrames = 0;

constexpr int kWidth = 1000;
constexpr int kHeight = 800;
constexpr int kFrames = 50;

// Frames of two colours with a noisy band, written directly with
// uncompressed LZW (8-bit codes, a clear code before the width can grow),
// so the decoder does the work of a real picture of this size.
QByteArray largeGif()
{
    QByteArray gif("GIF89a");
    const auto word = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    word(kWidth);
    word(kHeight);
    gif.append(char(0xE6)); // global table of 128 colours
    gif.append(char(0));
    gif.append(char(0));
    QByteArray table(128 * 3, char(0));
    for (int i = 0; i < 128; ++i) {
        table[i * 3] = char(i * 2);
        table[i * 3 + 1] = char(255 - i * 2);
        table[i * 3 + 2] = char((i * 37) % 256);
    }
    gif.append(table);
    constexpr char clear = char(128);
    constexpr char end = char(129);
    for (int frame = 0; frame < kFrames; ++frame) {
        gif.append("\x21\xF9\x04\x00", 4);
        word(4); // centiseconds
        gif.append("\x00\x00", 2);
        gif.append(char(0x2C));
        word(0);
        word(0);
        word(kWidth);
        word(kHeight);
        gif.append(char(0));
        gif.append(char(7)); // minimum code size
        QByteArray codes;
        codes.reserve(kWidth * kHeight * 121 / 120 + 2);
        for (int pixel = 0; pixel < kWidth * kHeight; ++pixel) {
            if (pixel % 120 == 0)
                codes.append(clear);
            codes.append(char((pixel / 7 + frame * 3) % 120));
        }
        codes.append(end);
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const qsizetype size = std::min<qsizetype>(255, codes.size() - at);
            gif.append(char(size));
            gif.append(codes.constData() + at, size);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

QString g_path;

void BM_PlayingEngine(benchmark::State& state)
{
    for (auto _ : state) {
        ManualScheduler scheduler;
        GifEngine engine(g_path, &scheduler, nullptr, GifEngine::defaultFrameBudgetBytes, nullptr);
        // Main-thread time spent taking in results while waiting for the worker.
        double takenIn = 0.0;
        auto waitForWorker = [&] {
            while (true) {
                const double start = cpuNow();
                QCoreApplication::processEvents();
                takenIn += cpuNow() - start;
                if (!engine.isDecoding())
                    return;
                QThread::usleep(200);
            }
        };
        waitForWorker();
        engine.play();
        for (int tick = 0; tick < 2 * kFrames; ++tick) {
            // Meanwhile the next frames were decoded ahead, as the frame's delay passed.
            takenIn = 0.0;
            waitForWorker();
            const double start = cpuNow();
            scheduler.advance(engine.frameDurations()[size_t(engine.currentIndex())]);
            const double tickTime = cpuNow() - start;
            if (!engine.isCurrentFrameSettled())
                ++g_lateFrames;
            g_seconds["main"].push_back(tickTime + takenIn);
        }
    }
}

void BM_DecodeOneFrame(benchmark::State& state)
{
    QFile file(g_path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        for (int i = 0; i < 5; ++i) {
            const double start = cpuNow();
            const QImage frame = reader.read();
            g_seconds["decode"].push_back(cpuNow() - start);
            benchmark::DoNotOptimize(frame.constBits());
        }
    }
}

BENCHMARK(BM_PlayingEngine)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeOneFrame)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    g_path = folder.filePath(QStringLiteral("large.gif"));
    QFile file(g_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(largeGif()) <= 0)
        return 1;
    file.close();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ms = [](const std::string& name) { return median(g_seconds[name]) * 1000.0; };
    std::printf("gif-main-thread-frame ms: %.3f (%zu frames)\n", ms("main"), g_seconds["main"].size());
    std::printf("gif-worker-decode ms: %.3f\n", ms("decode"));
    std::printf("gif-late-frames: %d\n", g_lateFrames);
    return 0;
}
