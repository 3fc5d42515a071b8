// The board's load and list-rebuild costs on a realistic 10,000-card board
// (QUORVANE_BENCH_CARDS or --cards=N for another count; see BenchCards.h).
//
//   board-load ratio: refreshAllCards from an opened store to both visible
//                     lists, over a raw SQLite read of the same rows. Every
//                     card is stored with a name, as on any board loaded and
//                     saved once; "nameless cards" is the same with three
//                     cards in four stored without one, which the load names.
//   list-rebuild ms:  what a search keystroke costs: the window manager's
//                     notice, then the rebuild of both visible lists (filter,
//                     search, sort). Facets count every card outside the trash
//                     whatever the search, so a keystroke leaves them alone;
//                     their full recount is printed on its own line.
//   list-rebuild-N ms: the keystrokes above that do not only add characters
//                     to the last search ("suns" to "e", "e" to "s");
//   list-narrow-N ms: those that do ("s" to "su" ...).

#include "app/ProcessSetup.h"
#include "models/ExplorerFolder.h"
#include "support/RecordingUsageSignalSink.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/services/WindowManagerService.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include "bench/BenchCards.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace quorvane;

namespace {

constexpr int kDefaultCardCount = 10000;
int g_cardCount = kDefaultCardCount;
constexpr int kFolderCount = 40;

// The sidebar's search field, for the search keystrokes.
class BenchWindowManager final : public NullWindowManagerService {
public:
    QString sidebarSearchQuery() const override { return query; }
    void resetSidebarSearch(bool) override { query.clear(); }

