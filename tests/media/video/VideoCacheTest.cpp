/*
 * Tests how poster images and current frames of video cards are requested, shared, cached and
 * dropped. A test builds a card, hands a service a callback from an Answer, and runs the event
 * loop with waitFor until the answer arrives; a JobLog, connected before the first request, counts
 * the jobs started. The colour at the centre of an image tells which moment of the test video was
 * decoded. Tests that depend on order hold a one-thread pool shut with a semaphore and release it
 * once the requests are queued.
 */
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/video/VideoThumbnailCache.h"

#include "ColourAssert.h"
#include "JobLog.h"
#include "VideoFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

const QUuid cardID = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
// Keys carry the id in upper case and without braces, so the text is spelled out here instead of
// taken from QUuid::toString, which gives lower case with braces.
const QString idText = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");

// Cards made from the same file have the same id and update time, hence the same poster key, so
// separate calls can stand for one card. An empty file gives a resolver that yields nothing. The
// resolver writes through resolveCount, which must therefore outlive every copy of the card.
VideoCardRef videoCard(const QString& file, int* resolveCount = nullptr)
{
    VideoCardRef card;
    card.id = cardID;
    card.isVideo = true;
    card.sourceFilePath = file;
    card.updatedAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    card.resolveVideoPath = [file, resolveCount]() -> std::optional<QString> {
        if (resolveCount)
            ++*resolveCount;
        if (file.isEmpty())
            return std::nullopt;
        return file;
    };
    return card;
}

// Runs the event loop until `done` holds; the bound only guards against a hang.
template <typename Predicate>
bool waitFor(Predicate done, int boundMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    // The predicate is tested before any event is processed, so a condition that already holds
    // returns true at once, even with a small bound.
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Gives workers of the global pool up to 5 ms to finish before the next round of events.
        // Jobs on a test's own pool are not waited for here, and the loop then simply polls.
        QThreadPool::globalInstance()->waitForDone(5);
    }
    return true;
}

// Keeps "not answered yet" apart from "answered with no image", which image alone could not tell.
// The callback holds this, so an Answer must stay where it is until its answer has come or can no
// longer come.
struct Answer {
    bool arrived = false;
    std::optional<QImage> image;
    VideoImageCallback callback()
    {
        return [this](const std::optional<QImage>& value) {
            arrived = true;
            image = value;
        };
    }
};

TEST(VideoCardKeys, PosterAndCurrentFrameKeys)
{
    struct Case {
        const char* name;
        QString source;
        qint64 updatedMs;
        qint64 bytes;
        QString expected;
    };
    // Milliseconds are cut to whole seconds toward zero: 1700000000900 gives 1700000000, and -1500
    // gives -1 where rounding down would give -2. The separator followed by that minus sign makes
    // the "--1". With a file the byte count of 99 stays out of the key; without one, 4096 takes
    // the place of both path and time.
    const Case cases[] = {
        {"file-backed", QStringLiteral("/media/a.mp4"), 1700000000000, 99,
         idText + QStringLiteral("-video-thumb-/media/a.mp4-1700000000")},
        {"fraction truncated", QStringLiteral("/media/a.mp4"), 1700000000900, 99,
         idText + QStringLiteral("-video-thumb-/media/a.mp4-1700000000")},
        {"before 1970 truncated toward zero", QStringLiteral("/m.mp4"), -1500, 0,
         idText + QStringLiteral("-video-thumb-/m.mp4--1")},
        {"no file: byte count", QString(), 1700000000000, 4096, idText + QStringLiteral("-video-thumb-4096")},
        {"no file: update time ignored", QString(), 1800000000000, 4096, idText + QStringLiteral("-video-thumb-4096")},
    };
    for (const Case& c : cases) {
        VideoCardRef card = videoCard(c.source);
        card.updatedAt = QDateTime::fromMSecsSinceEpoch(c.updatedMs, Qt::UTC);
        card.contentByteCount = c.bytes;
        EXPECT_EQ(card.posterKey(), c.expected) << c.name;
        // The current frame key is the same for every row: source, update time and byte count do
        // not enter it.
        EXPECT_EQ(card.currentFrameKey(), idText + QStringLiteral("-current"));
    }
}

