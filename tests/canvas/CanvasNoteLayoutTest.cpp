/*
 * Checks the geometry and font choices for drawing a note and its style bar. The layout functions
 * are called as pure calculations on sizes, rectangles and styles, so nothing is painted. Font
 * expectations are derived from the font database of the running machine, because the installed
 * families differ between systems. The placement cases spell out their sums, so that gap, margin
 * and bar size can be read from them.
 */
#include "canvas/CanvasNoteLayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QtNumeric>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quorvane::test {
namespace {

// Styles 0, 1 and 2 take 10, 25 and 50 percent of the shorter side and style 3 gives square
// corners; any other number falls back to style 0. A side below 1, negative or infinite counts as
// 1, so 100 x -40 in style 0 gives 0.1.
TEST(CanvasNoteLayout, CornerRadiusFollowsTheStoredStyleOverTheShorterSide)
{
    struct Case {
        int style;
        QSizeF size;
        double radius;
    };
    const Case cases[] = {
        {0, {200, 100}, 10}, {1, {200, 100}, 25}, {2, {200, 100}, 50}, {3, {200, 100}, 0},
        {7, {200, 100}, 10}, {-1, {200, 100}, 10}, {2, {0.5, 0.5}, 0.5}, {0, {100, -40}, 0.1},
        {1, {qInf(), 40}, 0.25}, // a side that is no number counts as none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.size.width() << "x" << c.size.height());
        EXPECT_DOUBLE_EQ(CanvasNoteLayout::cornerRadius(c.style, c.size), c.radius);
    }
}

TEST(CanvasNoteLayout, AlignmentAndTextRoom)
{
    EXPECT_EQ(CanvasNoteLayout::alignment(QStringLiteral("center")), Qt::AlignHCenter);
    EXPECT_EQ(CanvasNoteLayout::alignment(QStringLiteral("trailing")), Qt::AlignRight);
    EXPECT_EQ(CanvasNoteLayout::alignment(QStringLiteral("leading")), Qt::AlignLeft);
    // A word the layout does not know falls back to the left.
    EXPECT_EQ(CanvasNoteLayout::alignment(QStringLiteral("justified")), Qt::AlignLeft);
    // The text is inset by 8 on every side: 200 - 16 = 184 and 40 - 16 = 24. A note 12 wide would
    // have -4 left, which must come out as an empty rectangle.
    EXPECT_EQ(CanvasNoteLayout::textRect({200, 40}), QRectF(8, 8, 184, 24));
    EXPECT_TRUE(CanvasNoteLayout::textRect({12, 40}).isEmpty());
}

TEST(CanvasNoteLayout, FontIsTheNamedFamilyElseTheSystemFontWithItsTraitsAndFractionalSize)
{
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    CanvasNoteStyle style;
    style.fontSize = 21.5;
    EXPECT_EQ(CanvasNoteLayout::font(style).family(), system);
    // The stored size is in pixels at 96 per inch while the font is set in points at 72 per inch:
    // 21.5 becomes 16.125 points, and the product turns it back. The fraction must survive, so the
    // size can't go through an integer.
    EXPECT_DOUBLE_EQ(CanvasNoteLayout::font(style).pointSizeF() * 96.0 / 72.0, 21.5);

    style.fontFamily = QStringLiteral("No Such Family 7f3a");
    EXPECT_EQ(CanvasNoteLayout::font(style).family(), system);

    const QStringList families = QFontDatabase::families();
    // Calling last() on an empty list is invalid, so the test has to stop here if no fonts are
    // installed.
    ASSERT_FALSE(families.isEmpty());
    style.fontFamily = families.last();
    style.bold = true;
    style.italic = true;
    style.underline = true;
    const QFont named = CanvasNoteLayout::font(style);
    EXPECT_EQ(named.family(), families.last());
    EXPECT_TRUE(named.bold());
    EXPECT_TRUE(named.italic());
    EXPECT_TRUE(named.underline());

    style.fontSize = std::numeric_limits<double>::quiet_NaN();
    // A size that is not a number is replaced by 16 pixels, which is 12 points.
    EXPECT_DOUBLE_EQ(CanvasNoteLayout::font(style).pointSizeF() * 96.0 / 72.0, 16.0);
}

TEST(CanvasNoteLayout, TheGenericFamiliesOfTheFontListDrawInTheFamilyTheyStandFor)
{
    // The style bar lists what the font database lists, generic names included.
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QStringList listed = QFontDatabase::families();
    struct Case {
        const char* name;
        bool fixedPitch;
    };
    for (const Case& c : {Case{"Serif", false}, Case{"Sans Serif", false}, Case{"Monospace", true}}) {
        const QString name = QString::fromLatin1(c.name);
        // Generic names are listed only on some platforms, so a missing one is passed over rather
        // than failed.
        if (!listed.contains(name))
            continue;
        CanvasNoteStyle style;
        style.fontFamily = name;
        const QFont font = CanvasNoteLayout::font(style);
        EXPECT_TRUE(QFontDatabase::hasFamily(font.family())) << c.name << " -> " << font.family().toStdString();
        EXPECT_EQ(CanvasNoteLayout::resolvedFamily(name), font.family()) << c.name;
        if (c.fixedPitch) {
            // QFontInfo describes the font that was actually matched, whereas QFont would only
            // repeat what was requested.
            EXPECT_TRUE(QFontInfo(font).fixedPitch()) << c.name;
        }
    }
    CanvasNoteStyle serif;
    serif.fontFamily = QStringLiteral("Serif");
    if (listed.contains(serif.fontFamily)) {
        EXPECT_NE(CanvasNoteLayout::font(serif).family(), system) << "not the system font";
    }
    // An empty result is how resolvedFamily reports an unknown name; font() then uses the system
    // family.
    EXPECT_TRUE(CanvasNoteLayout::resolvedFamily(QStringLiteral("No Such Family 7f3a")).isEmpty());
}

TEST(CanvasNoteLayout, TheFontListNamesEachFamilyOnceWithoutItsFoundry)
{
    // Covers each rule once: a bracketed suffix at the end is cut off, names that differ only in
    // case or suffix are merged into the first one seen, and brackets in the middle stay. A name
    // made only of a suffix is kept, as nothing would be left of it, and a null name is dropped.
    const QStringList installed{QStringLiteral("C059 [UKWN]"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("C059 [urw]"),  QStringLiteral("Nimbus Roman [urw]"),
                                QStringLiteral("dejavu sans"), QStringLiteral("Fira [Mono]x"),
                                QStringLiteral(" [urw]"),      QString()};
    EXPECT_EQ(CanvasNoteLayout::plainFamilies(installed),
              (QStringList{QStringLiteral("C059"), QStringLiteral("DejaVu Sans"), QStringLiteral("Nimbus Roman"),
                           QStringLiteral("Fira [Mono]x"), QStringLiteral("[urw]")}));
    // Every plain name draws in its own family.
    for (const QString& family : CanvasNoteLayout::plainFamilies(QFontDatabase::families())) {
        EXPECT_FALSE(family.endsWith(QLatin1Char(']'))) << family.toStdString();
        EXPECT_FALSE(CanvasNoteLayout::resolvedFamily(family).isEmpty()) << family.toStdString();
    }
}

TEST(CanvasNoteLayout, StyleBarGoesWhereItFitsBesideTheNoteElseAboveClamped)
{
    const QSizeF viewport(1200, 800);
    struct Case {
        const char* name;
        QRectF note;
        QSizeF viewport;
        QPointF centre;
    };
    // The default bar is 340 x 44, hence the halves 170 and 22, with a gap of 14 to the note and a
    // margin of 12 to the viewport. The sides are tried in the order above, below, right, left. In
    // the view 300 wide the bar can't fit, so its right edge is held at 300 - 12 = 288 and it runs
    // out on the left.
    const Case cases[] = {
        {"room above", {500, 300, 200, 50}, viewport, {600, 300 - 14 - 22}},
        {"near the top: below", {500, 20, 200, 50}, viewport, {600, 70 + 14 + 22}},
        {"top and bottom: right", {500, 20, 200, 760}, viewport, {700 + 14 + 170, 400}},
        {"then left", {700, 20, 480, 760}, viewport, {700 - 14 - 170, 400}},
        {"fills the view: above, clamped", {0, 0, 1200, 800}, viewport, {600, 12 + 22}},
        {"300 wide", {100, 300, 50, 50}, QSizeF(300, 800), {12 + 276 - 170, 300 - 14 - 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF p = CanvasNoteLayout::toolbarCentre(c.note, c.viewport);
        EXPECT_DOUBLE_EQ(p.x(), c.centre.x());
        EXPECT_DOUBLE_EQ(p.y(), c.centre.y());
    }
}

TEST(CanvasNoteLayout, AWiderStyleBarIsPlacedByItsOwnWidthAndNeverCoversTheNote)
{
    // A note near the left edge with no room above or below: the bar goes
    // to its right, far enough for all of its width.
    const QRectF note(30, 20, 200, 760);
    const QSizeF viewport(1200, 800);
    const QSizeF bar(425, 44);
    const QPointF p = CanvasNoteLayout::toolbarCentre(note, viewport, bar);
    // The note ends at 30 + 200 = 230, and half of the real bar width is added instead of the
    // default 170.
    EXPECT_DOUBLE_EQ(p.x(), 230 + 14 + 425 / 2.0);
    // toolbarCentre returns a centre point, so the rectangle is rebuilt around it before testing
    // for overlap.
    const QRectF drawn(p - QPointF(bar.width() / 2, bar.height() / 2), bar);
    EXPECT_FALSE(drawn.intersects(note));
    // A bar smaller than the placement size is placed as the placement size.
    EXPECT_EQ(CanvasNoteLayout::toolbarCentre(note, viewport, QSizeF(100, 20)),
              CanvasNoteLayout::toolbarCentre(note, viewport));
}

TEST(CanvasNoteLayout, DisplayBoundsHoldTheTurnedNoteAndAtLeastOnePoint)
{
    // Positions are scaled first and then shifted: 10 * 2 + 5 = 25 and 20 * 2 + 6 = 46.
    EXPECT_EQ(CanvasNoteLayout::displayBounds({10, 20, 100, 40}, 0, 2.0, {5, 6}), QRectF(25, 46, 200, 80));
    // The quarter turn is about the note's centre (50, 20), so the half sides 50 and 20 swap and
    // the box runs from 30 to 70 across and from -30 to 70 down.
    const QRectF turned = CanvasNoteLayout::displayBounds({0, 0, 100, 40}, std::numbers::pi / 2, 1.0, {0, 0});
    EXPECT_NEAR(turned.left(), 30, 1e-9);
    EXPECT_NEAR(turned.top(), -30, 1e-9);
    EXPECT_NEAR(turned.width(), 40, 1e-9);
    EXPECT_NEAR(turned.height(), 100, 1e-9);
    // A zero scale is raised to 0.0001, so 100 lands at 0.01 plus the offset. The sides would be
    // 0.005 and are raised to 1.
    EXPECT_EQ(CanvasNoteLayout::displayBounds({100, 100, 50, 50}, 0, 0.0, {3, 4}), QRectF(3.01, 4.01, 1, 1));
}

} // namespace
} // namespace quorvane::test
