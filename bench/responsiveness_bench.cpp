// The running application on a board of 100,000 cards (QUORVANE_BENCH_CARDS or
// --cards=N for another count) under the X server of the run (xvfb-run,
// QT_QPA_PLATFORM=xcb): the application shell with its main window and
// sidebar grid, and the canvas on the same board. A watchdog on the event
// loop (a timer due every millisecond) takes the longest time the main thread
// went without returning to it while, paced as a person does:
//
//   stall-typing-N ms:  a search is typed a letter at a time, then cleared;
//   stall-folders-N ms: the sidebar switches through folders and back to All;
//   stall-scroll-N ms:  the grid is scrolled a wheel step a frame;
//   stall-canvas-N ms:  the canvas (the sidebar window out of sight, as in
//                       canvas mode), fitted to the board, is panned and zoomed,
//                       by its state and through the view (wheel notches, a
//                       right-button drag, Space framing the board), pausing
//                       now and then for the syncs that follow
//                       (stall-canvas-show-N ms: its showing and first frames);
//   stall-canvas-select-N ms: on the canvas zoomed in, cards are clicked,
//                       Shift-clicked, framed by a rubber band, moved,
//                       deleted and locked, and edits undone and redone; then
//                       every card is selected (-all), the selection cleared
//                       (-clear), every card deleted (-delete) and the delete
//                       undone (-undo), each also printed on its own line;
//   stall-canvas-first-show-5000 ms: in a process of its own, the first
//                       switch to the canvas, fitted to the board, right after
//                       5,000 pictures came in with no thumbnails yet, until
//                       every card is drawn with its picture and the
//                       pre-building pass is over (the canvas asks the window
//                       system for a compositor on each frame, as in the
//                       application); beside it the main thread's
//                       CPU over all of it, the time until every card showed a
//                       picture, and the whole process's CPU per picture made
//                       (--first-show runs it alone);
//   ... cpu ms:         beside a canvas figure, the most CPU time the main
//                       thread spent delivering events in one of those turns:
//                       the application's own work, whatever else keeps the
//                       machine or the X server busy (the benchmark's own
//                       spinning of the event loop left out);
//   steady-rss-N MB:    the resident size once the fit-all and the scroll are
//                       done and the caches have settled (VmRSS); below it,
//                       taken at the same moment, its kinds of pages, the
//                       heap's bytes in use, kept free and mapped apart, and
//                       the media caches' budget in use.
//
// QUORVANE_BENCH_EXIT_AT_STEADY set ends the run right after steady-rss (with
// the canvas show's figures before it, a quick run of that part alone), for
// a heap profiler's view of what is held then (under heaptrack, also set
// GLIBC_TUNABLES=glibc.malloc.hugetlb=1: the process would otherwise start
// itself again without the profiler).
//
// QUORVANE_BENCH_ONLY_SELECT set runs the canvas's selecting and its bulk
// actions alone (after the canvas's showing), for profiling them.
//
// QUORVANE_STALL_LOG set prints every delivery and every turn over 50 ms
// (QUORVANE_STALL_LOG_MS another limit) with the action under way, and the
// turn's page faults and switches of the main thread. The folder switches
// are made by the benchmark itself, outside any delivery: their work shows
// in a turn's time but not in its cpu figure. At the end it prints, per
// action, the receivers and events that took the most CPU in all.
//
// The thumbnail folder is the board's own, as the pre-building pass leaves
// it: the micro picture of every card in its one file.
//
// Each action waits for the loop to come back (the lists, the grid and the
// canvas do their work inside it) before the next is posted.

#include "app/Application.h"
#include "app/ProcessSetup.h"
#include "support/RecordingUsageSignalSink.h"
#include "app/BoardFileOpener.h"
#include "app/RootView.h"
#include "app/SidebarGrid.h"
#include "app/WindowManagerShellWindows.h"
#include "media/images/ImageCache.h"
#include "media/images/ImageDecoding.h"
#include "media/images/MemoryBudget.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "media/thumbnails/ThumbnailPassStarter.h"
#include "models/ExplorerFolder.h"
#include "models/QorCard.h"
#include "platform/analytics/UsageSignals.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "platform/x11/CompositorWatcher.h"
#include "platform/x11/QtScreenProvider.h"
#include "platform/x11/WindowAnimator.h"
#include "platform/x11/X11PointerWatcher.h"
#include "platform/x11/X11WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasView.h"
#include "views/canvas/CanvasWindowState.h"
#include "views/cards/CardContentSources.h"
#include "views/grid/SidebarCardActions.h"
#include "views/grid/SidebarGridView.h"
#include "windows/FloatingWindow.h"
#include "windows/WindowManager.h"

#include "bench/BenchCards.h"

