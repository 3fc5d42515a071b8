/*
 * Covers the players' control bar: its time text, its mouse handling and its painting. Mouse
 * events on the scrubber come out as drag signals carrying a fraction from 0 to 1, and a click on
 * the button as a toggle request, all read through signal spies. The bar is resized first, because
 * the tests aim at the rectangles it reports.
 */
#include "views/players/PlaybackControlBar.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane;

namespace {

struct TimeCase {
    double seconds;
    const char* text;
};

class FormatTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FormatTimeTest, Text)
{
    EXPECT_EQ(formatTime(GetParam().seconds), QString::fromLatin1(GetParam().text)) << GetParam().seconds;
}

// Fractions are cut, not rounded, so 59.99 reads 0:59. Minutes are not split into hours: 3725 = 62
// * 60 + 5. Infinity, NaN and negative times read 0:00. Huge values stop at a ceiling: 16666666 *
// 60 + 40 = 1000000000 seconds.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatTimeTest,
    ::testing::Values(TimeCase{std::numeric_limits<double>::infinity(), "0:00"},
                      TimeCase{std::numeric_limits<double>::quiet_NaN(), "0:00"}, TimeCase{0, "0:00"},
                      TimeCase{5.9, "0:05"}, TimeCase{59.99, "0:59"}, TimeCase{60, "1:00"}, TimeCase{3725, "62:05"},
                      TimeCase{6000, "100:00"}, TimeCase{-5, "0:00"}, TimeCase{1e300, "16666666:40"}));

TEST(PlaybackControlBarTest, APressIsADragAndPositionsAreClamped)
{
    PlaybackControlBar bar;
    bar.resize(420, 48);
    QSignalSpy started(&bar, &PlaybackControlBar::dragStarted);
    QSignalSpy changed(&bar, &PlaybackControlBar::dragChanged);
    QSignalSpy ended(&bar, &PlaybackControlBar::dragEnded);
    const QRectF scrubber = bar.scrubberRect();
    ASSERT_GT(scrubber.width(), 50);
    const QPoint middle = scrubber.center().toPoint();
    // The press alone starts a drag and reports a position. The middle gives about 0.5, with 0.02
    // of slack for rounding to whole pixels.
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, middle);
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_NEAR(changed.last().at(0).toDouble(), 0.5, 0.02);
    QTest::mouseMove(&bar, QPoint(int(scrubber.right()) + 80, middle.y()));
    // Released 80 pixels left of the track after a move 80 pixels past its right end. The end
    // value comes from the release point, clamped to 0.0, and not from the last move.
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(int(scrubber.left()) - 80, middle.y()));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_DOUBLE_EQ(ended.last().at(0).toDouble(), 0.0);
    EXPECT_EQ(started.count(), 1);

    QSignalSpy toggled(&bar, &PlaybackControlBar::togglePlayRequested);
    QTest::mouseClick(&bar, Qt::LeftButton, Qt::NoModifier, bar.buttonRect().center().toPoint());
    EXPECT_EQ(toggled.count(), 1);
}

TEST(PlaybackControlBarTest, FillStaysOnTheTrack)
{
    PlaybackControlBar bar;
    bar.resize(420, 48);
    // Three times the full range, which must paint like 1.0.
    bar.setProgress(3.0);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels and render() paints over what is there, so it is cleared
    // first.
    image.fill(Qt::transparent);
    bar.render(&image);
    const QRectF scrubber = bar.scrubberRect();
    const int y = int(scrubber.center().y());
    const QColor accent = bar.palette().color(QPalette::Highlight);
    EXPECT_EQ(image.pixelColor(int(scrubber.right()) - 3, y).rgb(), accent.rgb());
    // Beyond the track's end only the strip's background shows.
    EXPECT_NE(image.pixelColor(int(scrubber.right()) + 6, y).rgb(), accent.rgb());
}

} // namespace