class VideoCacheTest : public TempDirTest {
protected:
    // A skip or a failed assertion in SetUp keeps the test body from running, so the tests below
    // can rely on m_video being there.
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (!hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
        m_video = path("seq.mp4");
        ASSERT_TRUE(makeColourSequence(m_video));
    }
    // The tests expect red at 0.5 s, green at 1.5 s and blue at 2.5 s, and red for the poster.
    QString m_video;
};

TEST_F(VideoCacheTest, ConcurrentPosterRequestsShareOneDecode)
{
    VideoThumbnailCache cache;
    JobLog started(&cache, &VideoThumbnailCache::jobStarted);
    int resolves = 0;
    const VideoCardRef card = videoCard(m_video, &resolves);
    EXPECT_FALSE(cache.cachedThumbnail(card));

    Answer first, second;
    cache.thumbnailAsync(card, nullptr, first.callback());
    // The first request's job is still registered, since no events have run in between, so this
    // one joins it instead of starting another.
    cache.thumbnailAsync(card, nullptr, second.callback());
    EXPECT_TRUE(cache.hasJob(card.posterKey()));
    ASSERT_TRUE(waitFor([&] { return first.arrived && second.arrived; }));

    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(resolves, 1);
    ASSERT_TRUE(first.image && second.image);
    // Equal cache keys mean that both callers got copies sharing one image's data; two separate
    // decodes would give different keys even with equal pixels.
    EXPECT_EQ(first.image->cacheKey(), second.image->cacheKey());
    EXPECT_EQ(centreColour(*first.image), QStringLiteral("red"));
    EXPECT_FALSE(cache.hasJob(card.posterKey()));
    ASSERT_TRUE(cache.cachedThumbnail(card));

    // Served from memory now, still answered later rather than inside the call.
    Answer third;
    cache.thumbnailAsync(card, nullptr, third.callback());
    EXPECT_FALSE(third.arrived);
    ASSERT_TRUE(waitFor([&] { return third.arrived; }));
    EXPECT_EQ(started.count(), 1);
}

TEST_F(VideoCacheTest, PosterOfANewUpdateTimeIsANewEntryAndTheOldStays)
{
    VideoThumbnailCache cache;
    VideoCardRef card = videoCard(m_video);
    Answer a;
    cache.thumbnailAsync(card, nullptr, a.callback());
    ASSERT_TRUE(waitFor([&] { return a.arrived; }));
    const QString oldKey = card.posterKey();

    // The key now ends in 1700000005 instead of 1700000000, so the lookup misses while the earlier
    // image stays under its old key.
    card.updatedAt = card.updatedAt.addSecs(5);
    EXPECT_FALSE(cache.cachedThumbnail(card));
    EXPECT_TRUE(cache.cache().contains(oldKey));
}

TEST_F(VideoCacheTest, UndecodableVideoGivesNoneAndIsTriedAgain)
{
    VideoThumbnailCache cache;
    JobLog started(&cache, &VideoThumbnailCache::jobStarted);
    const VideoCardRef broken = videoCard(path("missing.mp4"));
    // A failure is not remembered: the second round must start a second job, so the job count
    // equals the attempt number.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        Answer answer;
        cache.thumbnailAsync(broken, nullptr, answer.callback());
        ASSERT_TRUE(waitFor([&] { return answer.arrived; }));
        EXPECT_FALSE(answer.image);
        EXPECT_EQ(started.count(), attempt);
    }
    EXPECT_EQ(cache.cache().count(), 0);

    // A card whose file cannot be had at all runs a job that yields none.
    Answer none;
    cache.thumbnailAsync(videoCard(QString()), nullptr, none.callback());
    ASSERT_TRUE(waitFor([&] { return none.arrived; }));
    EXPECT_FALSE(none.image);
}

