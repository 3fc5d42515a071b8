// Export of a large card file beside a plain copy of the same file, in the
// same run.
//
//   export-200mb ms:     a 200 MB video card exported to the temporary folder
//                        for the first time (copied in the kernel to a
//                        temporary file, renamed to its name; not synced, as
//                        drags and copies are).
//   export-200mb ratio:  that time over QFile::copy of the same file to a
//                        name that does not exist yet, the two taking turns.
//   re-export-200mb ms:  the same card exported again, nothing changed: the
//                        export made before is handed out as it is.
//   export-over-previous-200mb ms: the same card exported again after its
//                        source changed: a new copy renamed over the old one.
//
// The drag-out serves the file when the receiver asks for it, on the main
// thread: the export time is the stall a drop of such a card costs. Each
// iteration removes what it wrote, outside the measured time, on both sides.

#include "viewmodels/export/CardExport.h"

#include "platform/files/AppPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using namespace quorvane;

namespace {

constexpr qint64 kVideoBytes = 200LL * 1024 * 1024;

struct ExportBench {
    QTemporaryDir dir;
    QString source;
};

ExportBench& exportBench()
{
    static ExportBench* instance = [] {
        auto* made = new ExportBench;
        made->source = made->dir.filePath(QStringLiteral("video.mp4"));
        QFile file(made->source);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray chunk(1 << 20, '\0');
            for (int i = 0; i < chunk.size(); ++i)
                chunk[i] = char(i * 31);
            for (qint64 written = 0; written < kVideoBytes; written += chunk.size())
                file.write(chunk);
        }
        return made;
    }();
    return *instance;
}

std::vector<double> g_exportSeconds;
std::vector<double> g_copySeconds;
std::vector<double> g_reexportSeconds;
std::vector<double> g_overSeconds;

double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

CardExport::Snapshot videoCard(const ExportBench& b)
{
    CardExport::Snapshot card;
    card.id = QUuid::createUuid();
    card.type = CardType::video;
    card.sourceFilePath = b.source;
    return card;
}

void useBenchTempFolder(const ExportBench& b)
{
    AppPaths::Roots roots;
    roots.temp = b.dir.path();
    AppPaths::setRootsForTesting(roots);
}

// Export and copy take turns, so that the write-back of one run's bytes
// weighs on both sides alike.
void BM_ExportVideo(benchmark::State& state)
{
    ExportBench& b = exportBench();
    useBenchTempFolder(b);
    const QString target = b.dir.filePath(QStringLiteral("copied.mp4"));
    for (auto _ : state) {
        // A card never exported before.
        const CardExport::Snapshot card = videoCard(b);
        auto start = std::chrono::steady_clock::now();
        const auto written = CardExport::exportToTempFile(card);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written.ok())
            state.SkipWithError(qPrintable(written.errorString()));
        else
            QFile::remove(*written);
        g_exportSeconds.push_back(seconds);
        state.SetIterationTime(seconds);

        QFile::remove(target);
        start = std::chrono::steady_clock::now();
        const bool copied = QFile::copy(b.source, target);
        g_copySeconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!copied)
            state.SkipWithError("copy failed");
        QFile::remove(target);
    }
}

void BM_ReexportVideo(benchmark::State& state)
{
    ExportBench& b = exportBench();
    useBenchTempFolder(b);
    const CardExport::Snapshot card = videoCard(b);
    const auto first = CardExport::exportToTempFile(card);
    if (!first.ok()) {
        state.SkipWithError(qPrintable(first.errorString()));
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto written = CardExport::exportToTempFile(card);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written.ok())
            state.SkipWithError(qPrintable(written.errorString()));
        g_reexportSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    QFile::remove(*first);
}

// The same card exported again after its source changed: a new copy renamed
// over the previous export (which the file system then frees).
void BM_ExportOverPrevious(benchmark::State& state)
{
    ExportBench& b = exportBench();
    useBenchTempFolder(b);
    const CardExport::Snapshot card = videoCard(b);
    std::optional<QString> last;
    for (auto _ : state) {
        // A changed source (another modification time) rules out the reuse.
        QFile source(b.source);
        source.open(QIODevice::ReadWrite);
        source.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-qint64(g_overSeconds.size()) - 10),
                           QFileDevice::FileModificationTime);
        source.close();
        const auto start = std::chrono::steady_clock::now();
        const auto written = CardExport::exportToTempFile(card);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!written.ok())
            state.SkipWithError(qPrintable(written.errorString()));
        else
            last = *written;
        g_overSeconds.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    if (last)
        QFile::remove(*last);
}

BENCHMARK(BM_ExportVideo)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReexportVideo)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportOverPrevious)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double exported = medianOf(g_exportSeconds);
    const double copied = medianOf(g_copySeconds);
    std::printf("export-200mb ms: %.1f (QFile::copy %.1f)\n", exported * 1000.0, copied * 1000.0);
    if (copied > 0)
        std::printf("export-200mb ratio: %.2f\n", exported / copied);
    std::printf("re-export-200mb ms: %.3f\n", medianOf(g_reexportSeconds) * 1000.0);
    std::printf("export-over-previous-200mb ms: %.1f\n", medianOf(g_overSeconds) * 1000.0);
    return 0;
}
