// Loading a board of 10,000 cards (QUORVANE_BENCH_CARDS sets another count) from a cold store: opening a new container,
// fetching every card and reading every field, against the floor of a raw
// SQLite SELECT of the same rows and columns.
//
//   store-save-background-N start ms: the main thread's part of starting a
//                       save on the worker of a field written on every card
//                       (as a delete of every card or its undo leaves it);
//   ... take-in cpu ms: the main thread's CPU for taking the written rows in.
#include "app/ProcessSetup.h"
#include "models/BoardSchema.h"
#include "models/QorCard.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include "bench/BenchCards.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quorvane;

namespace {

constexpr int kDefaultCards = 10000;
int g_cards = kDefaultCards;

QString g_storePath;

// A board of realistic cards: mixed kinds, names, file metadata, dates, web
// addresses and notes; a tenth carry their media bytes in the store.
void buildBoard(const QString& storePath)
{
    auto opened = ModelContainer::open(storePath);
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot open store: %s\n", qPrintable(opened.errorString()));
        std::exit(1);
    }
    ModelContext* context = opened.value()->mainContext();
    QRandomGenerator random(20261212);
    const QStringList words{"sunset", "harbour", "concept", "moodboard", "texture", "portrait", "street",
                            "reference", "lighting", "palette", "character", "sketch", "interior", "forest"};
    const QStringList extensions{"JPG", "PNG", "WEBP", "GIF", "HEIC", "MP4", "TXT"};
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1650000000000, Qt::UTC);
    for (int i = 0; i < g_cards; ++i) {
        const int kindRoll = random.bounded(100);
        const CardType kind = kindRoll < 70 ? CardType::image
                              : kindRoll < 80 ? CardType::video
                              : kindRoll < 90 ? CardType::text
                              : kindRoll < 95 ? CardType::comment
                                              : CardType::palette;
        QByteArray content;
        if (i % 10 == 0)
            content = QByteArray(16 * 1024 + random.bounded(48 * 1024), char(i));
        else if (kind == CardType::text || kind == CardType::comment)
            content = QByteArray("Some notes about ") + words[i % words.size()].toUtf8();
        auto card = QorCard::create(kind, content);
        const QString word = words[random.bounded(words.size())];
        const QString extension = extensions[random.bounded(extensions.size())];
        const QString fileName = QStringLiteral("IMG_%1 %2.%3").arg(1000 + i).arg(word, extension.toLower());
        const qint64 width = 400 + random.bounded(5600);
        const qint64 height = 300 + random.bounded(4000);
        const qint64 bytes = 20000 + random.bounded(9000000);
        card->setName(i % 3 == 0 ? word + QStringLiteral(" study ") + QString::number(i) : QString());
        card->setSourceFileName(fileName);
        card->setSourceFilePath(QStringLiteral("/home/user/.local/share/Quorvane/Media/%1.%2")
                                    .arg(store::encodeUuid(card->id()), extension.toLower()));
        card->setOriginalLocalFilePath(QStringLiteral("/home/user/Pictures/%1").arg(fileName));
        card->setSourceFileExtension(extension);
        card->setSourcePixelWidth(width);
        card->setSourcePixelHeight(height);
        card->setSourceDimensionsText(QStringLiteral("%1 x %2").arg(width).arg(height));
        card->setSourceFileSizeBytes(bytes);
        card->setSourceFileSizeText(QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1));
        card->setSourceCreatedAt(base.addSecs(random.bounded(30000000)));
        card->setSourceModifiedAt(base.addSecs(random.bounded(30000000)));
        card->setPositionX(random.bounded(20000.0) - 10000);
        card->setPositionY(random.bounded(20000.0) - 10000);
        card->setWidth(100 + random.bounded(400.0));
        card->setHeight(100 + random.bounded(400.0));
        card->setOriginalWidth(double(width));
        card->setOriginalHeight(double(height));
        card->setOrderIndex(i);
        card->setFolderID(i % 4 == 0 ? -1 : random.bounded(40));
        if (i % 5 == 0)
            card->setSourceURLString(QStringLiteral("https://images.example.com/%1/%2").arg(word, fileName));
        if (i % 7 == 0)
            card->setNote(QStringLiteral("Use for the %1 scene; check the %2 values.").arg(word, words[i % 5]));
        if (i % 50 == 0)
            card->setTrashedAt(base.addDays(400));
        if (i % 11 == 0)
            card->setLastAccessedAt(base.addDays(300 + i % 60));
        context->insert(card);
    }
    if (auto saved = context->save(); !saved.ok()) {
        std::fprintf(stderr, "cannot save: %s\n", qPrintable(saved.errorString()));
        std::exit(1);
    }
}

