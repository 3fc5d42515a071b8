// Board files and file import against the command-line tools on the same
// file system, in the same run: saving a board of about 1 GiB (random media
// and a store of a few thousand cards) beside `zip -0 -r` of the same folder,
// opening it (extract, check, swap) beside `unzip` of the same archive, and
// importing 1,000 one-megabyte JPEGs beside `cp` of the same files (and a
// flush, since an import's copies are on the disk when it returns).
// QUORVANE_BENCH_BOARD_MB sets the board size (default 1024),
// QUORVANE_BENCH_ROUNDS the rounds whose median is taken (default 3),
// QUORVANE_BENCH_DIR the folder it runs in (default /dev/shm).
#include "import/FileImportLoading.h"
#include "media/intake/MediaProbe.h"
#include "models/QorCard.h"
#include "platform/archive/BoardArchive.h"
#include "platform/archive/BoardSwap.h"
#include "platform/archive/DurableFiles.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/boardfiles/StagedBoardCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

using namespace quorvane;

namespace {

struct Fixture {
    QString root;
    QString data; // the live data folder: store and media
    qint64 bytes = 0;
    QStringList jpegs;
};

Fixture g_fixture;

void fail(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::exit(1);
}

void runTool(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        fail("tool failed:", program + QLatin1Char(' ') + QString::fromUtf8(process.readAllStandardError()));
}

void buildBoard(qint64 megabytes)
{
    const QString media = g_fixture.data + QStringLiteral("/.Quorvane_SUPPORT");
    QDir().mkpath(media);
    auto opened = ModelContainer::open(g_fixture.data + QStringLiteral("/Quorvane.store"));
    if (!opened.ok())
        fail("cannot open store", opened.errorString());
    ModelContext* context = opened.value()->mainContext();
    QRandomGenerator random(20261212);
    // Files of 1 to 9 MB until the size is reached, one card each, plus text cards.
    qint64 written = 0;
    int index = 0;
    QByteArray buffer;
    while (written < megabytes << 20) {
        const qint64 size = qint64(1 + random.bounded(9)) << 20;
        buffer.resize(size);
        random.fillRange(reinterpret_cast<quint32*>(buffer.data()), size / 4);
        auto card = QorCard::create(CardType::image, QByteArray());
        const QString path = media + QLatin1Char('/') + card->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(buffer) != size)
            fail("cannot write media");
        card->setSourceFilePath(path);
        card->setSourceFileName(QStringLiteral("IMG_%1.jpg").arg(index++));
        context->insert(card);
        written += size;
    }
    for (int i = 0; i < 3000; ++i)
        context->insert(QorCard::create(CardType::text, QByteArray("A note with some words in it, number ") + QByteArray::number(i)));
    if (auto saved = context->save(); !saved.ok())
        fail("cannot save", saved.errorString());
    g_fixture.bytes = written + QFileInfo(g_fixture.data + QStringLiteral("/Quorvane.store")).size();
}

void buildJpegs()
{
    // One noisy JPEG of about a megabyte, copied under 1,000 names.
    QImage image(700, 700, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    const QString folder = g_fixture.root + QStringLiteral("/jpegs");
    QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/photo-0000.jpg");
    if (!image.save(first, "JPEG", 95))
        fail("cannot write jpeg");
    g_fixture.jpegs << first;
    for (int i = 1; i < 1000; ++i) {
        const QString name = folder + QStringLiteral("/photo-%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        QFile::copy(first, name);
        g_fixture.jpegs << name;
    }
}

double megabytesPerSecond(qint64 bytes, double seconds) { return bytes / 1e6 / seconds; }

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The same starting point for each side of a comparison: nothing left to
// write back from the steps before (else whoever flushes first pays for it)
// and the inputs in the page cache (else whoever reads them first pays).
void settle(const QStringList& inputs)
{
    ::sync();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString& path : inputs) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail("cannot read", path);
        while (file.read(buffer.data(), buffer.size()) > 0) {
        }
    }
}

struct Ratios {
    double save = 0;
    double open = 0;
    double import = 0;
    double importPlainCp = 0;
};

// One side of a comparison: `prepare` clears what an earlier round left
// and `after` does what the user does not wait for (both untimed); `run`
// is timed.
struct Side {
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> after = [] {};
};

