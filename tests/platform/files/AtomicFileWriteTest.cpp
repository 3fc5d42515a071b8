/*
 * Checks that a file put into a folder appears whole or not at all. prepareFile() fills a
 * temporary name in the same folder and hands back the pending file, which takes the target's name
 * on commit() and vanishes when dropped; writeFile() finishes in one call. The outcome is read
 * from the bytes under the target name and from the full list of folder entries, where a leftover
 * would show.
 */
#include "platform/files/AtomicFileWrite.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class AtomicFileWriteTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The folder has to exist: writeFile() refuses a missing one, as a test below shows.
        QDir().mkpath(path(QStringLiteral("folder")));
        folder = *FolderPath::from(path(QStringLiteral("folder")));
    }
    // Sets up files with a plain QFile, apart from the code under test. The name is relative to
    // the test's root, so a file inside the target folder needs the prefix folder/. It uses EXPECT
    // because a failing ASSERT returns without a value and cannot stand in a function that returns
    // one.
    QString write(const QString& relative, const QByteArray& bytes)
    {
        QFile out(path(relative));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return out.fileName();
    }
    // Hidden and System widen the listing to dot files and broken links, so a leftover cannot
    // escape the checks by its kind or name.
    QStringList entries() const
    {
        return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                             QDir::Name);
    }

    // Placeholder until SetUp() assigns the real folder. from() returns an optional, and an
    // absolute path below the root such as this one gives a value that can be dereferenced.
    FolderPath folder = *FolderPath::from(QStringLiteral("/unset"));
};

TEST_F(AtomicFileWriteTest, ALinkAtTheTargetIsReplacedAndItsTargetKept)
{
    const QString victim = write(QStringLiteral("victim.txt"), "the user's file");
    ASSERT_TRUE(QFile::link(victim, folder.filePath(QStringLiteral("a.png"))));
    // The link has to be replaced as a directory entry; simply opening the name for writing would
    // follow it and overwrite victim.txt.
    ASSERT_TRUE(AtomicFileWrite::writeFile(folder, QStringLiteral("a.png"), "new bytes").ok());
    EXPECT_EQ(readFileBytes(victim), QByteArray("the user's file"));
    EXPECT_FALSE(QFileInfo(folder.filePath(QStringLiteral("a.png"))).isSymLink());
    EXPECT_EQ(readFileBytes(folder.filePath(QStringLiteral("a.png"))), QByteArray("new bytes"));
    EXPECT_EQ(entries(), QStringList{QStringLiteral("a.png")}) << "no temporary file is left";
}

TEST_F(AtomicFileWriteTest, AFailedFillOrWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    write(QStringLiteral("folder/a.png"), "old");
    // Fails after some bytes have been written, so there is partial output to clear away. The
    // callback's own error must come back unchanged.
    const Result<void> refused = AtomicFileWrite::writeFile(folder, QStringLiteral("a.png"), [](QIODevice& out) {
        out.write("half");
        return Result<void>(failure(QStringLiteral("the encoder failed")));
    });
    EXPECT_EQ(refused.errorString(), QStringLiteral("the encoder failed"));
    // A folder standing where the file should go.
    QDir().mkpath(folder.filePath(QStringLiteral("b.png")));
    // A file cannot take the place of a folder, so this write fails for a reason outside the fill
    // and must leave no extra entry either.
    EXPECT_FALSE(AtomicFileWrite::writeFile(folder, QStringLiteral("b.png"), "x").ok());
    EXPECT_EQ(readFileBytes(folder.filePath(QStringLiteral("a.png"))), QByteArray("old"));
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
}

TEST_F(AtomicFileWriteTest, NamesThatLeaveTheFolderAreRefused)
{
    // ../x.png would land next to the folder, which is why the parent is checked for x.png below
    // as well.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.png"),
                                QStringLiteral("sub/x.png")}) {
        EXPECT_FALSE(AtomicFileWrite::writeFile(folder, name, "x").ok()) << name.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.png"))));
    EXPECT_TRUE(entries().isEmpty());
    // from() accepts a folder that does not exist, so it is writeFile() that has to fail.
    EXPECT_FALSE(AtomicFileWrite::writeFile(*FolderPath::from(path(QStringLiteral("missing"))), QStringLiteral("a"), "x").ok());
}

} // namespace

TEST_F(AtomicFileWriteTest, APreparedFileReplacesTheTargetOnlyWhenCommittedAndDroppedLeavesNothing)
{
    write(QStringLiteral("folder/a.png"), "old");
    const auto fill = [](QIODevice& out) -> Result<void> {
        out.write("new bytes");
        return success();
    };
    {
        // The inner scope ends the life of the prepared file, which is how it is dropped without a
        // commit.
        auto prepared = AtomicFileWrite::prepareFile(folder, QStringLiteral("a.png"), fill);
        ASSERT_TRUE(prepared.ok());
        EXPECT_EQ(readFileBytes(folder.filePath(QStringLiteral("a.png"))), QByteArray("old"));
        EXPECT_EQ(entries().size(), 2) << "the new bytes wait under a name of their own";
    }
    // Dropped uncommitted: as if it had never been written.
    EXPECT_EQ(entries(), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(readFileBytes(folder.filePath(QStringLiteral("a.png"))), QByteArray("old"));

    auto prepared = AtomicFileWrite::prepareFile(folder, QStringLiteral("a.png"), fill);
    ASSERT_TRUE(prepared.ok());
    EXPECT_EQ(prepared.value()->targetPath(), folder.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(prepared.value()->commit().ok());
    EXPECT_FALSE(prepared.value()->commit().ok()) << "put in place once";
    // Assigning over the result lets go of the prepared file. After a commit that cleanup must
    // leave a.png in place.
    prepared = failure(QString());
    EXPECT_EQ(entries(), QStringList{QStringLiteral("a.png")});
    EXPECT_EQ(readFileBytes(folder.filePath(QStringLiteral("a.png"))), QByteArray("new bytes"));
}

namespace {

// What a killed write leaves is known by its name, and nothing else is taken
// for one.
TEST_F(AtomicFileWriteTest, ALeftTemporaryIsKnownByItsNameAndNamesItsTarget)
{
    // Takes a real name from prepareFile(), so the naming and its recognition are held to each
    // other.
    auto prepared = AtomicFileWrite::prepareFile(folder, QStringLiteral("a.png"), [](QIODevice& out) -> Result<void> {
        out.write("bytes");
        return success();
    });
    ASSERT_TRUE(prepared.ok());
    const QStringList names = entries();
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(AtomicFileWrite::temporaryTarget(names.front()), QStringLiteral("a.png"));

    // The accepted form is a target name, then .tmp-, then lowercase letters or digits up to the
    // end. The first row has 13 of them and passes; 14 are too many, and at least one is needed.
    // Capitals, a further extension, a missing target name or a path separator also rule a name
    // out.
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {"photo.png.tmp-3k9z0a1b2c3d4", "photo.png"},
        {"ABC.tmp-0", "ABC"},
        {"photo.png", ""},
        {"photo.png.tmp-", ""},
        {".tmp-abc", ""},
        {"photo.png.tmp-ABC", ""},
        {"photo.png.tmp-abc.png", ""},
        {"photo.png.tmp-12345678901234", ""},
        {"dir/photo.png.tmp-abc", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtomicFileWrite::temporaryTarget(QString::fromLatin1(c.name)), QString::fromLatin1(c.target));
    }
}

} // namespace
