/*
 * Runs ThumbnailDisk against real files in a temporary folder and checks what is left there after
 * pruning, listing, emptying, saving and reading. The pruning, listing and emptying tests use
 * one-byte files from touch(), because their expected results depend on names, ages and links, not
 * on content. The save and read tests write real images whose sizes differ, so the size that comes
 * back tells which file was read.
 */
#include "ThumbnailFixture.h"
#include "media/thumbnails/ThumbnailDisk.h"

#include <QDateTime>
#include <QFile>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// The result of from() is dereferenced unchecked, so the path must be one it accepts. A folder
// that does not exist is accepted too, which the "missing" cases below rely on.
FolderPath folderOf(const QString& path)
{
    return *FolderPath::from(path);
}

class ThumbnailDiskTest : public TempDirTest {
protected:
    // Makes a one-byte file whose modification time lies secondsAgo in the past, so a larger
    // number means an older file. Subfolders in the name must exist already, or the open fails.
    QString touch(const QString& name, qint64 secondsAgo)
    {
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x");
        out.flush(); // a later flush would move the time again
        // setFileTime() needs an open file, so this comes before the destructor closes it.
        EXPECT_TRUE(out.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
        return file;
    }
};

TEST_F(ThumbnailDiskTest, PruneKeepsTheNewestFiles)
{
    const int limit = ThumbnailCache::maxDiskFiles;
    // Ages run from 100 to 149 seconds and repeat, so many files tie. The 100000-second file added
    // later is older than any of them, which leaves no doubt about the one that must go.
    for (int i = 0; i < limit; ++i)
        touch(QStringLiteral("f%1.jpg").arg(i), 100 + (i % 50));
    ThumbnailDisk::pruneDiskCacheIfNeeded(folderOf(path()), limit);
    EXPECT_EQ(QDir(path()).entryList(QDir::Files).size(), limit) << "at the limit nothing goes";

    touch(QStringLiteral("oldest.jpg"), 100000);
    ThumbnailDisk::pruneDiskCacheIfNeeded(folderOf(path()), limit);
    EXPECT_EQ(QDir(path()).entryList(QDir::Files).size(), limit);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("oldest.jpg"))));
}

TEST_F(ThumbnailDiskTest, PruneRemovesOldestFirst)
{
    for (int i = 0; i < 10; ++i)
        touch(QStringLiteral("f%1.png").arg(i), 1000 - i * 10); // f0 oldest
    // Ages fall from 1000 seconds for f0 to 910 for f9. Ten files with a limit of six means the
    // four oldest, f0 to f3, go.
    ThumbnailDisk::pruneDiskCacheIfNeeded(folderOf(path()), 6);
    EXPECT_EQ(QDir(path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"f4.png", "f5.png", "f6.png", "f7.png", "f8.png", "f9.png"}));
}

TEST_F(ThumbnailDiskTest, PruneTakesKeptThumbnailsOnlyWhenNothingElseIsLeft)
{
    for (int i = 0; i < 4; ++i)
        touch(QStringLiteral("kept%1.jpg").arg(i), 5000 + i); // older than everything else
    for (int i = 0; i < 6; ++i)
        touch(QStringLiteral("other%1.png").arg(i), 1000 - i * 10); // other0 oldest
    touch(QStringLiteral("kept9.tiff"), 9000); // a name in the set, but no thumbnail
    const QSet<QString> keep{"kept0", "kept1", "kept2", "kept3", "kept9"};
    // Eleven files with a limit of seven, so four must go: kept9.tiff, which its name in the set
    // does not protect, then other0, other1 and other2. By age alone the four kept JPEGs would
    // have gone before any of the others.
    ThumbnailDisk::pruneDiskCacheIfNeeded(folderOf(path()), 7, keep);
    EXPECT_EQ(QDir(path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"kept0.jpg", "kept1.jpg", "kept2.jpg", "kept3.jpg", "other3.png", "other4.png",
                           "other5.png"}));
    // More kept files than the limit: the oldest of them go too.
    ThumbnailDisk::pruneDiskCacheIfNeeded(folderOf(path()), 2, keep);
    // Five of the seven had to go: first the three others, then kept3 (5003 seconds old) and kept2
    // (5002).
    EXPECT_EQ(QDir(path()).entryList(QDir::Files, QDir::Name), (QStringList{"kept0.jpg", "kept1.jpg"}));
}

