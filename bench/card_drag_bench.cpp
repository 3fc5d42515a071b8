// A selection of 5,000 cards (QUORVANE_BENCH_CARDS or --cards=N for another
// count) dragged from the sidebar grid onto a folder row of the explorer, on
// a board kept in its store:
//
//   drag-to-folder ms:  from the press on a selected card, past the drag
//                       threshold, through the drop on the row (the cards move
//                       into the folder) until the grid has shown the change;
//                       wall time, median of the runs (the drag alternates
//                       between two folders);
//   drag-to-folder cpu ms: the main thread's CPU time over the same span;
//   drag-to-folder files-written: files the drags left in the export folder;
//   drag-to-folder exported ms: the same drag when the target asks for the
//                       files first, as another application does (beside).

#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "support/NullServices.h"
#include "support/SettableCardViewEnvironment.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/cards/CardContentSources.h"
#include "views/explorer/FolderTreeDisplay.h"
#include "views/explorer/FolderTreeRow.h"
#include "views/grid/SidebarCardActions.h"
#include "views/grid/SidebarGridView.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "bench/BenchCards.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quorvane;

namespace {

constexpr int kDefaultCards = 5000;
int g_cards = kDefaultCards;
// One value per iteration, read by main after the run. The plain drag fills g_wallMs and g_cpuMs
// together; the exported drag fills g_exportedMs alone, so the two kinds are not mixed in a
// median.
std::vector<double> g_wallMs;
std::vector<double> g_cpuMs;
std::vector<double> g_exportedMs;
int g_filesWritten = 0;

// CPU time of the calling thread in milliseconds: 1 s and 500,000,000 ns give 1500.0. Only a
// difference of two readings on the same thread means anything, and time spent in other threads is
// not in it.
double cpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) * 1e-6;
}

// Takes its own copy, so sorting leaves the caller's samples in order. Five values give the one at
// index 2; an even count gives the upper of the middle two. No samples, as when a filter leaves a
// benchmark out, give 0.0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Pictures answer at once with a small image: the drag, not the thumbnails, is measured.
class PresentThumbnails final : public CardContentSources {
public:
    QImage picture{64, 48, QImage::Format_ARGB32_Premultiplied};
    bool isStoreTransitioning() const override { return false; }
    QFuture<QImage> gridThumbnail(const QorCard&, int) override { return QtFuture::makeReadyFuture(picture); }
    QFuture<QImage> uncachedThumbnail(const QByteArray&, int) override { return QtFuture::makeReadyFuture(picture); }
    QFuture<QImage> uncachedThumbnailFromFile(const QString&, int) override
    {
        return QtFuture::makeReadyFuture(picture);
    }
    void rememberThumbnail(const QorCard&, int, const QImage&) override {}
    QFuture<QImage> fullImage(const QorCard&) override { return QtFuture::makeReadyFuture(picture); }
    QImage cachedTextPreview(const QorCard&) override { return {}; }
    QFuture<QImage> textPreview(const QorCard&) override { return QtFuture::makeReadyFuture(picture); }
};

// The grid is handed an actions object whose calls change nothing, so the cards' folders change
// through the drop alone.
class NoActions final : public SidebarCardActions {
public:
    void moveToTrash(const CardList&) override {}
    void restoreFromTrash(const CardList&) override {}
    void copy(const CardList&) override {}
    void togglePinned(const CardList&) override {}
    void rename(const QUuid&) override {}
    void moveToFolder(const QSet<QUuid>&) override {}
    void duplicate(const CardList&) override {}
    void saveContent(const CardPtr&) override {}
};

