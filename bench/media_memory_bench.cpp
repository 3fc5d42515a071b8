// Memory of the media caches on a board of 5,000 images, all in the shared
// memory budget as the application sets them up: every card's tiny (64 px)
// thumbnail for the canvas, the on-screen cards at 512 px, the sidebar at its
// 2x size, and a few full images opened one after another.
//
// Why 5,000 images fit: the tiny thumbnails cost at most 5,000 × 64 × 64 × 4
// bytes = 78 MB; everything decoded beyond that shares the rest of the
// budget (MemoryBudget::defaultBytes), least recently used out first; one
// decode holds at most ImageDecoding::maxDecodedPixels, and decodes running
// at once share that too. Prints "media-memory: ..." with the budget, what
// the caches hold, and the resident and peak memory of the process in MB.
//
// Measured with the memory figures of the process: "resident" at the end,
// "peak" the most it held at once, and both after each step.
//
// QUORVANE_MEMORY_BENCH_COUNT sets the number of cards (default 5000); the
// photos (8 distinct 12 MP JPEGs) are made once into
// /tmp/quorvane-memory-bench and reused.

#include "media/images/ImageCache.h"
#include "support/ManualScheduler.h"
#include "media/images/ImageDecoding.h"
#include "media/images/MemoryBudget.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "platform/time/Scheduler.h"
#include "views/cards/CardContentLoader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>
#include <malloc.h>

using namespace quorvane;

namespace {

const QString benchRoot = QStringLiteral("/tmp/quorvane-memory-bench");
constexpr int distinctPhotos = 8;

int cardCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("QUORVANE_MEMORY_BENCH_COUNT", &ok);
    return ok && count > 0 ? count : 5000;
}

// A /proc/self/status field in MB ("VmRSS", "VmHWM").
double statusMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

double mb(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

// 4000×3000 with noise, so that they do not compress trivially.
QStringList preparePhotos()
{
    QDir().mkpath(benchRoot);
    QStringList files;
    for (int i = 0; i < distinctPhotos; ++i) {
        const QString file = QDir(benchRoot).filePath(QStringLiteral("photo%1.jpg").arg(i));
        files << file;
        if (QFile::exists(file))
            continue;
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(quint32(i + 1));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 255 / 4000 + int(random.bounded(40))) & 0xff, (y * 255 / 3000) & 0xff,
                               (i * 30 + int(random.bounded(40))) & 0xff);
        }
        if (!image.save(file + QStringLiteral(".part.jpg"), "JPEG", 90))
            return {};
        QFile::rename(file + QStringLiteral(".part.jpg"), file);
    }
    return files;
}

class FileLoader final : public CardMediaLoader {
public:
    explicit FileLoader(QHash<QUuid, QString> files) : m_files(std::move(files)) {}
    std::optional<CardMediaRecord> load(const QUuid& id) override { return CardMediaRecord{m_files.value(id), {}, {}}; }

private:
    QHash<QUuid, QString> m_files;
};