struct Seconds {
    double ours = 0;
    double peer = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of each side over a few rounds in which they take turns going
// first, every run from the same settled state: the machine is shared, and
// one run of each says little.
Seconds compare(const Side& ours, const Side& peer, const QStringList& inputs)
{
    const int rounds = qEnvironmentVariableIntValue("QUORVANE_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("QUORVANE_BENCH_ROUNDS")
        : 3;
    std::vector<double> oursSeconds;
    std::vector<double> peerSeconds;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool oursNow = (turn == 0) == (round % 2 == 0);
            const Side& side = oursNow ? ours : peer;
            side.prepare();
            settle(inputs);
            QElapsedTimer timer;
            timer.start();
            side.run();
            (oursNow ? oursSeconds : peerSeconds).push_back(timer.nsecsElapsed() / 1e9);
            side.after();
        }
    }
    return {median(oursSeconds), median(peerSeconds)};
}

Ratios measure()
{
    Ratios ratios;
    const QString out = g_fixture.root + QStringLiteral("/out");
    QDir().mkpath(out);

    // Save: ours (snapshot, links, write, fsync, rename) against zip -0 -r.
    const QString board = out + QStringLiteral("/board.qor");
    const QString peerZip = out + QStringLiteral("/peer.zip");
    BoardArchive::WriteSources sources{g_fixture.data + QStringLiteral("/Quorvane.store"),
                                       g_fixture.data + QStringLiteral("/.Quorvane_SUPPORT"), g_fixture.data, {}};
    const Seconds save = compare(
        {[&] { QFile::remove(board); },
         [&] {
             if (auto written = BoardArchive::writeBoardFile(sources, board); !written.ok())
                 fail("save failed", written.errorString());
         }},
        {[&] { QFile::remove(peerZip); },
         [&] {
             runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-r"), peerZip, QStringLiteral(".")},
                     g_fixture.data);
         }},
        filesUnder(g_fixture.data));
    ratios.save = save.peer / save.ours; // MB/s over MB/s of the same bytes
    std::printf("save: ours %.2f s (%.0f MB/s), zip -0 -r %.2f s (%.0f MB/s)\n", save.ours,
                megabytesPerSecond(g_fixture.bytes, save.ours), save.peer, megabytesPerSecond(g_fixture.bytes, save.peer));

    // Open: extract and check into staging, swap in, against unzip -o of the same archive.
    const QString unzipped = out + QStringLiteral("/unzipped");
    double phases[4] = {}; // extract, check, swap, dropping the old board: of the last round
    QString oldBoard;
    const Seconds open = compare(
        {[] {},
         [&] {
             QElapsedTimer phase;
             phase.start();
             auto staged = BoardArchive::extractBoardFile(board, g_fixture.data);
             if (!staged.ok())
                 fail("open failed", staged.errorString());
             phases[0] = phase.nsecsElapsed() / 1e9;
             phase.restart();
             if (auto checked = StagedBoardCheck::check(staged->storeFile, staged->mediaFolder,
                                                        g_fixture.data + QStringLiteral("/.Quorvane_SUPPORT"), false);
                 !checked.ok())
                 fail("check failed", checked.errorString());
             phases[1] = phase.nsecsElapsed() / 1e9;
             phase.restart();
             if (auto swapped = BoardSwap::swapIn(staged->folder, g_fixture.data); !swapped.ok())
                 fail("swap failed", swapped.errorString());
             oldBoard = BoardSwap::commitLeavingOldBoard(g_fixture.data);
             phases[2] = phase.nsecsElapsed() / 1e9;
         },
         [&] {
             // On a worker once the new board shows, as in the application.
             QElapsedTimer phase;
             phase.start();
             DurableFiles::removeTree(oldBoard);
             phases[3] = phase.nsecsElapsed() / 1e9;
         }},
        {[&] { DurableFiles::removeTree(unzipped); },
         [&] {
             runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), board, QStringLiteral("-d"), unzipped});
         }},
        {board});
    ratios.open = open.peer / open.ours;
    std::printf("open: ours %.2f s (%.0f MB/s), unzip %.2f s (%.0f MB/s)\n", open.ours,
                megabytesPerSecond(g_fixture.bytes, open.ours), open.peer, megabytesPerSecond(g_fixture.bytes, open.peer));
    std::printf("open, last round: extract %.2f s, check %.2f s, swap %.2f s; then, not waited for, "
                "dropping the old board %.2f s\n",
                phases[0], phases[1], phases[2], phases[3]);

    // Import of 1,000 JPEGs against cp of the same files. An import returns
    // with its copies on the disk (the cards are saved right after, and a
    // crash must not leave them without their media), so the peer is cp
    // followed by a flush of the file system it wrote to, as ours does.
    // Plain cp, whose copies are still only in memory, is printed beside it.
    const QString importMedia = out + QStringLiteral("/import-media");
    const QString copies = out + QStringLiteral("/cp");
    QStringList cpArguments = g_fixture.jpegs;
    cpArguments << copies;
    const Side ourImport{[&] { DurableFiles::removeTree(importMedia); },
                         [&] {
                             if (FileImportLoading::loadCards(g_fixture.jpegs, importMedia).size() != 1000u)
                                 fail("import lost files");
                         }};
    const auto clearCopies = [&] {
        DurableFiles::removeTree(copies);
        QDir().mkpath(copies);
    };
    const Seconds import = compare(ourImport,
                                   {clearCopies,
                                    [&] {
                                        runTool(QStringLiteral("cp"), cpArguments);
                                        runTool(QStringLiteral("sync"), {QStringLiteral("-f"), copies});
                                    }},
                                   g_fixture.jpegs);
    const Seconds plainCp = compare(ourImport, {clearCopies, [&] { runTool(QStringLiteral("cp"), cpArguments); }},
                                    g_fixture.jpegs);
    // The size probe alone: headers only, never a full decode.
    settle(g_fixture.jpegs);
    QElapsedTimer probeTimer;
    probeTimer.start();
    for (const QString& jpeg : g_fixture.jpegs) {
        if (!MediaProbe::imageInfo(jpeg))
            fail("probe failed", jpeg);
    }
    std::printf("import header probe: %.3f ms per file\n", probeTimer.nsecsElapsed() / 1e6 / g_fixture.jpegs.size());
    ratios.import = import.ours / import.peer;
    ratios.importPlainCp = plainCp.ours / plainCp.peer;
    std::printf("import: ours %.2f s, cp + sync -f %.2f s; again: ours %.2f s, cp alone %.2f s\n", import.ours,
                import.peer, plainCp.ours, plainCp.peer);
    DurableFiles::removeTree(out);
    return ratios;
}

