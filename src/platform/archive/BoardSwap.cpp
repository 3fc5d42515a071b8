#include "platform/archive/BoardSwap.h"

#include "platform/Log.h"
#include "platform/archive/BoardArchive.h"
#include "platform/archive/BoardLeftovers.h"
#include "platform/archive/CrashPoint.h"
#include "platform/archive/DurableFiles.h"
#include "platform/files/AtomicFileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <sys/stat.h>

namespace quorvane::BoardSwap {

namespace {

using DurableFiles::native;

// The live names a swap replaces, in the order they move.
const QStringList& liveNames()
{
    static const QStringList names{QStringLiteral("Quorvane.store"), QStringLiteral("Quorvane.store-wal"),
                                   QStringLiteral("Quorvane.store-shm"), QStringLiteral(".Quorvane_SUPPORT")};
    return names;
}

// Where each live name comes from in the staging folder; none for "-shm".
QString stagedNameFor(const QString& liveName)
{
    if (liveName == QLatin1String(".Quorvane_SUPPORT"))
        return QStringLiteral("media");
    if (liveName == QLatin1String("Quorvane.store-shm"))
        return {};
    return liveName;
}

bool existsNoFollow(const QString& path)
{
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

struct Marker {
    QString state; // "swapping" or "committed"
    QString stagingName;
    QStringList oldNames; // live names the old board had
    QString boardFile;    // once committed: the board file the new board came from
};

Result<void> writeMarker(const QString& dataFolder, const Marker& marker)
{
    const auto folder = FolderPath::from(dataFolder);
    if (!folder)
        return failure(QStringLiteral("\"%1\" is not a usable folder").arg(dataFolder));
    // The board file's path may hold any character but NUL: it is kept
    // percent-encoded on a line of its own, after the lines older builds read.
    const QByteArray text = (marker.state + QLatin1Char('\n') + marker.stagingName + QLatin1Char('\n')
                             + marker.oldNames.join(QLatin1Char('/')) + QLatin1Char('\n'))
                                .toUtf8()
        + QUrl::toPercentEncoding(marker.boardFile, "/") + '\n';
    if (auto written = AtomicFileWrite::writeFile(*folder, QLatin1String(kMarkerName), text); !written.ok())
        return written;
    return DurableFiles::syncFolder(dataFolder);
}

std::optional<Marker> readMarker(const QString& dataFolder)
{
    QFile file(QDir(dataFolder).filePath(QLatin1String(kMarkerName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.read(64 * 1024)).split(QLatin1Char('\n'));
    if (lines.size() < 3)
        return Marker{QStringLiteral("damaged"), {}, {}, {}};
    Marker marker{lines[0], lines[1], lines[2].split(QLatin1Char('/'), Qt::SkipEmptyParts), {}};
    if (lines.size() > 3)
        marker.boardFile = QUrl::fromPercentEncoding(lines[3].toUtf8());
    if (!marker.boardFile.isEmpty() && !QFileInfo(marker.boardFile).isAbsolute())
        marker.boardFile.clear();
    // The staging folder is one name inside the data folder, nothing else.
    if (!AtomicFileWrite::isPlainFileName(marker.stagingName)
        || !marker.stagingName.startsWith(QLatin1String(BoardArchive::kOpenStagingPrefix)))
        marker.stagingName.clear();
    return marker;
}

void removeMarker(const QString& dataFolder)
{
    QFile::remove(QDir(dataFolder).filePath(QLatin1String(kMarkerName)));
    (void)DurableFiles::syncFolder(dataFolder);
}

Result<void> rollBackWith(const QString& dataFolder, const Marker& marker)
{
    const QDir data(dataFolder);
    if (marker.stagingName.isEmpty()) {
        // A marker we did not write whole: nothing it says can be trusted,
        // so the live files stay as they are.
        logFailure(QStringLiteral("read the marker of an interrupted board open"),
                   QStringLiteral("it is damaged; the board was left as it is"));
        removeMarker(dataFolder);
        return success();
    }
    const QString rollback = data.filePath(marker.stagingName + QStringLiteral("/rollback"));
    for (const QString& name : liveNames()) {
        const QString live = data.filePath(name);
        const QString aside = rollback + QLatin1Char('/') + name;
        if (marker.oldNames.contains(name)) {
            // Still in place when the crash came before it was moved.
            if (!existsNoFollow(aside))
                continue;
            DurableFiles::removeTree(live);
            if (auto moved = DurableFiles::durableRename(aside, live); !moved.ok())
                return moved;
        } else if (existsNoFollow(live)) {
            // The old board had none: what is there came with the new one.
            DurableFiles::removeTree(live);
        }
    }
    if (auto synced = DurableFiles::syncFolder(dataFolder); !synced.ok())
        return synced;
    DurableFiles::removeTree(data.filePath(marker.stagingName));
    removeMarker(dataFolder);
    return success();
}

} // namespace

Result<void> swapIn(const QString& stagingFolder, const QString& dataFolder, const StopHook& stopAfter)
{
    const QFileInfo staging(stagingFolder);
    if (QDir(staging.absolutePath()) != QDir(dataFolder))
        return failure(QStringLiteral("the staged board does not lie in the data folder"));
    const QDir data(dataFolder);
    Marker marker{QStringLiteral("swapping"), staging.fileName(), {}, {}};
    for (const QString& name : liveNames()) {
        if (existsNoFollow(data.filePath(name)))
            marker.oldNames << name;
    }
    const QString rollback = stagingFolder + QStringLiteral("/rollback");
    if (::mkdir(native(rollback).constData(), 0700) != 0)
        return failure(QStringLiteral("cannot create \"%1\": %2").arg(rollback, DurableFiles::errnoText(errno)));
    if (auto written = writeMarker(dataFolder, marker); !written.ok())
        return written;
    CrashPoint::reach(QStringLiteral("swap-marker-written"));
    if (stopAfter && stopAfter(Step::markerWritten, {}))
        return failure(QStringLiteral("stopped"));

    const auto undo = [&](const QString& why) -> Result<void> {
        if (auto back = rollBackWith(dataFolder, marker); !back.ok())
            logFailure(QStringLiteral("put the previous board back"), back.errorString());
        return failure(why);
    };
    for (const QString& name : marker.oldNames) {
        if (auto moved = DurableFiles::durableRename(data.filePath(name), rollback + QLatin1Char('/') + name);
            !moved.ok())
            return undo(moved.errorString());
        CrashPoint::reach(QStringLiteral("swap-old-aside:") + name);
        if (stopAfter && stopAfter(Step::oldMovedAside, name))
            return failure(QStringLiteral("stopped"));
    }
    for (const QString& name : liveNames()) {
        const QString stagedName = stagedNameFor(name);
        if (stagedName.isEmpty())
            continue;
        const QString from = stagingFolder + QLatin1Char('/') + stagedName;
        if (!existsNoFollow(from))
            continue;
        if (auto moved = DurableFiles::durableRename(from, data.filePath(name)); !moved.ok())
            return undo(moved.errorString());
        CrashPoint::reach(QStringLiteral("swap-new-in:") + name);
        if (stopAfter && stopAfter(Step::newMovedIn, name))
            return failure(QStringLiteral("stopped"));
    }
    return success();
}

Result<void> markCommitted(const QString& dataFolder, const QString& boardFile)
{
    auto marker = readMarker(dataFolder);
    if (!marker)
        return failure(QStringLiteral("the opened board has no swap to complete"));
    marker->state = QStringLiteral("committed");
    marker->boardFile = boardFile;
    return writeMarker(dataFolder, *marker);
}

QString finishCommit(const QString& dataFolder)
{
    const auto marker = readMarker(dataFolder);
    if (!marker)
        return {};
    // The marker goes first: its folder's flush then does not wait for the
    // old board's blocks to be freed, and a staging folder left by a crash
    // is only a leftover the launch removes.
    removeMarker(dataFolder);
    if (marker->stagingName.isEmpty())
        return {};
    return QDir(dataFolder).filePath(marker->stagingName);
}

QString commitLeavingOldBoard(const QString& dataFolder)
{
    if (auto marked = markCommitted(dataFolder, {}); !marked.ok())
        logFailure(QStringLiteral("mark the opened board as complete"), marked.errorString());
    return finishCommit(dataFolder);
}

Result<void> rollBack(const QString& dataFolder)
{
    const auto marker = readMarker(dataFolder);
    if (!marker)
        return success();
    return rollBackWith(dataFolder, *marker);
}

void recoverAtLaunch(const QString& dataFolder, const RememberBoardFile& remember)
{
    if (const auto marker = readMarker(dataFolder)) {
        if (marker->state == QLatin1String("committed")) {
            if (!marker->stagingName.isEmpty())
                DurableFiles::removeTree(QDir(dataFolder).filePath(marker->stagingName));
            // The open ended before its file was remembered: the board
            // would otherwise keep the previous file's name, and its next
            // save would go there.
            if (!marker->boardFile.isEmpty() && remember && !remember(marker->boardFile)) {
                logFailure(QStringLiteral("remember the board file of an interrupted open"),
                           QStringLiteral("the settings could not be written; the next launch tries again"));
                BoardLeftovers::removeStagingFolders(dataFolder);
                return;
            }
            removeMarker(dataFolder);
        } else if (auto back = rollBackWith(dataFolder, *marker); !back.ok()) {
            logFailure(QStringLiteral("put the previous board back after an interrupted open"), back.errorString());
            return; // the marker stays for the next launch to try again
        } else {
            logInfo(QStringLiteral("An interrupted board open was rolled back; the previous board is kept."));
        }
    }
    BoardLeftovers::removeStagingFolders(dataFolder);
}

} // namespace quorvane::BoardSwap
