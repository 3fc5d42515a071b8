// The frozen picture of one screen, as the capture flows take it before
// their overlays map, beside a raw MIT-SHM GetImage of the same rectangle on
// a connection of its own, in the same run. Needs an X display (Xvfb).
// Medians, so that another program's burst does not decide the figures.
// Then the same picture while a window of ours is left out of it, made
// from the window beneath and the root's background where ours is.
#include "platform/capture/ScreenCapturer.h"
#include "platform/capture/X11ScreenGrabber.h"
#include "views/capture/CaptureScreens.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <benchmark/benchmark.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace quorvane;

namespace {

std::function<void()> rawGrab;
std::function<void()> frozenGrab;

void BM_RawShmGetImage(benchmark::State& state)
{
    for (auto _ : state)
        rawGrab();
}
BENCHMARK(BM_RawShmGetImage)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_FrozenPicture(benchmark::State& state)
{
    for (auto _ : state)
        frozenGrab();
}
BENCHMARK(BM_FrozenPicture)->Unit(benchmark::kMillisecond)->Iterations(20);

double medianMs(int rounds, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

class SolidWindow : public QRasterWindow {
public:
    explicit SolidWindow(QColor colour) : m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), m_colour); }

private:
    QColor m_colour;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("capture-grab: needs an X display (run under xvfb-run)\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    X11ScreenGrabber grabber;
    ScreenCapturer capturer(grabber);
    capturer.setScreens(captureScreensFromQt());
    if (!grabber.isValid() || capturer.screens().isEmpty()) {
        std::printf("capture-grab: no X screen\n");
        return 1;
    }
    const QRect rect = capturer.screens().front().frame.toRect();

    // The raw request: one segment attached once, the reply waited for.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const int shmId = shmget(IPC_PRIVATE, size_t(rect.width()) * rect.height() * 4, IPC_CREAT | 0600);
    void* address = shmat(shmId, nullptr, 0);
    const xcb_shm_seg_t segment = xcb_generate_id(c);
    xcb_shm_attach(c, segment, quint32(shmId), 0);
    xcb_flush(c);
    const auto raw = [&] {
        free(xcb_shm_get_image_reply(c,
                                     xcb_shm_get_image(c, root, int16_t(rect.x()), int16_t(rect.y()),
                                                       uint16_t(rect.width()), uint16_t(rect.height()), ~0u,
                                                       XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
                                     nullptr));
    };
    const auto frozen = [&] {
        const auto picture = capturer.captureScreen(0);
        if (!picture)
            std::abort();
    };
    rawGrab = raw;
    frozenGrab = frozen;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Interleaved, so that both meet the same load.
    std::vector<double> raws, frozens;
    for (int i = 0; i < 15; ++i) {
        raws.push_back(medianMs(1, raw));
        frozens.push_back(medianMs(1, frozen));
    }
    std::sort(raws.begin(), raws.end());
    std::sort(frozens.begin(), frozens.end());
    const double rawMs = raws[raws.size() / 2];
    const double frozenMs = frozens[frozens.size() / 2];
    std::printf("screen %dx%d, shared memory: %s, drawn into it by the server: %s\n", rect.width(), rect.height(),
                grabber.usesSharedMemory() ? "yes" : "no", grabber.rendersIntoSharedMemory() ? "yes" : "no");
    std::printf("raw xcb_shm_get_image ms: %.2f\n", rawMs);
    std::printf("frozen picture ms: %.2f\n", frozenMs);
    std::printf("capture-grab ratio: %.2f\n", frozenMs / rawMs);

    // A window of ours over another one, both shown, ours left out.
    SolidWindow beneath(QColor(0xFF, 0x57, 0x33)), ours(QColor(0x33, 0x66, 0xCC));
    beneath.setGeometry(rect.x() + 100, rect.y() + 100, rect.width() / 2, rect.height() / 2);
    ours.setGeometry(rect.x() + rect.width() / 4, rect.y() + rect.height() / 4, rect.width() / 2, rect.height() / 2);
    beneath.show();
    ours.show();
    grabber.holdWindowContents(true);
    QDeadlineTimer shown(5000);
    while (!shown.hasExpired() && !(beneath.isExposed() && ours.isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    grabber.leaveOut({quint32(ours.winId())});
    std::vector<double> rawsNow, withouts;
    for (int i = 0; i < 15; ++i) {
        rawsNow.push_back(medianMs(1, raw));
        withouts.push_back(medianMs(1, frozen));
    }
    grabber.leaveOut({});
    grabber.holdWindowContents(false);
    std::sort(rawsNow.begin(), rawsNow.end());
    std::sort(withouts.begin(), withouts.end());
    const double rawNowMs = rawsNow[rawsNow.size() / 2];
    const double withoutMs = withouts[withouts.size() / 2];
    std::printf("frozen picture leaving a window out ms: %.2f (raw now %.2f)\n", withoutMs, rawNowMs);
    std::printf("capture-grab leaving out ratio: %.2f\n", withoutMs / rawNowMs);

    xcb_shm_detach(c, segment);
    xcb_disconnect(c);
    shmdt(address);
    shmctl(shmId, IPC_RMID, nullptr);
    return 0;
}