TEST_F(VideoCacheTest, OtherCardKindsGetNothingAndStartNothing)
{
    VideoThumbnailCache posters;
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    JobLog posterJobs(&posters, &VideoThumbnailCache::jobStarted);
    JobLog frameJobs(&frames, &VideoFrameProvider::jobStarted);
    int resolves = 0;
    VideoCardRef image = videoCard(m_video, &resolves);
    image.isVideo = false;
    // Without a remembered time the frame request would yield nothing anyway; with it, isVideo is
    // the only reason left for the empty answer.
    registry.setLastPlaybackTime(image.id, 1.5);

    Answer poster, frame;
    EXPECT_FALSE(posters.cachedThumbnail(image));
    posters.thumbnailAsync(image, nullptr, poster.callback());
    posters.preloadThumbnail(image);
    frames.currentFrameImage(image, nullptr, frame.callback());
    frames.prewarmCurrentFrame(image, 1.0);
    ASSERT_TRUE(waitFor([&] { return poster.arrived && frame.arrived; }));
    EXPECT_FALSE(poster.image);
    EXPECT_FALSE(frame.image);
    EXPECT_EQ(posterJobs.count() + frameJobs.count(), 0);
    EXPECT_EQ(resolves, 0);
}

TEST_F(VideoCacheTest, AnswerIsDroppedWhenItsContextIsGone)
{
    VideoThumbnailCache cache;
    Answer kept, dropped;
    auto context = std::make_unique<QObject>();
    // This request starts the job and the next one joins it, as both cards have the same key.
    // Losing the context must cancel only this answer, not the decode they share.
    cache.thumbnailAsync(videoCard(m_video), context.get(), dropped.callback());
    cache.thumbnailAsync(videoCard(m_video), nullptr, kept.callback());
    context.reset();
    ASSERT_TRUE(waitFor([&] { return kept.arrived; }));
    EXPECT_FALSE(dropped.arrived);
    // The shared job still stored the poster for everyone else.
    EXPECT_TRUE(cache.cachedThumbnail(videoCard(m_video)));
}

TEST_F(VideoCacheTest, CurrentFrameNeedsARememberedTimeOrAPlayer)
{
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    JobLog jobs(&frames, &VideoFrameProvider::jobStarted);
    int resolves = 0;
    const VideoCardRef card = videoCard(m_video, &resolves);

    Answer nothing;
    // With no remembered time and no seconds given there is no position to decode, so the request
    // is answered with none and the path is not even resolved.
    frames.currentFrameImage(card, nullptr, nothing.callback());
    frames.prewarmCurrentFrame(card);
    ASSERT_TRUE(waitFor([&] { return nothing.arrived; }));
    EXPECT_FALSE(nothing.image);
    EXPECT_EQ(jobs.count(), 0);
    EXPECT_EQ(resolves, 0);

    registry.setLastPlaybackTime(card.id, 1.5);
    Answer green;
    frames.currentFrameImage(card, nullptr, green.callback());
    ASSERT_TRUE(waitFor([&] { return green.arrived; }));
    ASSERT_TRUE(green.image);
    EXPECT_EQ(centreColour(*green.image), QStringLiteral("green"));
    ASSERT_EQ(jobs.count(), 1);
    EXPECT_DOUBLE_EQ(jobs.seconds(0), 1.5);
    EXPECT_TRUE(frames.cache().contains(card.currentFrameKey()));
}