int filesUnder(const QString& root)
{
    // Each pass has to call next(), or the iterator would stay where it is and the loop would not
    // end. Hidden files are not counted, as the filter does not ask for them.
    int count = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

// sendEvent delivers at once, so the widget has handled the event before this returns and the
// event can live on the stack. `buttons` is the state after the event: left for press and move,
// none for release.
void sendMouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void BM_DragToFolder(benchmark::State& state)
{
    const bool exported = state.range(0) == 1;
    // Declared first and so destroyed last: the settings file, the store and the exports all lie
    // in this folder, and it is removed only once the objects using them are gone.
    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    NotificationCenter notifications;
    UsageSignals usage;
    Defaults defaults(folder.filePath(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    auto opened = ModelContainer::open(folder.filePath(QStringLiteral("Quorvane.store")));
    if (!opened.ok()) {
        state.SkipWithError("store");
        return;
    }
    ModelContext* context = opened.value()->mainContext();
    // Small pictures of their own bytes, as pasted cards have.
    const QByteArray bytes(4096, 'p');
    for (int i = 0; i < g_cards; ++i) {
        auto card = QorCard::create(CardType::image, bytes);
        // Sizes vary but repeat from run to run, each side between 100 and 499: card 11 gets 100 +
        // 407 % 400 = 107 by 100 + 583 % 400 = 283.
        card->setWidth(100 + (i * 37) % 400);
        card->setHeight(100 + (i * 53) % 400);
        card->setSourceFileName(QStringLiteral("picture %1.png").arg(i));
        context->insert(card);
    }
    if (!context->save().ok()) {
        state.SkipWithError("save");
        return;
    }
    NullBoardServices boardServices;
    QuorvaneViewModel board(context, defaults, notifications, scheduler, clock, usage, boardServices.services());
    board.loadCards();
    board.refreshSidebarCards();
    // Two folders, so that each drag has cards to move; a second drop on the same folder would
    // find them already there.
    const auto first = board.createFolder(std::nullopt);
    const auto second = board.createFolder(std::nullopt);

    SettableCardViewEnvironment environment;
    environment.setMainWindow(1.0, std::nullopt);
    NoActions actions;
    PresentThumbnails sources;
    SidebarGridView::Services services{&environment, &actions, &sources, &scheduler, &notifications, &defaults};
    SidebarGridView grid(board, services);
    const QString exportRoot = folder.filePath(QStringLiteral("drags"));
    QDir().mkpath(exportRoot);
    // A folder of its own, apart from the store and the settings, so that the count at the end
    // covers only what the drags wrote.
    grid.setDragExportRoot(exportRoot);
    grid.resize(1600, 1200);
    grid.show();
    grid.syncNow();

    FolderTreeRow rowA(board, scheduler, FolderDisplayFolder{first, 0, false}, false, false, 0, {});
    FolderTreeRow rowB(board, scheduler, FolderDisplayFolder{second, 0, false}, false, false, 0, {});
    FolderTreeRow* target = &rowA;
    // The drop lands on the row as the drag loop delivers it.
    grid.setDragRunner([&target, exported](std::unique_ptr<QMimeData> data, const QPixmap&, Qt::DropActions) {
        // Reading the URLs before the drop stands for a target that wants the files; DoNotOptimize
        // keeps the unused result from being dropped.
        if (exported)
            benchmark::DoNotOptimize(data->urls());
        return target->handleDrop(data.get(), true) ? Qt::MoveAction : Qt::IgnoreAction;
    });
    // Moves the scheduler on by 0.5 and then turns the event loop three times, since events
    // handled in one turn can post more for the next.
    const auto settle = [&] {
        scheduler.advance(0.5);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();

    for (auto _ : state) {
        // Selecting and settling come before the timer starts. The benchmark library's own times
        // include them, which is why the printed figures come from the collected samples.
        grid.selectAll();
        settle();
        // Looked up anew for each drag, since the one before may have changed the layout. At least
        // one card must be displayed.
        const QPointF press = grid.cardRect(grid.displayCards().front()->id()).center();
        QElapsedTimer wall;
        wall.start();
        const double cpu = cpuNow();
        sendMouse(grid.viewport(), QEvent::MouseButtonPress, press, Qt::LeftButton);
        // Twelve pixels, above Qt's default drag start distance of 10.
        sendMouse(grid.viewport(), QEvent::MouseMove, press + QPointF(12, 0), Qt::LeftButton);
        sendMouse(grid.viewport(), QEvent::MouseButtonRelease, press + QPointF(12, 0), Qt::NoButton);
        // Still inside the measured span, so that the grid's update after the move counts as part
        // of the drag.
        grid.syncNow();
        QCoreApplication::processEvents();
        if (exported) {
            g_exportedMs.push_back(double(wall.nsecsElapsed()) * 1e-6);
        } else {
            g_cpuMs.push_back(cpuNow() - cpu);
            g_wallMs.push_back(double(wall.nsecsElapsed()) * 1e-6);
        }
        // The drag runner holds `target` by reference, so changing the pointer is enough to
        // redirect the next drop. Five iterations go A, B, A, B, A.
        target = target == &rowA ? &rowB : &rowA;
    }
    // Without this check a drop that did nothing would pass as a very fast one. Either folder
    // counts, as the last target depends on the number of iterations.
    const qint64 moved = std::count_if(board.sidebarCards().begin(), board.sidebarCards().end(), [&](const auto& card) {
        return card->folderID() == first->numericID() || card->folderID() == second->numericID();
    });
    if (moved != g_cards)
        state.SkipWithError("the cards did not move into the folder");
    // Taken after the loop, outside the measured spans, and only for the plain drag: the total
    // over all its iterations, not per drag.
    if (!exported)
        g_filesWritten = filesUnder(exportRoot);
}

BENCHMARK(BM_DragToFolder)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is built, which is when Qt picks its platform. A value
    // already in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comes before the benchmarks run, as the body fills its store with g_cards cards.
    g_cards = bench::initCardCount(kDefaultCards, &argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::printFigure("drag-to-folder", "ms", "%.1f", median(g_wallMs), kDefaultCards);
    bench::printFigure("drag-to-folder", "cpu ms", "%.1f", median(g_cpuMs), kDefaultCards);
    std::printf("drag-to-folder files-written: %d\n", g_filesWritten);
    bench::printFigure("drag-to-folder", "exported ms", "%.1f", median(g_exportedMs), kDefaultCards);
    return 0;
}
