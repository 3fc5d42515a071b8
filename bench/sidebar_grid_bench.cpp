// The sidebar card grid on 20,000 cards (QUORVANE_BENCH_CARDS or --cards=N for
// another count).
//
//   grid-layout ms:       one masonry pass over 20,000 cards (three lanes);
//                         printed beside a bare loop over their aspect ratios
//                         in the same run, and the visible-range query.
//   grid-scroll-frame ms: median time to paint one 1600x1200 frame while
//                         scrolling 60 points a frame through ten stretches
//                         spread over the 20,000 cards, thumbnails present
//                         (new cells settle and load between frames);
//                         printed beside plain rectangles at the same tiles.
//   grid-live-cells:      cells holding state at the end (visible plus margin).
//   grid-loads-per-cell:  picture requests per cell that showed a picture.
//   grid-resize-relayout ms: the resize from 1600 to 1100 points wide (nine
//                         lanes to six) with the slide of the shown cards set up.
//   grid-resize-frame ms: median time to paint one frame while the shown
//                         cards slide to their new lanes.
//                         Both printed beside the same resize made while the
//                         window is resized by hand (no slide) and the frames
//                         painted after it.
//
// Times are the running thread's CPU time; each is the median of its runs.

#include "platform/analytics/UsageSignals.h"
#include "support/ManualClock.h"
#include "support/ManualScheduler.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "models/QorCard.h"
#include "support/NullServices.h"
#include "support/SettableCardViewEnvironment.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/cards/CardContentSources.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/grid/SidebarCardActions.h"
#include "views/grid/SidebarGridLayout.h"
#include "views/grid/SidebarGridView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include "bench/BenchCards.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

// Seconds of CPU time used by the calling thread. Only the difference between two readings means
// anything. Time the thread spends asleep or waiting, and work done on other threads, is not in
// it.
double cpuNow()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Takes the samples by value, so sorting leaves the recorded order in g_seconds alone. An empty
// list gives 0, which is what a figure shows when its benchmark was filtered out of the run.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // With an even count this is the upper of the two middle samples: 50 values give index 25, the
    // 26th smallest, with no averaging.
    return values[values.size() / 2];
}

// Samples in seconds under a name for each figure. The benchmarks append and main takes the
// medians at the end. operator[] makes an empty entry for an unknown name, so a key spelt
// differently in the two places prints 0 and raises no error.
std::map<std::string, std::vector<double>> g_seconds;
// This and the next two values are set by the scroll run that paints the real grid, and stay 0 if
// that run is filtered out.
int g_liveCells = 0;
int g_visibleCells = 0;
double g_loadsPerCell = 0;

constexpr int kDefaultCards = 20000;
// Must be set before any benchmark runs, because shapes() reads it each time it builds the cards.
int g_cards = kDefaultCards;

// The shapes depend only on the index, so every benchmark and every run works on the same cards.
std::vector<MasonryCardShape> shapes()
{
    std::vector<MasonryCardShape> out;
    out.reserve(g_cards);
    for (int i = 0; i < g_cards; ++i) {
        MasonryCardShape shape;
        shape.type = i % 17 == 0 ? CardType::video : CardType::image;
        // Width and height each stay within 100 to 499, so the ratio never divides by zero. Card
        // 11 gets 100 + 407 % 400 = 107 wide and 100 + 583 % 400 = 283 high.
        shape.width = 100 + (i * 37) % 400;
        shape.height = 100 + (i * 53) % 400;
        shape.originalWidth = shape.width * 4;
        shape.originalHeight = shape.height * 4;
        out.push_back(shape);
    }
    return out;
}

void BM_GridLayout(benchmark::State& state)
{
    const auto cards = shapes();
    for (auto _ : state) {
        const double start = cpuNow();
        // Only the construction falls between the two clock readings; building the shapes and
        // destroying the layout are left out.
        SidebarGridLayout layout(cards, QSizeF(560, 1200), false);
        g_seconds["layout"].push_back(cpuNow() - start);
        benchmark::DoNotOptimize(layout.contentLength());
    }
}

// The peer: one pass over the same cards' ratios.
void BM_BareRatioLoop(benchmark::State& state)
{
    const auto cards = shapes();
    for (auto _ : state) {
        const double start = cpuNow();
        double sum = 0;
        for (const MasonryCardShape& card : cards)
            sum += card.width / card.height;
        // Without this use of the sum the compiler could drop the whole loop, and the peer figure
        // would measure nothing.
        benchmark::DoNotOptimize(sum);
        g_seconds["bare"].push_back(cpuNow() - start);
    }
}

