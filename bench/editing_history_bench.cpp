// Canvas undo and Empty Trash on a 10,000-card board, each beside the raw
// SQLite work on the same rows measured in the same run.
//
//   undo-one ms:        undo of a one-card move (fetch by identifier, write
//                       the snapshot back, restart the autosave).
//   undo-1000 ms:       undo of a 1,000-card move.
//   empty-trash ratio:  Empty Trash of 10,000 trashed cards with the save
//                       that writes it, over one raw transaction deleting
//                       the same 10,000 rows and their content rows.

#include <QHash>

#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvane;

namespace {

// Compares view model operations with plain SQLite statements on stores of equal content. Before
// the benchmarks start, main fills two store files, one with live cards and one with trashed
// cards. The undo and raw read benchmarks open the live file, while each Empty Trash or raw delete
// iteration uses up a fresh copy of the trashed one. Every benchmark appends its own steady-clock
// samples to a global vector, and main prints medians and the ratio from these at the end.
// Preparation and teardown inside the loops are kept out of both the samples and the library's
// timer.
constexpr int kCardCount = 10000;
// Used for the undo and for its raw read, so both handle the same number of rows. It must not
// exceed kCardCount, because timeUndo steps that far into the card list without a bounds check.
constexpr int kMovedCount = 1000;

struct Bench {
    QTemporaryDir dir;
    QString livePath;    // the board undo runs on
    QString trashedPath; // every card in the trash, copied for each Empty Trash
    std::unique_ptr<Defaults> defaults;
    ManualClock clock;
    // Takes the address of clock, which therefore has to be declared first.
    ManualScheduler scheduler{&clock};
    NotificationCenter notifications;
    UsageSignals usage;
    NullBoardServices boardServices;
};

// Creates the shared settings and services once, on the first call, and only names the two store
// files; fillStore writes them. The object is never deleted, so what makeViewModel hands out by
// reference lasts until the process ends.
Bench& bench()
{
    static Bench* instance = [] {
        auto* made = new Bench;
        made->livePath = made->dir.filePath(QStringLiteral("Live.store"));
        made->trashedPath = made->dir.filePath(QStringLiteral("Trashed.store"));
        made->defaults = std::make_unique<Defaults>(made->dir.filePath(QStringLiteral("settings.json")),
                                                    &made->scheduler);
        made->usage.setSink(std::make_shared<RecordingUsageSignalSink>());
        return made;
    }();
    return *instance;
}

// Writes one complete store and ends the process on failure, since the benchmarks depend on its
// rows. The opened container is local to this function, so each benchmark opens the file anew.
void fillStore(const QString& path, bool trashed)
{
    auto opened = ModelContainer::open(path);
    if (!opened.ok()) {
        std::fprintf(stderr, "Failed to open the store: %s\n", qPrintable(opened.errorString()));
        std::exit(1);
    }
    ModelContext* context = opened.value()->mainContext();
    const QDateTime origin = QDateTime(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC);
    for (int i = 0; i < kCardCount; ++i) {
        // Every tenth card is a text with content, giving 1,000 texts; the other 9,000 are images
        // with empty content.
        auto card = QorCard::create(i % 10 == 0 ? CardType::text : CardType::image,
                                    i % 10 == 0 ? QByteArray("a few words") : QByteArray());
        card->setName(QStringLiteral("card %1").arg(i));
        card->setSourceFileName(QStringLiteral("IMG_%1.jpg").arg(i));
        card->setSourceFilePath(QStringLiteral("/home/user/Pictures/IMG_%1.jpg").arg(i));
        card->setPositionX(i % 100 * 210.0);
        card->setPositionY(i / 100 * 210.0);
        card->setWidth(200);
        card->setHeight(150);
        // Cards are one minute apart, so the last is a little under seven days after the first,
        // and the trash time set below, 30 days after the origin, is later than every creation
        // time.
        card->setCreatedAt(origin.addSecs(i * 60));
        card->setUpdatedAt(origin.addSecs(i * 60));
        // Multiples of three get -1, the others a number from 0 to 6: card 9 gets -1 and card 10
        // gets 3.
        card->setFolderID(i % 3 == 0 ? -1 : i % 7);
        if (trashed)
            card->setTrashedAt(origin.addDays(30));
        context->insert(card);
    }
    if (const auto saved = context->save(); !saved.ok()) {
        std::fprintf(stderr, "Failed to save the board: %s\n", qPrintable(saved.errorString()));
        std::exit(1);
    }
}

// The view model works on a context it is given as a raw pointer, so callers declare the container
// first and it is destroyed last.
std::unique_ptr<QuorvaneViewModel> makeViewModel(ModelContext* context)
{
    auto& b = bench();
    return std::make_unique<QuorvaneViewModel>(context, *b.defaults, b.notifications, b.scheduler, b.clock, b.usage,
                                               b.boardServices.services());
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy. With 50 samples it returns index 25, the upper middle value; with 5 it
// returns index 2.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<double> g_undoOne, g_undoThousand, g_rawOne, g_rawThousand, g_emptyTrash, g_rawDelete;

// Records a move of the first `count` canvas cards, then times its undo.
void timeUndo(benchmark::State& state, int count, std::vector<double>& out)
{
    auto container = ModelContainer::open(bench().livePath);
    auto vm = makeViewModel(container.value()->mainContext());
    vm->refreshAllCards(false);
    const auto& cards = vm->canvasCards();
    // A separate list, so the chosen cards stay the same whatever happens to canvasCards while
    // edits are recorded and undone.
    QuorvaneViewModel::CardList moved(cards.begin(), cards.begin() + count);
    for (auto _ : state) {
        state.PauseTiming();
        // The first snapshots must be taken before the cards shift, or both sides of the recorded
        // edit would hold the same position. Each iteration records one edit and undoes one.
        auto before = QuorvaneViewModel::snapshots(moved);
        for (const auto& card : moved)
            card->setPositionX(card->positionX() + 5);
        vm->recordFieldEdit(std::move(before), QuorvaneViewModel::snapshots(moved));
        state.ResumeTiming();

        // Starts after ResumeTiming, so the cost of switching the library's timer stays out of the
        // sample.
        const auto start = Clock::now();
        vm->canvasHistory().undo();
        out.push_back(secondsSince(start));
    }
}

void BM_UndoOneCard(benchmark::State& state)
{
    timeUndo(state, 1, g_undoOne);
}

void BM_UndoThousandCards(benchmark::State& state)
{
    timeUndo(state, kMovedCount, g_undoThousand);
}

// The floor: the same rows read by identifier through the id index.
void timeRawRead(benchmark::State& state, int count, std::vector<double>& out)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench().livePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<sqlite3_value*> ids; // kept with their stored type
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM QorCard LIMIT ?", -1, &list, nullptr);
    sqlite3_bind_int(list, 1, count);
    // A column value is valid only until the statement steps again or is finalized, so each id is
    // duplicated. The copies are owned here and freed after the loop.
    while (sqlite3_step(list) == SQLITE_ROW)
        ids.push_back(sqlite3_value_dup(sqlite3_column_value(list, 0)));
    sqlite3_finalize(list);
    for (auto _ : state) {
        const auto start = Clock::now();
        sqlite3_stmt* statement = nullptr;
        // Preparing and finalizing the statement are part of the sample; collecting the ids above
        // is not.
        sqlite3_prepare_v2(db, "SELECT * FROM QorCard WHERE id = ?", -1, &statement, nullptr);
        qint64 checksum = 0;
        for (const auto& id : ids) {
            sqlite3_bind_value(statement, 1, id);
            // Asking for the byte count of each column makes SQLite produce every value, and the
            // sum passed to DoNotOptimize keeps that work from being dropped.
            while (sqlite3_step(statement) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    checksum += sqlite3_column_bytes(statement, c);
            }
            // A statement that has been stepped must be reset before another id can be bound to
            // it.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        out.push_back(secondsSince(start));
        benchmark::DoNotOptimize(checksum);
    }
    for (sqlite3_value* id : ids)
        sqlite3_value_free(id);
    // Both statements are finalized by now; sqlite3_close refuses to close a connection that still
    // has open ones.
    sqlite3_close(db);
}

void BM_RawReadOne(benchmark::State& state)
{
    timeRawRead(state, 1, g_rawOne);
}

void BM_RawReadThousand(benchmark::State& state)
{
    timeRawRead(state, kMovedCount, g_rawThousand);
}

// Replaces the previous copy, so whoever used it must have closed it first. The side files are
// copied too, because in write-ahead mode committed rows may still be in the -wal file.
QString freshTrashedCopy()
{
    const QString copy = bench().dir.filePath(QStringLiteral("Copy.store"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        // QFile::copy does not overwrite, and a -wal file left from the last iteration must not be
        // paired with a new main file.
        QFile::remove(copy + suffix);
        if (QFile::exists(bench().trashedPath + suffix))
            QFile::copy(bench().trashedPath + suffix, copy + suffix);
    }
    return copy;
}

void BM_EmptyTrash(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        {
            // The inner block destroys the view model and then the container before the next
            // iteration replaces the files beneath them.
            auto container = ModelContainer::open(freshTrashedCopy());
            auto vm = makeViewModel(container.value()->mainContext());
            vm->refreshAllCards(false);
            state.ResumeTiming();

            const auto start = Clock::now();
            vm->emptyTrash();
            // Saving is inside the sample, so it covers writing the deletion to the store as well
            // as emptying the trash in memory.
            const bool saved = vm->saveNow();
            g_emptyTrash.push_back(secondsSince(start));
            if (!saved || !vm->allCardsCache().empty())
                state.SkipWithError("Empty Trash did not remove the cards");
            state.PauseTiming();
        }
        // The timer has to be running when the iteration ends, because the next PauseTiming or the
        // end of the loop stops it.
        state.ResumeTiming();
    }
}

// The floor: one transaction deleting every card row and its content row.
void BM_RawDeleteTransaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = freshTrashedCopy();
        sqlite3* db = nullptr;
        sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // The keys are collected while the timer is paused, leaving just the deletion to be
        // measured.
        std::vector<qint64> keys;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db, "SELECT pk FROM QorCard", -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(list, 0));
        sqlite3_finalize(list);
        state.ResumeTiming();

