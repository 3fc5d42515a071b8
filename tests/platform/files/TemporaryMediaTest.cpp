/*
 * Checks the copies of card media that are written to a private folder. TemporaryMedia::write()
 * derives the file name from kind, card and content, stores the bytes there and clears older
 * copies of the same kind and card. The tests look at the returned path, the folder's entries and
 * the bytes. Neither a link inside the folder nor one in place of it may lead a write elsewhere.
 */
#include "platform/files/TemporaryMedia.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

using Kind = TemporaryMedia::Kind;

class TemporaryMediaTest : public TempDirTest {
protected:
    // Not created by the fixture: write() makes it, and the first test checks that it comes out
    // with mode 0700.
    QString folder() const { return path(QStringLiteral("private")); }
    QStringList entries() const
    {
        return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                        QDir::Name);
    }

    // Given in lowercase, while the file name carries the id in capitals and without braces.
    const QUuid card = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    const QUuid other = QUuid::fromString(QStringLiteral("{6f1c2f0e-8a4b-4c57-9a0d-1b2c3d4e5f60}"));
};

TEST_F(TemporaryMediaTest, OneCopyPerContentAndTheCardsOlderCopiesGo)
{
    const Result<QString> first = TemporaryMedia::write(folder(), Kind::video, card, "first", QStringLiteral("mp4"));
    ASSERT_TRUE(first.ok()) << first.errorString().toStdString();
    EXPECT_TRUE(QFileInfo(first.value()).fileName().startsWith(QStringLiteral("qorcard_0F8FAD5B-D9CB-469F-A165-70867728950E_")));
    EXPECT_TRUE(first.value().endsWith(QStringLiteral(".mp4")));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Copies of other cards and of the card's image stay.
    const Result<QString> image = TemporaryMedia::write(folder(), Kind::image, card, "picture", QStringLiteral("png"));
    const Result<QString> another = TemporaryMedia::write(folder(), Kind::video, other, "other", QStringLiteral("mp4"));
    ASSERT_TRUE(image.ok() && another.ok());

    // The same bytes give the same path, so a repeated write does not pile up copies.
    EXPECT_EQ(TemporaryMedia::write(folder(), Kind::video, card, "first", QStringLiteral("mp4")).value(), first.value());
    // New content with another extension: the old .mp4 still counts as this card's video and must
    // go, since copies are matched by kind and card.
    const Result<QString> second = TemporaryMedia::write(folder(), Kind::video, card, "second", QStringLiteral("webm"));
    ASSERT_TRUE(second.ok());
    EXPECT_NE(second.value(), first.value());
    EXPECT_EQ(readFileBytes(second.value()), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(first.value())) << "the stale copy is removed";
    // The three are the card's second video, its image and the other card's video.
    EXPECT_EQ(entries().size(), 3);
    EXPECT_EQ(readFileBytes(image.value()), QByteArray("picture"));
    EXPECT_EQ(readFileBytes(another.value()), QByteArray("other"));
}

TEST_F(TemporaryMediaTest, LinksInTheFolderAreNeverWrittenThroughOrFollowed)
{
    const QString victim = path(QStringLiteral("victim.txt"));
    QFile out(victim);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("keep me");
    out.close();

    // This write serves to learn the name. Writing the same bytes again below leads to that name,
    // where a link then waits.
    const Result<QString> copy = TemporaryMedia::write(folder(), Kind::image, card, "bytes", QStringLiteral("png"));
    ASSERT_TRUE(copy.ok());
    // A link planted at the copy's own name, and one with the card's prefix.
    ASSERT_TRUE(QFile::remove(copy.value()));
    ASSERT_TRUE(QFile::link(victim, copy.value()));
    // Shaped like an older copy of this card's image, so the cleanup of stale copies comes upon
    // it.
    const QString stale = QDir(folder()).filePath(TemporaryMedia::prefix(Kind::image, card) + QStringLiteral("0.png"));
    ASSERT_TRUE(QFile::link(victim, stale));

    const Result<QString> again = TemporaryMedia::write(folder(), Kind::image, card, "bytes", QStringLiteral("png"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value(), copy.value());
    EXPECT_FALSE(QFileInfo(again.value()).isSymLink());
    EXPECT_EQ(readFileBytes(again.value()), QByteArray("bytes"));
    // isSymLink() looks at the link itself. The check of victim.txt that follows shows that the
    // removal did not reach through it.
    EXPECT_FALSE(QFileInfo(stale).isSymLink()) << "the stale link itself is removed";
    EXPECT_EQ(readFileBytes(victim), QByteArray("keep me"));
}

TEST_F(TemporaryMediaTest, AFolderThatIsALinkOrNotAbsoluteIsRefused)
{
    QDir().mkpath(path(QStringLiteral("elsewhere")));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), folder()));
    EXPECT_FALSE(TemporaryMedia::write(folder(), Kind::video, card, "x", QStringLiteral("mp4")).ok());
    // A reported failure is not enough: nothing may have arrived behind the link.
    EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere"))).isEmpty());
    EXPECT_FALSE(TemporaryMedia::write(QString(), Kind::video, card, "x", QStringLiteral("mp4")).ok());
    // A relative folder would depend on the working directory of the process.
    EXPECT_FALSE(TemporaryMedia::write(QStringLiteral("relative"), Kind::video, card, "x", QStringLiteral("mp4")).ok());
}

} // namespace
