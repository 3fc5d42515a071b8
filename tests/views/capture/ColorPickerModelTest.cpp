/*
 * Checks the colour picker's rules as plain calls, with no widget or event loop. Static functions
 * cover sampling a frozen picture, the outcome of clicks and Return, the placing of badge and
 * strip, and the wheel steps; each answer depends on the arguments alone. The badge format and the
 * modifier keys are the exception: they live in a model object, so the order of handleModifiers
 * calls matters there.
 */
#include "views/capture/ColorPickerModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane;

namespace {

using Report = ColorPickerModel::Report;

TEST(ColorPickerModel, SamplesTheFrozenPixelAtEachAxissOwnRatio)
{
    // 200x100 pixels for 100x100 points: x at ratio 2, y at ratio 1.
    QImage frozen(200, 100, QImage::Format_RGB32);
    frozen.fill(Qt::black);
    frozen.setPixelColor(21, 7, QColor(0xFF, 0x57, 0x33));
    // x is 10.6 * 2 = 21.2 and y is 7.9 * 1, which land in pixel (21, 7). The fractions are
    // dropped, not rounded: rounding 7.9 up would read the black pixel in row 8.
    EXPECT_EQ(ColorPickerModel::sampledColor(frozen, QSizeF(100, 100), QPointF(10.6, 7.9)), QColor(0xFF, 0x57, 0x33));
    // Clamped to the picture; nothing without a picture or a size.
    EXPECT_EQ(ColorPickerModel::sampledColor(frozen, QSizeF(100, 100), QPointF(-30, 500)), QColor(Qt::black));
    EXPECT_FALSE(ColorPickerModel::sampledColor(QImage(), QSizeF(100, 100), QPointF(1, 1)));
    EXPECT_FALSE(ColorPickerModel::sampledColor(frozen, QSizeF(0, 0), QPointF(1, 1)));
    // NaN needs its own refusal, since it compares false with both edges and a clamp would let it
    // through.
    EXPECT_FALSE(ColorPickerModel::sampledColor(frozen, QSizeF(100, 100),
                                                QPointF(std::numeric_limits<double>::quiet_NaN(), 1)));
}

TEST(ColorPickerModel, OptionCyclesTheBadgeOncePerPress)
{
    ColorPickerModel model;
    const QColor red(255, 0, 0);
    EXPECT_EQ(model.badgeText(red), QStringLiteral("HEX #FF0000"));
    // The arguments are Option, then Command, as they are now held. The result tells whether
    // anything changed, and the format steps only when Option goes from up to down, so each
    // further step needs a release first.
    EXPECT_TRUE(model.handleModifiers(true, false));
    EXPECT_EQ(model.badgeText(red), QStringLiteral("RGB 255, 0, 0"));
    EXPECT_FALSE(model.handleModifiers(true, false)); // held: no second step
    model.handleModifiers(false, false);
    model.handleModifiers(true, false);
    EXPECT_EQ(model.badgeText(red), QStringLiteral("HSL 0, 100%, 50%"));
    model.handleModifiers(false, false);
    model.handleModifiers(true, false);
    EXPECT_EQ(model.badgeText(red), QStringLiteral("HEX #FF0000"));

    // Option is still down from the last step, so only Command changes in these two calls; that
    // alone makes the result true.
    EXPECT_TRUE(model.handleModifiers(true, true));
    EXPECT_TRUE(model.isCommandPressed());
    EXPECT_TRUE(model.handleModifiers(true, false));
    EXPECT_FALSE(model.isCommandPressed());
}

TEST(ColorPickerModel, ClicksAndReturnReportWhatTheFlowDoes)
{
    const QColor c(1, 2, 3);
    struct Case {
        const char* name;
        ColorPickerModel::Outcome outcome;
        Report report;
        bool carriesColour;
    };
    // The last argument of click, and the only one of returnPressed, is true when no batch is
    // pending. Command takes precedence over a pending batch: the colour is added, not committed.
    // Return commits without a colour, because no pixel was chosen.
    const Case cases[] = {
        {"nothing to read", ColorPickerModel::click(std::nullopt, false, true), Report::cancel, false},
        {"command-click", ColorPickerModel::click(c, true, false), Report::addedToBatch, true},
        {"click with a batch", ColorPickerModel::click(c, false, false), Report::commitBatch, true},
        {"plain click", ColorPickerModel::click(c, false, true), Report::picked, true},
        {"return, batch", ColorPickerModel::returnPressed(false), Report::commitBatch, false},
        {"return, no batch", ColorPickerModel::returnPressed(true), Report::none, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.outcome.report, k.report) << k.name;
        EXPECT_EQ(k.outcome.color.has_value(), k.carriesColour) << k.name;
    }
}

TEST(ColorPickerModel, BadgeAndStripStayOnScreen)
{
    const QSizeF bounds(1000, 800);
    const QSizeF text(80, 14);
    // Centred 8 points below the loupe: width 80 + 16 + 28, height 28.
    EXPECT_EQ(ColorPickerModel::badgeRect(QRectF(100, 100, 200, 200), text, bounds, false),
              QRectF(200 - 62, 308, 124, 28));
    // At the bottom right edge it is pushed back, leaving room for the strip.
    const QRectF corner = ColorPickerModel::badgeRect(QRectF(900, 700, 200, 200), text, bounds, true);
    // Centred, the badge would run from x 938 to 1062, so it moves left to 868, 8 points short of
    // the edge. Vertically 58 is its own 28 plus 30 for the strip, which is 24 high: the top is
    // 734, and 734 + 58 = 792 keeps the same margin.
    EXPECT_EQ(corner, QRectF(1000 - 124 - 8, 800 - 58 - 8, 124, 28));
    const QRectF strip = ColorPickerModel::stripRect(corner, 3, bounds);
    EXPECT_EQ(strip.size(), QSizeF(72, 24));
    EXPECT_LE(strip.bottom(), 800 - 8);

    struct Widths {
        int n;
        double strip;
        double segment;
    };
    // Each colour gets 24 points until the strip reaches 96; from there the segments share that
    // width, so six get 96 / 6 = 16 each.
    for (const Widths& w : {Widths{1, 24, 24}, Widths{2, 48, 24}, Widths{4, 96, 24}, Widths{6, 96, 16}}) {
        EXPECT_EQ(ColorPickerModel::stripRect(QRectF(300, 300, 100, 28), w.n, bounds).width(), w.strip) << w.n;
        const auto segments = ColorPickerModel::stripSegmentWidths(w.n);
        // Must stop the test on a mismatch, since front() on an empty vector is undefined.
        ASSERT_EQ(int(segments.size()), w.n);
        EXPECT_DOUBLE_EQ(segments.front(), w.segment) << w.n;
    }
    EXPECT_TRUE(ColorPickerModel::stripSegmentWidths(0).empty());
}

TEST(ColorPickerModel, WheelStepsAndStoredValuesOutOfRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double result, expected;
    };
    // Results are held to 1 to 40 for the zoom and 100 to 500 for the size, even when the stored
    // value starts outside: 900 gives 500 and 20 gives 100. NaN falls back to the lower limit of
    // the size.
    const Case cases[] = {
        {"zoom up", ColorPickerModel::nextZoom(10, 1), 11},
        {"zoom at its top", ColorPickerModel::nextZoom(40, 3), 40},
        {"zoom 0 stored", ColorPickerModel::nextZoom(0, -1), 1},
        {"tiny wheel ignored", ColorPickerModel::nextZoom(10, 0.1), 10},
        {"size down", ColorPickerModel::nextSize(200, -2), 190},
        {"size stored above, either way", ColorPickerModel::nextSize(900, 1), 500},
        {"size stored below", ColorPickerModel::nextSize(20, -1), 100},
        {"size not a number", ColorPickerModel::nextSize(nan, 1), 100},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.result, c.expected) << c.name;
}

} // namespace
