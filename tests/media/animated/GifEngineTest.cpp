/*
 * Tests the engine that plays animated images: loading, timing, seeking, frame caching and
 * decoding on a worker. Two clocks are kept apart. The animation runs on a ManualScheduler that
 * moves only when a test advances it, while decoding takes real time and is awaited with settle().
 * Frames are solid colours, so the colour of the centre pixel tells which frame is shown. Tests
 * that must hold decoding back use their own blocked pool and GIFs written byte by byte.
 */
#include "media/animated/GifEngine.h"
#include "support/ManualScheduler.h"

#include "AnimatedFixtures.h"
#include "media/images/ImageFixtures.h"
#include "media/images/ImageMemoryCache.h"
#include "media/images/MemoryBudget.h"
#include "platform/time/Scheduler.h"
#include "support/TempDir.h"

#include <QColor>
#include <QFile>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <utility>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

const QString red = QStringLiteral("red");
const QString lime = QStringLiteral("lime");
const QString blue = QStringLiteral("blue");

// Frames decode on a worker: waits until the engine has none in hand.
void settle(GifEngine& engine)
{
    // Waiting this way also runs the event loop, through which a worker's result gets back to the
    // engine. A failed ASSERT leaves only this function, so the test itself goes on.
    ASSERT_TRUE(QTest::qWaitFor([&engine] { return !engine.isDecoding(); }, 10000));
}

// Names a frame by its centre pixel, with some room for inexact colours. Lime stands for green
// because only full green passes 200; the colour named green has half that strength. A null image
// gives "none", which sets a frame not decoded yet apart from a wrong one.
QString colourOf(const QImage& frame)
{
    if (frame.isNull())
        return QStringLiteral("none");
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    if (c.red() > 200 && c.green() < 50 && c.blue() < 50)
        return red;
    if (c.green() > 200 && c.red() < 50 && c.blue() < 50)
        return lime;
    if (c.blue() > 200 && c.red() < 50 && c.green() < 50)
        return blue;
    return QStringLiteral("other");
}

// A GIF of `count` frames alternating red and lime (lime first when asked),
// written directly (an encoder takes minutes for frames this large).
// Uncompressed LZW: 8-bit codes with a clear code often enough that the code
// width never grows.
QByteArray solidFramesGif(int width, int height, int count, bool limeFirst = false)
{
    QByteArray gif("GIF89a");
    // GIF stores its 16-bit numbers with the low byte first: 700 is BC 02.
    const auto word = [&gif](int value) {
        gif.append(char(value & 0xFF));
        gif.append(char((value >> 8) & 0xFF));
    };
    word(width);
    word(height);
    // The top bit announces the table, and the low three bits hold 6, which means 2^(6+1) = 128
    // entries.
    gif.append(char(0xE6)); // global table of 128 colours
    gif.append(char(0));
    gif.append(char(0));
    // Three bytes per colour: byte 0 is the red of entry 0, and byte 4 the green of entry 1.
    QByteArray table(128 * 3, char(0));
    table[0] = char(255); // 0: red
    table[4] = char(255); // 1: lime
    gif.append(table);
    // With a minimum code size of 7, codes 0 to 127 are colours, 128 is clear and 129 is end.
    // Codes start 8 bits wide, so one code fills exactly one byte.
    constexpr char clear = char(128);
    constexpr char end = char(129);
    for (int frame = 0; frame < count; ++frame) {
        gif.append("\x21\xF9\x04\x00", 4);
        word(5); // centiseconds
        gif.append("\x00\x00", 2);
        gif.append(char(0x2C));
        word(0);
        word(0);
        word(width);
        word(height);
        gif.append(char(0));
        gif.append(char(7)); // minimum code size
        QByteArray codes;
        // Even frames are red and odd ones lime; limeFirst swaps them.
        const char colour = char((frame + (limeFirst ? 1 : 0)) % 2);
        for (int pixel = 0; pixel < width * height; ++pixel) {
            // After a clear, each pixel code but the first adds a table entry from 130 up. 120
            // pixels reach entry 248, short of the 256 at which codes would grow to 9 bits and no
            // longer fit one byte.
            if (pixel % 120 == 0)
                codes.append(clear);
            codes.append(colour);
        }
        codes.append(end);
        // Image data travels in blocks of at most 255 bytes, each led by its length; the zero byte
        // after the loop ends the list.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray block = codes.mid(at, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        gif.append(char(0));
    }
    // The trailer byte that closes a GIF.
    gif.append(char(0x3B));
    return gif;
}

class GifEngineTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (!hasTool("convert") || !hasTool("img2webp"))
            GTEST_SKIP() << "ImageMagick or img2webp is not installed";
        // These files are what makeGif and makeWebp join by colour name.
        ASSERT_TRUE(makeColourFrames(path(), {red, lime, blue}));
    }

    // Red 0.1 s, lime 0.2 s, blue 0.3 s.
    QString threeFrames()
    {
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(makeGif(path(), QStringLiteral("three.gif"), {{red, 10}, {lime, 20}, {blue, 30}}));
        return path("three.gif");
    }

    ManualScheduler scheduler;
};

TEST_F(GifEngineTest, LoadsDelaysAndShowsTheFirstFrame)
{
    GifEngine engine(threeFrames(), &scheduler);
    // Count and delays are known as soon as the constructor returns; only the picture has to be
    // waited for.
    EXPECT_EQ(engine.frameCount(), 3);
    ASSERT_EQ(engine.frameDurations().size(), 3u);
    EXPECT_NEAR(engine.frameDurations()[0], 0.1, 1e-9);
    EXPECT_NEAR(engine.frameDurations()[1], 0.2, 1e-9);
    EXPECT_NEAR(engine.frameDurations()[2], 0.3, 1e-9);
    EXPECT_NEAR(engine.totalDuration(), 0.6, 1e-9);
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), red);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(engine.progress(), 0.0);
}

TEST_F(GifEngineTest, AnimatedWebpPlaysItsOwnDurations)
{
    ASSERT_TRUE(makeWebp(path(), QStringLiteral("a.webp"), {{red, 80}, {lime, 250}, {blue, 5}}));
    GifEngine engine(path("a.webp"), &scheduler);
    ASSERT_EQ(engine.frameCount(), 3);
    EXPECT_NEAR(engine.frameDurations()[0], 0.08, 1e-9);
    EXPECT_NEAR(engine.frameDurations()[1], 0.25, 1e-9);
    EXPECT_NEAR(engine.frameDurations()[2], 0.1, 1e-9) << "5 ms is too small to mean anything";

    settle(engine);
    engine.play();
    settle(engine); // the next frames wait, decoded ahead
    // Just short of red's 0.08 s; the next 0.002 s crosses it.
    scheduler.advance(0.079);
    EXPECT_EQ(colourOf(engine.currentFrame()), red);
    scheduler.advance(0.002);
    EXPECT_EQ(colourOf(engine.currentFrame()), lime);
    settle(engine);
    // Lime began at 0.08, inside the previous advance, so its 0.25 s end at 0.33, which is 0.081 +
    // 0.249. The next delay thus counts from when a tick was due, not from where the advance
    // stopped.
    scheduler.advance(0.249);
    EXPECT_EQ(colourOf(engine.currentFrame()), blue);
    settle(engine);
    scheduler.advance(0.1);
    EXPECT_EQ(colourOf(engine.currentFrame()), red);
}