TEST_F(VideoCacheTest, PrewarmPrefersGivenSecondsAndSkipsWhatIsCachedOrRunning)
{
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    JobLog jobs(&frames, &VideoFrameProvider::jobStarted);
    const VideoCardRef card = videoCard(m_video);
    registry.setLastPlaybackTime(card.id, 0.5);

    // The given 2.5 wins over the remembered 0.5. The job is logged during the call, which is why
    // the count can be checked without waiting.
    frames.prewarmCurrentFrame(card, 2.5);
    frames.prewarmCurrentFrame(card, 1.5); // already being made
    ASSERT_EQ(jobs.count(), 1);
    EXPECT_DOUBLE_EQ(jobs.seconds(0), 2.5);
    ASSERT_TRUE(waitFor([&] { return !frames.hasJob(card.currentFrameKey()); }));
    frames.prewarmCurrentFrame(card, 1.5); // cached
    EXPECT_EQ(jobs.count(), 1);

    Answer answer;
    frames.currentFrameImage(card, nullptr, answer.callback());
    ASSERT_TRUE(waitFor([&] { return answer.arrived; }));
    ASSERT_TRUE(answer.image);
    // Blue shows that the answer came from the prewarmed frame; a new decode at the remembered 0.5
    // s would be red.
    EXPECT_EQ(centreColour(*answer.image), QStringLiteral("blue"));

    // Callers wanting a fresh frame drop it first; then the remembered time applies.
    frames.removeCurrentFrame(card.id);
    frames.prewarmCurrentFrame(card);
    ASSERT_EQ(jobs.count(), 2);
    EXPECT_DOUBLE_EQ(jobs.seconds(1), 0.5);
}

TEST_F(VideoCacheTest, ADroppedJobNeitherCachesItsFrameNorRemovesTheNewerJob)
{
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    const VideoCardRef card = videoCard(m_video);
    const QString key = card.currentFrameKey();

    // One worker, held until both jobs are queued, so the older one finishes first.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->waitForDone();
    pool->setMaxThreadCount(1);
    QSemaphore gate;
    // Occupies the only worker until the gate is released, so both decodes below wait in the queue
    // in the order they were requested.
    pool->start([&gate] { gate.acquire(); });

    registry.setLastPlaybackTime(card.id, 2.5);
    Answer stale;
    bool newerJobStillOwned = false;
    frames.currentFrameImage(card, nullptr, [&](const std::optional<QImage>& image) {
        stale.arrived = true;
        stale.image = image;
        // Sampled inside the stale callback, because afterwards the newer job ends and hasJob
        // turns false in any case. It shows that answering the older request leaves the newer job
        // registered under the same key.
        newerJobStillOwned = frames.hasJob(key);
    });
    ASSERT_TRUE(frames.hasJob(key));
    // The hover opener drops the frame; the pause records a new time.
    frames.removeCurrentFrame(card.id);
    registry.setLastPlaybackTime(card.id, 0.5);
    Answer fresh;
    frames.currentFrameImage(card, nullptr, fresh.callback());

    gate.release();
    const bool finished = waitFor([&] { return stale.arrived && fresh.arrived; });
    // Restored before the assertion, which would leave the test on failure and keep the global
    // pool at one thread for later tests.
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(finished);

    // The dropped request gets none rather than the blue frame of 2.5 s, and the cached entry
    // comes from the newer job at 0.5 s.
    EXPECT_FALSE(stale.image);
    EXPECT_TRUE(newerJobStillOwned);
    ASSERT_TRUE(fresh.image);
    EXPECT_EQ(centreColour(*fresh.image), QStringLiteral("red"));
    auto cached = frames.cache().contains(key);
    EXPECT_TRUE(cached);
    EXPECT_FALSE(frames.hasJob(key));
}

TEST_F(VideoCacheTest, RemoveAllEmptiesTheProviderAndFencesRunningJobs)
{
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    const VideoCardRef card = videoCard(m_video);
    frames.prewarmCurrentFrame(card, 1.0);
    ASSERT_TRUE(waitFor([&] { return frames.cache().count() == 1; }));
    frames.removeAll();
    EXPECT_EQ(frames.cache().count(), 0);

    // A new board while a frame is being made: the frame never lands.
    frames.prewarmCurrentFrame(card, 2.0);
    ASSERT_TRUE(frames.hasJob(card.currentFrameKey()));
    frames.removeAll();
    EXPECT_FALSE(frames.hasJob(card.currentFrameKey()));
    // Lets the dropped decode finish and its queued delivery run before the cache is checked;
    // otherwise the count could be 0 only because the frame had not come yet. The second pass of
    // events covers work queued by the first.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.cache().count(), 0);
}