#include <xcb/xcb.h>
#include "support/NullServices.h"
#include "bench/BenchShell.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QProcess>
#include <QtConcurrent/QtConcurrentMap>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

using namespace quorvane;

namespace {

constexpr int kDefaultCardCount = 100000;
// The pictures of the first-show run, each a file of its own.
constexpr int kFirstShowCards = 5000;
const char* const kFirstShowFlag = "--first-show";
// The action under way, for the stall log.
const char* g_phase = "launch";
// The pause of the action under way (runFor calls since it began), for the stall log.
int g_step = 0;
constexpr int kFolderCount = 12;
int g_cardCount = kDefaultCardCount;

using bench::DismissingAlerts;
using bench::NoBoardFiles;

double residentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Where the resident size lies, for reading steady-rss: the kinds of pages
// (/proc/self/status), the heap's own count of what is in use and what it
// keeps free, and the media caches' budget. Taken with the figure, printed
// after it.
std::string residentParts()
{
    std::string out;
    char line[160];
    const auto add = [&](const char* part, double mb) {
        std::snprintf(line, sizeof line, "steady-rss-%d %s MB: %.1f\n", g_cardCount, part, mb);
        out += line;
    };
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& entry : status.readAll().split('\n')) {
            if (entry.startsWith("RssAnon:") || entry.startsWith("RssFile:") || entry.startsWith("RssShmem:"))
                add(entry.left(entry.indexOf(':')).constData(),
                    entry.mid(entry.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024.0);
        }
    }
    const struct mallinfo2 heap = mallinfo2();
    add("heap in use", double(heap.uordblks) / 1048576.0);
    add("heap free", double(heap.fordblks) / 1048576.0);
    add("heap mapped", double(heap.hblkhd) / 1048576.0);
    add("media budget", double(MemoryBudget::shared().usedBytes()) / 1048576.0);
    return out;
}

// A few photos on disk the cards share, so that thumbnails are real work.
QStringList writePhotos(const QString& folder)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < 16; ++i) {
        QImage photo(640, 480, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 640, 480);
        gradient.setColorAt(0, QColor::fromHsv(i * 22, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 22 + 120) % 360, 160, 90));
        painter.fillRect(photo.rect(), gradient);
        painter.end();
        files << QStringLiteral("%1/%2.jpg").arg(folder).arg(i);
        photo.save(files.back(), "JPEG", 85);
    }
    return files;
}

// Flat-colour PNGs of 320 to 640 pixels, one per card, as a pasted folder of
// screenshots would bring.
QStringList writeFlatPictures(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QStringLiteral("%1/%2.png").arg(folder).arg(i);
    QtConcurrent::blockingMap(files, [](const QString& file) {
        const int i = QFileInfo(file).baseName().toInt();
        QImage picture(320 + (i * 37) % 321, 320 + (i * 53) % 321, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 7) % 360, 160, 200));
        picture.save(file, "PNG");
    });
    return files;
}

// What the micro pictures are keyed by, per card, and its photo.
struct SeededCard {
    QUuid id;
    QDateTime updatedAt;
    int photo = 0;
};
std::vector<SeededCard> g_seeded;

bool fillStore(const QString& storePath, const QStringList& photos, bool picturesOwnSize)
{
    auto opened = ModelContainer::open(storePath);
    if (!opened.ok())
        return false;
    ModelContext* context = opened.value()->mainContext();
    for (int i = 0; i < kFolderCount; ++i)
        context->insert(ExplorerFolder::create(i, QStringLiteral("Folder %1").arg(i), QStringLiteral("#EF4444"),
                                               QStringLiteral("folder"), std::nullopt, i));
    const QStringList words{QStringLiteral("sunset"), QStringLiteral("harbour"), QStringLiteral("portrait"),
                            QStringLiteral("texture"), QStringLiteral("street"), QStringLiteral("forest")};
    const int columns = 320;
    for (int i = 0; i < g_cardCount; ++i) {
        auto card = QorCard::create(CardType::image, QByteArray());
        const QString word = words[i % words.size()];
        if (i % 3 == 0)
            card->setName(QStringLiteral("%1 study %2").arg(word).arg(i));
        card->setSourceFileName(QStringLiteral("IMG_%1 %2.jpg").arg(i).arg(word));
        card->setSourceFilePath(photos[i % photos.size()]);
        card->setSourceFileExtension(QStringLiteral("JPG"));
        card->setSourcePixelWidth(1200 + (i * 37) % 3000);
        card->setSourcePixelHeight(900 + (i * 53) % 2000);
        card->setSourceFileSizeBytes(100000 + i);
        if (picturesOwnSize) {
            // As an import places them: each at its picture's size, in rows.
            const QSize size = QImageReader(photos[i % photos.size()]).size();
            card->setSourcePixelWidth(size.width());
            card->setSourcePixelHeight(size.height());
            card->setWidth(size.width());
            card->setHeight(size.height());
            card->setPositionX((i % 71) * 700.0);
            card->setPositionY((i / 71) * 700.0);
        } else {
            card->setWidth(150);
            card->setHeight(100 + (i * 7) % 80);
            card->setPositionX((i % columns) * 170.0);
            card->setPositionY((i / columns) * 200.0);
        }
        card->setFolderID(i % 4 == 0 ? -1 : i % kFolderCount);
        if (i % 7 == 0)
            card->setNote(QStringLiteral("Reference for the %1 series").arg(word));
        card->setOrderIndex(i);
        g_seeded.push_back({card->id(), card->updatedAt(), int(i % photos.size())});
        context->insert(card);
    }
    return context->save().ok();
}