        const auto start = Clock::now();
        // Without an explicit transaction each DELETE would commit by itself, 20,000 commits for
        // 10,000 cards.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* row = nullptr;
        sqlite3_stmt* content = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM QorCard WHERE pk = ?", -1, &row, nullptr);
        sqlite3_prepare_v2(db, "DELETE FROM QorCard_content WHERE pk = ?", -1, &content, nullptr);
        for (const qint64 key : keys) {
            // Both tables are addressed by the same pk, so one key removes a card row and its
            // content row; the reset readies each statement for the next key.
            for (sqlite3_stmt* statement : {row, content}) {
                sqlite3_bind_int64(statement, 1, key);
                sqlite3_step(statement);
                sqlite3_reset(statement);
            }
        }
        sqlite3_finalize(row);
        sqlite3_finalize(content);
        // The commit belongs to the sample, as the counterpart of saveNow in BM_EmptyTrash.
        const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        g_rawDelete.push_back(secondsSince(start));
        // A failed commit or a key count other than 10,000 is reported as an error, since the
        // comparison needs the same amount of work on both sides.
        if (!committed || keys.size() != size_t(kCardCount))
            state.SkipWithError("the raw delete did not run");

        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// Each operation is registered next to its raw counterpart with the same iteration count, so both
// medians rest on equally many samples.
BENCHMARK(BM_UndoOneCard)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_RawReadOne)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_UndoThousandCards)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RawReadThousand)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EmptyTrash)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawDeleteTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Redirects the standard locations to Qt's test directories, and so comes before anything that
    // might look one up.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    // Both stores must be complete before the benchmarks run, as those open the files or copy
    // them.
    fillStore(bench().livePath, false);
    fillStore(bench().trashedPath, true);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("undo-one ms: %.3f (raw read %.3f)\n", median(g_undoOne) * 1000.0, median(g_rawOne) * 1000.0);
    std::printf("undo-1000 ms: %.2f (raw read %.2f)\n", median(g_undoThousand) * 1000.0,
                median(g_rawThousand) * 1000.0);
    const double raw = median(g_rawDelete);
    // The median is zero when the raw delete was filtered out, so no ratio is printed rather than
    // dividing by zero.
    if (raw > 0.0)
        std::printf("empty-trash ratio: %.2f\n", median(g_emptyTrash) / raw);
    return 0;
}