TEST_F(GifEngineTest, GifDelaysPlayAsStoredWithTinyOnesAtTheDefault)
{
    ASSERT_TRUE(makeGif(path(), QStringLiteral("d.gif"), {{red, 2}, {lime, 5}, {blue, 0}, {red, 1}}));
    GifEngine engine(path("d.gif"), &scheduler);
    // The engine's durations have passed through the default rule: the stored 0 and 0.01 both
    // become 0.1.
    const std::vector<double> expected{0.02, 0.05, 0.1, 0.1};
    ASSERT_EQ(engine.frameDurations().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(engine.frameDurations()[i], expected[i], 1e-9) << "frame " << i;

    engine.play();
    // The order of the indexes after frame 0, including the wrap. Nothing settles in this loop, as
    // the index must move on time whether or not a picture is ready.
    for (int expectedIndex : {1, 2, 3, 0}) {
        const double wait = engine.frameDurations()[size_t(engine.currentIndex())];
        scheduler.advance(wait - 0.001);
        EXPECT_NE(engine.currentIndex(), expectedIndex);
        scheduler.advance(0.001);
        EXPECT_EQ(engine.currentIndex(), expectedIndex);
    }
}

TEST_F(GifEngineTest, SeekShowsTheFrameAtTheFraction)
{
    GifEngine engine(threeFrames(), &scheduler);
    struct Case {
        double progress;
        int index;
        double shownProgress;
    };
    // Running sums 0.1, 0.3, 0.6: the first sum reaching the target wins.
    const Case cases[] = {
        {0.4, 1, 0.1 / 0.6}, {1.0, 2, 0.3 / 0.6}, {-2.0, 0, 0.0}, {0.0, 0, 0.0},
        {0.5, 1, 0.1 / 0.6}, {0.51, 2, 0.3 / 0.6}, {7.0, 2, 0.3 / 0.6},
    };
    for (const Case& c : cases) {
        engine.seek(c.progress);
        EXPECT_EQ(engine.currentIndex(), c.index) << c.progress;
        EXPECT_NEAR(engine.progress(), c.shownProgress, 1e-9) << c.progress;
    }
    engine.seek(0.4);
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), lime);
    EXPECT_EQ(scheduler.pendingCount(), 0) << "seeking never starts the timer";
}

TEST_F(GifEngineTest, SteppingPastTheLastFrameWrapsToTheStart)
{
    GifEngine engine(threeFrames(), &scheduler);
    // Shows the last frame, so that play() arms the timer with its 0.3 s.
    engine.seek(1.0);
    engine.play();
    scheduler.advance(0.3);
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_EQ(engine.progress(), 0.0);
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), red);
    EXPECT_TRUE(engine.isPlaying());
}