// The main thread's CPU time spent delivering events, summed.
double g_deliveryCpuMs = 0;
// The watchdog's own timer, whose deliveries are the benchmark's, not counted.
const QObject* g_watchdogTimer = nullptr;

// With the stall log, the delivery CPU per phase, receiver class and event.
struct Spent {
    double cpuMs = 0;
    int count = 0;
};
std::map<std::string, std::map<std::string, Spent>> g_spentByReceiver;

void printSpentByReceiver()
{
    for (const auto& [phase, receivers] : g_spentByReceiver) {
        std::vector<std::pair<std::string, Spent>> sorted(receivers.begin(), receivers.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.cpuMs > b.second.cpuMs; });
        for (size_t i = 0; i < sorted.size() && i < 8; ++i)
            std::fprintf(stderr, "cpu %.0f ms in %d deliveries while %s: %s\n", sorted[i].second.cpuMs,
                         sorted[i].second.count, phase.c_str(), sorted[i].first.c_str());
    }
}

// What a stall must last to be logged; none: not logged.
std::optional<qint64> stallLogMs()
{
    if (!qEnvironmentVariableIsSet("QUORVANE_STALL_LOG"))
        return std::nullopt;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORVANE_STALL_LOG_MS", &ok);
    return ok ? ms : 50;
}
const std::optional<qint64> g_stallLogMs = stallLogMs();

// The main thread's own CPU time.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest time between two turns of the main loop, per phase, and the
// most CPU time the main thread spent between two turns.
class Watchdog {
public:
    Watchdog()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
        m_since.start();
        m_timer.start();
        g_watchdogTimer = &m_timer;
    }
    ~Watchdog() { g_watchdogTimer = nullptr; }
    void setPhase(const std::string& phase)
    {
        // A stall that ended the last phase's event loop still counts for it.
        beat();
        m_phase = phase;
        g_phase = m_phase.c_str();
        g_step = 0;
        // On the monotonic clock, to cut a profile (perf record -k CLOCK_MONOTONIC) to one phase.
        if (g_stallLogMs) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "phase %s from %lld.%06ld\n", g_phase, (long long)now.tv_sec, now.tv_nsec / 1000);
        }
        m_last = m_since.nsecsElapsed();
        m_lastCpu = g_deliveryCpuMs;
    }
    double longestMs(const std::string& phase) const
    {
        const auto found = m_longest.find(phase);
        return found == m_longest.end() ? 0.0 : found->second / 1e6;
    }
    double mostCpuMs(const std::string& phase) const
    {
        const auto found = m_mostCpu.find(phase);
        return found == m_mostCpu.end() ? 0.0 : found->second;
    }

private:
    void beat()
    {
        const qint64 now = m_since.nsecsElapsed();
        const double cpu = g_deliveryCpuMs;
        if (!m_phase.empty()) {
            m_longest[m_phase] = std::max(m_longest[m_phase], now - m_last);
            m_mostCpu[m_phase] = std::max(m_mostCpu[m_phase], cpu - m_lastCpu);
            if (g_stallLogMs && (now - m_last) / 1000000 > *g_stallLogMs) {
                // Page faults and switches away are what a slow turn of a
                // virtual machine is mostly made of.
                rusage usage{};
                getrusage(RUSAGE_THREAD, &usage);
                timespec clock{};
                clock_gettime(CLOCK_MONOTONIC, &clock);
                std::fprintf(stderr,
                             "turn %lld ms (cpu %.0f ms) while %s, step %d: %ld page faults, %ld switches, "
                             "%ld preemptions, ending at %lld.%06ld\n",
                             (now - m_last) / 1000000, cpu - m_lastCpu, g_phase, g_step,
                             usage.ru_minflt - m_usage.ru_minflt, usage.ru_nvcsw - m_usage.ru_nvcsw,
                             usage.ru_nivcsw - m_usage.ru_nivcsw, (long long)clock.tv_sec, clock.tv_nsec / 1000);
            }
        }
        if (g_stallLogMs)
            getrusage(RUSAGE_THREAD, &m_usage);
        m_last = now;
        m_lastCpu = cpu;
    }

    rusage m_usage{};
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_last = 0;
    double m_lastCpu = 0;
    std::string m_phase;
    std::map<std::string, qint64> m_longest;
    std::map<std::string, double> m_mostCpu;
};

