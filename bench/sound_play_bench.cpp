// One interface sound started on the main thread, once the output is warm:
// the call must stay short enough to make there (p99 under 2 ms). Sounds go
// to ALSA's null device through a HOME made for the run.
#include "platform/system/CanberraSoundPlayer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using quorvane::CanberraSoundPlayer;

namespace {

void BM_PlayMessageSound(benchmark::State& state)
{
    CanberraSoundPlayer player;
    player.play(QStringLiteral("message"));
    for (auto _ : state)
        benchmark::DoNotOptimize(player.play(QStringLiteral("message")));
}
BENCHMARK(BM_PlayMessageSound)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    QFile rc(home.filePath(QStringLiteral(".asoundrc")));
    if (!rc.open(QIODevice::WriteOnly) || rc.write("pcm.!default { type null }\n") < 0)
        return 1;
    rc.close();
    qputenv("HOME", home.path().toLocal8Bit());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CanberraSoundPlayer player;
    player.play(QStringLiteral("message")); // opens the output and caches the sample
    std::vector<double> times;
    for (int i = 0; i < 500; ++i) {
        QElapsedTimer timer;
        timer.start();
        player.play(i % 2 ? QStringLiteral("message") : QStringLiteral("trash-empty"));
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("sound-play p99 ms: %.3f (median %.3f)\n", times[times.size() * 99 / 100], times[times.size() / 2]);
    return 0;
}