TEST_F(VideoCacheTest, DroppedRequestsAreAnsweredAtOnceAndTheirDecodesNeverLand)
{
    // A pool of its own, held shut, so nothing decodes until the drops are done.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore gate;
    pool.start([&gate] { gate.acquire(); });

    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry, nullptr, nullptr, &pool);
    VideoThumbnailCache posters(nullptr, nullptr, &pool);
    const VideoCardRef card = videoCard(m_video);
    registry.setLastPlaybackTime(card.id, 1.5);

    struct Drop {
        const char* name;
        std::function<void()> drop;
    };
    const Drop drops[] = {
        {"one card", [&] { frames.removeCurrentFrame(card.id); }},
        {"a new board", [&] { frames.removeAll(); }},
    };
    // Both rounds use the same key, so the hasJob check in the second also shows that a dropped
    // job does not keep a new request from starting its own.
    for (const Drop& d : drops) {
        Answer answer;
        frames.currentFrameImage(card, nullptr, answer.callback());
        ASSERT_TRUE(frames.hasJob(card.currentFrameKey())) << d.name;
        d.drop();
        // Answered without waiting for the decode, which is still held.
        ASSERT_TRUE(waitFor([&] { return answer.arrived; }, 5000)) << d.name;
        EXPECT_FALSE(answer.image) << d.name;
    }
    // Shares the one-thread pool with the dropped decodes, so its red image also shows that the
    // pool still serves other requests after the drops.
    Answer poster;
    posters.thumbnailAsync(card, nullptr, poster.callback());

    gate.release();
    ASSERT_TRUE(waitFor([&] { return poster.arrived; }));
    // The dropped decodes must be over, and their deliveries processed, before an empty cache
    // means anything.
    pool.waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(frames.cache().count(), 0);
    EXPECT_FALSE(frames.hasJob(card.currentFrameKey()));
    ASSERT_TRUE(poster.image);
    EXPECT_EQ(centreColour(*poster.image), QStringLiteral("red"));
}

} // namespace

TEST(VideoCacheStress, EveryOneOfManyRequestsFinishingTogetherIsAnsweredOnce)
{
    // Jobs that finish as fast as they start, each of its own key: none may
    // be lost to the race between a job's end and its delivery.
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    VideoThumbnailCache posters(nullptr, nullptr, &pool);
    constexpr int requests = 5000;
    std::vector<int> answers(requests, 0);
    for (int i = 0; i < requests; ++i) {
        VideoCardRef card = videoCard(QString());
        // The byte count is part of the key when there is no file, so the keys end in 0 to 4999
        // and no two requests share a job. With no path to decode, the jobs need no ffmpeg either.
        card.contentByteCount = i;
        posters.thumbnailAsync(card, nullptr, [&answers, i](const std::optional<QImage>&) { ++answers[size_t(i)]; });
    }
    // Counts the slots that are exactly 1, so a lost answer (0) and a repeated one (2) both keep
    // the condition from holding.
    ASSERT_TRUE(waitFor([&] { return std::count(answers.begin(), answers.end(), 1) == requests; }));
    pool.waitForDone();
    QCoreApplication::processEvents();
    // Counted again once the pool is idle and events have run, to catch a second answer that comes
    // after the wait has ended.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), 1), requests);
    VideoCardRef last = videoCard(QString());
    last.contentByteCount = requests - 1;
    EXPECT_FALSE(posters.hasJob(last.posterKey()));
}

TEST(VideoCachesShared, UseTheApplicationsMemoryBudget)
{
    // Compares addresses, so a separate budget with equal limits would not pass: both shared
    // caches must draw on the very same object.
    EXPECT_EQ(VideoThumbnailCache::shared().cache().budget(), &MemoryBudget::shared());
    EXPECT_EQ(VideoFrameProvider::shared().cache().budget(), &MemoryBudget::shared());
}
