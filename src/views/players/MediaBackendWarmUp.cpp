#include "views/players/MediaBackendWarmUp.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLibrary>
#include <QMediaPlayer>
#include <QPointer>
#include <QThreadPool>

#include <utility>
#include <vector>

namespace quorvane {

namespace {

bool s_started = false;
bool s_ready = false;

struct Waiter {
    QPointer<QObject> context;
    std::function<void()> then;
};

std::vector<Waiter>& waiters()
{
    static std::vector<Waiter> list;
    return list;
}

void runLater(const Waiter& waiter)
{
    if (waiter.context)
        QMetaObject::invokeMethod(waiter.context.data(), waiter.then, Qt::QueuedConnection);
}

// GStreamer's start, when it is the backend Qt will load. The library is
// looked up at run time: Quorvane does not link it, Qt's media plugin does.
qint64 startGStreamer()
{
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    if (!backend.isEmpty() && backend != "gstreamer")
        return -1;
    QElapsedTimer timer;
    timer.start();
    QLibrary library(QStringLiteral("gstreamer-1.0"), 0);
    using Init = int (*)(int*, char***, void**);
    const auto init = reinterpret_cast<Init>(library.resolve("gst_init_check"));
    if (!init)
        return -1;
    init(nullptr, nullptr, nullptr);
    return timer.elapsed();
}

void buildQtBackend(qint64 libraryMs)
{
    QElapsedTimer timer;
    timer.start();
    // Made and dropped: what stays is Qt's backend, built once per process.
    delete new QMediaPlayer;
    logInfo(QStringLiteral("Media backend ready: %1 ms on a worker, %2 ms on the main thread")
                .arg(libraryMs)
                .arg(timer.elapsed()));
    s_ready = true;
    for (const Waiter& waiter : std::exchange(waiters(), {}))
        runLater(waiter);
}

} // namespace

namespace MediaBackendWarmUp {

void start()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (s_started || !app)
        return;
    s_started = true;
    // A pool of its own: the shared one may be busy with thumbnails, and the
    // application waits for it before it ends.
    auto* pool = new QThreadPool(app);
    pool->setMaxThreadCount(1);
    QPointer<QCoreApplication> receiver(app);
    pool->start([receiver] {
        const qint64 libraryMs = startGStreamer();
        if (receiver)
            QMetaObject::invokeMethod(receiver.data(), [libraryMs] { buildQtBackend(libraryMs); },
                                      Qt::QueuedConnection);
    });
}

bool started()
{
    return s_started;
}

bool ready()
{
    return s_ready;
}

void whenReady(QObject* context, std::function<void()> then)
{
    Waiter waiter{context, std::move(then)};
    if (s_ready) {
        runLater(waiter);
        return;
    }
    waiters().push_back(std::move(waiter));
    start();
}

} // namespace MediaBackendWarmUp

} // namespace quorvane
