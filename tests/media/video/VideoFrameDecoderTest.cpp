/*
 * Clips generated with ffmpeg are decoded to single images, and the size and colours of those
 * images are checked. A decode takes a path, a time in seconds and a bound in pixels, optionally
 * with a tolerance, and gives either an image or an error message. The clips are built so that a
 * wrong frame, a lost rotation or a wrong scale shows as a different colour or size. Each test
 * makes its own files in the temporary directory.
 */
#include "media/video/VideoFrameDecoder.h"

#include "ColourAssert.h"
#include "VideoFixtures.h"
#include "support/TempDir.h"

#include <QFile>
#include <QImage>

#include <cmath>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class VideoFrameDecoderTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        if (!hasFfmpeg())
            GTEST_SKIP() << "ffmpeg is not installed";
    }
};

TEST_F(VideoFrameDecoderTest, RotatedMp4ComesOutUprightLikeFfmpegShowsIt)
{
    const QString plain = path("plain.mp4");
    ASSERT_TRUE(makeHalves(plain));
    struct Case {
        int degrees;
        QSize size;
    };
    // Quarter turns swap the sides, so 320x160 becomes 160x320 at 90 and 270 degrees and stays as
    // it is at 0 and 180.
    for (const Case& c : {Case{0, {320, 160}}, Case{90, {160, 320}}, Case{180, {320, 160}}, Case{270, {160, 320}}}) {
        SCOPED_TRACE(c.degrees);
        const QString rotated = path(QStringLiteral("rot%1.mp4").arg(c.degrees));
        const QString reference = path(QStringLiteral("rot%1.png").arg(c.degrees));
        ASSERT_TRUE(withRotation(plain, rotated, c.degrees));
        // Ffmpeg's own picture settles the direction of the turn: 90 and 270 degrees give the same
        // size and differ only in which half is red.
        ASSERT_TRUE(referenceFrame(rotated, reference));
        const QImage expected(reference);
        ASSERT_FALSE(expected.isNull());

        auto frame = VideoFrameDecoder::decodeFrame(rotated, 0.0, 1920);
        ASSERT_TRUE(frame.ok()) << frame.errorString().toStdString();
        // The fixed size guards the reference as well. If the rotation had not been written to the
        // file, both pictures would be 320x160 and agree with each other, but not with the
        // quarter-turn cases.
        EXPECT_EQ(frame->size(), c.size);
        EXPECT_EQ(frame->size(), expected.size());
        // Every quadrant shows the colour ffmpeg shows there.
        for (const auto& [fx, fy] : {std::pair{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}}) {
            // The points are quadrant centres, for example x 80 and 240, y 40 and 120 in a 320x160
            // picture. They stay clear of the edge between red and blue, where compression blends
            // the colours.
            const int x = int(fx * expected.width());
            const int y = int(fy * expected.height());
            EXPECT_EQ(colourName(*frame, x, y), colourName(expected, x, y)) << "at " << x << "," << y;
        }
    }
}

TEST_F(VideoFrameDecoderTest, ExactFramesFollowTheTimeInMp4AndWebm)
{
    for (const auto& [name, codec] : {std::pair{"seq.mp4", "libx264"}, {"seq.webm", "libvpx-vp9"}}) {
        SCOPED_TRACE(name);
        const QString file = path(QString::fromLatin1(name));
        ASSERT_TRUE(makeColourSequence(file, QString::fromLatin1(codec)));
        struct Case {
            double seconds;
            const char* colour;
        };
        // 0.55 and 1.05 fall between two frames at 10 fps. 60.0 is past the three-second end and
        // must give the last colour, while -3.0 must give the first.
        for (const Case& c : {Case{0.0, "red"}, Case{0.55, "red"}, Case{1.05, "green"}, Case{1.5, "green"},
                              Case{2.5, "blue"}, Case{60.0, "blue"}, Case{-3.0, "red"}}) {
            // The clip has one key frame, at the start, so stopping at the nearest key frame would
            // give red throughout; the green and blue cases need the frames after it decoded.
            auto frame = VideoFrameDecoder::decodeFrame(file, c.seconds, 1920, VideoFrameDecoder::Tolerance::Exact);
            ASSERT_TRUE(frame.ok()) << c.seconds << ": " << frame.errorString().toStdString();
            EXPECT_EQ(centreColour(*frame), QString::fromLatin1(c.colour)) << "at " << c.seconds << " s";
            EXPECT_EQ(frame->size(), QSize(64, 48));
        }
    }
}

TEST_F(VideoFrameDecoderTest, ScalesDownToFitButNeverUp)
{
    const QString file = path("halves.mp4");
    ASSERT_TRUE(makeHalves(file));
    struct Case {
        int maxPixel;
        QSize expected;
    };
    // A bound of 100 scales by 100/320, which turns 160 into 50. A bound of 1920 exceeds the
    // longer side and leaves the picture alone.
    for (const Case& c : {Case{100, {100, 50}}, Case{1920, {320, 160}}, Case{160, {160, 80}}}) {
        auto frame = VideoFrameDecoder::decodeFrame(file, 0.0, c.maxPixel);
        ASSERT_TRUE(frame.ok());
        EXPECT_EQ(frame->size(), c.expected) << c.maxPixel;
    }
    // The bound applies to the upright picture.
    ASSERT_TRUE(withRotation(file, path("rot.mp4"), 90));
    // Upright, the picture is 160x320, so its height is brought to 100 and its width to 50; a lost
    // rotation would give 100x50.
    auto rotated = VideoFrameDecoder::decodeFrame(path("rot.mp4"), 0.0, 100);
    ASSERT_TRUE(rotated.ok());
    EXPECT_EQ(rotated->size(), QSize(50, 100));
}

TEST_F(VideoFrameDecoderTest, UnreadableInputsFailWithAMessage)
{
    QFile text(path("notes.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a video at all");
    text.close();
    // A valid media file with sound but no video stream, unlike the plain text above, which is no
    // media file at all.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=0.5"), path("tone.m4a")}));
    QFile truncated(path("cut.mp4"));
    ASSERT_TRUE(makeHalves(path("whole.mp4")));
    {
        QFile whole(path("whole.mp4"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
        // Ffmpeg by default writes an MP4's index after the media data, so the first third begins
        // like a real file but lacks the index.
        truncated.write(whole.read(whole.size() / 3));
        // Closing flushes the bytes to disk before the decoder opens the file by name.
        truncated.close();
    }
    for (const QString& file : {path("missing.mp4"), path("notes.mp4"), path("tone.m4a"), path("cut.mp4")}) {
        auto frame = VideoFrameDecoder::decodeFrame(file, 0.0, 1920);
        EXPECT_FALSE(frame.ok()) << file.toStdString();
        EXPECT_FALSE(frame.errorString().isEmpty());
    }
}

} // namespace
