/*
 * A card record is turned into a light reference here, and the tests follow that reference to a
 * file path, a poster and a current frame. The fixture encodes a red, green and blue WebM clip and
 * opens a store, both in the test's own directory. Unsaved cards show which fields are read; cards
 * that need a file from their bytes are first inserted and saved, because the path comes from the
 * store. Images arrive through callbacks, so the tests alternate between waiting for the thread
 * pool and processing events.
 */
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/video/VideoCardRef.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/video/VideoThumbnailCache.h"

#include "ColourAssert.h"
#include "VideoFixtures.h"
#include "models/QorCard.h"
#include "platform/files/AppPaths.h"
#include "platform/store/ModelContainer.h"
#include "platform/store/ModelContext.h"
#include "support/TempDir.h"

#include <atomic>
#include <functional>

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QThread>
#include <QThreadPool>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class VideoCardRefTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppPaths::Roots roots;
        // Temporary files are steered into the test directory, which lets the last test list and
        // count the copies made there.
        roots.temp = path(QStringLiteral("tmp"));
        AppPaths::setRootsForTesting(roots);
        // A skip returns from SetUp at once: no clip is made, m_container stays null and the test
        // body does not run. TearDown still does, which is why the roots are set before this point
        // without risk of leaking into other tests.
        if (!hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(makeColourSequence(path("seq.webm"), QStringLiteral("libvpx-vp9")));
        auto container = ModelContainer::open(path("Board.store"));
        ASSERT_TRUE(container.ok()) << container.errorString().toStdString();
        m_container = container.value();
    }

    void TearDown() override { AppPaths::setRootsForTesting({}); }

    // Saving is checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value. The card handed back is the inserted object, so callers can watch its contentLoaded
    // flag afterwards.
    std::shared_ptr<QorCard> storedVideo(const QString& file)
    {
        auto card = QorCard::create(CardType::video, readFileBytes(file));
        m_container->mainContext()->insert(card);
        EXPECT_TRUE(m_container->mainContext()->save().ok());
        return card;
    }

    std::shared_ptr<ModelContainer> m_container;
};

