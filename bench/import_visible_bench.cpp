// Pasting 5,000 image files (1 to 3 MB, JPEG and PNG mixed) into the running
// application, against `cp` and `sync -f` of the same files, in the same run.
//
//   import-5000-visible ratio: from Ctrl+V until every card is in the store
//                              and the grid has drawn its first complete
//                              frame, over the copy and its flush
//
// Needs an X display with a window manager (xvfb-run with openbox, or the
// journeys' Xvfb); drives the real executable with xclip and xdotool, reads
// its store read-only and grabs the screen. A frame is complete when every
// card the grid shows has its picture: each file is mostly one flat colour,
// so the screen holds as much of that colour as it will once everything is
// drawn. Not a Google Benchmark loop: each run is one process.
//
// QUORVANE_APP: the executable (default: src/quorvane beside bench/);
// QUORVANE_IMPORT_COUNT: fewer files than 5,000 (a machine short of disk);
// QUORVANE_IMPORT_FILES: a folder that keeps the generated files between runs;
// QUORVANE_IMPORT_SHOT: a PNG of the settled screen, to look at.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>

namespace {

const QColor kFlat(230, 30, 30);

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "import-visible bench: %s\n", what);
    std::exit(1);
}

QByteArray run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env = {})
{
    QProcess process;
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        fail(qPrintable(program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError())));
    return process.readAllStandardOutput();
}

// Waits for `done`, polling; the elapsed seconds of `clock` when it held, or -1.
double waitFor(const std::function<bool()>& done, const QElapsedTimer& clock, double timeoutSeconds)
{
    while (clock.elapsed() < timeoutSeconds * 1000) {
        if (done())
            return clock.nsecsElapsed() / 1e9;
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return -1;
}

// One file: the top part flat, the rest noise that no encoder can shrink,
// so that the file is 1 to 3 MB and its picture mostly the flat colour.
void writeImage(const QString& path)
{
    QRandomGenerator random(qHash(path));
    const bool png = path.endsWith(QLatin1String(".png"));
    const int width = 1000;
    const int noisyRows = png ? 330 + int(random.bounded(700)) : 500 + int(random.bounded(1000));
    const int height = noisyRows * 5 / 2;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kFlat);
    for (int y = height - noisyRows; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0xFFFFFFu);
    }
    if (!image.save(path, png ? "PNG" : "JPEG", png ? -1 : 92))
        fail("cannot write a test image");
}

QStringList makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << QDir(folder).filePath(QStringLiteral("img%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 2 ? "png" : "jpg"));
    QStringList missing;
    for (const QString& file : files)
        if (!QFile::exists(file))
            missing << file;
    QtConcurrent::blockingMap(missing, [](const QString& file) { writeImage(file); });
    return files;
}

int cardCount(const QString& store)
{
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(QFile::encodeName(store).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 200);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM QorCard", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// Pixels of the flat colour on the whole screen.
qint64 flatPixels()
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    qint64 count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = line[x];
            if (qAbs(qRed(p) - kFlat.red()) < 14 && qAbs(qGreen(p) - kFlat.green()) < 14
                && qAbs(qBlue(p) - kFlat.blue()) < 14)
                ++count;
        }
    }
    return count;
}

struct Phases {
    double copy = 0;       // cp + sync -f
    double inStore = 0;    // paste to the last card in the store
    double firstFrame = 0; // paste to the first complete frame
};

