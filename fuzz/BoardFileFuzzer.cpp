// A board file as Open reads it: the archive is checked and unpacked into a
// staging folder, then the staged store is checked before it could replace
// the live board.
#include "FuzzSupport.h"
#include "platform/archive/BoardArchive.h"
#include "viewmodels/boardfiles/StagedBoardCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QTemporaryDir* workFolder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quorvane::fuzz::setUpProcess();
    workFolder = new QTemporaryDir;
    QDir(workFolder->path()).mkpath(QStringLiteral("staging"));
    QDir(workFolder->path()).mkpath(QStringLiteral("media"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvane;
    const QDir folder(workFolder->path());
    const QString board = folder.filePath(QStringLiteral("input.qor"));
    {
        QFile file(board);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytesOf(data, size));
    }
    // The free-space reserve of the application would refuse everything on a
    // small disk; a file of a few kilobytes is what is tried here.
    BoardArchive::ReadLimits limits;
    limits.freeSpaceReserve = 0;
    limits.expansionSlack = qint64(1) << 20;
    auto staged = BoardArchive::extractBoardFile(board, folder.filePath(QStringLiteral("staging")), {}, limits);
    if (!staged.ok())
        return 0;
    if (!staged->storeFile.isEmpty()) {
        (void)StagedBoardCheck::check(staged->storeFile, staged->mediaFolder, folder.filePath(QStringLiteral("media")),
                                      staged->containsLegacyPalettes);
    }
    staged->remove();
    return 0;
}
