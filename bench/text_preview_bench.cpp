// Preview time of a 1 MB source file with code colouring: from the card's
// bytes to the finished preview (decoding, colouring, layout, drawing, PNG
// written to the disk folder).
#include "media/textpreview/TextPreviewCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

using quorvane::TextPreviewCache;
using quorvane::TextPreviewRequest;

namespace {

QByteArray megabyteOfCode()
{
    // Built on the first call only; later calls return the same bytes, so generating the text
    // costs a measurement nothing once it exists.
    static const QByteArray source = [] {
        QByteArray text;
        int i = 0;
        while (text.size() < 1024 * 1024) {
            text += "// Function " + QByteArray::number(i) + " computes a running total.\n";
            text += "static int compute" + QByteArray::number(i) + "(const char* name, double scale) {\n";
            text += "    auto total = helper(name, \"label\", 42) * scale; /* note */\n";
            text += "    if (total > 3.5) { return static_cast<int>(total); }\n";
            text += "    return 0;\n}\n\n";
            ++i;
        }
        // The loop adds whole functions and so ends a little past the size; the cut brings the
        // text to exactly 1,048,576 bytes, possibly in the middle of a line.
        return text.left(1024 * 1024);
    }();
    return source;
}

TextPreviewRequest card()
{
    TextPreviewRequest request;
    request.cardId = QUuid::createUuid(); // a new key each time: no memory or disk hit
    request.isTextCard = true;
    request.belongsToStore = true;
    request.content = megabyteOfCode();
    request.updatedAt = QDateTime::currentDateTimeUtc();
    request.sourceFileName = QStringLiteral("engine.cpp");
    return request;
}

// The clock starts before the request is built, so a first call that also has to generate the
// source would count that too.
double previewMilliseconds(TextPreviewCache& cache)
{
    QElapsedTimer timer;
    timer.start();
    QFuture<QImage> future = cache.previewAsync(card());
    // Runs the main thread's events while the preview is pending. Without WaitForMoreEvents the
    // call returns once nothing is queued, so this polls instead of sleeping and sees the finish
    // promptly.
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    benchmark::DoNotOptimize(future.result());
    return timer.nsecsElapsed() / 1e6;
}

void BM_TextPreviewOfMegabyteSource(benchmark::State& state)
{
    QTemporaryDir folder;
    // Declared before the cache, so the cache is destroyed first, while its pool and folder still
    // exist.
    QThreadPool pool;
    TextPreviewCache cache(folder.path(), &pool);
    for (auto _ : state)
        benchmark::DoNotOptimize(previewMilliseconds(cache));
}
// Wall time, because the main thread's CPU time would leave out work done on the pool's threads.
BENCHMARK(BM_TextPreviewOfMegabyteSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderOnly(benchmark::State& state)
{
    // Decoded once outside the loop, so only the rendering is timed.
    const QString text = *TextPreviewCache::previewText(megabyteOfCode());
    for (auto _ : state)
        benchmark::DoNotOptimize(TextPreviewCache::renderPreview(text, false, QStringLiteral("engine.cpp")));
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state)
{
    const QImage image =
        TextPreviewCache::renderPreview(*TextPreviewCache::previewText(megabyteOfCode()), false, QStringLiteral("engine.cpp"));
    for (auto _ : state) {
        // A new array each round, so every encoding starts from empty output.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        benchmark::DoNotOptimize(image.save(&buffer, "png"));
    }
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figure: the median of a few fresh previews.
    QTemporaryDir folder;
    QThreadPool pool;
    TextPreviewCache cache(folder.path(), &pool);
    previewMilliseconds(cache); // warm up fonts and patterns
    std::vector<double> times;
    for (int i = 0; i < 15; ++i)
        times.push_back(previewMilliseconds(cache));
    std::sort(times.begin(), times.end());
    // With 15 sorted times the index is 7: seven lie on either side.
    std::printf("text-preview ms: %.2f\n", times[times.size() / 2]);
    return 0;
}
