/*
 * Runs thumbnail and text preview operations with folder settings that are not absolute and checks
 * that the working directory keeps the same entries. Each combination of setting and operation
 * gets its own directory, filled with files whose names match what the caches would write or
 * delete. The listing is taken before the cache is built and again after it is gone. Two cases
 * also check that images still come back with disk work off.
 */
#include "ThumbnailFixture.h"
#include "media/textpreview/TextPreviewCache.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>

#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// A cache whose folder setting is empty or relative must leave the working
// directory alone: Qt reads "" as ".", so every listing, write, prune and
// delete would otherwise happen there.
class CacheFolderTest : public ThumbnailTest {
protected:
    void SetUp() override
    {
        ThumbnailTest::SetUp();
        // The working directory belongs to the whole process, so it is saved here and put back in
        // TearDown for the tests that follow.
        m_savedCurrent = QDir::currentPath();
    }
    void TearDown() override
    {
        ThumbnailTest::TearDown();
        QDir::setCurrent(m_savedCurrent);
    }

    // A fresh working directory holding files of the user's, some named like
    // the victim card's thumbnails and previews, in it and in "relative".
    QString makeWorkingDirectory(const QString& name)
    {
        const QString root = path(name);
        for (const QString& folder : {root, root + QStringLiteral("/sub"), root + QStringLiteral("/relative")})
            QDir().mkpath(folder);
        // The names begin with the victim's id, so a cleanup by card that ran in this directory
        // would find and delete them. The copy in "relative" does the same for that setting.
        for (const QString& file : {QStringLiteral("keep.txt"), QStringLiteral("sub/inner.txt"),
                                    ThumbnailKeys::uuidText(victim) + QStringLiteral("-thumb-64.jpg"),
                                    ThumbnailKeys::uuidText(victim) + QStringLiteral("-textpreview-1.png"),
                                    QStringLiteral("relative/") + ThumbnailKeys::uuidText(victim)
                                        + QStringLiteral("-thumb-64.jpg")}) {
            QFile out(QDir(root).filePath(file));
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("user data");
        }
        // From here on "", "." and "relative" resolve inside this directory.
        EXPECT_TRUE(QDir::setCurrent(root));
        return root;
    }

    // Goes through subfolders and includes hidden files, so a stray temporary file or new folder
    // shows up too. Sorting is needed because the iterator promises no order.
    static QStringList listing(const QString& root)
    {
        QStringList names;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(root).relativeFilePath(it.next());
        names.sort();
        return names;
    }

    TextPreviewRequest textCard() const
    {
        TextPreviewRequest card;
        card.cardId = victim;
        card.isTextCard = true;
        card.belongsToStore = true;
        card.content = "hello";
        card.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        return card;
    }

    // Processes events while waiting, since the preview's result is delivered on this thread.
    static void await(const QFuture<QImage>& future)
    {
        QDeadlineTimer deadline(30000);
        while (!future.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(future.isFinished());
    }

    const QUuid victim = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    QString m_savedCurrent;
};

TEST_F(CacheFolderTest, AFolderSettingThatIsNotAbsoluteKeepsDiskWorkOff)
{
    // The label appears in the trace of a failed check; the function reads the fixture's folder
    // and cache when it is called, so one list serves each setting.
    struct Case {
        const char* label;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"thumbnails: clear all", [this] { cache->clearAll(); }},
        {"thumbnails: invalidate a card", [this] { cache->invalidate(victim); }},
        {"thumbnails: flush deleted cards",
         [this] {
             cache->pendingDeleteIDs().insert(victim);
             cache->flushPendingDeletes({});
         }},
        {"thumbnails: make one",
         [this] {
             ThumbnailCardInfo card;
             card.id = victim;
             card.kind = ThumbnailCardKind::image;
             card.content = encoded(solid(128, 64, Qt::red), "PNG");
             // 128 x 64 scaled to a longer side of 64 gives 64 x 32.
             EXPECT_EQ(get(card, 64).size(), QSize(64, 32)) << "memory still works";
             cache->waitForIdleForTesting();
         }},
        {"text previews: regenerate a card",
         [this] {
             // Declared before the cache so that it is destroyed after it. Waiting for the pool
             // and then processing events lets the job end and its result arrive while the cache
             // still exists.
             QThreadPool pool;
             TextPreviewCache previews(folder, &pool);
             previews.regeneratePreview(textCard());
             pool.waitForDone();
             QCoreApplication::processEvents();
         }},
        {"text previews: render with a limit of no files",
         [this] {
             QThreadPool pool;
             TextPreviewCache::Limits limits;
             // With both limits at zero, pruning would have to remove each file it finds, so a
             // prune in the working directory would show at once.
             limits.maxDiskFiles = 0;
             limits.maxDiskBytes = 0;
             TextPreviewCache previews(folder, &pool, limits);
             const QFuture<QImage> preview = previews.previewAsync(textCard());
             await(preview);
             EXPECT_FALSE(preview.result().isNull()) << "memory still works";
         }},
    };
    int run = 0;
    for (const char* setting : {"", "relative", "."}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " with folder \"" + setting + "\"");
            // Three settings times six cases give cwd0 to cwd17, so no run sees what another left
            // behind.
            const QString root = makeWorkingDirectory(QStringLiteral("cwd%1").arg(run++));
            // Taken before makeCache(), because building a cache may already create a folder.
            const QStringList before = listing(root);
            folder = QString::fromLatin1(setting);
            makeCache();
            c.act();
            cache->waitForIdleForTesting();
            // Destroyed before the second listing, so work done on the way out is checked as well.
            cache.reset();
            EXPECT_EQ(listing(root), before);
        }
    }
}

} // namespace