void BM_VisibleRange(benchmark::State& state)
{
    const auto cards = shapes();
    const SidebarGridLayout layout(cards, QSizeF(560, 1200), false);
    double top = 0;
    for (auto _ : state) {
        const double start = cpuNow();
        const auto visible = layout.indicesIntersecting(QRectF(0, top, 560, 1200));
        g_seconds["range"].push_back(cpuNow() - start);
        benchmark::DoNotOptimize(visible.data());
        // Each query moves further than the 1200-point window is tall, so it meets other cards
        // than the one before, and wraps at the end of the content. With content 100000 high, the
        // step after 95028 lands on 102947 - 100000 = 2947.
        top = std::fmod(top + 7919, layout.contentSize().height());
    }
}

// Thumbnails are present: every load answers at once with a 540-pixel picture.
class PresentThumbnails final : public CardContentSources {
public:
    // Counts every picture handed out, whichever of the load methods asked. scrollRun divides it
    // by the number of cards that showed a picture.
    int requests = 0;
    QImage picture;
    // The picture is drawn once here. QImage shares its pixels between copies, so answering a
    // request costs no drawing and no pixel copy.
    PresentThumbnails()
    {
        picture = QImage(540, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, 540, 400);
        gradient.setColorAt(0, QColor(255, 126, 95));
        gradient.setColorAt(1, QColor(40, 80, 200));
        painter.fillRect(picture.rect(), gradient);
    }
    bool isStoreTransitioning() const override { return false; }
    QFuture<QImage> gridThumbnail(const QorCard&, int) override { return answer(); }
    QFuture<QImage> uncachedThumbnail(const QByteArray&, int) override { return answer(); }
    QFuture<QImage> uncachedThumbnailFromFile(const QString&, int) override { return answer(); }
    void rememberThumbnail(const QorCard&, int, const QImage&) override {}
    QFuture<QImage> fullImage(const QorCard&) override { return answer(); }
    QImage cachedTextPreview(const QorCard&) override { return {}; }
    QFuture<QImage> textPreview(const QorCard&) override { return answer(); }

private:
    // The future is already finished when it is returned, so no worker thread or file access takes
    // part in a load.
    QFuture<QImage> answer()
    {
        ++requests;
        return QtFuture::makeReadyFuture(picture);
    }
};

// Lets the grid be given a full set of services while no card action can change the board during a
// run.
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

