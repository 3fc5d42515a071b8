// The thumbnail pre-building pass over camera-sized JPEGs (three sizes per
// photo), against `vipsthumbnail --size 512` (one size) over the same files in
// the same run. Prints "thumbnail-pass ratio: X.XX": our photos per second
// over vipsthumbnail's.
//
// QUORVANE_THUMB_BENCH_COUNT sets the number of photos (default 1000); the
// photos are made once into /tmp/quorvane-thumbnail-bench and reused.
//
// Then a board far past the thumbnail folder's limit (100,000 cards; see
// BenchCards.h for another count) launched twice, each launch a new cache
// over the same folder: "thumbnail-launch-<n> first files" and "second
// files" (files the pass wrote), "first cpu s" and "second cpu s" (the
// process's CPU time from the start of the pass to the end of its prune),
// "second ms" (wall time of the second pass) and "first turn ms", "second
// turn ms" (the longest the main thread spent on one event).
// QUORVANE_THUMB_BENCH_OLD_RULE=1 also runs the rule the pass had before,
// every size of every card and the folder pruned to its limit afterwards, as
// "thumbnail-launch-<n> old-rule ..." figures.

#include "BenchCards.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/thumbnails/ThumbnailDisk.h"
#include "support/ManualScheduler.h"
#include "platform/time/Scheduler.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <array>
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

// Times every event the main thread handles, without waking it up the way a
// watchdog timer would (which would count in the CPU figures).
class TimedApplication final : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    static inline qint64 longestNs = 0;
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        longestNs = std::max(longestNs, timer.nsecsElapsed());
        --m_depth;
        return handled;
    }

private:
    int m_depth = 0;
};

constexpr int bigBoardDefaultCards = 100000;
constexpr int bigBoardThreads = 3; // a background pass on a machine that has other work

// A few small noisy JPEGs, handed out by the card's identifier.
class PictureLoader final : public CardMediaLoader {
public:
    PictureLoader()
    {
        QRandomGenerator random(7);
        for (QByteArray& bytes : m_pictures) {
            QImage image(400, 300, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qRgb((x + int(random.bounded(40))) & 255, (y + int(random.bounded(40))) & 255,
                                   int(random.bounded(256)));
            }
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", 85);
        }
    }
    std::optional<CardMediaRecord> load(const QUuid& id) override
    {
        return CardMediaRecord{QString(), m_pictures[id.data1 % m_pictures.size()], QString()};
    }

private:
    std::array<QByteArray, 8> m_pictures;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct LaunchFigures {
    qint64 files = 0;
    double cpuSeconds = 0;
    double wallMs = 0;
    double longestTurnMs = 0;
};

// One launch: a new cache over the folder runs its pass to the end, prune
// included. `limit` 0: the old rule, every level of every card, then the
// folder pruned to the app's limit.
LaunchFigures launchPass(const QString& folder, const std::vector<ThumbnailCardInfo>& cards, int limit)
{
    ManualScheduler scheduler;
    ThumbnailCache::Config config;
    config.folder = folder;
    config.scheduler = &scheduler;
    config.maxThreads = bigBoardThreads;
    config.diskFileLimit = limit > 0 ? limit : 4 * int(cards.size());
    LaunchFigures figures;
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    {
        ThumbnailCache cache(config);
        cache.startFullOptimization(cards);
        scheduler.advance(ThumbnailCache::optimizationStartDelay); // virtual time: no waiting
        TimedApplication::longestNs = 0;
        // Sleeping between events: a polling loop would count in the CPU figures.
        while (cache.isOptimizing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cache.threadPool().waitForDone();
        cache.waitForIdleForTesting(3600 * 1000);
        figures.wallMs = double(wall.nsecsElapsed()) / 1e6;
        figures.longestTurnMs = double(TimedApplication::longestNs) / 1e6;
        figures.files = cache.filesWritten();
        cache.writeMicroStoreNow();
    }
    if (limit <= 0)
        ThumbnailDisk::pruneDiskCacheIfNeeded(*FolderPath::from(folder), ThumbnailCache::maxDiskFiles);
    figures.cpuSeconds = processCpuSeconds() - cpuBefore;
    return figures;
}

void printLaunches(const char* rule, const LaunchFigures& first, const LaunchFigures& second)
{
    const auto figure = [rule](const char* what, const char* unit, const char* format, double value) {
        std::printf("thumbnail-launch-%d%s %s %s: ", bench::cardCount(), rule, what, unit);
        std::printf(format, value);
        std::printf("\n");
    };
    figure("first", "files", "%.0f", double(first.files));
    figure("second", "files", "%.0f", double(second.files));
    figure("first", "cpu s", "%.2f", first.cpuSeconds);
    figure("second", "cpu s", "%.2f", second.cpuSeconds);
    figure("second", "ms", "%.1f", second.wallMs);
    figure("first turn", "ms", "%.1f", first.longestTurnMs);
    figure("second turn", "ms", "%.1f", second.longestTurnMs);
}

void BM_BigBoardLaunches(benchmark::State& state)
{
    auto loader = std::make_shared<PictureLoader>();
    std::vector<ThumbnailCardInfo> cards(size_t(bench::cardCount()));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (size_t i = 0; i < cards.size(); ++i) {
        cards[i].id = QUuid::createUuid();
        cards[i].kind = ThumbnailCardKind::image;
        cards[i].updatedAt = start.addSecs(qint64(i));
        cards[i].store = loader;
    }
    const bool oldRule = qEnvironmentVariableIntValue("QUORVANE_THUMB_BENCH_OLD_RULE") == 1;
    for (auto _ : state) {
        const QString folder = benchRoot + QStringLiteral("/board");
        QDir(folder).removeRecursively();
        const LaunchFigures first = launchPass(folder, cards, ThumbnailCache::maxDiskFiles);
        const LaunchFigures second = launchPass(folder, cards, ThumbnailCache::maxDiskFiles);
        state.SetIterationTime((first.wallMs + second.wallMs) / 1000.0);
        printLaunches("", first, second);
        if (oldRule) {
            QDir(folder).removeRecursively();
            const LaunchFigures oldFirst = launchPass(folder, cards, 0);
            const LaunchFigures oldSecond = launchPass(folder, cards, 0);
            printLaunches(" old-rule", oldFirst, oldSecond);
        }
        QDir(folder).removeRecursively();
    }
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    bench::initCardCount(bigBoardDefaultCards, &argc, argv);
    benchmark::Initialize(&argc, argv);
    // The photos are made only when their benchmarks run.
    const bool photoRun = benchmark::GetBenchmarkFilter().find("thumbnail_launch") == std::string::npos;
    if (photoRun) {
        g_photos = preparePhotos(photoCount());
        if (g_photos.isEmpty())
            return 1;
        benchmark::RegisterBenchmark("thumbnail_pass/ours_64_256_512", BM_PreBuildingPass)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("thumbnail_pass/vipsthumbnail_512", BM_Vipsthumbnail)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("thumbnail_launch/big_board_twice", BM_BigBoardLaunches)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!photoRun)
        return 0;
    if (g_ourSeconds <= 0 || g_vipsSeconds <= 0)
        return 1;
    const double ours = double(g_photos.size()) / g_ourSeconds;
    const double vips = double(g_photos.size()) / g_vipsSeconds;
    std::printf("thumbnail-pass ratio: %.2f\n", ours / vips);
    return 0;
}