// Gives pool workers up to 10 ms per round, then processes events so that results queued for this
// thread are delivered. The predicate is tested first, so a condition that already holds returns
// true without pumping; after 30 seconds the answer is false.
template <typename Predicate>
bool waitUntilDone(Predicate done)
{
    QElapsedTimer bound;
    bound.start();
    while (!done()) {
        if (bound.elapsed() > 30000)
            return false;
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    return true;
}

TEST_F(VideoCardRefTest, ReadsTheFieldsOfACard)
{
    const QByteArray webm = readFileBytes(path("seq.webm"));
    auto card = QorCard::create(CardType::video, webm);
    // The 750 ms are there to show that the poster key drops the fraction: it must end in
    // 1700000000, where rounding would give 1700000001.
    card->setUpdatedAt(QDateTime::fromMSecsSinceEpoch(1700000000750, Qt::UTC));
    const VideoCardRef ref = VideoCardRef::fromCard(card);
    EXPECT_TRUE(ref.isVideo);
    EXPECT_EQ(ref.id, card->id());
    EXPECT_EQ(ref.contentByteCount, webm.size());
    // Without a source file the key is built from the id and the byte count, so content of another
    // length gets another key.
    EXPECT_EQ(ref.posterKey(), card->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-video-thumb-")
                                   + QString::number(webm.size()));

    card->setSourceFilePath(path("seq.webm"));
    const VideoCardRef backed = VideoCardRef::fromCard(card);
    EXPECT_TRUE(backed.posterKey().endsWith(path("seq.webm") + QStringLiteral("-1700000000")));
    EXPECT_EQ(backed.resolveVideoPath(), path("seq.webm"));

    // The same WebM bytes go into the other card types, so isVideo has to follow the card's type
    // and not its content.
    for (CardType other : {CardType::image, CardType::text, CardType::comment, CardType::group, CardType::palette})
        EXPECT_FALSE(VideoCardRef::fromCard(QorCard::create(other, webm)).isVideo);
    EXPECT_FALSE(VideoCardRef::fromCard(nullptr).isVideo);
}

TEST_F(VideoCardRefTest, ACardWithoutAFileIsDecodedFromItsStoredBytes)
{
    auto card = QorCard::create(CardType::video, readFileBytes(path("seq.webm")));
    // Not in a store yet: there is no file to be had.
    EXPECT_FALSE(VideoCardRef::fromCard(card).resolveVideoPath());

    m_container->mainContext()->insert(card);
    ASSERT_TRUE(m_container->mainContext()->save().ok());
    const VideoCardRef ref = VideoCardRef::fromCard(card);
    const auto file = ref.resolveVideoPath();
    ASSERT_TRUE(file);
    // The card was given only a type and bytes, so the suffix cannot have come from a file name.
    EXPECT_EQ(QFileInfo(*file).suffix(), QStringLiteral("webm"));
    EXPECT_EQ(readFileBytes(*file), card->content());

    VideoThumbnailCache cache;
    // Kept apart from poster because the callback may also deliver an empty optional; the loop
    // must end on an answer of either kind.
    bool arrived = false;
    std::optional<QImage> poster;
    cache.thumbnailAsync(ref, nullptr, [&](const std::optional<QImage>& image) {
        arrived = true;
        poster = image;
    });
    QElapsedTimer bound;
    bound.start();
    while (!arrived && bound.elapsed() < 30000) {
        QThreadPool::globalInstance()->waitForDone(10);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(poster);
    EXPECT_EQ(centreColour(*poster), QStringLiteral("red"));
}

TEST_F(VideoCardRefTest, FramesOfAStoredVideoAreReadOnAWorkerAndTheCardKeepsNoBytes)
{
    struct Case {
        const char* label;
        std::function<void(const VideoCardRef&, const std::function<void(const std::optional<QImage>&)>&)> request;
    };
    VideoThumbnailCache posters;
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    const Case cases[] = {
        {"poster", [&](const VideoCardRef& ref, const auto& done) { posters.thumbnailAsync(ref, nullptr, done); }},
        {"current frame",
         [&](const VideoCardRef& ref, const auto& done) {
             // Half a second lies within the first, red second of the clip, so this request and
             // the poster share one expected colour.
             registry.setLastPlaybackTime(ref.id, 0.5);
             frames.currentFrameImage(ref, nullptr, done);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto card = storedVideo(path("seq.webm"));
        EXPECT_FALSE(card->values().contentLoaded) << "saved bytes are not kept by the record";

        VideoCardRef ref = VideoCardRef::fromCard(card);
        // Atomic because the resolver writes it on a worker while this thread reads it.
        std::atomic<QThread*> resolvedOn{nullptr};
        // The capture copies the original resolver before the assignment replaces it, so the
        // wrapper calls the original and not itself.
        ref.resolveVideoPath = [&resolvedOn, resolve = ref.resolveVideoPath] {
            resolvedOn = QThread::currentThread();
            return resolve();
        };
        std::optional<QImage> frame;
        bool arrived = false;
        c.request(ref, [&](const std::optional<QImage>& image) {
            arrived = true;
            frame = image;
        });
        EXPECT_FALSE(card->values().contentLoaded);
        ASSERT_TRUE(waitUntilDone([&] { return arrived; }));
        ASSERT_TRUE(frame);
        EXPECT_EQ(centreColour(*frame), QStringLiteral("red"));
        // Checked before the thread comparison, since a null pointer also differs from the current
        // thread and would hide a resolver that was never called.
        EXPECT_NE(resolvedOn.load(), nullptr);
        EXPECT_NE(resolvedOn.load(), QThread::currentThread()) << "the path was resolved on the main thread";
        EXPECT_FALSE(card->values().contentLoaded) << "the record still holds the video";
    }
}

TEST_F(VideoCardRefTest, CopiesOfStoredVideosHaveOneNameAndStaleCopiesGo)
{
    ASSERT_TRUE(makeColourSequence(path("seq.mp4")));
    const auto card = storedVideo(path("seq.webm"));
    StoreCardMediaLoader loader(m_container);

    const std::optional<QString> first = VideoCardRef::fromCard(card).resolveVideoPath();
    ASSERT_TRUE(first);
    const std::optional<CardMediaRecord> loaded = loader.load(card->id());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->videoPath, *first) << "the thumbnail pass and the players share the copy";

    // The id stays the same while the bytes change from WebM to MP4, so a copy named by id alone
    // would still look current.
    card->setContent(readFileBytes(path("seq.mp4")));
    ASSERT_TRUE(m_container->mainContext()->save().ok());
    const std::optional<CardMediaRecord> reloaded = loader.load(card->id());
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded->videoPath, *first);
    EXPECT_EQ(QFileInfo(reloaded->videoPath).suffix(), QStringLiteral("mp4"));
    EXPECT_FALSE(QFileInfo::exists(*first)) << "the copy of the old content is removed";
    // An empty optional would not equal the path either, so this checks both that the card
    // resolves and that it shares the loader's copy.
    EXPECT_EQ(VideoCardRef::fromCard(card).resolveVideoPath(), reloaded->videoPath);
    // Counted after the card has resolved its path again, so an extra copy made by that call would
    // show up. For user id 1000 the directory is tmp/quorvane-1000.
    EXPECT_EQ(QDir(path("tmp/quorvane-%1").arg(::getuid())).entryList(QDir::Files).size(), 1);
}

} // namespace
