/*
 * Tests pruning at two levels: first the choice of entries from a plain list, then the deletion of
 * real files in a temporary folder. Both take a byte limit followed by a file limit, and drop the
 * oldest entries until both limits hold. The folder tests set modification times by hand, so the
 * age of a file does not depend on when the test ran.
 */
#include "media/files/FolderPruning.h"
#include "media/textpreview/TextPreviewCache.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using quorvane::FolderPath;
using quorvane::TextPreviewCache;
using quorvane::FolderPruning::Entry;
using quorvane::FolderPruning::oldestBeyondLimits;

namespace {

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Writes `size` bytes and sets the modification time to `seconds`.
void makeFile(const QString& path, qint64 size, qint64 seconds)
{
    QFile file(path);
    // A failed ASSERT leaves this helper only; the calling test goes on with the file missing or
    // wrongly dated.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (size > 0) {
        ASSERT_TRUE(file.resize(size));
    }
    // Closed before the times are set, so that no later write can move them.
    file.close();
    const struct timeval times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

} // namespace

TEST(DiskPruneSelection, NothingHappensAtOrBelowTheLimits)
{
    // 200 bytes and two files meet both limits exactly; a limit is exceeded only by going above
    // it.
    const std::vector<Entry> entries = {{"a", at(1), 100}, {"b", at(2), 100}};
    EXPECT_TRUE(oldestBeyondLimits(entries, 200, 2).empty());
    EXPECT_TRUE(oldestBeyondLimits({}, 0, 0).empty());
}

TEST(DiskPruneSelection, OldestGoFirstUntilBothLimitsHold)
{
    // Listed out of date order, so the choice has to sort. With 25 bytes allowed the total falls
    // 50, 40, 30, 20 and stops there.
    const std::vector<Entry> entries = {
        {"newest", at(50), 10}, {"oldest", at(10), 10}, {"middle", at(30), 10}, {"tied-1", at(20), 10},
        {"tied-2", at(20), 10},
    };
    // Files: 5 > 3 removes the two oldest.
    EXPECT_EQ(oldestBeyondLimits(entries, 1000, 3), (std::vector<QString>{"oldest", "tied-1"}));
    // Bytes: 50 > 25 removes three; equal dates keep the listing order.
    EXPECT_EQ(oldestBeyondLimits(entries, 25, 100),
              (std::vector<QString>{"oldest", "tied-1", "tied-2"}));
}

TEST(DiskPruneSelection, MissingDateCountsAsOldestAndMissingSizeAsZero)
{
    const std::vector<Entry> entries = {
        {"dated", at(1), 100}, {"undated", std::nullopt, 100}, {"unsized", at(0), std::nullopt},
    };
    EXPECT_EQ(oldestBeyondLimits(entries, 1000, 2), (std::vector<QString>{"undated"}));
    // Deleting stops as soon as the limits hold; a file without a size frees nothing.
    EXPECT_EQ(oldestBeyondLimits(entries, 150, 10), (std::vector<QString>{"undated"}));
    // 200 bytes in total: "undated" leaves 100, "unsized" goes next by date but still leaves 100,
    // so "dated" has to go as well.
    EXPECT_EQ(oldestBeyondLimits(entries, 50, 10),
              (std::vector<QString>{"undated", "unsized", "dated"}));
}

class DiskPruneTest : public quorvane::test::TempDirTest {};

TEST_F(DiskPruneTest, FolderOf2001FilesLosesItsOldestFile)
{
    const QDir dir(path());
    // File 1234 is dated 50 seconds before the base time and all others at or after it, so it is
    // the oldest although it sits mid-list by name. At one byte each, only the file limit is
    // exceeded.
    for (int i = 0; i < 2001; ++i)
        makeFile(dir.filePath(QString("p%1.png").arg(i, 4, 10, QChar(u'0'))), 1, 1700000000 + (i == 1234 ? -50 : i));
    TextPreviewCache::pruneDiskCacheIfNeeded(*FolderPath::from(path()), 209715200, 2000);
    EXPECT_EQ(dir.entryList(QDir::Files).size(), 2000);
    EXPECT_FALSE(QFile::exists(dir.filePath("p1234.png")));
}

TEST_F(DiskPruneTest, FolderAtExactlyTheByteLimitIsLeftAlone)
{
    const QDir dir(path());
    // 209714200 + 1000 bytes is exactly the limit. The single byte of c.png, added below, tips it
    // over and costs the oldest file, a.png.
    makeFile(dir.filePath("a.png"), 209715200 - 1000, 100);
    makeFile(dir.filePath("b.png"), 1000, 200);
    TextPreviewCache::pruneDiskCacheIfNeeded(*FolderPath::from(path()), 209715200, 2000);
    EXPECT_EQ(dir.entryList(QDir::Files).size(), 2);

    makeFile(dir.filePath("c.png"), 1, 300);
    TextPreviewCache::pruneDiskCacheIfNeeded(*FolderPath::from(path()), 209715200, 2000);
    EXPECT_EQ(dir.entryList(QDir::Files), (QStringList{"b.png", "c.png"}));
}

TEST_F(DiskPruneTest, HiddenAndUnreadableFilesAreNeitherCountedNorDeleted)
{
    const QDir dir(path());
    makeFile(dir.filePath(".hidden"), 5000, 1);
    ASSERT_EQ(::symlink("/nonexistent/target", QFile::encodeName(dir.filePath("dangling.png")).constData()), 0);
    makeFile(dir.filePath("old.png"), 10, 100);
    makeFile(dir.filePath("new.png"), 10, 200);

    // Counting .hidden would break the limit of 1000 bytes, and counting it or the dangling link
    // would break the limit of two files. Since old.png survives, neither was counted.
    TextPreviewCache::pruneDiskCacheIfNeeded(*FolderPath::from(path()), 1000, 2);
    EXPECT_TRUE(QFile::exists(dir.filePath(".hidden")));
    // QFile::exists follows links and is false for a dangling one, so the link itself is asked
    // for.
    EXPECT_TRUE(QFileInfo(dir.filePath("dangling.png")).isSymLink());
    EXPECT_TRUE(QFile::exists(dir.filePath("old.png")));

    // The visible files hold 20 bytes, so old.png goes and 10 remain. The hidden file is older
    // still, yet stays.
    TextPreviewCache::pruneDiskCacheIfNeeded(*FolderPath::from(path()), 15, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("old.png")));
    EXPECT_TRUE(QFile::exists(dir.filePath("new.png")));
    EXPECT_TRUE(QFileInfo(dir.filePath("dangling.png")).isSymLink());
}

TEST_F(DiskPruneTest, MissingFolderIsIgnored)
{
    TextPreviewCache::pruneDiskCacheIfNeeded(*FolderPath::from(path("absent")), 0, 0);
    SUCCEED();
}
