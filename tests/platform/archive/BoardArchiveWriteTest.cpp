/*
 * Saves a board from a live SQLite store and a media folder, then checks the result with unzip,
 * Python and our own reader. The fixture keeps the store's connection open, so its rows are still
 * in the -wal file while the board is written. Other tests look at what survives: a link to the
 * target and its permissions after a success, and the old file without leftovers after a failure.
 * The file size test starts this same program again as a child, and the two tests find each other
 * through an environment variable.
 */
#include "ArchiveTestSupport.h"

#include "platform/archive/BoardArchive.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

class WriteArchiveTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        data = path(QStringLiteral("data"));
        media = data + QStringLiteral("/.Quorvane_SUPPORT");
        // Also creates the data folder. The 200 rows stay in the -wal file, as the helper turns
        // automatic checkpoints off.
        live = makeSqliteStore(data + QStringLiteral("/Quorvane.store"), 200, QStringLiteral("row"));
    }
    void TearDown() override { sqlite3_close_v2(live); }

    // Filled by position: store file, media folder, then the data folder, where the first test
    // looks for leftover staging folders. The media folder does not exist until a test puts a file
    // into it.
    BoardArchive::WriteSources sources() const
    {
        return {data + QStringLiteral("/Quorvane.store"), media, data, {}};
    }

    QString data;
    QString media;
    sqlite3* live = nullptr;
};

