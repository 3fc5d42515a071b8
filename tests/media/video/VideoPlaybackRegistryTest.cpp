#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"

#include "ColourAssert.h"
#include "JobLog.h"
#include "VideoFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QUrl>
#include <QWebEngineView>

#include <cmath>
#include <limits>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Without a GPU the offscreen platform can only draw web views in software;
// this must be chosen before the first view exists.
const bool softwareQuick = [] {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    return true;
}();

const QUuid card = QUuid::createUuid();

TEST(VideoPlaybackRegistry, RemovingTheLastPlayerRemovesTheEntry)
{
    VideoPlaybackRegistry registry;
    QMediaPlayer first, second;
    EXPECT_EQ(registry.player(card), nullptr);
    registry.addPlayer(&first, card);
    registry.addPlayer(&second, card);
    registry.addPlayer(&first, card); // once only
    EXPECT_EQ(registry.player(card), &first) << "none playing: the first";

    registry.removePlayer(&first, card);
    EXPECT_TRUE(registry.hasPlayerEntry(card));
    EXPECT_EQ(registry.player(card), &second);
    registry.removePlayer(&second, card);
    EXPECT_FALSE(registry.hasPlayerEntry(card));
    EXPECT_EQ(registry.player(card), nullptr);
    registry.removePlayer(&second, card); // nothing to remove
    registry.removePlayer(&second, QUuid::createUuid());
}

TEST(VideoPlaybackRegistry, ReleasedObjectsReadAsAbsent)
{
    VideoPlaybackRegistry registry;
    {
        QMediaPlayer player;
        QWebEngineView view;
        registry.addPlayer(&player, card);
        registry.addWebView(&view, card);
        EXPECT_EQ(registry.webView(card), &view);
    }
    EXPECT_TRUE(registry.hasPlayerEntry(card));
    EXPECT_TRUE(registry.hasWebViewEntry(card));
    EXPECT_EQ(registry.player(card), nullptr);
    EXPECT_EQ(registry.webView(card), nullptr);

    QWebEngineView other;
    registry.addWebView(&other, card);
    EXPECT_EQ(registry.webView(card), &other);
    registry.removeWebView(&other, card);
    EXPECT_FALSE(registry.hasWebViewEntry(card));
}

TEST(VideoPlaybackRegistry, RemembersOnlyUsablePauseTimes)
{
    VideoPlaybackRegistry registry;
    EXPECT_FALSE(registry.lastPlaybackTime(card));
    EXPECT_TRUE(registry.setLastPlaybackTime(card, 2.25));
    const double rejected[] = {-0.5, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    for (double seconds : rejected)
        EXPECT_FALSE(registry.setLastPlaybackTime(card, seconds)) << seconds;
    EXPECT_EQ(registry.lastPlaybackTime(card), 2.25);
    EXPECT_TRUE(registry.setLastPlaybackTime(card, 0.0));
    EXPECT_EQ(registry.lastPlaybackTime(card), 0.0);

    registry.clearPlaybackSnapshot(card);
    EXPECT_FALSE(registry.lastPlaybackTime(card));
    registry.clearPlaybackSnapshot(card);

    QMediaPlayer player;
    QWebEngineView view;
    registry.addPlayer(&player, card);
    registry.addWebView(&view, card);
    registry.setLastPlaybackTime(card, 1.0);
    registry.removeAll();
    EXPECT_FALSE(registry.hasPlayerEntry(card));
    EXPECT_FALSE(registry.hasWebViewEntry(card));
    EXPECT_FALSE(registry.lastPlaybackTime(card));
}

class PlayingRegistryTest : public TempDirTest {};

TEST_F(PlayingRegistryTest, ThePlayingPlayerIsChosen)
{
    if (!hasFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString file = path("seq.mp4");
    ASSERT_TRUE(makeColourSequence(file));
    VideoPlaybackRegistry registry;
    QMediaPlayer idle, playing;
    playing.setSource(QUrl::fromLocalFile(file));
    registry.addPlayer(&idle, card);
    registry.addPlayer(&playing, card);
    EXPECT_EQ(registry.player(card), &idle);

    playing.play();
    QElapsedTimer bound;
    bound.start();
    while (!VideoPlaybackRegistry::isPlaying(&playing) && bound.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!VideoPlaybackRegistry::isPlaying(&playing))
        GTEST_SKIP() << "no media backend can play here";
    EXPECT_EQ(registry.player(card), &playing);
    playing.pause();
    EXPECT_EQ(registry.player(card), &idle);
}

TEST(VideoFrameProviderWebView, AWebViewIsSnapshottedInsteadOfDecoding)
{
    VideoPlaybackRegistry registry;
    VideoFrameProvider frames(registry);
    JobLog jobs(&frames, &VideoFrameProvider::jobStarted);
    QWebEngineView view;
    view.resize(120, 80);
    bool loaded = false;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&loaded] { loaded = true; });
    view.setHtml(QStringLiteral("<html><body style='margin:0;background:#0000ff'></body></html>"));
    view.show();
    QElapsedTimer bound;
    bound.start();
    while (!loaded && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(loaded);
    // The web process paints in its own time: wait until the view shows the page.
    while (colourName(view.grab().toImage(), 60, 40) != QStringLiteral("blue") && bound.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    VideoCardRef ref;
    ref.id = card;
    ref.isVideo = true;
    int resolves = 0;
    ref.resolveVideoPath = [&resolves]() -> std::optional<QString> {
        ++resolves;
        return QStringLiteral("/nonexistent.mp4");
    };
    registry.addWebView(&view, card);
    registry.setLastPlaybackTime(card, 1.0);

    // Two requests on this path take two snapshots.
    int answers = 0;
    std::optional<QImage> last;
    for (int i = 0; i < 2; ++i) {
        frames.removeCurrentFrame(card);
        frames.currentFrameImage(ref, nullptr, [&](const std::optional<QImage>& image) {
            ++answers;
            last = image;
        });
    }
    bound.restart();
    while (answers < 2 && bound.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(answers, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), QSize(120, 80));
    EXPECT_EQ(colourName(*last, 60, 40), QStringLiteral("blue"));
    EXPECT_EQ(jobs.count(), 2);
    for (const auto& job : jobs.jobs)
        EXPECT_EQ(job.second, -1.0) << "no decode at the remembered time";
    EXPECT_EQ(resolves, 0);
    EXPECT_TRUE(frames.cache().contains(ref.currentFrameKey()));

    // A prewarm snapshots after the current event, through a job.
    frames.removeCurrentFrame(card);
    frames.prewarmCurrentFrame(ref, 2.0);
    EXPECT_TRUE(frames.hasJob(ref.currentFrameKey()));
    bound.restart();
    while (frames.hasJob(ref.currentFrameKey()) && bound.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(frames.cache().contains(ref.currentFrameKey()));
    EXPECT_EQ(resolves, 0);
}

} // namespace
