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

// One folder for every input: the board file, the staging parent and a live
// media folder for the check to rebase against.
const QTemporaryDir& workFolder()
{
    static const QTemporaryDir* folder = [] {
        auto* made = new QTemporaryDir;
        QDir(made->path()).mkpath(QStringLiteral("staging"));
        QDir(made->path()).mkpath(QStringLiteral("media"));
        return made;
    }();
    return *folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvane;
    const QDir folder(workFolder().path());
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