template <typename T>
void waitAll(std::vector<QFuture<T>>& futures)
{
    for (QFuture<T>& future : futures) {
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
    futures.clear();
}

// Resident and peak memory after each step, for the figures printed at the end.
QStringList g_steps;

void noteStep(const char* name)
{
    g_steps << QStringLiteral("%1 %2/%3").arg(QLatin1String(name)).arg(statusMB("VmRSS"), 0, 'f', 0).arg(statusMB("VmHWM"), 0, 'f', 0);
}

struct Figures {
    double budgetMB = 0;
    double cachedMB = 0;
    double thumbnailsMB = 0;
    double imagesMB = 0;
    double residentMB = 0;
    double peakMB = 0;
    double startMB = 0;
};
Figures g_figures;
QStringList g_photos;

void BM_BoardOf5000Images(benchmark::State& state)
{
    const int count = cardCount();
    const QString folder = benchRoot + QStringLiteral("/thumbnails");
    QHash<QUuid, QString> files;
    std::vector<ThumbnailCardInfo> cards;
    std::vector<ImageCardSource> sources;
    for (int i = 0; i < count; ++i) {
        ThumbnailCardInfo card;
        card.id = QUuid::createUuid();
        card.kind = ThumbnailCardKind::image;
        card.updatedAt = QDateTime::currentDateTimeUtc();
        files.insert(card.id, g_photos[i % distinctPhotos]);
        cards.push_back(card);
        ImageCardSource source;
        source.id = card.id;
        source.createdAt = card.updatedAt;
        source.sourceFilePath = g_photos[i % distinctPhotos];
        sources.push_back(source);
    }
    auto loader = std::make_shared<FileLoader>(files);
    for (ThumbnailCardInfo& card : cards)
        card.store = loader;

    for (auto _ : state) {
        QDir(folder).removeRecursively();
        MemoryBudget& budget = MemoryBudget::shared();
        ManualScheduler scheduler;
        ThumbnailCache::Config config;
        config.folder = folder;
        config.scheduler = &scheduler;
        config.sharedMemoryBudget = &budget;
        ThumbnailCache thumbnails(config);
        ImageCache images(ImageCache::defaultFullImageBudget, ImageCache::defaultCropBudget, &budget);

        // The canvas: every card's tiny thumbnail.
        std::vector<QFuture<QImage>> pending;
        for (const ThumbnailCardInfo& card : cards) {
            pending.push_back(thumbnails.thumbnailAsync(card, pixelSize(LODSize::tiny)));
            if (pending.size() >= 64)
                waitAll(pending);
        }
        waitAll(pending);
        noteStep("tiny");
        // The cards on screen at 512 px, and the sidebar at its 2x size.
        for (int i = 0; i < std::min(count, 300); ++i)
            pending.push_back(thumbnails.thumbnailAsync(cards[size_t(i)], pixelSize(LODSize::medium)));
        waitAll(pending);
        noteStep("on-screen");
        for (int i = 0; i < std::min(count, 100); ++i)
            pending.push_back(thumbnails.thumbnailAsync(cards[size_t(count - 1 - i)],
                                                        CardContentLoader::maxPixel(2.0)));
        waitAll(pending);
        noteStep("sidebar");
        // A few full images, opened one after another.
        for (int i = 0; i < std::min(count, 10); ++i) {
            std::vector<QFuture<QImage>> one{images.imageAsync(sources[size_t(i * 7 % count)])};
            waitAll(one);
        }
        noteStep("full-images");
        // The canvas scrolls back over every card.
        for (const ThumbnailCardInfo& card : cards) {
            pending.push_back(thumbnails.thumbnailAsync(card, pixelSize(LODSize::tiny)));
            if (pending.size() >= 64)
                waitAll(pending);
        }
        waitAll(pending);
        thumbnails.waitForIdleForTesting();
        noteStep("scroll-back");

        g_figures.budgetMB = mb(budget.maxBytes());
        g_figures.cachedMB = mb(budget.usedBytes());
        g_figures.thumbnailsMB = mb(thumbnails.memoryCache().totalCost());
        g_figures.imagesMB = mb(images.cache().totalCost() + images.cropCache().totalCost());
        g_figures.residentMB = statusMB("VmRSS");
        g_figures.peakMB = statusMB("VmHWM");
        if (budget.usedBytes() > budget.maxBytes())
            state.SkipWithError("the caches went over the shared budget");
    }
    state.counters["cached_MB"] = g_figures.cachedMB;
    state.counters["resident_MB"] = g_figures.residentMB;
    state.counters["peak_MB"] = g_figures.peakMB;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // As the application sets it at start-up.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    QImageReader::setAllocationLimit(ImageDecoding::readerAllocationLimitMB);
    g_photos = preparePhotos();
    if (g_photos.size() != distinctPhotos)
        return 1;
    // The peak counts from here: making the photos is not part of the board.
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    g_figures.startMB = statusMB("VmRSS");
    benchmark::RegisterBenchmark("media_memory/board_of_5000_images", BM_BoardOf5000Images)
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("media-memory: %d cards, budget %.0f MB, cached %.1f MB (thumbnails %.1f, images %.1f), "
                "resident %.0f MB (%.0f at start), peak %.0f MB\n",
                cardCount(), g_figures.budgetMB, g_figures.cachedMB, g_figures.thumbnailsMB, g_figures.imagesMB,
                g_figures.residentMB, g_figures.startMB, g_figures.peakMB);
    std::printf("media-memory steps (resident/peak MB): %s\n", qPrintable(g_steps.join(QStringLiteral(", "))));
    return g_figures.peakMB > 0 ? 0 : 1;
}