// Names what held the main thread longest: the receiver and event of each
// top-level delivery over 50 ms, printed with QUORVANE_STALL_LOG set.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0 || (receiver && receiver == g_watchdogTimer)) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer timer;
        timer.start();
        const double cpu = threadCpuMs();
        // A timer is named with its owner's class: "QTimer" alone says little.
        std::string name = receiver ? receiver->metaObject()->className() : "none";
        if (g_stallLogMs && receiver && receiver->parent() && qobject_cast<QTimer*>(receiver))
            name += std::string(" of ") + receiver->parent()->metaObject()->className();
        const int type = int(event->type());
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        const double spent = threadCpuMs() - cpu;
        g_deliveryCpuMs += spent;
        if (g_stallLogMs) {
            Spent& total = g_spentByReceiver[g_phase][name + ", event " + std::to_string(type)];
            total.cpuMs += spent;
            ++total.count;
        }
        // The main thread's own time beside the wall time: on a busy machine
        // the rest is waiting for a core or for the X server.
        if (g_stallLogMs && timer.elapsed() > *g_stallLogMs)
            std::fprintf(stderr, "stall %lld ms (cpu %.0f ms) while %s, step %d: %s, event %d\n", timer.elapsed(),
                         threadCpuMs() - cpu, g_phase, g_step, name.c_str(), type);
        return handled;
    }

private:
    int m_depth = 0;
};

// Runs the event loop for `ms` milliseconds.
void runFor(int ms);

// The canvas's window as the application's window manager makes it, ahead
// of the switch: native window and backing store made, the display server's
// part of them done.
std::unique_ptr<QWidget> canvasWindowMadeAhead()
{
    auto window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_NoSystemBackground);
    window->resize(1600, 1000);
    window->winId();
    if (QBackingStore* store = window->backingStore())
        store->resize(window->size());
    runFor(300);
    return window;
}

void runFor(int ms)
{
    ++g_step;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int runFirstShow(QuorvaneViewModel& board, Defaults& defaults, const WindowSystem& windowSystem);

// A fresh Xvfb's screen memory is untouched until something is drawn there,
// and the first frame of a large window then waited ~40 ms on the server's
// page faults. A desktop's screen has always been drawn: so is this one.
void paintTheScreenOnce()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t grey = 0x335566;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &grey);
    xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace

