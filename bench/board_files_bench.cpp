// Board files and file import against the command-line tools on the same
// file system, in the same run: saving a board of about 1 GiB (random media
// and a store of a few thousand cards) beside `zip -0 -r` of the same folder,
// opening it (extract, check, swap) beside `unzip` of the same archive, and
// importing 1,000 one-megabyte JPEGs beside `cp` of the same files.
// QUORVANE_BENCH_BOARD_MB sets the board size (default 1024).
#include "import/FileImportLoading.h"
#include "models/QorCard.h"
#include "platform/archive/BoardArchive.h"
#include "platform/archive/BoardSwap.h"
#include "platform/archive/DurableFiles.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/boardfiles/StagedBoardCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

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

double runTool(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        fail("tool failed:", program + QLatin1Char(' ') + QString::fromUtf8(process.readAllStandardError()));
    return timer.nsecsElapsed() / 1e9;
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

struct Ratios {
    double save = 0;
    double open = 0;
    double import = 0;
};

Ratios measure()
{
    Ratios ratios;
    const QString out = g_fixture.root + QStringLiteral("/out");
    QDir().mkpath(out);

    // Save: ours (snapshot, links, write, fsync, rename) against zip -0 -r.
    const QString board = out + QStringLiteral("/board.qor");
    BoardArchive::WriteSources sources{g_fixture.data + QStringLiteral("/Quorvane.store"),
                                       g_fixture.data + QStringLiteral("/.Quorvane_SUPPORT"), g_fixture.data};
    QElapsedTimer timer;
    timer.start();
    if (auto written = BoardArchive::writeBoardFile(sources, board); !written.ok())
        fail("save failed", written.errorString());
    const double ours = timer.nsecsElapsed() / 1e9;
    const double zip = runTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("-r"),
                                                       out + QStringLiteral("/peer.zip"), QStringLiteral(".")},
                               g_fixture.data);
    ratios.save = megabytesPerSecond(g_fixture.bytes, ours) / megabytesPerSecond(g_fixture.bytes, zip);
    std::printf("save: ours %.2f s (%.0f MB/s), zip -0 -r %.2f s (%.0f MB/s)\n", ours,
                megabytesPerSecond(g_fixture.bytes, ours), zip, megabytesPerSecond(g_fixture.bytes, zip));

    // Open: extract and check into staging, swap in, against unzip -o of the same archive.
    timer.restart();
    auto staged = BoardArchive::extractBoardFile(board, g_fixture.data);
    if (!staged.ok())
        fail("open failed", staged.errorString());
    if (auto checked = StagedBoardCheck::check(staged->storeFile, staged->mediaFolder,
                                               g_fixture.data + QStringLiteral("/.Quorvane_SUPPORT"), false);
        !checked.ok())
        fail("check failed", checked.errorString());
    if (auto swapped = BoardSwap::swapIn(staged->folder, g_fixture.data); !swapped.ok())
        fail("swap failed", swapped.errorString());
    BoardSwap::commit(g_fixture.data);
    const double oursOpen = timer.nsecsElapsed() / 1e9;
    const QString unzipped = out + QStringLiteral("/unzipped");
    const double unzip = runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), board,
                                                           QStringLiteral("-d"), unzipped});
    ratios.open = megabytesPerSecond(g_fixture.bytes, oursOpen) / megabytesPerSecond(g_fixture.bytes, unzip);
    std::printf("open: ours %.2f s (%.0f MB/s), unzip %.2f s (%.0f MB/s)\n", oursOpen,
                megabytesPerSecond(g_fixture.bytes, oursOpen), unzip, megabytesPerSecond(g_fixture.bytes, unzip));

    // Import of 1,000 JPEGs against cp of the same files.
    const QString importMedia = out + QStringLiteral("/import-media");
    timer.restart();
    const auto pending = FileImportLoading::loadCards(g_fixture.jpegs, importMedia);
    const double oursImport = timer.nsecsElapsed() / 1e9;
    if (pending.size() != 1000u)
        fail("import lost files");
    const QString copies = out + QStringLiteral("/cp");
    QDir().mkpath(copies);
    QStringList cpArguments = g_fixture.jpegs;
    cpArguments << copies;
    const double cp = runTool(QStringLiteral("cp"), cpArguments);
    ratios.import = oursImport / cp;
    std::printf("import: ours %.2f s, cp %.2f s\n", oursImport, cp);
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
    std::printf("board-save ratio: %.2f\n", ratios.save);
    std::printf("board-open ratio: %.2f\n", ratios.open);
    std::printf("import-1000 ratio: %.2f\n", ratios.import);
}
BENCHMARK(BM_BoardFiles)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // On the disk the board lives on, not a memory file system.
    QDir().mkpath(QDir::homePath() + QStringLiteral("/.cache"));
    QTemporaryDir dir(QDir::homePath() + QStringLiteral("/.cache/quorvane-board-bench-XXXXXX"));
    if (!dir.isValid())
        fail("cannot make a temporary folder");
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