TEST_F(GifEngineTest, PauseThenPlayNeverRunsTwoTimerChains)
{
    GifEngine engine(threeFrames(), &scheduler);
    engine.play();
    scheduler.advance(0.05);
    engine.pause();
    EXPECT_FALSE(engine.isPlaying());
    // Pausing removes the waiting tick. If it stayed, the next play() would add a second one and
    // the animation would run too fast.
    EXPECT_EQ(scheduler.pendingCount(), 0);
    engine.play();
    engine.play(); // already playing: nothing more
    EXPECT_EQ(scheduler.pendingCount(), 1);
    // The first toggle pauses and the second plays, which again must leave a single tick.
    engine.togglePlay();
    engine.togglePlay();
    EXPECT_EQ(scheduler.pendingCount(), 1);

    // One chain: each frame is shown for exactly its own delay.
    int changes = 0;
    QObject::connect(&engine, &GifEngine::changed, [&changes] { ++changes; });
    scheduler.advance(0.1);
    EXPECT_EQ(engine.currentIndex(), 1);
    scheduler.advance(0.2);
    EXPECT_EQ(engine.currentIndex(), 2);
    // One full round of 0.6 s in a single advance: frame 2 ends, then 0, then 1, and frame 2 shows
    // again.
    scheduler.advance(0.3 + 0.1 + 0.2);
    EXPECT_EQ(engine.currentIndex(), 2);
    // One signal per step: to 1, 2, 0, 1 and 2. A second timer chain would have added more.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

// A scheduler whose cancel comes too late: the tick was already on its way.
class LateCancelScheduler final : public Scheduler {
public:
    // Wraps the fixture's scheduler, so advancing that one still drives the engine.
    explicit LateCancelScheduler(ManualScheduler& inner) : m_inner(inner) {}
    TimerId scheduleOnce(double seconds, std::function<void()> fn) override
    {
        return m_inner.scheduleOnce(seconds, std::move(fn));
    }
    TimerId scheduleRepeating(double interval, std::function<void()> fn) override
    {
        return m_inner.scheduleRepeating(interval, std::move(fn));
    }
    // Ignored so that a cancelled timer still fires, which makes the engine itself tell old ticks
    // from current ones.
    void cancel(TimerId) override {}
    bool isScheduled(TimerId id) const override { return m_inner.isScheduled(id); }

private:
    ManualScheduler& m_inner;
};

TEST_F(GifEngineTest, ALateTickOfAnOldChainIsIgnored)
{
    LateCancelScheduler late(scheduler);
    GifEngine engine(threeFrames(), &late);
    engine.play();           // old chain: ticks at 0.1
    scheduler.advance(0.05);
    engine.pause();
    engine.play();           // new chain: ticks at 0.15
    scheduler.advance(0.06); // t = 0.11: the old tick arrives and must not step
    EXPECT_EQ(engine.currentIndex(), 0);
    scheduler.advance(0.045); // t = 0.155
    EXPECT_EQ(engine.currentIndex(), 1);
    scheduler.advance(0.19);  // t = 0.345: frame 1 lasts 0.2 s from 0.15
    EXPECT_EQ(engine.currentIndex(), 1);
    scheduler.advance(0.01);  // t = 0.355
    EXPECT_EQ(engine.currentIndex(), 2);
    // The old tick neither stepped nor armed a successor, so only the new chain is left.
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST_F(GifEngineTest, SeekWhilePlayingKeepsTheArmedDelay)
{
    GifEngine engine(threeFrames(), &scheduler);
    engine.play();           // armed with frame 0's 0.1 s
    engine.seek(1.0);        // shows frame 2
    scheduler.advance(0.1);  // the old arming fires and steps on from frame 2
    EXPECT_EQ(engine.currentIndex(), 0);
    // The tick that fired armed just one successor; the seek added none of its own.
    EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST_F(GifEngineTest, ASingleFrameNeverPlays)
{
    ASSERT_TRUE(runTool(QStringLiteral("convert"), {red + QStringLiteral(".png"), QStringLiteral("one.gif")}, path()));
    // A GIF with one frame and a file that is no animation at all must behave alike.
    for (const QString& file : {path("one.gif"), path("red.png")}) {
        GifEngine engine(file, &scheduler);
        EXPECT_EQ(engine.frameCount(), 1) << file.toStdString();
        settle(engine);
        EXPECT_EQ(colourOf(engine.currentFrame()), red);
        engine.play();
        engine.togglePlay();
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(engine.progress(), 0.0);
        EXPECT_EQ(scheduler.pendingCount(), 0);
    }
}

TEST_F(GifEngineTest, AnUnreadableFileLeavesAnEmptyEngine)
{
    QFile junk(path("junk.gif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    for (const QString& file : {path("missing.gif"), path("junk.gif")}) {
        GifEngine engine(file, &scheduler);
        EXPECT_EQ(engine.frameCount(), 0);
        EXPECT_EQ(engine.totalDuration(), 0.0);
        EXPECT_TRUE(engine.currentFrame().isNull());
        // Playing, seeking and loading a frame must be harmless without frames, when there is no
        // index or duration to work with.
        engine.play();
        engine.seek(0.5);
        engine.loadFrame(0);
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_TRUE(engine.currentFrame().isNull());
    }
}

TEST_F(GifEngineTest, AnimationFramesStayWithinTheBudget)
{
    const QString file = path(QStringLiteral("huge.gif"));
    ASSERT_TRUE(writeAll(file, hugeGif()));
    GifEngine engine(file, &scheduler);
    // The file was written in full, yet the engine ends up as it does for an unreadable file: no
    // frames and no picture.
    EXPECT_EQ(engine.frameCount(), 0);
    EXPECT_TRUE(engine.currentFrame().isNull());
}

TEST_F(GifEngineTest, ShortAnimationsKeepShownFramesLongOnesKeepNone)
{
    // The two sides of the limit: 49 frames is still short enough to keep frames, 50 is not.
    for (int count : {49, 50}) {
        std::vector<std::pair<QString, int>> frames;
        for (int i = 0; i < count; ++i)
            frames.emplace_back(i % 2 ? lime : red, 10);
        const QString name = QStringLiteral("n%1.gif").arg(count);
        ASSERT_TRUE(makeGif(path(), name, frames));
        GifEngine engine(path(name), &scheduler);
        ASSERT_EQ(engine.frameCount(), count);
        engine.play();
        for (int tick = 0; tick < 4; ++tick) {
            settle(engine);
            // A little more than the 0.1 s delay, so rounding cannot hold a tick back. Over four
            // ticks the excess is 0.0004 s, far too little to cause an extra step.
            scheduler.advance(0.1001);
        }
        settle(engine);
        EXPECT_EQ(engine.currentIndex(), 4);
        // Frames 0 to 4 have been shown by now, hence 5 for the short animation.
        EXPECT_EQ(engine.cachedFrameCount(), count == 49 ? 5 : 0) << count;
        // Going back decodes again (or comes from the cache) and shows the right picture.
        engine.seek(0.0);
        settle(engine);
        EXPECT_EQ(colourOf(engine.currentFrame()), red);
        engine.loadFrame(count - 1);
        settle(engine);
        // Odd frames are lime: the last one is 48 (red) for the short file and 49 (lime) for the
        // long one.
        EXPECT_EQ(colourOf(engine.currentFrame()), (count - 1) % 2 ? lime : red);
        engine.loadFrame(3);
        settle(engine);
        EXPECT_EQ(colourOf(engine.currentFrame()), lime);
    }
}

TEST_F(GifEngineTest, ADestroyedEngineLeavesNoTimerBehind)
{
    {
        // The inner scope destroys the engine while its tick is still waiting.
        GifEngine engine(threeFrames(), &scheduler);
        engine.play();
        EXPECT_EQ(scheduler.pendingCount(), 1);
    }
    EXPECT_EQ(scheduler.pendingCount(), 0);
    // A tick left behind would run here, on an engine that no longer exists.
    scheduler.advance(1.0);
}

TEST_F(GifEngineTest, CachedFramesStayWithinTheByteBudget)
{
    // Budgets of none, two and all five 8 x 8 frames.
    ASSERT_TRUE(makeGif(path(), QStringLiteral("five.gif"), {{red, 10}, {lime, 10}, {blue, 10}, {red, 10}, {lime, 10}}));
    GifEngine probe(path("five.gif"), &scheduler);
    settle(probe);
    // Measured on a decoded frame instead of computed, because the bytes depend on the pixel
    // format the decoder chose.
    const qint64 frameBytes = probe.currentFrame().sizeInBytes();
    ASSERT_GT(frameBytes, 0);
    for (const auto& [budget, kept] : std::vector<std::pair<qint64, int>>{{0, 0}, {2 * frameBytes, 2}, {5 * frameBytes, 5}}) {
        // The byte budget is the fourth argument. With room for two frames, showing all five must
        // leave exactly two kept.
        GifEngine engine(path("five.gif"), &scheduler, nullptr, budget);
        for (int i = 0; i < 5; ++i) {
            engine.loadFrame(i);
            settle(engine);
        }
        EXPECT_EQ(engine.cachedFrameCount(), kept) << budget;
        EXPECT_LE(engine.cachedFrameBytes(), budget);
        // Frames outside the cache are decoded again, and right.
        for (int i : {4, 1, 0, 3, 2}) {
            engine.loadFrame(i);
            settle(engine);
        }
        EXPECT_EQ(colourOf(engine.currentFrame()), blue) << budget;
        engine.loadFrame(4);
        settle(engine);
        EXPECT_EQ(colourOf(engine.currentFrame()), lime) << budget;
    }
}

TEST_F(GifEngineTest, LargeFramesOfAShortAnimationStayWithinTheDefaultBudget)
{
    // 49 frames of 700 x 700: about 96 MB if every one were kept.
    QFile big(path("big.gif"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Written directly at 700 * 700 * 4 = 1,960,000 bytes per decoded frame, so the frame count is
    // below the limit of 50 and only the byte budget can bring frames down.
    big.write(solidFramesGif(700, 700, 49));
    big.close();
    GifEngine engine(path("big.gif"), &scheduler);
    ASSERT_EQ(engine.frameCount(), 49);
    for (int i = 0; i < 49; ++i) {
        engine.loadFrame(i);
        settle(engine);
    }
    EXPECT_GT(engine.cachedFrameCount(), 0);
    EXPECT_LE(engine.cachedFrameBytes(), GifEngine::defaultFrameBudgetBytes);
    // Some frames are kept but not all 49, so the budget and not the count rule decided.
    EXPECT_LT(engine.cachedFrameCount(), 49);
    engine.loadFrame(48);
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), red);
    engine.loadFrame(47);
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), lime);
}

TEST_F(GifEngineTest, LoadingASecondFileShowsOnlyThatFile)
{
    ASSERT_TRUE(makeGif(path(), QStringLiteral("second.gif"), {{blue, 40}, {red, 50}}));
    GifEngine engine(threeFrames(), &scheduler);
    engine.play();
    settle(engine);
    scheduler.advance(0.1001);
    settle(engine);
    // Frame 2 was decoded ahead by the settle before, so it shows and is cached within this tick.
    scheduler.advance(0.2001); // frames 0 to 2 shown and kept
    ASSERT_EQ(engine.cachedFrameCount(), 3);

    // Loading while playing has to stop the timer and drop the old frames, the index and the
    // durations together. A leftover of any one would mix the two files.
    engine.load(path("second.gif"));
    EXPECT_EQ(engine.frameCount(), 2);
    EXPECT_TRUE(engine.currentFrame().isNull()) << "no frame of the old file shows";
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), blue);
    EXPECT_NEAR(engine.totalDuration(), 0.9, 1e-9);
    EXPECT_EQ(engine.currentIndex(), 0);
    EXPECT_EQ(engine.progress(), 0.0);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    engine.loadFrame(1);
    settle(engine);
    EXPECT_EQ(colourOf(engine.currentFrame()), red);
    engine.loadFrame(2); // only the old file had a third frame
    // An index past the end is ignored, and frame 1 stays current.
    EXPECT_EQ(engine.currentIndex(), 1);
}