int main(int argc, char** argv)
{
    // The process set up as the application's: its allocator above all.
    ProcessSetup::beforeApplication(argv);
    bool firstShow = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kFirstShowFlag) == 0) {
            firstShow = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    g_cardCount = bench::initCardCount(kDefaultCardCount, &argc, argv);
    if (firstShow) {
        g_cardCount = kFirstShowCards;
        bench::cardCountStorage() = kFirstShowCards;
    }
    TimedApplication app(argc, argv);
    ProcessSetup::afterApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    paintTheScreenOnce();

    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("data/Quorvane/Quorvane.store"));
    QDir().mkpath(QFileInfo(storePath).path());
    const QStringList photos = firstShow ? writeFlatPictures(dir.filePath(QStringLiteral("photos")), g_cardCount)
                                         : writePhotos(dir.filePath(QStringLiteral("photos")));
    if (!fillStore(storePath, photos, firstShow)) {
        std::fprintf(stderr, "Failed to build the board\n");
        return 1;
    }

    ThumbnailCache::Config thumbnailConfig;
    thumbnailConfig.folder = dir.filePath(QStringLiteral("thumbnails"));
    thumbnailConfig.sharedMemoryBudget = &MemoryBudget::shared();
    ThumbnailCache thumbnailCache(thumbnailConfig);
    ThumbnailCache::setShared(&thumbnailCache);
    // Pictures just brought in have no thumbnails yet.
    if (!firstShow) {
        std::vector<QImage> micro;
        for (const QString& photo : photos)
            micro.push_back(MicroThumbnailStore::shrink(ImageDecoding::decodeScaled(photo, 64)));
        for (const SeededCard& card : g_seeded)
            thumbnailCache.microStore().insert(card.id, wholeSecondsSince1970(card.updatedAt), {},
                                               micro[size_t(card.photo)]);
        thumbnailCache.writeMicroStoreNow();
        g_seeded.clear();
    }

    Defaults defaults(dir.filePath(QStringLiteral("settings.json")));
    defaults.registerDefaults(AppDefaults::registered());
    UsageSignals usage;
    usage.setSink(std::make_shared<RecordingUsageSignalSink>());
    DismissingAlerts alerts;
    NoBoardFiles boardFiles;
    X11WindowSystem windowSystem;
    X11PointerWatcher pointer;
    QtWindowAnimator animator;
    QtScreenProvider screens;

    // The board hears the window manager for the search, as in the
    // application; its other neighbours do nothing here.
    NullBoardServices boardServices;
    QuorvaneViewModel board(nullptr, defaults, NotificationCenter::shared(), Scheduler::shared(), Clock::shared(),
                            usage, boardServices.services());
    WindowManagerDependencies windowDeps;
    windowDeps.defaults = &defaults;
    windowDeps.notifications = &NotificationCenter::shared();
    windowDeps.scheduler = &Scheduler::shared();
    windowDeps.viewModel = &board;
    windowDeps.windowSystem = &windowSystem;
    windowDeps.pointer = &pointer;
    windowDeps.animator = &animator;
    windowDeps.screens = &screens;
    windowDeps.alerts = &alerts;
    WindowManager windowManager(windowDeps);
    // As the application's window manager hears a compositor come and go.
    CompositorWatcher compositor;
    QObject::connect(&compositor, &CompositorWatcher::compositorChanged, &windowManager,
                     &WindowManager::compositorDidChange);
    boardServices.windowManager = &windowManager;
    board.setServices(boardServices.services());
    WindowManagerShellWindows windows(windowManager, board);
    Application::Services services;
    services.defaults = &defaults;
    services.usageSignals = &usage;
    services.board = &board;
    services.alerts = &alerts;
    services.windows = &windows;
    services.boardFiles = &boardFiles;
    services.makeMainWindow = [] { return new FloatingWindow; };
    // The sidebar grid the application shows, with its real picture sources.
    WindowManagerCardEnvironment cardEnvironment(windowManager);
    BoardCardActions cardActions(board);
    SharedCardContentSources contentSources;
    SidebarGridView* grid = nullptr;
    services.gridFactory = [&](const SidebarGridInputs&, QWidget* parent) -> QWidget* {
        SidebarGridView::Services gridServices;
        gridServices.environment = &cardEnvironment;
        gridServices.actions = &cardActions;
        gridServices.sources = &contentSources;
        grid = new SidebarGridView(board, gridServices, parent);
        return grid;
    };
    Application::Options options;
    options.storePath = storePath;
    options.fallbackStorePath = dir.filePath(QStringLiteral("data/Quorvane/default.store"));
    options.autostartFolder = dir.filePath(QStringLiteral("autostart"));
    Application application(services, options);
    application.launch();
    while (!application.rootView() || !application.rootView()->hasAppeared())
        QCoreApplication::processEvents();
    if (board.allCardsCache().size() != size_t(g_cardCount)) {
        std::fprintf(stderr, "The board did not load\n");
        return 1;
    }
    runFor(500);
    // Canvas mode puts the sidebar window out of sight while the canvas is
    // up: it draws nothing then.
    const auto enterCanvasMode = [&application] {
        if (QWidget* sidebar = application.rootView()->window())
            sidebar->hide();
    };
    if (firstShow) {
        enterCanvasMode();
        return runFirstShow(board, defaults, windowSystem);
    }

    Watchdog watchdog;
    // QUORVANE_BENCH_ONLY_SELECT set: the canvas's selecting and bulk actions
    // alone, for profiling them.
    const bool onlySelect = qEnvironmentVariableIsSet("QUORVANE_BENCH_ONLY_SELECT");

    // Typing: a search a letter at a time, as fast as a quick typist, then cleared.
    if (!onlySelect) {
        watchdog.setPhase("typing");
        for (const char* query : {"s", "su", "sun", "suns", "sunse", "sunset", "sunse", "suns", "", "h", "ha", "har", ""}) {
            windowManager.setSidebarSearchQuery(QString::fromUtf8(query));
            runFor(80);
        }

        // Folders: each folder in turn, then Unfiled, the Trash and All.
        watchdog.setPhase("folders");
        for (int folder = 0; folder < kFolderCount; ++folder) {
            board.setExplorerTarget(ExplorerTarget::folder(folder));
            runFor(80);
        }
        for (const ExplorerTarget& target : {ExplorerTarget::unfiled(), ExplorerTarget::trash(), ExplorerTarget::all()}) {
            board.setExplorerTarget(target);
            runFor(80);
        }

        // The grid scrolled a wheel step a frame, down a long way and back.
        watchdog.setPhase("scroll");
        if (grid) {
            QScrollBar* bar = grid->verticalScrollBar();
            for (int step = 0; step < 240; ++step) {
                bar->setValue(std::min(bar->maximum(), bar->value() + (step < 120 ? 120 : -60) * 5));
                runFor(16);
            }
        } else {
            std::fprintf(stderr, "No sidebar grid in the main window\n");
        }
    }

    // The canvas on the same board: shown fitted to all of it (its first
    // frames are a launch of their own, printed apart), then panned and
    // zoomed in and out.
    const std::unique_ptr<QWidget> canvasWindow = canvasWindowMadeAhead();
    watchdog.setPhase("canvas-show");
    enterCanvasMode();
    ThumbnailCache& thumbnails = ThumbnailCache::shared();
    CacheCanvasImageProvider provider(thumbnails, ImageCache::shared());
    CanvasView::Services canvasServices;
    canvasServices.images = &provider;
    canvasServices.settings = &defaults;
    canvasServices.thumbnailProgress = &thumbnails;
    // The pre-building pass starts as in the application; its workers then
    // run beside every canvas phase, as they do for a person.
    ThumbnailPassStarter passStarter(
        [&thumbnails](ThumbnailCache::PassCards cards) { thumbnails.startPass(std::move(cards)); });
    canvasServices.restartThumbnailPass = [&passStarter](const std::vector<std::shared_ptr<QorCard>>& cards) {
        passStarter.restart(cards);
    };
    CanvasView canvas(board, board.canvasState(), canvasServices, canvasWindow.get());
    canvas.resize(1600, 1000);
    canvasWindow->show();
    const double boardWidth = 320 * 170.0;
    const double boardHeight = (g_cardCount / 320 + 1) * 200.0;
    const double fit = std::min(1600 / boardWidth, 1000 / boardHeight);
    board.canvasState().setCanvasScale(fit);
    board.canvasState().setCanvasOffset({0, 0});
    runFor(3000);
    if (!onlySelect) {
        watchdog.setPhase("canvas");
        for (int step = 0; step < 120; ++step) {
            board.canvasState().markPanningActivity();
            const QSizeF offset = board.canvasState().canvasOffset();
            board.canvasState().setCanvasOffset(offset + QSizeF(step < 60 ? -12 : 12, step < 60 ? -8 : 8));
            runFor(16);
        }
        board.canvasState().setIsPanning(false);
        for (int step = 0; step < 120; ++step) {
            board.canvasState().setIsZooming(true);
            const double factor = step < 60 ? 1.06 : 1 / 1.06;
            board.canvasState().setCanvasScale(board.canvasState().canvasScale() * factor);
            runFor(16);
        }
        board.canvasState().setIsZooming(false);
        board.canvasState().setCanvasScale(fit);
        board.canvasState().setCanvasOffset({0, 0});
        runFor(300);
        // The same through the view, as the wheel and a right-button drag do it
        // (with the syncs that follow each), then Space framing the whole board.
        const QPointF centre(800, 500);
        for (int step = 0; step < 40; ++step) {
            QWheelEvent wheel(centre, canvas.mapToGlobal(centre), QPoint(), QPoint(0, step < 20 ? 120 : -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&canvas, &wheel);
            runFor(step % 10 == 9 ? 300 : 16);
        }
        const auto mouse = [&canvas](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, canvas.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton,
                              buttons, Qt::NoModifier);
            QCoreApplication::sendEvent(&canvas, &event);
        };
        QPointF at = centre;
        for (int drag = 0; drag < 3; ++drag) {
            mouse(QEvent::MouseButtonPress, at, Qt::RightButton);
            for (int step = 0; step < 20; ++step) {
                at += QPointF(drag == 1 ? -18 : 9, drag == 1 ? -12 : 6);
                mouse(QEvent::MouseMove, at, Qt::RightButton);
                runFor(16);
            }
            mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
            runFor(300);
        }
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&canvas, &space);
        runFor(1000);
    }
    watchdog.setPhase("settle");
    runFor(3000);
    const double rss = residentMB();
    const std::string rssParts = residentParts();
    // For a heap profiler: what is still allocated at the exit is what the
    // steady state holds.
    if (qEnvironmentVariableIsSet("QUORVANE_BENCH_EXIT_AT_STEADY")) {
        bench::printFigure("stall-canvas-show", "ms", "%.1f", watchdog.longestMs("canvas-show"), kDefaultCardCount);
        bench::printFigure("stall-canvas-show", "cpu ms", "%.1f", watchdog.mostCpuMs("canvas-show"), kDefaultCardCount);
        bench::printFigure("steady-rss", "MB", "%.1f", rss, kDefaultCardCount);
        std::fputs(rssParts.c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    }

    // Selecting and editing on the canvas, zoomed in on the first cards of
    // the board (card i of its first row spans 170 i to 170 i + 150 across
    // and 0 to 100 down at scale 1).
    board.canvasState().setCanvasScale(1.0);
    board.canvasState().setCanvasOffset({20, 20});
    runFor(500);
    watchdog.setPhase("canvas-select");
    const auto leftMouse = [&canvas](QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, canvas.mapToGlobal(point),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, modifiers);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    const auto click = [&](QPointF point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        leftMouse(QEvent::MouseButtonPress, point, modifiers);
        leftMouse(QEvent::MouseButtonRelease, point, modifiers);
        runFor(150);
    };
    const auto dragLeft = [&](QPointF from, QPointF to) {
        leftMouse(QEvent::MouseButtonPress, from, Qt::NoModifier);
        for (int step = 1; step <= 8; ++step) {
            leftMouse(QEvent::MouseMove, from + (to - from) * step / 8.0, Qt::NoModifier);
            runFor(16);
        }
        leftMouse(QEvent::MouseButtonRelease, to, Qt::NoModifier);
        runFor(150);
    };
    const auto key = [&canvas](Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(&canvas, &press);
        runFor(150);
    };
    const auto cardView = [](int column) { return QPointF(20 + 170 * column + 75, 70); };
    click(cardView(0));                                    // one card
    click(cardView(1), Qt::ShiftModifier);                 // a second added
    click(cardView(1), Qt::ShiftModifier);                 // and taken away
    click(QPointF(20 + 160, 195));                         // the background: none
    dragLeft(QPointF(20 + 160, 195), QPointF(20 + 700, 500)); // a rubber band
    click(QPointF(20 + 160, 195));
    dragLeft(cardView(2), cardView(2) + QPointF(60, 40));  // a card moved
    board.canvasHistory().undo();                          // and put back
    runFor(150);
    board.canvasHistory().redo();
    runFor(150);
    click(cardView(3));
    key(Qt::Key_Delete);                                   // a card deleted
    board.canvasHistory().undo();
    runFor(150);
    if (const auto& cards = board.canvasCards(); !cards.empty()) {
        cards.front()->setIsLocked(true);                  // a card locked
        runFor(150);
    }
    runFor(300);
    // The bulk actions, each with the syncs and the image pass that follow it.
    watchdog.setPhase("canvas-select-all");
    key(Qt::Key_A, Qt::ControlModifier);                   // every card
    runFor(800);
    watchdog.setPhase("canvas-select-clear");
    click(QPointF(20 + 160, 195));                         // and none again
    runFor(800);
    watchdog.setPhase("canvas-select-all");                // selected again, for the delete
    key(Qt::Key_A, Qt::ControlModifier);
    runFor(800);
    watchdog.setPhase("canvas-select-delete");
    key(Qt::Key_Delete);                                   // every card deleted
    runFor(800);
    watchdog.setPhase("canvas-select-undo");
    board.canvasHistory().undo();                          // and back
    runFor(2000);
    watchdog.setPhase("done");
    const bool allBack = board.canvasCards().size() == size_t(g_cardCount);

    const auto print = [](const char* name, const char* unit, double value) {
        bench::printFigure(name, unit, "%.1f", value, kDefaultCardCount);
    };
    print("stall-typing", "ms", watchdog.longestMs("typing"));
    print("stall-folders", "ms", watchdog.longestMs("folders"));
    print("stall-scroll", "ms", watchdog.longestMs("scroll"));
    print("stall-canvas", "ms", watchdog.longestMs("canvas"));
    print("stall-canvas", "cpu ms", watchdog.mostCpuMs("canvas"));
    print("stall-canvas-show", "ms", watchdog.longestMs("canvas-show"));
    print("stall-canvas-show", "cpu ms", watchdog.mostCpuMs("canvas-show"));
    const char* const bulkPhases[] = {"canvas-select-all", "canvas-select-clear", "canvas-select-delete",
                                      "canvas-select-undo"};
    double selectMs = watchdog.longestMs("canvas-select");
    double selectCpuMs = watchdog.mostCpuMs("canvas-select");
    for (const char* phase : bulkPhases) {
        selectMs = std::max(selectMs, watchdog.longestMs(phase));
        selectCpuMs = std::max(selectCpuMs, watchdog.mostCpuMs(phase));
    }
    print("stall-canvas-select", "ms", selectMs);
    print("stall-canvas-select", "cpu ms", selectCpuMs);
    for (const char* phase : bulkPhases) {
        const std::string name = std::string("stall-") + phase;
        print(name.c_str(), "ms", watchdog.longestMs(phase));
        print(name.c_str(), "cpu ms", watchdog.mostCpuMs(phase));
    }
    if (!allBack)
        std::fprintf(stderr, "The undo did not bring every card back\n");
    printSpentByReceiver();
    print("steady-rss", "MB", rss);
    std::fputs(rssParts.c_str(), stdout);
    std::fflush(stdout);

    // The first show after an import, in a fresh process of its own.
    if (!onlySelect && !qEnvironmentVariableIsSet("QUORVANE_BENCH_NO_FIRST_SHOW")) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstShowFlag)});
        child.waitForFinished(-1);
    }
    return allBack ? 0 : 1;
}

