/*
 * Checks that cleanup after a killed save removes files matching the app's own temporary names and
 * leaves the rest. The name predicates are tested on bare strings; the two removal paths then run
 * on real files in a temporary folder. One path is handed the folder to clean, the other reads it
 * from a record that recordSaveFolder() leaves in the data folder, so there the order of record,
 * write and launch decides what goes.
 */
#include "ArchiveTestSupport.h"

#include "platform/archive/BoardLeftovers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

namespace quorvane::test {
namespace {

class LeftoversTest : public TempDirTest {};

// The predicates accept an id only in this form, lower-case hex without braces; the table below
// also feeds them the braced and the upper-case form and expects a refusal.
QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST_F(LeftoversTest, OnlyOurOwnNamesAreRecognised)
{
    const QString id = uuid();
    // Each row sets at most one flag, yet all three predicates run on it, so a name claimed by two
    // kinds at once fails too.
    const struct {
        QString name;
        bool staging, partial, backup;
    } cases[] = {
        {QStringLiteral(".open-staging-") + id, true, false, false},
        {QStringLiteral(".save-staging-") + id, true, false, false},
        {QStringLiteral(".board.qor.partial-") + id, false, true, false},
        // The archive library writes the partial file under a temporary name first.
        {QStringLiteral(".board.qor.partial-") + id + QStringLiteral(".aZ09xY"), false, true, false},
        {QStringLiteral(".my board.qor.backup-") + id, false, false, true},
        // Look-alikes: other suffixes, braces, capitals, no leading dot, something after.
        {QStringLiteral(".open-staging-notes"), false, false, false},
        {QStringLiteral(".open-staging-{") + id + QLatin1Char('}'), false, false, false},
        {QStringLiteral(".board.qor.partial-") + id.toUpper(), false, false, false},
        {QStringLiteral("board.qor.partial-") + id, false, false, false},
        {QStringLiteral(".board.qor.backup-") + id + QStringLiteral(".txt"), false, false, false},
        {QStringLiteral("..partial-") + id, false, false, false},
        {QStringLiteral(".board.qor.partial-") + id + QStringLiteral(".qor"), false, false, false},
        {QStringLiteral(".board.qor.partial-") + id + QStringLiteral(".aZ09xY.1"), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(BoardLeftovers::isStagingFolderName(c.name), c.staging);
        EXPECT_EQ(BoardLeftovers::isPartialBoardFileName(c.name), c.partial);
        EXPECT_EQ(BoardLeftovers::isBackupTemporaryName(c.name), c.backup);
    }
}

TEST_F(LeftoversTest, SaveLeftoversGoAndEverythingElseStays)
{
    const QString folder = path(QStringLiteral("Boards"));
    const QString partial = folder + QStringLiteral("/.b.qor.partial-") + uuid();
    // A backup's temporary file sits one level down, so removeSaveLeftovers() has to look in the
    // backup subfolder as well, though it is given only the board folder.
    const QString backupTemp = folder + QStringLiteral("/backup/.b.qor.backup-") + uuid();
    ASSERT_TRUE(writeBytes(partial, "half"));
    ASSERT_TRUE(writeBytes(backupTemp, "link"));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/b.qor"), "board"));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/backup/b.qor"), "backup"));
    // A folder with our file name pattern is not ours to remove, nor is a link's target.
    const QString folderLookAlike = folder + QStringLiteral("/.c.qor.partial-") + uuid();
    // The file inside makes the look-alike a real, non-empty folder: removal going by the name
    // alone would lose it.
    ASSERT_TRUE(writeBytes(folderLookAlike + QStringLiteral("/keep"), "keep"));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("elsewhere")), "target"));
    const QString link = folder + QStringLiteral("/.d.qor.partial-") + uuid();
    // The link's own name matches the pattern. The check below is on the target's content, which
    // would be lost if removal followed the link.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), link));

    BoardLeftovers::removeSaveLeftovers(folder);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(backupTemp));
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/b.qor")), QByteArray("board"));
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/backup/b.qor")), QByteArray("backup"));
    EXPECT_EQ(readFileBytes(folderLookAlike + QStringLiteral("/keep")), QByteArray("keep"));
    EXPECT_EQ(readFileBytes(path(QStringLiteral("elsewhere"))), QByteArray("target"));
}

// A save writing anywhere records its folder first; a launch after it was
// killed cleans that folder alone, once, and only of our own names.
TEST_F(LeftoversTest, TheLaunchCleansTheFolderAKilledSaveWasWritingInto)
{
    const QString data = path(QStringLiteral("Quorvane"));
    // The folder's name holds a newline, so a record read only up to its first line end would name
    // files/with, and the partial files would stay.
    const QString boards = path(QStringLiteral("files/with\nline"));
    const QString partial = boards + QStringLiteral("/.big.qor.partial-") + uuid();
    const QString zipTemporary = boards + QStringLiteral("/.big.qor.partial-") + uuid() + QStringLiteral(".Ab12Cd");
    const QString elsewhere = path(QStringLiteral("other/.big.qor.partial-")) + uuid();
    ASSERT_TRUE(writeBytes(data + QStringLiteral("/Quorvane.store"), "store"));
    ASSERT_TRUE(writeBytes(boards + QStringLiteral("/big.qor"), "board"));
    ASSERT_TRUE(writeBytes(boards + QStringLiteral("/.big.qor.notes"), "mine"));

    // Recorded before any partial file exists: a save killed at any later moment has then already
    // told the next launch where to look.
    ASSERT_TRUE(BoardLeftovers::recordSaveFolder(data, boards).ok());
    ASSERT_TRUE(writeBytes(partial, "half"));
    ASSERT_TRUE(writeBytes(zipTemporary, "half"));
    ASSERT_TRUE(writeBytes(elsewhere, "not this save's"));
    BoardLeftovers::removeLeftoversOfKilledSave(data);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(zipTemporary));
    EXPECT_EQ(readFileBytes(boards + QStringLiteral("/big.qor")), QByteArray("board"));
    EXPECT_EQ(readFileBytes(boards + QStringLiteral("/.big.qor.notes")), QByteArray("mine"));
    EXPECT_EQ(readFileBytes(elsewhere), QByteArray("not this save's"));
    // The record goes with the files it led to; if it stayed, later launches would clean that
    // folder again.
    EXPECT_FALSE(QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(BoardLeftovers::kSaveRecordName)));

    // A save that ended forgot its folder: a partial file appearing there later is not touched.
    ASSERT_TRUE(BoardLeftovers::recordSaveFolder(data, boards).ok());
    BoardLeftovers::forgetSaveFolder(data);
    // This is the path removed above, so its name still matches the pattern; only the missing
    // record keeps the launch away from it.
    ASSERT_TRUE(writeBytes(partial, "someone else's"));
    BoardLeftovers::removeLeftoversOfKilledSave(data);
    EXPECT_EQ(readFileBytes(partial), QByteArray("someone else's"));

    // A record naming no absolute folder is dropped without touching anything.
    ASSERT_TRUE(writeBytes(data + QLatin1Char('/') + QLatin1String(BoardLeftovers::kSaveRecordName), "files\n"));
    // The handwritten record holds the relative path "files", which would mean a different folder
    // depending on the process's working directory.
    BoardLeftovers::removeLeftoversOfKilledSave(data);
    EXPECT_EQ(readFileBytes(partial), QByteArray("someone else's"));
    EXPECT_FALSE(QFileInfo::exists(data + QLatin1Char('/') + QLatin1String(BoardLeftovers::kSaveRecordName)));
}

} // namespace
} // namespace quorvane::test
