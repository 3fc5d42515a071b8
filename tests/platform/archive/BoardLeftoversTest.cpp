#include "ArchiveTestSupport.h"

#include "platform/archive/BoardLeftovers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

namespace quorvane::test {
namespace {

class LeftoversTest : public TempDirTest {};

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

TEST_F(LeftoversTest, OnlyOurOwnNamesAreRecognised)
{
    const QString id = uuid();
    const struct {
        QString name;
        bool staging, partial, backup;
    } cases[] = {
        {QStringLiteral(".open-staging-") + id, true, false, false},
        {QStringLiteral(".save-staging-") + id, true, false, false},
        {QStringLiteral(".board.qor.partial-") + id, false, true, false},
        {QStringLiteral(".my board.qor.backup-") + id, false, false, true},
        // Look-alikes: other suffixes, braces, capitals, no leading dot, something after.
        {QStringLiteral(".open-staging-notes"), false, false, false},
        {QStringLiteral(".open-staging-{") + id + QLatin1Char('}'), false, false, false},
        {QStringLiteral(".board.qor.partial-") + id.toUpper(), false, false, false},
        {QStringLiteral("board.qor.partial-") + id, false, false, false},
        {QStringLiteral(".board.qor.backup-") + id + QStringLiteral(".txt"), false, false, false},
        {QStringLiteral("..partial-") + id, false, false, false},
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
    const QString backupTemp = folder + QStringLiteral("/backup/.b.qor.backup-") + uuid();
    ASSERT_TRUE(writeBytes(partial, "half"));
    ASSERT_TRUE(writeBytes(backupTemp, "link"));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/b.qor"), "board"));
    ASSERT_TRUE(writeBytes(folder + QStringLiteral("/backup/b.qor"), "backup"));
    // A folder with our file name pattern is not ours to remove, nor is a link's target.
    const QString folderLookAlike = folder + QStringLiteral("/.c.qor.partial-") + uuid();
    ASSERT_TRUE(writeBytes(folderLookAlike + QStringLiteral("/keep"), "keep"));
    ASSERT_TRUE(writeBytes(path(QStringLiteral("elsewhere")), "target"));
    const QString link = folder + QStringLiteral("/.d.qor.partial-") + uuid();
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), link));

    BoardLeftovers::removeSaveLeftovers(folder);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(backupTemp));
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/b.qor")), QByteArray("board"));
    EXPECT_EQ(readFileBytes(folder + QStringLiteral("/backup/b.qor")), QByteArray("backup"));
    EXPECT_EQ(readFileBytes(folderLookAlike + QStringLiteral("/keep")), QByteArray("keep"));
    EXPECT_EQ(readFileBytes(path(QStringLiteral("elsewhere"))), QByteArray("target"));
}

} // namespace
} // namespace quorvane::test