// Builds a whole board and grid, then scrolls it and times each paint. The plain flag changes only
// what is painted and whether pictures are counted; the scrolling and settling are the same, so
// the two figures can be compared. Locals are destroyed in reverse order, so the grid goes before
// the board and the services it was given; keep it declared after them.
void scrollRun(bool plain)
{
    // The settings file lives in a folder that is removed at the end, so a run neither reads nor
    // changes the user's own settings.
    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    NotificationCenter notifications;
    UsageSignals usage;
    Defaults defaults(folder.filePath(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    NullBoardServices boardServices;
    QuorvaneViewModel board(nullptr, defaults, notifications, scheduler, clock, usage, boardServices.services());
    QuorvaneViewModel::CardList cards;
    const auto cardShapes = shapes();
    for (const MasonryCardShape& shape : cardShapes) {
        // Video shapes become image cards here, so every card on the board is an image, with a
        // single byte as its content.
        auto card = QorCard::create(shape.type == CardType::video ? CardType::image : shape.type, QByteArray("x"));
        card->setWidth(shape.width);
        card->setHeight(shape.height);
        // The ids go into the set before the cards are handed to the board below, so the
        // thumbnails already count as local when the cards arrive.
        board.localThumbnailCardIDs().insert(card->id());
        cards.push_back(card);
    }
    board.setSidebarCards(cards);

    SettableCardViewEnvironment environment;
    environment.setMainWindow(1.0, std::nullopt);
    NoActions actions;
    PresentThumbnails sources;
    SidebarGridView::Services services{&environment, &actions, &sources, &scheduler, &notifications, &defaults};
    SidebarGridView grid(board, services);
    grid.resize(1600, 1200);
    grid.show();
    grid.syncNow();

    QImage frame(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    auto settle = [&] {
        // Moves the manual scheduler on, then handles events three times, because handling one
        // event can post another. This is called outside the timed part, so its cost is not in the
        // frame figure.
        scheduler.advance(0.06);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    QScrollBar* bar = grid.verticalScrollBar();
    // Ten stretches spread over the whole board, each scrolled 60 points a
    // frame, as a wheel or trackpad moves it.
    const int sections = 10;
    const int framesPerSection = 100;
    QSet<QUuid> settled;
    for (int i = 0; i < sections * framesPerSection; ++i) {
        // Integer division gives the start of each stretch. With a maximum of 100005, frame 250 is
        // in stretch 2 at its frame 50: 10000 * 2 + 50 * 60 = 23000.
        const int sectionStart = bar->maximum() / sections * (i / framesPerSection);
        bar->setValue(std::min(bar->maximum(), sectionStart + (i % framesPerSection) * 60));
        settle();
        if (!plain) {
            // Looks 600 points above and below the window too, since cells in the margin also load
            // pictures and their requests are counted. The set keeps a card that stays near for
            // many frames from counting more than once.
            const QRectF around = QRectF(QPointF(grid.scrollOffset()), QSizeF(1600, 1200)).adjusted(0, -600, 0, 600);
            for (int index : grid.layoutModel().indicesIntersecting(around)) {
                const QUuid id = grid.displayCards()[size_t(index)]->id();
                // A card in this band may have no loader, or one whose picture has not arrived;
                // neither counts as having shown a picture.
                if (const CardContentLoader* loader = grid.loaderFor(id); loader && !loader->image().isNull())
                    settled.insert(id);
            }
        }
        // The clock starts after the scroll, the settling and the count above, so the sample holds
        // painting alone.
        const double start = cpuNow();
        if (plain) {
            QPainter painter(&frame);
            painter.fillRect(frame.rect(), QColor(30, 30, 32));
            // The visible-range query is inside the timed part here, so the plain figure includes
            // finding the rectangles as well as filling them.
            const QRectF visible(QPointF(grid.scrollOffset()), QSizeF(1600, 1200));
            for (int index : grid.layoutModel().indicesIntersecting(visible))
                painter.fillRect(grid.layoutModel().rect(index).translated(-visible.topLeft()), QColor(90, 90, 100));
        } else {
            grid.viewport()->render(&frame);
        }
        g_seconds[plain ? "scroll-plain" : "scroll"].push_back(cpuNow() - start);
    }
    if (!plain) {
        g_liveCells = grid.liveCellCount();
        g_visibleCells = int(grid.layoutModel()
                                 .indicesIntersecting(QRectF(QPointF(grid.scrollOffset()), QSizeF(1600, 1200)))
                                 .size());
        // Requests are counted from the moment the grid exists, including those made before the
        // first scroll. 1500 requests for 1000 cards that showed a picture print as 1.50; 1.00
        // means one each.
        g_loadsPerCell = settled.isEmpty() ? 0.0 : double(sources.requests) / settled.size();
    }
}

// The window narrows: 20,000 cards reflow from nine lanes to six and the
// shown ones slide to their new places.
void resizeRun(bool byHand)
{
    // The same setup as in scrollRun, with the same need for the grid to be destroyed first.
    QTemporaryDir folder;
    ManualClock clock;
    ManualScheduler scheduler(&clock);
    NotificationCenter notifications;
    UsageSignals usage;
    Defaults defaults(folder.filePath(QStringLiteral("settings.json")), &scheduler);
    defaults.registerDefaults(AppDefaults::registered());
    NullBoardServices boardServices;
    QuorvaneViewModel board(nullptr, defaults, notifications, scheduler, clock, usage, boardServices.services());
    QuorvaneViewModel::CardList cards;
    for (const MasonryCardShape& shape : shapes()) {
        auto card = QorCard::create(CardType::image, QByteArray("x"));
        card->setWidth(shape.width);
        card->setHeight(shape.height);
        board.localThumbnailCardIDs().insert(card->id());
        cards.push_back(card);
    }
    board.setSidebarCards(cards);
    SettableCardViewEnvironment environment;
    environment.setMainWindow(1.0, std::nullopt);
    NoActions actions;
    PresentThumbnails sources;
    SidebarGridView::Services services{&environment, &actions, &sources, &scheduler, &notifications, &defaults};
    SidebarGridView grid(board, services);
    grid.resize(1600, 1200);
    grid.show();
    grid.syncNow();
    // Keeps the samples of the two kinds of resize under separate names in g_seconds.
    const std::string suffix = byHand ? "-by-hand" : "";
    auto settle = [&](double seconds) {
        scheduler.advance(seconds);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle(0.06);
    // Starts from the middle of the board, so the resize happens with many cards laid out above
    // the shown ones.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
    settle(0.06);

    QImage frame(1600, 1200, QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < 10; ++run) {
        // The grid starts 1600 wide, so even runs narrow it to 1100 and odd runs widen it again.
        // Every run therefore changes the width, and the medians cover both directions.
        const QSize size = run % 2 ? QSize(1600, 1200) : QSize(1100, 1200);
        // Set before the resize so that it is in force while the grid lays out again, and cleared
        // only after the relayout sample is taken.
        if (byHand)
            environment.setResizing(true, false, true);
        const double start = cpuNow();
        grid.resize(size);
        g_seconds["resize-only" + suffix].push_back(cpuNow() - start);
        // Delivers at once the events the resize posted, so their cost lands in this sample. Both
        // samples share one start, so the second includes the first.
        QCoreApplication::sendPostedEvents();
        g_seconds["resize-relayout" + suffix].push_back(cpuNow() - start);
        if (byHand)
            environment.setResizing(false, false, false);
        // At most 21 frames of a sixtieth of a second, about 0.35 seconds. The sliding run stops
        // as soon as the slide ends; the by-hand run has no slide to wait for and always paints
        // all 21.
        for (int i = 0; i < 21 && (byHand || grid.isAnimatingLayout()); ++i) {
            const double paintStart = cpuNow();
            grid.viewport()->render(&frame);
            g_seconds["resize-frame" + suffix].push_back(cpuNow() - paintStart);
            // Moves time on between paints, so the next frame shows a later point of the slide.
            settle(1.0 / 60.0);
        }
        // Gives a slide still under way time to finish, so the next resize starts from cards at
        // rest.
        settle(1.0);
    }
}

void BM_GridResize(benchmark::State& state)
{
    for (auto _ : state)
        resizeRun(state.range(0) != 0);
}

void BM_GridScroll(benchmark::State& state)
{
    for (auto _ : state)
        scrollRun(state.range(0) != 0);
}

BENCHMARK(BM_GridLayout)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_BareRatioLoop)->Unit(benchmark::kMicrosecond)->Iterations(50);
BENCHMARK(BM_VisibleRange)->Unit(benchmark::kMicrosecond)->Iterations(2000);
// One iteration is enough, since a single run gathers 1000 frame samples. Arg 0 paints the grid
// and Arg 1 the plain rectangles. The time the library reports covers the whole run with its
// setup; the figures printed by main come from g_seconds.
BENCHMARK(BM_GridScroll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
// Arg 0 is the resize with the slide, Arg 1 the one made by hand.
BENCHMARK(BM_GridResize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform when constructed. A platform already
    // chosen in the environment is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_cards = bench::initCardCount(kDefaultCards, &argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto ms = [](const std::string& name) { return median(g_seconds[name]) * 1000.0; };
    const auto print = [](const char* name, const char* unit, const char* format, double value) {
        bench::printFigure(name, unit, format, value, kDefaultCards);
    };
    print("grid-layout", "ms", "%.3f", ms("layout"));
    print("grid-layout", "bare-ratio-loop ms", "%.3f", ms("bare"));
    // The bare figure is 0 when that benchmark was filtered out, and the ratio is then left out.
    // 0.6 ms against 0.02 ms would print 30.0.
    if (ms("bare") > 0)
        print("grid-layout", "over bare loop", "%.1f", ms("layout") / ms("bare"));
    print("grid-visible-range", "us", "%.2f", ms("range") * 1000.0);
    print("grid-scroll-frame", "ms", "%.3f", ms("scroll"));
    print("grid-scroll-frame", "plain-rectangles ms", "%.3f", ms("scroll-plain"));
    // The names without a count are printed only for the default number of cards, so a run with
    // another count cannot be mistaken for it. The names that carry the count are printed either
    // way.
    const bool atDefault = g_cards == kDefaultCards;
    if (atDefault) {
        std::printf("grid-live-cells: %d\n", g_liveCells);
        std::printf("grid-visible-cells: %d\n", g_visibleCells);
        std::printf("grid-loads-per-cell: %.2f\n", g_loadsPerCell);
    }
    std::printf("grid-live-cells-%d: %d\n", g_cards, g_liveCells);
    std::printf("grid-visible-cells-%d: %d\n", g_cards, g_visibleCells);
    std::printf("grid-loads-per-cell-%d: %.2f\n", g_cards, g_loadsPerCell);
    print("grid-resize-relayout", "ms", "%.3f", ms("resize-relayout"));
    print("grid-resize-relayout", "by-hand ms", "%.3f", ms("resize-relayout-by-hand"));
    // The relayout alone, before the first frame after it is painted.
    print("grid-resize-relayout", "without-frame ms", "%.3f", ms("resize-only"));
    if (atDefault)
        std::printf("grid-resize-frame ms: %.3f (%zu frames)\n", ms("resize-frame"), g_seconds["resize-frame"].size());
    // The frame count is printed too, because it depends on how long the slides lasted.
    std::printf("grid-resize-frame-%d ms: %.3f (%zu frames)\n", g_cards, ms("resize-frame"),
                g_seconds["resize-frame"].size());
    // The frames after a by-hand resize, where nothing slides, serve as the figure for painting
    // cards at rest.
    print("grid-resize-frame", "settled ms", "%.3f", ms("resize-frame-by-hand"));
    return 0;
}