TEST_F(ThumbnailDiskTest, ExistingBaseNames)
{
    touch(QStringLiteral("A-thumb-64-Medium-1-0.0000.PNG"), 0);
    touch(QStringLiteral("B.jpg"), 0);
    touch(QStringLiteral("C.tiff"), 0);
    touch(QStringLiteral(".hidden.png"), 0);
    // The extension matches in any case and just the last one is cut off, so the dot inside
    // "0.0000" stays in the base name. The TIFF and the hidden file are left out.
    EXPECT_EQ(ThumbnailDisk::existingThumbnailBaseNames(folderOf(path())),
              (QSet<QString>{QStringLiteral("A-thumb-64-Medium-1-0.0000"), QStringLiteral("B")}));
    // A missing folder counts as an empty one.
    EXPECT_TRUE(ThumbnailDisk::existingThumbnailBaseNames(folderOf(path(QStringLiteral("missing")))).isEmpty());
}

TEST_F(ThumbnailDiskTest, RemoveAllKeepsWhatLinksPointTo)
{
    const QString outside = path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    touch(QStringLiteral("outside/precious.txt"), 0);
    const QString folder = path(QStringLiteral("thumbs"));
    QDir().mkpath(folder + QStringLiteral("/sub"));
    touch(QStringLiteral("thumbs/a.jpg"), 0);
    touch(QStringLiteral("thumbs/sub/b.jpg"), 0);
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/link")));
    // The link itself has to go, but following it would delete the file in the outside folder.
    ThumbnailDisk::removeAllFiles(folderOf(folder));
    EXPECT_TRUE(QDir(folder).exists());
    // QDir::System also lists links whose target is gone, so a leftover link would show up even if
    // its target had been deleted.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("outside/precious.txt"))));
}

TEST_F(ThumbnailDiskTest, SaveWritesAtomicallyAndReadsPngFirst)
{
    const QString base = QStringLiteral("K");
    const FolderPath folder = folderOf(path());
    // With true the image is written as JPEG at the given quality, with false as PNG.
    ASSERT_TRUE(ThumbnailDisk::saveImageToDisk(solid(8, 8, Qt::red), folder, base + ".jpg", true, 75).ok());
    ASSERT_TRUE(ThumbnailDisk::saveImageToDisk(solid(4, 4, Qt::blue, QImage::Format_ARGB32), folder, base + ".png", false, 0).ok());
    EXPECT_EQ(ThumbnailDisk::readThumbnail(folder, base).size(), QSize(4, 4));
    QFile::remove(path(base + ".png"));
    // With the PNG gone, the same base name falls back to the 8 by 8 JPEG.
    EXPECT_EQ(ThumbnailDisk::readThumbnail(folder, base).size(), QSize(8, 8));
    // Hidden files are counted as well, so a temporary file with a leading dot could not slip by.
    // The one file expected is K.jpg.
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file is left";
    // Saving does not create the folder; it reports failure instead.
    EXPECT_FALSE(ThumbnailDisk::saveImageToDisk(solid(4, 4, Qt::red), folderOf(path("missing")), "K.jpg", true, 75).ok());
}

TEST_F(ThumbnailDiskTest, ReadsOnlyItsOwnTwoNamesAndTrustsContentOverTheName)
{
    const FolderPath folder = folderOf(path());
    // Another file whose name starts like ours is never taken for it.
    ASSERT_TRUE(ThumbnailDisk::saveImageToDisk(solid(8, 8, Qt::red), folder, "K.png.jpg", true, 75).ok());
    ASSERT_TRUE(ThumbnailDisk::saveImageToDisk(solid(8, 8, Qt::red), folder, "K.jpg.png", false, 0).ok());
    // Base K stands for exactly K.png and K.jpg. A search for names starting with K would have
    // found both files above.
    EXPECT_TRUE(ThumbnailDisk::readThumbnail(folder, QStringLiteral("K")).isNull());
    // PNG bytes under the JPEG name still read, by their content.
    ASSERT_TRUE(ThumbnailDisk::saveImageToDisk(solid(6, 6, Qt::blue, QImage::Format_ARGB32), folder, "K.jpg", false, 0).ok());
    EXPECT_EQ(ThumbnailDisk::readThumbnail(folder, QStringLiteral("K")).size(), QSize(6, 6));
    // A damaged file reads as none.
    QFile damaged(path("D.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The first bytes are those of a JPEG, so recognising the type is not enough: decoding has to
    // fail and give a null image.
    damaged.write("\xff\xd8\xff not really a picture");
    damaged.close();
    EXPECT_TRUE(ThumbnailDisk::readThumbnail(folder, QStringLiteral("D")).isNull());
}

} // namespace