// Reads every stored field of a card, as a board load's consumers do; the
// external payload only by its size.
#define QV_BENCH_TOUCH_Plain(name) benchmark::DoNotOptimize(card.name());
#define QV_BENCH_TOUCH_External(name) benchmark::DoNotOptimize(card.name##ByteCount());
#define QV_BENCH_TOUCH(name, setter, Type, def, sqlDef, kind) QV_BENCH_TOUCH_##kind(name)

void touchCard(const QorCard& card)
{
    QORCARD_FIELDS(QV_BENCH_TOUCH)
}

size_t loadWithStore()
{
    auto opened = ModelContainer::open(g_storePath);
    if (!opened.ok())
        std::exit(1);
    auto cards = opened.value()->mainContext()->fetch<QorCard>();
    if (!cards.ok())
        std::exit(1);
    for (const auto& card : cards.value())
        touchCard(*card);
    return cards.value().size();
}

// The floor: the same rows and columns straight from SQLite, each column
// read by its type, nothing converted. Each column is looked up once, as the
// store reads its rows: a sqlite3_column_type and a sqlite3_column_* call per
// column look it up twice and made the floor slower than the store's own
// reads.
size_t loadRaw()
{
    sqlite3* db = nullptr;
    // Opened as the store opens its own: without the per-call mutex, which
    // would slow the floor and flatter the ratio.
    if (sqlite3_open_v2(g_storePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        std::exit(1);
    QStringList columns{QStringLiteral("\"pk\"")};
    for (const auto& field : QorCard::entityInfo().fields)
        columns << QLatin1Char('"') + field.name + QLatin1Char('"');
    const QByteArray sql = QStringLiteral("SELECT %1 FROM \"QorCard\" ORDER BY \"pk\"").arg(columns.join(QLatin1Char(','))).toUtf8();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
    const int columnCount = sqlite3_column_count(statement);
    size_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < columnCount; ++c) {
            sqlite3_value* value = sqlite3_column_value(statement, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                benchmark::DoNotOptimize(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                benchmark::DoNotOptimize(sqlite3_value_double(value));
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_value_text(value));
                benchmark::DoNotOptimize(sqlite3_value_bytes(value));
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return rows;
}

void BM_StoreLoad(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadWithStore());
    state.SetItemsProcessed(state.iterations() * g_cards);
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);

void BM_RawSelect(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(loadRaw());
    state.SetItemsProcessed(state.iterations() * g_cards);
}
BENCHMARK(BM_RawSelect)->Unit(benchmark::kMillisecond);

struct Times {
    double wallMs = 0;
    double cpuMs = 0;
};

// Every thread's: a large load reads on threads of its own.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// A field written on every card, then saved on the worker: what the main
// thread spends starting the save and taking the rows in, medians of a few
// rounds (trashed, then back).
void backgroundSaveFigures()
{
    auto opened = ModelContainer::open(g_storePath);
    if (!opened.ok())
        std::exit(1);
    ModelContext* context = opened.value()->mainContext();
    auto cards = context->fetch<QorCard>();
    if (!cards.ok())
        std::exit(1);
    std::vector<double> startMs;
    std::vector<double> takeInCpuMs;
    const QDateTime trashedAt = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    for (int round = 0; round < 6; ++round) {
        for (const auto& card : cards.value())
            card->setTrashedAt(round % 2 == 0 ? std::optional<QDateTime>(trashedAt) : std::nullopt);
        bool saved = false;
        QElapsedTimer timer;
        timer.start();
        if (!context->saveInBackground([&saved](const Result<void>& result) { saved = result.ok(); })) {
            std::fprintf(stderr, "the save did not start on the worker\n");
            std::exit(1);
        }
        startMs.push_back(timer.nsecsElapsed() / 1e6);
        // Waiting for the worker costs no CPU of this thread.
        const double cpuStart = threadCpuMilliseconds();
        context->finishBackgroundSave();
        takeInCpuMs.push_back(threadCpuMilliseconds() - cpuStart);
        QCoreApplication::processEvents();
        if (!saved || context->hasChanges()) {
            std::fprintf(stderr, "the save on the worker failed\n");
            std::exit(1);
        }
    }
    bench::printFigure("store-save-background", "start ms", "%.2f", median(startMs), kDefaultCards);
    bench::printFigure("store-save-background", "take-in cpu ms", "%.2f", median(takeInCpuMs), kDefaultCards);
}

Times timed(size_t (*load)())
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = processCpuMilliseconds();
    benchmark::DoNotOptimize(load());
    const double cpuMs = processCpuMilliseconds() - cpuStart;
    return {timer.nsecsElapsed() / 1e6, cpuMs};
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator as the application sets it (the raw reads run under it too).
    ProcessSetup::beforeApplication(argv);
    g_cards = bench::initCardCount(kDefaultCards, &argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_storePath = dir.filePath(QStringLiteral("Quorvane/Quorvane.store"));
    buildBoard(g_storePath);
    if (loadWithStore() != size_t(g_cards) || loadRaw() != size_t(g_cards)) {
        std::fprintf(stderr, "the board did not load %d cards\n", g_cards);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratio from pairs: a store load and a raw read one right after the
    // other (their order swapped every round, so neither always runs second),
    // each pair's own ratio, and the median of those. Both halves of a pair
    // see the same machine, whatever else runs meanwhile, so a busy neighbour
    // that comes and goes moves single pairs, not the median; a store that
    // is slower in most pairs moves the median, so a real slowdown shows.
    // The best of each side is printed too, for reading the figure.
    constexpr int kPairs = 15;
    std::vector<double> pairRatios;
    std::vector<double> store;
    std::vector<double> raw;
    std::vector<double> storeCpu;
    std::vector<double> rawCpu;
    for (int round = 0; round < kPairs; ++round) {
        Times storeTimes;
        Times rawTimes;
        if (round % 2 == 0) {
            storeTimes = timed(loadWithStore);
            rawTimes = timed(loadRaw);
        } else {
            rawTimes = timed(loadRaw);
            storeTimes = timed(loadWithStore);
        }
        store.push_back(storeTimes.wallMs);
        storeCpu.push_back(storeTimes.cpuMs);
        raw.push_back(rawTimes.wallMs);
        rawCpu.push_back(rawTimes.cpuMs);
        pairRatios.push_back(storeTimes.wallMs / rawTimes.wallMs);
    }
    const double storeMs = median(store);
    const double rawMs = median(raw);
    bench::printFigure("store-load", "ms", "%.2f", storeMs, kDefaultCards);
    bench::printFigure("raw-select", "ms", "%.2f", rawMs, kDefaultCards);
    bench::printFigure("store-load", "ratio", "%.2f", median(pairRatios), kDefaultCards);
    std::printf("store-load-%d ratio of the best runs: %.2f (%.2f / %.2f ms); pair ratios %.2f to %.2f\n", g_cards,
                *std::min_element(store.begin(), store.end()) / *std::min_element(raw.begin(), raw.end()),
                *std::min_element(store.begin(), store.end()), *std::min_element(raw.begin(), raw.end()),
                *std::min_element(pairRatios.begin(), pairRatios.end()),
                *std::max_element(pairRatios.begin(), pairRatios.end()));
    // The same from the CPU time of every thread, for reading the figure
    // above on a busy machine.
    std::printf("store-load-%d cpu ratio: %.2f\n", g_cards, median(storeCpu) / median(rawCpu));
    backgroundSaveFigures();
    return 0;
}