TEST_F(GifEngineTest, AFailedLoadLeavesNothingOfThePreviousFile)
{
    QFile junk(path("junk.gif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();
    for (const QString& file : {path("missing.gif"), path("junk.gif")}) {
        GifEngine engine(threeFrames(), &scheduler);
        engine.play();
        int changes = 0;
        QObject::connect(&engine, &GifEngine::changed, [&changes] { ++changes; });
        engine.load(file);
        // Listeners must hear of the failed load, or they would go on showing the old picture.
        EXPECT_GE(changes, 1);
        EXPECT_EQ(engine.frameCount(), 0) << file.toStdString();
        EXPECT_TRUE(engine.frameDurations().empty());
        EXPECT_EQ(engine.totalDuration(), 0.0);
        EXPECT_TRUE(engine.currentFrame().isNull());
        EXPECT_EQ(engine.cachedFrameCount(), 0);
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(scheduler.pendingCount(), 0);
        // Index 1 was valid in the previous file and must not bring back its picture.
        engine.loadFrame(1);
        EXPECT_TRUE(engine.currentFrame().isNull());
    }
}

} // namespace

TEST_F(GifEngineTest, CachedFramesAreAMemberOfTheSharedMediaBudget)
{
    ASSERT_TRUE(makeGif(path(), QStringLiteral("five.gif"), {{red, 10}, {lime, 10}, {blue, 10}, {red, 10}, {lime, 10}}));
    // This engine only measures a frame: it has no room to keep one and joins no shared budget.
    GifEngine probe(path("five.gif"), &scheduler, nullptr, 0, nullptr);
    settle(probe);
    const qint64 frameBytes = probe.currentFrame().sizeInBytes();
    ASSERT_GT(frameBytes, 0);

    // Room for three frames in all: an image cache and the engine share it.
    MemoryBudget budget(3 * frameBytes);
    // The image cache's own limit is far out of reach, so only the shared budget can force entries
    // out.
    ImageMemoryCache images(100 * frameBytes, ImageMemoryCache::noCountLimit, &budget);
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    // The two pictures go in first and are the oldest entries when the engine starts to add its
    // frames.
    images.insert(QStringLiteral("a"), picture, frameBytes);
    images.insert(QStringLiteral("b"), picture, frameBytes);
    {
        GifEngine engine(path("five.gif"), &scheduler, nullptr, GifEngine::defaultFrameBudgetBytes, &budget);
        EXPECT_EQ(budget.memberCount(), 2);
        settle(engine);
        // Frame 0 fills the third place. Frames 1 and 2 push out the pictures a and b, and frames
        // 3 and 4 push out frames 0 and 1, so frames 2, 3 and 4 remain.
        for (int i = 1; i < 5; ++i) {
            engine.loadFrame(i);
            settle(engine);
        }
        // The engine's frames count, and the least recently used entries of
        // both members gave way.
        EXPECT_LE(budget.usedBytes(), budget.maxBytes());
        EXPECT_EQ(images.count(), 0);
        EXPECT_EQ(engine.cachedFrameCount(), 3);
        EXPECT_EQ(budget.usedBytes(), engine.cachedFrameBytes());

        // A frame shown again is recent; the image cache pushes out the others.
        engine.loadFrame(2);
        settle(engine);
        images.insert(QStringLiteral("c"), picture, frameBytes);
        images.insert(QStringLiteral("d"), picture, frameBytes);
        // Loading frame 2 again made it the newest, so c and d pushed out frames 3 and 4.
        EXPECT_EQ(engine.cachedFrameCount(), 1);
        EXPECT_EQ(images.count(), 2);
        engine.loadFrame(2);
        settle(engine);
        EXPECT_EQ(colourOf(engine.currentFrame()), blue);
        // Frame 4 was pushed out and has to be decoded again.
        engine.loadFrame(4);
        settle(engine);
        EXPECT_EQ(colourOf(engine.currentFrame()), lime);
    }
    // The destroyed engine has left the budget and taken its bytes along; only the image cache
    // still counts.
    EXPECT_EQ(budget.memberCount(), 1);
    EXPECT_EQ(budget.usedBytes(), images.totalCost());

    // Engines join the application's budget unless told otherwise.
    const int before = MemoryBudget::shared().memberCount();
    // Built without a budget argument, so it joins the shared one.
    GifEngine shared(path("five.gif"), &scheduler);
    EXPECT_EQ(MemoryBudget::shared().memberCount(), before + 1);
}

namespace {

// Frames of 0.05 s each, written directly: no image tools needed.
class GifEngineDecodingTest : public TempDirTest {
protected:
    QString write(const QString& name, const QByteArray& data)
    {
        QFile file(path(name));
        // The file closes when this function returns, so the data is on disk before a test loads
        // it.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    }
    // Holds the pool's one thread until released, so nothing decodes.
    void blockPool()
    {
        // With a single thread, the waiting task keeps every later task in the queue. One
        // gate.release() lets the queue move, and blockPool can then be called again.
        pool.setMaxThreadCount(1);
        pool.start([this] { gate.acquire(); });
    }
    void TearDown() override
    {
        // Frees a task still waiting after a test that stopped early; without it waitForDone would
        // hang. The pool must also be idle before the members go, since the semaphore is destroyed
        // before the pool.
        gate.release(10);
        pool.waitForDone();
        TempDirTest::TearDown();
    }

    ManualScheduler scheduler;
    QThreadPool pool;
    QSemaphore gate;
};

TEST_F(GifEngineDecodingTest, FramesDecodeOnAWorkerWhileTheIndexKeepsItsTime)
{
    const QString file = write(QStringLiteral("sixty.gif"), solidFramesGif(64, 64, 60));
    // Starts without a file, so that the blocked pool is in place before the first decode is asked
    // for.
    GifEngine engine(QString(), &scheduler);
    engine.setDecodePool(&pool);
    blockPool();
    engine.load(file);
    ASSERT_EQ(engine.frameCount(), 60);
    EXPECT_TRUE(engine.isDecoding());
    EXPECT_TRUE(engine.currentFrame().isNull()) << "the caller never waits for a frame";

    // The worker is stuck; the animation's clock is not.
    engine.play();
    // Three ticks of 0.05 s move the index to 3, though not one picture has been decoded.
    scheduler.advance(0.05);
    scheduler.advance(0.05);
    scheduler.advance(0.05);
    EXPECT_EQ(engine.currentIndex(), 3);
    EXPECT_NEAR(engine.progress(), 3.0 / 60.0, 1e-9);
    // The index is already at frame 3 but its picture is not there yet; this is how a caller can
    // tell.
    EXPECT_FALSE(engine.isCurrentFrameSettled());
    EXPECT_TRUE(engine.currentFrame().isNull());

    gate.release();
    settle(engine);
    EXPECT_TRUE(engine.isCurrentFrameSettled());
    EXPECT_EQ(colourOf(engine.currentFrame()), lime) << "frame 3 shows once decoded";
}

TEST_F(GifEngineDecodingTest, APlayingEngineFindsEachFrameDecodedAheadAtItsTick)
{
    // More frames than are ever cached: every frame is decoded anew.
    const QString file = write(QStringLiteral("ahead.gif"), solidFramesGif(200, 200, 60));
    GifEngine engine(file, &scheduler);
    settle(engine);
    engine.play();
    // 70 ticks over 60 frames go past the wrap: tick 60 is frame 0 and tick 70 is frame 10. As 60
    // is even, the colour can be told from the tick alone.
    for (int tick = 1; tick <= 70; ++tick) {
        // Gives the worker time to finish the frames ahead; the advance that follows must find
        // them ready.
        settle(engine);
        scheduler.advance(0.05);
        // Shown in the tick itself, before any event of the worker arrives.
        ASSERT_EQ(engine.currentIndex(), tick % 60);
        ASSERT_TRUE(engine.isCurrentFrameSettled()) << tick;
        ASSERT_EQ(colourOf(engine.currentFrame()), tick % 2 ? lime : red) << tick;
    }
    // 60 frames are over the limit of 49, so the pictures came from decoding ahead and not from
    // the cache.
    EXPECT_EQ(engine.cachedFrameCount(), 0);
    // A pause stops decoding ahead and lets go of the frames in hand.
    engine.pause();
    settle(engine);
    EXPECT_FALSE(engine.isDecoding());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(GifEngineDecodingTest, AFrameOfAFileLoadedBeforeNeverShows)
{
    const QString first = write(QStringLiteral("first.gif"), solidFramesGif(64, 64, 4));
    // Begins with lime where the first file begins with red, so a late frame of the first file
    // would show by its colour.
    const QString second = write(QStringLiteral("second.gif"), solidFramesGif(64, 64, 4, true));
    GifEngine engine(QString(), &scheduler);
    engine.setDecodePool(&pool);
    blockPool();
    engine.load(first);
    engine.load(second); // the first file's frame is still waiting for the worker
    QStringList shown;
    QObject::connect(&engine, &GifEngine::changed, [&] {
        if (!engine.currentFrame().isNull())
            shown << colourOf(engine.currentFrame());
    });
    gate.release();
    settle(engine);
    // Both files' tasks have now run and their events are delivered, so a stale frame has had its
    // chance to appear.
    pool.waitForDone();
    QCoreApplication::processEvents();
    // Exactly one picture was announced, and it came from the second file.
    EXPECT_EQ(shown, QStringList{lime});
    EXPECT_EQ(colourOf(engine.currentFrame()), lime);

    // Destroyed while a frame decodes: the late result goes nowhere.
    blockPool();
    {
        GifEngine doomed(QString(), &scheduler);
        doomed.setDecodePool(&pool);
        doomed.load(first);
        EXPECT_TRUE(doomed.isDecoding());
    }
    // The decode runs only now, after its engine is gone. The test passes if the result is dropped
    // without touching that engine.
    gate.release();
    pool.waitForDone();
    QCoreApplication::processEvents();
}

} // namespace