Phases measure(const QStringList& files, const QString& work)
{
    Phases phases;
    // The peer: the same bytes copied and flushed.
    const QString copies = work + QStringLiteral("/copies");
    QDir().mkpath(copies);
    run(QStringLiteral("sync"), {});
    QElapsedTimer copyClock;
    copyClock.start();
    run(QStringLiteral("cp"), QStringList(files) << copies);
    run(QStringLiteral("sync"), {QStringLiteral("-f"), copies});
    phases.copy = copyClock.nsecsElapsed() / 1e9;
    QDir(copies).removeRecursively();

    // Ours: the application on a private home.
    const QString home = work + QStringLiteral("/home");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    QDir().mkpath(home + QStringLiteral("/run"));
    QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString store = home + QStringLiteral("/.local/share/Quorvane/Quorvane.store");
    const QString settings = home + QStringLiteral("/.config/Quorvane/settings.json");

    const QString app = qEnvironmentVariable("QUORVANE_APP",
                                             QCoreApplication::applicationDirPath() + QStringLiteral("/../src/quorvane"));
    QProcess quorvane;
    quorvane.setProcessEnvironment(env);
    quorvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    quorvane.setStandardOutputFile(QProcess::nullDevice());
    quorvane.start(app, {});
    QElapsedTimer launchClock;
    launchClock.start();
    QString window;
    const double ready = waitFor(
        [&] {
            QFile file(settings);
            if (!file.open(QIODevice::ReadOnly)
                || !QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("lastLaunchSuccessful")).toBool())
                return false;
            QProcess search;
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--pid"), QString::number(quorvane.processId())});
            search.waitForFinished();
            window = QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
            return !window.isEmpty();
        },
        launchClock, 60);
    if (ready < 0)
        fail("the application did not come up");

    // The file list on the clipboard, held by xclip, as a file manager would.
    QString uris;
    for (const QString& file : files)
        uris += QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("\r\n");
    QProcess clipboard;
    clipboard.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-t"),
                                              QStringLiteral("text/uri-list"), QStringLiteral("-i")});
    clipboard.write(uris.toUtf8());
    clipboard.closeWriteChannel();
    QElapsedTimer owning;
    owning.start();
    const auto offered = [] {
        QProcess targets;
        targets.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("TARGETS")});
        targets.waitForFinished(5000);
        return targets.readAllStandardOutput().contains("text/uri-list");
    };
    if (waitFor(offered, owning, 10) < 0)
        fail("xclip did not take the clipboard");
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});

    QElapsedTimer paste;
    paste.start();
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+v")});
    // The screen is grabbed all along: the first complete frame may come
    // before the last card reaches the store.
    std::vector<std::pair<double, qint64>> frames;
    phases.inStore = waitFor(
        [&] {
            frames.emplace_back(paste.nsecsElapsed() / 1e9, flatPixels());
            return cardCount(store) == files.size();
        },
        paste, 1800);
    if (phases.inStore < 0)
        fail("the cards never all reached the store");
    // Then until the picture settles: two seconds without change.
    double settledSince = paste.nsecsElapsed() / 1e9;
    qint64 last = -1;
    waitFor(
        [&] {
            const double now = paste.nsecsElapsed() / 1e9;
            const qint64 pixels = flatPixels();
            frames.emplace_back(now, pixels);
            if (pixels != last) {
                last = pixels;
                settledSince = now;
            }
            return now - settledSince > 2.0;
        },
        paste, 600);
    const qint64 complete = last;
    if (const QString shot = qEnvironmentVariable("QUORVANE_IMPORT_SHOT"); !shot.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
    if (complete <= 0)
        fail("nothing was drawn");
    phases.firstFrame = -1;
    for (const auto& [at, pixels] : frames) {
        if (pixels >= complete * 98 / 100) {
            phases.firstFrame = at;
            break;
        }
    }
    quorvane.terminate();
    quorvane.waitForFinished(30000);
    clipboard.kill();
    clipboard.waitForFinished();
    return phases;
}

void BM_ImportVisible(benchmark::State& state)
{
    const int count = qEnvironmentVariableIntValue("QUORVANE_IMPORT_COUNT") > 0
                          ? qEnvironmentVariableIntValue("QUORVANE_IMPORT_COUNT")
                          : 5000;
    QTemporaryDir work(QDir::current().filePath(QStringLiteral("import-visible-XXXXXX")));
    const QString kept = qEnvironmentVariable("QUORVANE_IMPORT_FILES");
    const QStringList files = makeFiles(kept.isEmpty() ? work.path() + QStringLiteral("/files") : kept, count);
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    Phases phases;
    for (auto _ : state) {
        phases = measure(files, work.path());
        state.SetIterationTime(phases.firstFrame);
    }
    const double ours = std::max(phases.inStore, phases.firstFrame);
    std::printf("import-visible: %d files, %.0f MB\n", count, bytes / 1e6);
    std::printf("import-visible phases: cp + sync -f %.2f s; paste to all in store %.2f s; "
                "paste to the first complete grid frame %.2f s\n",
                phases.copy, phases.inStore, phases.firstFrame);
    std::printf("import-%d-visible ratio: %.2f\n", count, ours / phases.copy);
    state.counters["ratio"] = ours / phases.copy;
}

} // namespace

BENCHMARK(BM_ImportVisible)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        fail("needs an X display");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