namespace {

// The canvas window's state as the application gives it: see-through
// whenever the window system tells of a compositor, asked on each frame.
class WindowSystemCanvasState final : public CanvasWindowState {
public:
    explicit WindowSystemCanvasState(const WindowSystem& system) : m_system(system) {}
    bool isGhostMode() const override { return false; }
    bool showsGhostIndicator() const override { return false; }
    bool isSeeThrough() const override { return m_system.hasCompositor(); }

private:
    const WindowSystem& m_system;
};

int runFirstShow(QuorvaneViewModel& board, Defaults& defaults, const WindowSystem& windowSystem)
{
    ThumbnailCache& thumbnails = ThumbnailCache::shared();
    CacheCanvasImageProvider provider(thumbnails, ImageCache::shared());
    CanvasView::Services canvasServices;
    canvasServices.images = &provider;
    canvasServices.settings = &defaults;
    canvasServices.thumbnailProgress = &thumbnails;
    WindowSystemCanvasState windowState(windowSystem);
    canvasServices.window = &windowState;
    // As the application's canvas starts the pre-building pass.
    ThumbnailPassStarter passStarter(
        [&thumbnails](ThumbnailCache::PassCards cards) { thumbnails.startPass(std::move(cards)); });
    canvasServices.restartThumbnailPass = [&passStarter](const std::vector<std::shared_ptr<QorCard>>& cards) {
        passStarter.restart(cards);
    };
    int pictures = 0;
    bool passEnded = false;
    QObject::connect(&thumbnails, &ThumbnailCache::changed,
                     [&] { pictures = std::max(pictures, thumbnails.totalTasks()); });
    QObject::connect(&thumbnails, &ThumbnailCache::optimizationEnded, [&] { passEnded = true; });

    Watchdog watchdog;
    QElapsedTimer since;
    std::optional<qint64> allDrawnMs;
    const std::unique_ptr<QWidget> window = canvasWindowMadeAhead();
    CanvasView canvas(board, board.canvasState(), canvasServices, window.get());
    QObject::connect(&canvas, &CanvasView::framePainted, [&](bool complete) {
        if (complete && !allDrawnMs)
            allDrawnMs = since.elapsed();
    });
    canvas.resize(1600, 1000);
    const double boardWidth = 71 * 700.0;
    const double boardHeight = (kFirstShowCards / 71 + 1) * 700.0;
    board.canvasState().setCanvasScale(std::min(1600 / boardWidth, 1000 / boardHeight));
    board.canvasState().setCanvasOffset({0, 0});
    const auto processCpuMs = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    };
    const double processBefore = processCpuMs();
    const double mainBefore = g_deliveryCpuMs;
    watchdog.setPhase("canvas-first-show");
    since.start();
    window->show();
    while (!(allDrawnMs && passEnded) && since.elapsed() < 300000)
        runFor(20);
    watchdog.setPhase("done");
    const double wholeMs = double(since.elapsed());
    const double mainCpu = g_deliveryCpuMs - mainBefore;
    const double processCpu = processCpuMs() - processBefore;

    const auto print = [](const char* name, const char* unit, double value) {
        bench::printFigure(name, unit, "%.1f", value, kDefaultCardCount);
    };
    print("stall-canvas-first-show", "ms", watchdog.longestMs("canvas-first-show"));
    print("stall-canvas-first-show", "cpu ms", watchdog.mostCpuMs("canvas-first-show"));
    print("stall-canvas-first-show", "main-thread cpu ms", mainCpu);
    print("stall-canvas-first-show", "all-drawn ms", allDrawnMs ? double(*allDrawnMs) : -1.0);
    print("stall-canvas-first-show", "pass ms", wholeMs);
    print("stall-canvas-first-show", "pictures", pictures);
    print("stall-canvas-first-show", "process cpu ms per picture", processCpu / std::max(1, pictures));
    printSpentByReceiver();
    if (!allDrawnMs || !passEnded) {
        std::fprintf(stderr, "The canvas did not show every picture, or the pass did not end\n");
        return 1;
    }
    return 0;
}

} // namespace
