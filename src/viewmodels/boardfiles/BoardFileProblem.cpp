/*
 * Sorts error messages into a few causes by the phrases they contain, and turns each cause into
 * the sentence an alert shows. The match depends on the exact wording of messages made elsewhere:
 * if such a message is reworded, its phrase here must change too, or the error falls to the
 * general cause at the end of ofReading or ofWriting.
 */
#include "viewmodels/boardfiles/BoardFileProblem.h"

#include <QFile>

namespace quorvane::BoardFileProblems {

namespace {

// True if at least one part occurs anywhere in the error, in upper or lower case.
bool mentions(const QString& error, std::initializer_list<const char*> parts)
{
    for (const char* part : parts)
        if (error.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

BoardFileProblem ofWriting(const QString& error)
{
    if (mentions(error, {"not enough free space", "No space left on device", "Disk quota exceeded"}))
        return BoardFileProblem::noSpace;
    return BoardFileProblem::cannotWrite;
}

// A ZIP archive starts with a local file header: a file that does but cannot
// be read as one is a damaged archive, not some other kind of file.
bool startsLikeAnArchive(const QString& path)
{
    // A file that cannot be opened or has fewer than four bytes fails the comparison, and so
    // counts as not an archive.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("PK\x03\x04");
}

// The first match wins, so the order matters. "cannot write x: No space left on device" fits two
// groups and gives noSpace, because that test comes before cannotWrite.
BoardFileProblem ofReading(const QString& error, const QString& boardFile)
{
    if (mentions(error, {"newer version"}))
        return BoardFileProblem::newerVersion;
    if (mentions(error, {"Failed to open archive"}))
        return startsLikeAnArchive(boardFile) ? BoardFileProblem::damaged : BoardFileProblem::notABoard;
    if (mentions(error, {"holds no board", "does not hold a Quorvane board store"}))
        return BoardFileProblem::notABoard;
    if (mentions(error, {"not enough free space", "No space left on device", "Disk quota exceeded"}))
        return BoardFileProblem::noSpace;
    if (mentions(error, {"cannot create", "cannot write", "Permission denied", "Read-only file system"}))
        return BoardFileProblem::cannotWrite;
    // An error that fits no group is put down to the file itself.
    return BoardFileProblem::damaged;
}

QString openText(BoardFileProblem problem, const QString& fileName)
{
    switch (problem) {
    case BoardFileProblem::notABoard:
        return QStringLiteral("Could not open \"%1\": it is not a Quorvane board file.").arg(fileName);
    case BoardFileProblem::newerVersion:
        return QStringLiteral("Could not open \"%1\": it was made by a newer version of Quorvane. Update Quorvane to open it.")
            .arg(fileName);
    case BoardFileProblem::inUse:
        return QStringLiteral("Could not open \"%1\": the current board is still in use. Try again in a moment.")
            .arg(fileName);
    case BoardFileProblem::cannotWrite:
        return QStringLiteral("Could not open \"%1\": Quorvane cannot write to its data folder.").arg(fileName);
    case BoardFileProblem::noSpace:
        return QStringLiteral("Could not open \"%1\": there is not enough free space on the disk.").arg(fileName);
    // Both share the sentence below the switch, so the function returns a usable text for none as
    // well.
    case BoardFileProblem::none:
    case BoardFileProblem::damaged:
        break;
    }
    return QStringLiteral("Could not open \"%1\": the file is damaged.").arg(fileName);
}

QString saveText(BoardFileProblem problem, const QString& fileName)
{
    // Saving tells only a full disk apart; the other causes share one sentence.
    if (problem == BoardFileProblem::noSpace)
        return QStringLiteral("Could not save \"%1\": there is not enough free space on the disk.").arg(fileName);
    return QStringLiteral("Could not save \"%1\": the file cannot be written there.").arg(fileName);
}

QString details(const QString& error, const QString& chosenPath, const QString& dataFolder)
{
    QString shown = error;
    const qsizetype slash = chosenPath.lastIndexOf(QLatin1Char('/'));
    // Shortens the chosen path to its file name: "cannot read /a/b/Plan.qor" becomes "cannot read
    // Plan.qor". This comes before the data folder test, so a board file chosen inside that folder
    // does not by itself suppress the details.
    shown.replace(chosenPath, chosenPath.mid(slash + 1));
    if (!dataFolder.isEmpty() && shown.contains(dataFolder))
        return {};
    return shown;
}

} // namespace quorvane::BoardFileProblems