void BM_BoardFiles(benchmark::State& state)
{
    Ratios ratios;
    for (auto _ : state)
        ratios = measure();
    state.counters["save_ratio"] = ratios.save;
    state.counters["open_ratio"] = ratios.open;
    state.counters["import_ratio"] = ratios.import;
    state.counters["import_ratio_unflushed_cp"] = ratios.importPlainCp;
    std::printf("board-save ratio: %.2f\n", ratios.save);
    std::printf("board-open ratio: %.2f\n", ratios.open);
    std::printf("import-1000 ratio: %.2f\n", ratios.import);
    std::printf("import-1000 ratio against cp without its flush: %.2f\n", ratios.importPlainCp);
}
BENCHMARK(BM_BoardFiles)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The ratios are taken in memory (/dev/shm), where neither side waits on
    // the disk; QUORVANE_BENCH_DIR=~/.cache gives the run on the disk, flushes
    // included.
    QString parent = qEnvironmentVariable("QUORVANE_BENCH_DIR");
    if (parent.isEmpty())
        parent = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                           : QDir::homePath() + QStringLiteral("/.cache");
    QDir().mkpath(parent);
    QTemporaryDir dir(parent + QStringLiteral("/quorvane-board-bench-XXXXXX"));
    if (!dir.isValid())
        fail("cannot make a temporary folder");
    std::printf("board-files bench folder: %s\n", qPrintable(parent));
    g_fixture.root = dir.path();
    g_fixture.data = dir.path() + QStringLiteral("/Quorvane");
    const qint64 megabytes = qEnvironmentVariableIntValue("QUORVANE_BENCH_BOARD_MB") > 0
        ? qEnvironmentVariableIntValue("QUORVANE_BENCH_BOARD_MB")
        : 1024;
    buildBoard(megabytes);
    buildJpegs();
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
