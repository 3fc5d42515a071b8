// The thumbnail pre-building pass over camera-sized JPEGs (three sizes per
// photo), against `vipsthumbnail --size 512` (one size) over the same files in
// the same run. Prints "thumbnail-pass ratio: X.XX": our photos per second
// over vipsthumbnail's.
//
// QUORVANE_THUMB_BENCH_COUNT sets the number of photos (default 1000); the
// photos are made once into /tmp/quorvane-thumbnail-bench and reused.

#include "media/thumbnails/ThumbnailCache.h"
#include "support/ManualScheduler.h"
#include "platform/time/Scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

using namespace quorvane;

namespace {

const QString benchRoot = QStringLiteral("/tmp/quorvane-thumbnail-bench");
constexpr int distinctPhotos = 8;

int photoCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("QUORVANE_THUMB_BENCH_COUNT", &ok);
    return ok && count > 0 ? count : 1000;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

// About 12 MP at quality 90, from plasma so they do not compress trivially.
QStringList preparePhotos(int count)
{
    const QDir base(benchRoot + QStringLiteral("/base"));
    QDir().mkpath(base.path());
    for (int i = 0; i < distinctPhotos; ++i) {
        const QString file = base.filePath(QStringLiteral("plasma%1.jpg").arg(i));
        if (QFile::exists(file))
            continue;
        if (!run(QStringLiteral("convert"),
                 {QStringLiteral("-seed"), QString::number(i + 1), QStringLiteral("-size"), QStringLiteral("4000x3000"),
                  QStringLiteral("plasma:fractal"), QStringLiteral("-attenuate"), QStringLiteral("0.4"),
                  QStringLiteral("+noise"), QStringLiteral("Gaussian"), QStringLiteral("-quality"), QStringLiteral("90"),
                  file + QStringLiteral(".part.jpg")}))
            return {};
        QFile::rename(file + QStringLiteral(".part.jpg"), file);
    }
    const QDir photos(benchRoot + QStringLiteral("/photos"));
    QDir().mkpath(photos.path());
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString file = photos.filePath(QStringLiteral("photo%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        if (!QFile::exists(file))
            QFile::copy(base.filePath(QStringLiteral("plasma%1.jpg").arg(i % distinctPhotos)), file);
        files << file;
    }
    return files;
}

class FileLoader final : public CardMediaLoader {
public:
    explicit FileLoader(QHash<QUuid, QString> files) : m_files(std::move(files)) {}
    std::optional<CardMediaRecord> load(const QUuid& id) override
    {
        return CardMediaRecord{m_files.value(id), {}, {}};
    }

private:
    QHash<QUuid, QString> m_files;
};

QStringList g_photos;
double g_ourSeconds = 0;
double g_vipsSeconds = 0;

void BM_PreBuildingPass(benchmark::State& state)
{
    const QString out = benchRoot + QStringLiteral("/ours");
    QHash<QUuid, QString> files;
    std::vector<ThumbnailCardInfo> cards;
    for (const QString& photo : g_photos) {
        ThumbnailCardInfo card;
        card.id = QUuid::createUuid();
        card.kind = ThumbnailCardKind::image;
        card.updatedAt = QDateTime::currentDateTimeUtc();
        files.insert(card.id, photo);
        cards.push_back(card);
    }
    auto loader = std::make_shared<FileLoader>(files);
    for (ThumbnailCardInfo& card : cards)
        card.store = loader;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        ManualScheduler scheduler;
        ThumbnailCache::Config config;
        config.folder = out;
        config.scheduler = &scheduler;
        ThumbnailCache cache(config);
        cache.startFullOptimization(cards);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        scheduler.advance(ThumbnailCache::optimizationStartDelay); // virtual time: no waiting
        while (cache.isOptimizing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        cache.waitForIdleForTesting();
        g_ourSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(g_ourSeconds);
        const int written = QDir(out).entryList(QDir::Files).size();
        if (written != 3 * int(cards.size()))
            state.SkipWithError("the pass did not write every level");
    }
    state.counters["photos_per_s"] = double(cards.size()) / g_ourSeconds;
}

void BM_Vipsthumbnail(benchmark::State& state)
{
    const QString out = benchRoot + QStringLiteral("/vips");
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        QStringList arguments{QStringLiteral("--size"), QStringLiteral("512"), QStringLiteral("-o"),
                              out + QStringLiteral("/%s.jpg")};
        arguments << g_photos;
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        if (!run(QStringLiteral("vipsthumbnail"), arguments))
            state.SkipWithError("vipsthumbnail failed");
        g_vipsSeconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(g_vipsSeconds);
    }
    state.counters["photos_per_s"] = double(g_photos.size()) / g_vipsSeconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_photos = preparePhotos(photoCount());
    if (g_photos.isEmpty())
        return 1;
    benchmark::RegisterBenchmark("thumbnail_pass/ours_64_256_512", BM_PreBuildingPass)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("thumbnail_pass/vipsthumbnail_512", BM_Vipsthumbnail)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_ourSeconds <= 0 || g_vipsSeconds <= 0)
        return 1;
    const double ours = double(g_photos.size()) / g_ourSeconds;
    const double vips = double(g_photos.size()) / g_vipsSeconds;
    std::printf("thumbnail-pass ratio: %.2f\n", ours / vips);
    return 0;
}
