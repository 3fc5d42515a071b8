/*
 * Recognises the temporary files and folders of board saves and opens by their full names, and
 * deletes them. The name tests feed one shared removal loop, which also checks the kind of each
 * entry on disk. Because a save may write in a folder anywhere, recordSaveFolder() notes that
 * folder in the data folder beforehand. At launch removeLeftoversOfKilledSave() reads the note,
 * cleans the folder it names and then drops the note.
 */
#include "platform/archive/BoardLeftovers.h"

#include "platform/archive/BoardArchive.h"
#include "platform/archive/DurableFiles.h"
#include "platform/files/AtomicFileWrite.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::BoardLeftovers {

namespace {

// Lowercase hexadecimal only, in groups of 8-4-4-4-12; a UUID in capitals or braces does not
// match.
const QString kUuid = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");

// The pattern is anchored at both ends, so a name that merely contains it is not a match.
bool matches(const QString& pattern, const QString& name)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(name).hasMatch();
}

enum class Kind { folder, file };

void removeMatching(const QString& folder, bool (*isOurs)(const QString&), Kind kind)
{
    // An empty path would make QDir list the current directory, and matching entries there would
    // be deleted.
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    // Hidden is needed because names starting with a dot are otherwise left out. The list is
    // complete before the first removal, so deleting does not disturb the loop.
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!isOurs(name))
            continue;
        const QString path = dir.filePath(name);
        struct stat info {};
        // lstat() describes a link itself, so a link with a matching name is neither a folder nor
        // a regular file here and stays.
        if (::lstat(DurableFiles::native(path).constData(), &info) != 0)
            continue;
        if (kind == Kind::folder && S_ISDIR(info.st_mode))
            DurableFiles::removeTree(path);
        else if (kind == Kind::file && S_ISREG(info.st_mode))
            (void)::unlink(DurableFiles::native(path).constData());
    }
}

} // namespace

bool isStagingFolderName(const QString& name)
{
    return matches(QRegularExpression::escape(QLatin1String(BoardArchive::kOpenStagingPrefix)) + kUuid, name)
        || matches(QRegularExpression::escape(QLatin1String(BoardArchive::kSaveStagingPrefix)) + kUuid, name);
}

bool isPartialBoardFileName(const QString& name)
{
    // With U for a UUID, ".plan.partial-U" and ".plan.partial-U.a1B2c3" match, while ".partial-U"
    // does not, as at least one character must stand before ".partial-".
    return matches(QStringLiteral("\\..+\\.partial-") + kUuid + QStringLiteral("(\\.[A-Za-z0-9]{6})?"), name);
}

bool isBackupTemporaryName(const QString& name)
{
    return matches(QStringLiteral("\\..+\\.backup-") + kUuid, name);
}

void removeStagingFolders(const QString& dataFolder)
{
    removeMatching(dataFolder, &isStagingFolderName, Kind::folder);
}

void removePartialBoardFiles(const QString& folder)
{
    removeMatching(folder, &isPartialBoardFileName, Kind::file);
}

void removeBackupTemporaries(const QString& backupFolder)
{
    removeMatching(backupFolder, &isBackupTemporaryName, Kind::file);
}

void removeSaveLeftovers(const QString& boardFolder)
{
    // Without this check the relative path "backup" would be cleaned in the current directory.
    if (boardFolder.isEmpty())
        return;
    removePartialBoardFiles(boardFolder);
    removeBackupTemporaries(QDir(boardFolder).filePath(QStringLiteral("backup")));
}

namespace {

QString saveRecordPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QLatin1String(kSaveRecordName));
}

} // namespace

Result<void> recordSaveFolder(const QString& dataFolder, const QString& boardFolder)
{
    const auto folder = FolderPath::from(dataFolder);
    if (!folder)
        return failure(QStringLiteral("\"%1\" is not a usable folder").arg(dataFolder));
    // Percent-encoded: a folder's name may hold a line break.
    if (auto written = AtomicFileWrite::writeFile(*folder, QLatin1String(kSaveRecordName),
                                                  QUrl::toPercentEncoding(boardFolder, "/") + '\n');
        !written.ok())
        return written;
    // Flushes the folder entry too, so the record itself survives a power loss.
    return DurableFiles::syncFolder(dataFolder);
}

void forgetSaveFolder(const QString& dataFolder)
{
    (void)QFile::remove(saveRecordPath(dataFolder));
}

void removeLeftoversOfKilledSave(const QString& dataFolder)
{
    if (dataFolder.isEmpty())
        return;
    QFile record(saveRecordPath(dataFolder));
    if (!record.open(QIODevice::ReadOnly))
        return;
    // Trimming removes the closing line break only: spaces in the folder's own name were stored as
    // "%20" and come back afterwards.
    const QString boardFolder = QUrl::fromPercentEncoding(record.read(64 * 1024).trimmed());
    record.close();
    // A relative path would depend on where the process was started, so it is not cleaned.
    if (!boardFolder.isEmpty() && QFileInfo(boardFolder).isAbsolute()) {
        removeSaveLeftovers(boardFolder);
        logInfo(QStringLiteral("Removed what an interrupted save left in %1").arg(boardFolder));
    }
    // Comes after the cleaning, so a launch killed midway finds the record again. A record that
    // names no usable folder is dropped as well.
    forgetSaveFolder(dataFolder);
}

} // namespace quorvane::BoardLeftovers
