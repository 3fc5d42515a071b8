// Poster and current-frame requests for ten stored 40 MB videos: the time the
// requests take on the calling (main) thread, and the bytes the card records
// hold once every answer is in. The baseline is the file resolution run on the
// calling thread itself, which is what a request cost before it moved to the
// workers.
#include "media/video/VideoCardRef.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/video/VideoThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/files/AppPaths.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace quorvane;

namespace {

constexpr int kVideos = 10;
constexpr qsizetype kVideoBytes = 40LL * 1024 * 1024;

std::shared_ptr<ModelContainer> g_container;
std::vector<std::shared_ptr<QorCard>> g_cards;

void buildBoard(const QString& storePath)
{
    auto opened = ModelContainer::open(storePath);
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot open store: %s\n", qPrintable(opened.errorString()));
        std::exit(1);
    }
    g_container = opened.value();
    QRandomGenerator random(20261212);
    for (int i = 0; i < kVideos; ++i) {
        // An MP4 header in front of noise: the bytes are what matters here.
        QByteArray bytes(kVideoBytes, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        bytes.replace(0, 12, QByteArray("\0\0\0\x18" "ftypmp42", 12));
        auto card = QorCard::create(CardType::video, bytes);
        g_container->mainContext()->insert(card);
        g_cards.push_back(card);
    }
    if (!g_container->mainContext()->save().ok()) {
        std::fprintf(stderr, "cannot save the board\n");
        std::exit(1);
    }
}

qint64 heldBytes()
{
    qint64 total = 0;
    for (const auto& card : g_cards) {
        const QorCard::Values values = card->values();
        if (values.contentLoaded)
            total += values.content.size();
    }
    return total;
}

// Asks for every poster and current frame; returns the milliseconds spent in
// the calls themselves, then waits for every answer.
double requestAll(VideoThumbnailCache& posters, VideoFrameProvider& frames, VideoPlaybackRegistry& registry)
{
    int answers = 0;
    const auto count = [&answers](const std::optional<QImage>&) { ++answers; };
    QElapsedTimer timer;
    timer.start();
    for (const auto& card : g_cards) {
        const VideoCardRef ref = VideoCardRef::fromCard(card);
        registry.setLastPlaybackTime(card->id(), 1.0);
        posters.thumbnailAsync(ref, nullptr, count);
        frames.currentFrameImage(ref, nullptr, count);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    while (answers < 2 * kVideos) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    return ms;
}

// What one request used to cost the calling thread: reading the bytes and
// writing the copy there.
double resolveOnCallingThread()
{
    QElapsedTimer timer;
    timer.start();
    for (const auto& card : g_cards)
        benchmark::DoNotOptimize(VideoCardRef::fromCard(card).resolveVideoPath());
    return timer.nsecsElapsed() / 1e6;
}

void BM_VideoRequests(benchmark::State& state)
{
    for (auto _ : state) {
        VideoThumbnailCache posters;
        VideoPlaybackRegistry registry;
        VideoFrameProvider frames(registry);
        state.SetIterationTime(requestAll(posters, frames, registry) / 1000.0);
    }
}
BENCHMARK(BM_VideoRequests)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::Roots roots;
    roots.temp = dir.filePath(QStringLiteral("tmp"));
    AppPaths::setRootsForTesting(roots);
    buildBoard(dir.filePath(QStringLiteral("Quorvane/Quorvane.store")));
    const qint64 heldAfterSave = heldBytes();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    VideoThumbnailCache posters;
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    const double requestMs = requestAll(posters, frames, registry);
    const double baselineMs = resolveOnCallingThread();
    std::printf("video requests on the calling thread ms: %.2f\n", requestMs);
    std::printf("file resolution on the calling thread ms (baseline): %.2f\n", baselineMs);
    std::printf("calling-thread ratio (requests / baseline): %.4f\n", requestMs / baselineMs);
    std::printf("bytes held by the cards after the save: %lld\n", static_cast<long long>(heldAfterSave));
    std::printf("bytes held by the cards after the requests: %lld\n", static_cast<long long>(heldBytes()));
    return 0;
}