TEST_F(WriteArchiveTest, WritesStoredEntriesThatOtherToolsReadAndWeReadBack)
{
    ASSERT_TRUE(writeBytes(media + QStringLiteral("/A.png"), QByteArray(300000, 'a')));
    ASSERT_TRUE(writeBytes(media + QStringLiteral("/B.txt"), "b"));
    // A hidden file inside a subfolder is kept, while the one directly in the media folder below
    // is left out.
    ASSERT_TRUE(writeBytes(media + QStringLiteral("/folder/inner/.kept"), "kept"));
    ASSERT_TRUE(writeBytes(media + QStringLiteral("/.hidden"), "left out"));
    ASSERT_EQ(::symlink("/etc/passwd", (media + QStringLiteral("/link")).toUtf8().constData()), 0);
    // Opening a FIFO that has no writer would block, so it has to be recognised by its type and
    // skipped without reading.
    ASSERT_EQ(::mkfifo((media + QStringLiteral("/fifo")).toUtf8().constData(), 0600), 0);

    const QString board = path(QStringLiteral("out/My Board.qor"));
    // The target's folder must exist beforehand, since writeBoardFile() fails when it does not.
    QDir().mkpath(path(QStringLiteral("out")));
    std::vector<std::pair<double, QString>> reports;
    auto written = BoardArchive::writeBoardFile(sources(), board,
                                                [&](double f, const QString& label) { reports.emplace_back(f, label); });
    ASSERT_TRUE(written.ok()) << written.errorString().toStdString();

    QByteArray output;
    EXPECT_EQ(runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), board}, &output), 0) << output.toStdString();
    // Prints each name with its compression type, where 0 means stored. The list is sorted, so the
    // order inside the archive is not checked here.
    ASSERT_EQ(runProgram(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
                                         "print('\\n'.join(sorted(i.filename+' '+str(i.compress_type) for i in z.infolist())))"),
                          board},
                         &output),
              0)
        << output.toStdString();
    EXPECT_EQ(QString::fromUtf8(output).trimmed().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("DATA/ 0"), QStringLiteral("DATA/A.png 0"), QStringLiteral("DATA/B.txt 0"), QStringLiteral("DATA/folder/ 0"),
                           QStringLiteral("DATA/folder/inner/ 0"), QStringLiteral("DATA/folder/inner/.kept 0"),
                           QStringLiteral("Quorvane.store 0")}));

    // One store copy and three media items (the link and the FIFO are left out): 0.2 .. 0.8, then packaging.
    ASSERT_GE(reports.size(), 6u);
    EXPECT_EQ(reports[0].second, QStringLiteral("Saving files (1/4)..."));
    // The four items are the store, A.png, B.txt and "folder" with everything in it. Saving covers
    // the first 0.8 of the progress, so each item adds 0.2.
    EXPECT_DOUBLE_EQ(reports[0].first, 0.2);
    EXPECT_EQ(reports[3].second, QStringLiteral("Saving files (4/4)..."));
    EXPECT_DOUBLE_EQ(reports[3].first, 0.8);
    EXPECT_EQ(reports[4].second, QStringLiteral("Packaging files..."));
    EXPECT_EQ(reports.back(), (std::pair<double, QString>{1.0, QStringLiteral("Complete")}));
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first);

    // Unpacks into another folder, so the live data is not involved.
    auto staged = BoardArchive::extractBoardFile(board, path(QStringLiteral("other")));
    ASSERT_TRUE(staged.ok()) << staged.errorString().toStdString();
    EXPECT_EQ(readFileBytes(staged->mediaFolder + QStringLiteral("/A.png")), QByteArray(300000, 'a'));
    // All 200 rows are there although they had not been checkpointed, so the saved store is more
    // than a copy of the main file.
    EXPECT_EQ(sqliteColumn(staged->storeFile, QStringLiteral("SELECT COUNT(*) FROM t")), QStringList{QStringLiteral("200")});
    // No staging folder is left beside the media.
    EXPECT_TRUE(QDir(data).entryList({QStringLiteral(".save-staging-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

TEST_F(WriteArchiveTest, TheStoreCopyHoldsCommittedLogContentAndPassesItsCheck)
{
    // The live connection keeps its writes in the -wal (no checkpoint).
    sqlite3_exec(live, "INSERT INTO t VALUES('only-in-wal')", nullptr, nullptr, nullptr);
    // Proves the setup: with an empty -wal the test would say nothing about log content.
    ASSERT_GT(QFileInfo(data + QStringLiteral("/Quorvane.store-wal")).size(), 0);
    // The transaction stays open while the board is written, so saving must work beside an
    // unfinished write and leave its row out.
    sqlite3_exec(live, "BEGIN; INSERT INTO t VALUES('uncommitted')", nullptr, nullptr, nullptr);

    const QString board = path(QStringLiteral("b.qor"));
    ASSERT_TRUE(BoardArchive::writeBoardFile(sources(), board).ok());
    sqlite3_exec(live, "ROLLBACK", nullptr, nullptr, nullptr);
    auto staged = BoardArchive::extractBoardFile(board, path(QStringLiteral("other")));
    ASSERT_TRUE(staged.ok());
    // The log content is merged into the saved store, and the board has no -wal entry of its own.
    EXPECT_TRUE(staged->walFile.isEmpty());
    // This test makes no media folder, so the board reports no external data.
    EXPECT_FALSE(staged->hasExternalData);
    EXPECT_EQ(sqliteColumn(staged->storeFile, QStringLiteral("SELECT COUNT(*) FROM t WHERE v='only-in-wal'")),
              QStringList{QStringLiteral("1")});
    EXPECT_EQ(sqliteColumn(staged->storeFile, QStringLiteral("SELECT COUNT(*) FROM t WHERE v='uncommitted'")),
              QStringList{QStringLiteral("0")});
    EXPECT_EQ(sqliteColumn(staged->storeFile, QStringLiteral("PRAGMA quick_check")), QStringList{QStringLiteral("ok")});
    EXPECT_EQ(sqliteColumn(staged->storeFile, QStringLiteral("PRAGMA application_id")),
              QStringList{QString::number(0x51564231)});
}

TEST_F(WriteArchiveTest, ReplacesTheTargetOfALinkAndKeepsTheOldPermissions)
{
    const QString real = path(QStringLiteral("real.qor"));
    ASSERT_TRUE(writeBytes(real, "old board"));
    // Set explicitly, so the result does not depend on the umask and a file made with default
    // permissions would stand out.
    ASSERT_EQ(::chmod(real.toUtf8().constData(), 0640), 0);
    const QString link = path(QStringLiteral("link.qor"));
    ASSERT_EQ(::symlink(real.toUtf8().constData(), link.toUtf8().constData()), 0);

    ASSERT_TRUE(BoardArchive::writeBoardFile(sources(), link).ok());
    // The link must stay a link, with the new content in the file it points to.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // A ZIP file begins with these two letters, so the old text is gone.
    EXPECT_TRUE(readFileBytes(real).startsWith("PK"));
    struct stat info {};
    ASSERT_EQ(::stat(real.toUtf8().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(path()).entryList({QStringLiteral(".*partial*")}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(WriteArchiveTest, FailuresLeaveTheOldFileAndNoTemporaryFile)
{
    const QString board = path(QStringLiteral("b.qor"));
    ASSERT_TRUE(writeBytes(board, "old board"));

    // No store to save.
    BoardArchive::WriteSources missing = sources();
    missing.storeFile = path(QStringLiteral("none.store"));
    EXPECT_FALSE(BoardArchive::writeBoardFile(missing, board).ok());
    // A destination in a folder that does not exist, and one that is a folder.
    EXPECT_FALSE(BoardArchive::writeBoardFile(sources(), path(QStringLiteral("nowhere/b.qor"))).ok());
    QDir().mkpath(path(QStringLiteral("folder.qor")));
    EXPECT_FALSE(BoardArchive::writeBoardFile(sources(), path(QStringLiteral("folder.qor"))).ok());

    EXPECT_EQ(readFileBytes(board), QByteArray("old board"));
    // Lists files only, so the data folder and folder.qor do not appear; a temporary file left by
    // one of the three attempts would.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.qor")});
}

// Runs in a child process under a file size limit (see the test below).
TEST_F(WriteArchiveTest, ChildWriteUnderFileSizeLimit)
{
    // Holds the path the parent wants written. In a normal run it is unset and the test skips
    // itself.
    const QByteArray target = qgetenv("QUORVANE_ARCHIVE_CHILD_TARGET");
    if (target.isEmpty())
        GTEST_SKIP() << "runs only as the child of WriteThatHitsTheFileSizeLimitKeepsTheOldFile";
    // Each file fits under the limit; the archive of both does not.
    ASSERT_TRUE(writeBytes(media + QStringLiteral("/one.bin"), QByteArray(5 << 19, 'b')));
    // 5 << 19 is 2,621,440 bytes, so the two files make 5,242,880 together. The limit has to lie
    // between these two numbers for the test to mean something.
    ASSERT_TRUE(writeBytes(media + QStringLiteral("/two.bin"), QByteArray(5 << 19, 'c')));
    // The target belongs to the parent, which checks it afterwards; the store and the media are
    // the child's own.
    auto written = BoardArchive::writeBoardFile(sources(), QString::fromUtf8(target));
    EXPECT_FALSE(written.ok());
}

TEST_F(WriteArchiveTest, WriteThatHitsTheFileSizeLimitKeepsTheOldFile)
{
    const QString board = path(QStringLiteral("kept.qor"));
    ASSERT_TRUE(writeBytes(board, "old board"));
    // The limit (in 512-byte blocks) lets the media be made but not archived;
    // SIGXFSZ is ignored so the write fails with EFBIG instead of killing.
    const QString script = QStringLiteral("trap '' XFSZ; ulimit -f 3072; exec \"$0\" --gtest_filter='*ChildWriteUnderFileSizeLimit'");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable the child would skip its test.
    env.insert(QStringLiteral("QUORVANE_ARCHIVE_CHILD_TARGET"), board);
    // The child runs its one test whichever shard this process is.
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The program path after the script becomes $0 there. Because exec replaces the shell, the
    // limit and the ignored signal carry over to the test program, and its exit code comes back
    // directly.
    child.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, as a skipped test or a filter that matches nothing also
    // ends with 0. This line shows that the one test really ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_EQ(readFileBytes(board), QByteArray("old board"));
    // The unfinished archive must be gone as well, leaving the old board as the only file.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.qor")});
}

} // namespace
} // namespace quorvane::test
