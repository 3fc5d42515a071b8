// Launch of the canvas on a board of 5,000 image cards (QUORVANE_BENCH_CARDS or
// --cards=N for another count; the label carries the count) whose thumbnails
// exist, under the X server of the run (Xvfb): from the start of a fresh
// process to the first frame in which every visible card shows an image.
//
//   launch-5000 ms:      process start to that frame (measured by the parent
//                        from QProcess::start to the child's report)
//   launch-5000 rss MB:  the child's peak resident memory (VmHWM) at that frame
//   launch-5000 cpu ms:  the CPU time of all the child's threads up to that
//                        frame: the work, whatever the load of the machine
//
// QUORVANE_LAUNCH_BOARD=<folder> keeps the board there between runs (the
// child can then be profiled alone: --child <folder>); QUORVANE_LAUNCH_PHASES
// prints the child's phases.
//
// The parent builds the store, the photos and their thumbnails once; the
// child opens the store, builds the board, shows the canvas fitted to the
// board and reports. Not a Google Benchmark loop: each run is one process.

#include "app/ProcessSetup.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "media/images/ImageCache.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "support/NullServices.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/BenchCards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace quorvane;

namespace {

constexpr int kDefaultCardCount = 5000;
int g_cardCount = kDefaultCardCount;
// 80 g_columns for the 5,000 cards; a larger board keeps about the same shape.
int g_columns = 80;
// Photos on disk: one per card up to 5,000, shared beyond.
constexpr int kPhotoCount = 5000;
const QSize viewSize(1600, 1200);

QString storePath(const QString& dir) { return dir + QStringLiteral("/Quorvane.store"); }
QString thumbnailFolder(const QString& dir) { return dir + QStringLiteral("/thumbnails"); }

double peakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void writePhoto(const QString& file, int i)
{
    QImage photo(320, 240, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient gradient(0, 0, 320, 240);
    gradient.setColorAt(0, QColor::fromHsv((i * 37) % 360, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 160, 90));
    p.fillRect(photo.rect(), gradient);
    p.end();
    photo.save(file, "JPEG", 80);
}

// The parent's one-time work: photos, the store and the thumbnails.
bool prepare(const QString& dir)
{
    QDir().mkpath(dir + QStringLiteral("/photos"));
    auto opened = ModelContainer::open(storePath(dir));
    if (!opened.ok())
        return false;
    auto container = opened.value();
    ModelContext* context = container->mainContext();
    std::vector<ThumbnailCardInfo> infos;
    for (int i = 0; i < g_cardCount; ++i) {
        const QString file = QStringLiteral("%1/photos/%2.jpg").arg(dir).arg(i % kPhotoCount);
        if (i < kPhotoCount)
            writePhoto(file, i);
        auto card = QorCard::create(CardType::image, QByteArray());
        card->setSourceFilePath(file);
        card->setPositionX((i % g_columns) * 170.0);
        card->setPositionY((i / g_columns) * 130.0);
        card->setWidth(150);
        card->setHeight(112.5);
        card->setOrderIndex(i);
        context->insert(card);
    }
    if (!context->save().ok())
        return false;
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    NotificationCenter notifications;
    ThumbnailCache::Config config;
    config.folder = thumbnailFolder(dir);
    config.scheduler = &scheduler;
    config.notifications = &notifications;
    ThumbnailCache cache(config);
    auto cards = context->fetch<QorCard>();
    if (!cards.ok())
        return false;
    for (const auto& card : cards.value())
        infos.push_back(thumbnailCardInfo(*card));
    cache.startFullOptimization(infos);
    scheduler.advance(ThumbnailCache::optimizationStartDelay + 0.01);
    // About 20 ms of one core per card and level; a large board takes a while.
    cache.waitForIdleForTesting(std::max(600000, g_cardCount * 20));
    return true;
}

// CPU time of every thread of the process so far, whatever the machine's load.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}

QElapsedTimer g_phase;
void phase(const char* name)
{
    if (qEnvironmentVariableIsSet("QUORVANE_LAUNCH_PHASES"))
        std::fprintf(stderr, "%s %lld ms, cpu %.0f ms, peak rss %.1f MB\n", name, g_phase.elapsed(), cpuMs(),
                     peakResidentMB());
}

int child(const QString& dir)
{
    g_phase.start();
    auto opened = ModelContainer::open(storePath(dir));
    if (!opened.ok())
        return 2;
    auto container = opened.value();
    QTemporaryDir settings;
    Scheduler& scheduler = Scheduler::shared();
    SystemClock clock;
    NotificationCenter notifications;
    UsageSignals usage;
    Defaults defaults(settings.filePath(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    NullBoardServices boardServices;
    QuorvaneViewModel board(container->mainContext(), defaults, notifications, scheduler, clock, usage,
                            boardServices.services());
    phase("store open");
    board.refreshAllCards(false);
    phase("board loaded");
    ThumbnailCache::Config config;
    config.folder = thumbnailFolder(dir);
    config.scheduler = &scheduler;
    config.notifications = &notifications;
    ThumbnailCache thumbnails(config);
    ImageCache images;
    CacheCanvasImageProvider provider(thumbnails, images);
    const double width = g_columns * 170.0;
    const double height = (g_cardCount / g_columns + 1) * 130.0;
    const double s = std::min(viewSize.width() / width, viewSize.height() / height);
    board.canvasState().setCanvasScale(s);
    board.canvasState().setCanvasOffset({0, 0});
    CanvasView::Services services;
    services.images = &provider;
    services.settings = &defaults;
    CanvasView view(board, board.canvasState(), services);
    view.resize(viewSize);
    QObject::connect(&view, &CanvasView::framePainted, &view, [&view](bool complete) {
        if (!complete || view.layerTree().nodes().empty())
            return;
        phase("complete");
        std::printf("first-complete-frame cpu %.0f rss %.1f\n", cpuMs(), peakResidentMB());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    // Images arrive between frames: ask for one whenever the tree changed.
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &view, [&view] { view.update(); });
    repaint.start(8);
    view.show();
    phase("shown");
    QObject::connect(&view, &CanvasView::framePainted, &view, [](bool) { phase("frame"); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QStandardPaths::setTestModeEnabled(true);
    // As the application starts: allocator, platform, no GL context yet.
    ProcessSetup::beforeApplication(argv);
    g_cardCount = bench::initCardCount(kDefaultCardCount, &argc, argv);
    if (g_cardCount != kDefaultCardCount)
        g_columns = std::max(80, int(std::sqrt(g_cardCount * 4.0 / 3.0)));
    QApplication app(argc, argv);
    ProcessSetup::afterApplication();
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("--child")) {
        // Clock readings the parent can set against its own start time.
        if (qEnvironmentVariableIsSet("QUORVANE_LAUNCH_PHASES"))
            std::fprintf(stderr, "main at %lld ms, application after %lld ms\n", sinceMain.msecsSinceReference(),
                         sinceMain.elapsed());
        return child(args[2]);
    }
    // A board kept between runs (for profiling the child alone) when named;
    // else a fresh one.
    QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("QUORVANE_LAUNCH_BOARD");
    const QString dir = kept.isEmpty() ? temporary.path() : kept;
    if (!QFile::exists(storePath(dir)) && !prepare(dir)) {
        std::fprintf(stderr, "Failed to prepare the board\n");
        return 1;
    }
    std::vector<double> ms, rss, cpu;
    for (int run = 0; run < 5; ++run) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        if (qEnvironmentVariableIsSet("QUORVANE_LAUNCH_PHASES"))
            std::fprintf(stderr, "start at %lld ms\n", timer.msecsSinceReference());
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), dir, QStringLiteral("--cards=%1").arg(g_cardCount)});
        // The clock stops at the child's report of its first complete frame,
        // not at its exit: tearing a board down is no part of a launch.
        QByteArray out;
        double elapsed = -1;
        while (elapsed < 0 && process.waitForReadyRead(90000)) {
            out += process.readAllStandardOutput();
            if (out.contains('\n'))
                elapsed = timer.nsecsElapsed() / 1e6;
        }
        if (!process.waitForFinished(90000) || process.exitCode() != 0 || elapsed < 0) {
            std::fprintf(stderr, "Failed to launch the canvas: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        out += process.readAllStandardOutput();
        const int at = out.indexOf("rss ");
        const int cpuAt = out.indexOf("cpu ");
        ms.push_back(elapsed);
        rss.push_back(at >= 0 ? out.mid(at + 4).trimmed().toDouble() : 0);
        cpu.push_back(cpuAt >= 0 ? out.mid(cpuAt + 4).split(' ').first().toDouble() : 0);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("launch-%d ms: %.0f\n", g_cardCount, ms[ms.size() / 2]);
    std::printf("launch-%d rss MB: %.1f\n", g_cardCount, *std::max_element(rss.begin(), rss.end()));
    std::sort(cpu.begin(), cpu.end());
    std::printf("launch-%d cpu ms: %.0f\n", g_cardCount, cpu[cpu.size() / 2]);
    return 0;
}