    QString query;
};

struct Board {
    QTemporaryDir dir;
    QString storePath;
    // The same board with most cards stored without a name, which the load
    // names (and saves): what a board holds only until its first load.
    QString namelessStorePath;
    std::unique_ptr<Defaults> defaults;
    ManualClock clock;
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    BenchWindowManager windowManager;
};

Board& board()
{
    static Board* instance = [] {
        auto* made = new Board;
        made->storePath = made->dir.filePath(QStringLiteral("Quorvane.store"));
        made->namelessStorePath = made->dir.filePath(QStringLiteral("Nameless.store"));
        made->defaults = std::make_unique<Defaults>(made->dir.filePath(QStringLiteral("settings.json")),
                                                    &made->scheduler);
        made->usage.setSink(std::make_shared<RecordingUsageSignalSink>());
        return made;
    }();
    return *instance;
}

// Names, kinds, sizes, folders and dates of the sort a year of collecting gives.
// `named`: every card named as the board names a card it takes in, so that a
// load finds nothing to rename, as it does on a board saved once before.
void fillStore(const QString& path, bool named)
{
    auto opened = ModelContainer::open(path);
    if (!opened.ok()) {
        std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
        std::exit(1);
    }
    ModelContext* context = opened.value()->mainContext();
    QRandomGenerator random(20240611);

    for (int i = 0; i < kFolderCount; ++i) {
        const std::optional<qint64> parent = i < 10 ? std::nullopt : std::optional<qint64>(i % 10);
        context->insert(ExplorerFolder::create(i, QStringLiteral("References %1").arg(i), QStringLiteral("#EF4444"),
                                               QStringLiteral("folder"), parent, i));
    }

    const QStringList words{QStringLiteral("sunset"),   QStringLiteral("harbor"),  QStringLiteral("portrait"),
                            QStringLiteral("concrete"), QStringLiteral("texture"), QStringLiteral("moodboard"),
                            QStringLiteral("forest"),   QStringLiteral("neon"),    QStringLiteral("street"),
                            QStringLiteral("ceramic"),  QStringLiteral("poster"),  QStringLiteral("interior")};
    const QList<QSize> pixelSizes{{1920, 1080}, {1080, 1350}, {4032, 3024}, {800, 800},
                                  {3000, 2000}, {1200, 628},  {2048, 1536}, {640, 1136}};
    const QDateTime origin = QDateTime(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC);

    for (int i = 0; i < g_cardCount; ++i) {
        const int roll = int(random.bounded(100));
        const CardType type = roll < 70 ? CardType::image
                            : roll < 80 ? CardType::video
                            : roll < 90 ? CardType::text
                            : roll < 95 ? CardType::palette
                                        : CardType::comment;
        const QByteArray content = type == CardType::text ? QByteArray("# Notes\nA few lines of text.\n")
                                                          : QByteArray();
        auto card = QorCard::create(type, content);
        const QString word = words.at(int(random.bounded(words.size())));
        const QSize pixels = pixelSizes.at(int(random.bounded(pixelSizes.size())));
        const QString extension = type == CardType::video ? QStringLiteral("MP4")
                                : type == CardType::image ? (i % 3 ? QStringLiteral("JPG") : QStringLiteral("PNG"))
                                                          : QString();
        if (i % 4 == 0)
            card->setName(QStringLiteral("%1 %2").arg(word).arg(i));
        if (!extension.isEmpty()) {
            const QString file = QStringLiteral("IMG_%1_%2.%3").arg(i).arg(word, extension.toLower());
            card->setSourceFileName(file);
            card->setSourceFilePath(QStringLiteral("/home/user/Pictures/") + file);
            card->setSourceFileExtension(extension);
            card->setSourcePixelWidth(pixels.width());
            card->setSourcePixelHeight(pixels.height());
            card->setSourceFileSizeBytes(qint64(random.bounded(50'000, 12'000'000)));
        }
        card->setWidth(pixels.width() / 8.0);
        card->setHeight(pixels.height() / 8.0);
        card->setPositionX(double(random.bounded(20000)));
        card->setPositionY(double(random.bounded(20000)));
        card->setFolderID(i % 3 == 0 ? -1 : qint64(random.bounded(kFolderCount)));
        const QDateTime created = origin.addSecs(qint64(i) * 3000 + random.bounded(3000));
        card->setCreatedAt(created);
        card->setUpdatedAt(created);
        if (i % 5 == 0)
            card->setLastAccessedAt(created.addDays(random.bounded(30)));
        if (i % 7 == 0)
            card->setNote(QStringLiteral("Reference for the %1 series").arg(word));
        if (i % 11 == 0)
            card->setSourceURLString(QStringLiteral("https://example.com/%1/%2").arg(word).arg(i));
        if (i % 50 == 0)
            card->setTrashedAt(created.addDays(2));
        card->setIsPinned(i % 97 == 0);
        card->setIsLocked(i % 13 == 0);
        card->setOrderIndex(i);
        if (named)
            card->ensureValidName();
        context->insert(card);
    }
    const auto saved = context->save();
    if (!saved.ok()) {
        std::fprintf(stderr, "Failed to save the board: %s\n", qPrintable(saved.errorString()));
        std::exit(1);
    }
}

QuorvaneViewModelServices services()
{
    static NullBoardServices made;
    made.windowManager = &board().windowManager;
    return made.services();
}

std::unique_ptr<QuorvaneViewModel> makeViewModel(ModelContext* context)
{
    auto& b = board();
    return std::make_unique<QuorvaneViewModel>(context, *b.defaults, b.notifications, b.scheduler, b.clock, b.usage,
                                               services());
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<double> g_facetSeconds;
std::vector<double> g_rebuildSeconds;
// The same keystrokes apart: those that only narrow the last search (a
// character added) and those that do not.
std::vector<double> g_narrowSeconds;
std::vector<double> g_wideningSeconds;
std::vector<double> g_narrowCpuSeconds;
std::vector<double> g_wideningCpuSeconds;

using Clock = std::chrono::steady_clock;

double clockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The running thread's CPU time: the work, whatever else the machine runs.
double threadCpuSeconds()
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Every thread's: a load counts the facets on workers too.
double processCpuSeconds()
{
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Where a round's time went, for telling the machine's noise from the work's:
// the main thread's CPU, every other thread's, and how often the main thread
// was switched out against its will (another thread or program took its core).
struct RoundDetail {
    double mainCpuSeconds = 0.0;
    double otherCpuSeconds = 0.0;
    long mainPreempted = 0;
};

long mainThreadPreemptions()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}

// One board load: a fresh container each time, so that nothing is served
// from a warm identity map; only refreshAllCards is timed.
double timedBoardLoad(double* cpuSeconds = nullptr, RoundDetail* detail = nullptr,
                      const QString& path = board().storePath)
{
    auto container = ModelContainer::open(path);
    auto vm = makeViewModel(container.value()->mainContext());
    const long preemptedStart = mainThreadPreemptions();
    const double mainCpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    vm->refreshAllCards(false);
    const double seconds = secondsSince(start);
    const double cpu = processCpuSeconds() - cpuStart;
    if (cpuSeconds)
        *cpuSeconds = cpu;
    if (detail) {
        detail->mainCpuSeconds = threadCpuSeconds() - mainCpuStart;
        detail->otherCpuSeconds = cpu - detail->mainCpuSeconds;
        detail->mainPreempted = mainThreadPreemptions() - preemptedStart;
    }
    benchmark::DoNotOptimize(vm->canvasCards().size());
    return seconds;
}

// The floor: every column of every card row, read with one prepared
// statement; only the read is timed.
double timedRawRead(double* cpuSeconds = nullptr, RoundDetail* detail = nullptr,
                    const QString& path = board().storePath)
{
    sqlite3* db = nullptr;
    // Opened as the store opens its own: without the per-call mutex, which
    // would slow the floor and flatter the ratio.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    const long preemptedStart = mainThreadPreemptions();
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM QorCard", -1, &statement, nullptr);
    qint64 checksum = 0;
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(statement);
        // Each column looked up once, as the store reads its rows: a type
        // call and then a typed read would look it up twice.
        for (int c = 0; c < columns; ++c) {
            sqlite3_value* value = sqlite3_column_value(statement, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                checksum += sqlite3_value_int64(value);
                break;
            case SQLITE_FLOAT:
                checksum += qint64(sqlite3_value_double(value));
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                checksum += sqlite3_value_bytes(value);
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(statement);
    const double seconds = secondsSince(start);
    if (cpuSeconds)
        *cpuSeconds = processCpuSeconds() - cpuStart;
    if (detail) {
        detail->mainCpuSeconds = processCpuSeconds() - cpuStart;
        detail->mainPreempted = mainThreadPreemptions() - preemptedStart;
    }
    benchmark::DoNotOptimize(checksum);
    sqlite3_close(db);
    if (rows != g_cardCount) {
        std::fprintf(stderr, "the store does not hold the board's cards\n");
        std::exit(1);
    }
    return seconds;
}

void BM_RefreshAllCards(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(timedBoardLoad());
}

void BM_RawSqliteRead(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(timedRawRead());
}

void BM_ListRebuildAfterSearchKeystroke(benchmark::State& state)
{
    auto container = ModelContainer::open(board().storePath);
    auto vm = makeViewModel(container.value()->mainContext());
    vm->refreshAllCards(false);
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSelectedSidebarFileTypes({QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("mp4")});
    vm->setSidebarFilterWidthMinText(QStringLiteral("600"));
    const QString queries[] = {QStringLiteral("s"), QStringLiteral("su"), QStringLiteral("sun"),
                               QStringLiteral("suns"), QStringLiteral("e")};
    int keystroke = 0;
    for (auto _ : state) {
        const QString previous = board().windowManager.query;
        board().windowManager.query = queries[keystroke++ % 5];
        const bool narrows = board().windowManager.query.startsWith(previous);
        const auto start = Clock::now();
        const double cpuStart = threadCpuSeconds();
        board().notifications.post(NotificationNames::sidebarSearchQueryDidChange,
                                   board().windowManager.notificationSender());
        g_rebuildSeconds.push_back(secondsSince(start));
        (narrows ? g_narrowSeconds : g_wideningSeconds).push_back(g_rebuildSeconds.back());
        (narrows ? g_narrowCpuSeconds : g_wideningCpuSeconds).push_back(threadCpuSeconds() - cpuStart);
        benchmark::DoNotOptimize(vm->sidebarCards().size());
    }
    vm.reset();
}

// The two halves of the rebuild above, for finding where the time goes.
void BM_VisibleListsOnly(benchmark::State& state)
{
    auto container = ModelContainer::open(board().storePath);
    auto vm = makeViewModel(container.value()->mainContext());
    vm->refreshAllCards(false);
    vm->setSelectedSidebarSortField(SidebarSortField::name);
    vm->setSelectedSidebarFileTypes({QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("mp4")});
    vm->setSidebarFilterWidthMinText(QStringLiteral("600"));
    board().windowManager.query = QStringLiteral("su");
    for (auto _ : state) {
        vm->rebuildVisibleCardCaches();
        benchmark::DoNotOptimize(vm->sidebarCards().size());
    }
}

void BM_FacetsOnly(benchmark::State& state)
{
    auto container = ModelContainer::open(board().storePath);
    auto vm = makeViewModel(container.value()->mainContext());
    vm->refreshAllCards(false);
    for (auto _ : state) {
        const auto start = Clock::now();
        vm->rebuildSidebarFilterFacets(vm->allCardsCache());
        g_facetSeconds.push_back(secondsSince(start));
    }
}

BENCHMARK(BM_VisibleListsOnly)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_FacetsOnly)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_RefreshAllCards)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_RawSqliteRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);
BENCHMARK(BM_ListRebuildAfterSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    // The allocator as the application sets it: a load makes megabytes of
    // records and texts, and how the heap grows and is handed back decides
    // what their pages cost. The raw reads run under the same settings.
    ProcessSetup::beforeApplication(argv);
    g_cardCount = bench::initCardCount(kDefaultCardCount, &argc, argv);
    QCoreApplication app(argc, argv);
    fillStore(board().storePath, true);
    fillStore(board().namelessStorePath, false);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The ratio from loads and raw reads taken in turn, so that both sides
    // see the same machine: on a shared machine, two batches run apart can
    // differ by more than the figure's own margin.
    std::vector<double> loadSeconds;
    std::vector<double> rawSeconds;
    std::vector<double> loadCpuSeconds;
    std::vector<double> rawCpuSeconds;
    std::vector<RoundDetail> loadDetails;
    std::vector<RoundDetail> rawDetails;
    for (int round = 0; round < 12; ++round) {
        loadSeconds.push_back(timedBoardLoad(&loadCpuSeconds.emplace_back(), &loadDetails.emplace_back()));
        rawSeconds.push_back(timedRawRead(&rawCpuSeconds.emplace_back(), &rawDetails.emplace_back()));
    }
    // Each side's spread: a ratio far from its usual value is read here as
    // the load's own work, its threads' or the machine's.
    const auto spread = [](const char* what, std::vector<double> values, double scale) {
        std::sort(values.begin(), values.end());
        std::printf("  %-26s min %6.2f  median %6.2f  max %6.2f\n", what, values.front() * scale,
                    values[values.size() / 2] * scale, values.back() * scale);
    };
    const auto pick = [](const std::vector<RoundDetail>& details, auto field) {
        std::vector<double> out;
        for (const RoundDetail& detail : details)
            out.push_back(double(detail.*field));
        return out;
    };
    std::vector<double> roundRatios;
    for (size_t i = 0; i < loadSeconds.size(); ++i)
        roundRatios.push_back(loadSeconds[i] / rawSeconds[i]);
    std::printf("board-load-%d rounds:\n", g_cardCount);
    spread("round ratio", roundRatios, 1.0);
    spread("load ms", loadSeconds, 1000.0);
    spread("raw read ms", rawSeconds, 1000.0);
    spread("load main-thread cpu ms", pick(loadDetails, &RoundDetail::mainCpuSeconds), 1000.0);
    spread("load other threads cpu ms", pick(loadDetails, &RoundDetail::otherCpuSeconds), 1000.0);
    spread("raw read cpu ms", pick(rawDetails, &RoundDetail::mainCpuSeconds), 1000.0);
    spread("load main preempted", pick(loadDetails, &RoundDetail::mainPreempted), 1.0);
    spread("raw read preempted", pick(rawDetails, &RoundDetail::mainPreempted), 1.0);
    const double load = median(loadSeconds);
    const double raw = median(rawSeconds);
    if (raw > 0.0)
        bench::printFigure("board-load", "ratio", "%.2f", load / raw, kDefaultCardCount);
    // The board as the figure was taken before, most cards without a stored
    // name: rounds of their own, alternated the same way.
    {
        std::vector<double> namelessLoads;
        std::vector<double> namelessRaws;
        for (int round = 0; round < 12; ++round) {
            namelessLoads.push_back(timedBoardLoad(nullptr, nullptr, board().namelessStorePath));
            namelessRaws.push_back(timedRawRead(nullptr, nullptr, board().namelessStorePath));
        }
        std::printf("board-load-%d ratio, nameless cards: %.2f\n", g_cardCount,
                    median(namelessLoads) / median(namelessRaws));
    }
    // The same from the CPU time of every thread of the process: the work
    // alone (workers' included), for reading the figure above on a busy
    // machine.
    if (median(rawCpuSeconds) > 0.0)
        std::printf("board-load-%d cpu ratio: %.2f\n", g_cardCount, median(loadCpuSeconds) / median(rawCpuSeconds));
    bench::printFigure("facet-recount", "ms", "%.2f", median(g_facetSeconds) * 1000.0, kDefaultCardCount);
    // The figure as it has always been printed: the median of every keystroke.
    if (g_cardCount == kDefaultCardCount)
        std::printf("list-rebuild ms: %.2f\n", median(g_rebuildSeconds) * 1000.0);
    // With the count: a keystroke that does not narrow the last search (the
    // whole board is searched again), and one that does.
    std::printf("list-rebuild-%d ms: %.2f\n", g_cardCount, median(g_wideningSeconds) * 1000.0);
    std::printf("list-narrow-%d ms: %.2f\n", g_cardCount, median(g_narrowSeconds) * 1000.0);
    std::printf("list-rebuild-%d cpu ms: %.2f\n", g_cardCount, median(g_wideningCpuSeconds) * 1000.0);
    std::printf("list-narrow-%d cpu ms: %.2f\n", g_cardCount, median(g_narrowCpuSeconds) * 1000.0);
    // The board itself is never destroyed, so its folder goes here: every
    // run would otherwise leave its stores in the temporary folder.
    board().dir.remove();
    return 0;
}
