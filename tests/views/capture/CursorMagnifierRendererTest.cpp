/*
 * Checks the loupe's geometry and its painted pixels. The geometry tests call the placing and
 * badge functions directly; the others fill a Frame, paint it over plain grey and read single
 * pixels or compare whole images. A Frame only points to its frozen picture, so that picture has
 * to outlive each drawing. The frozen pictures encode x in red and y in green, which lets a colour
 * read from the canvas be traced back to the pixel it came from.
 */
#include "views/capture/CursorMagnifierRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvane;
namespace Loupe = quorvane::CursorMagnifierRenderer;

namespace {

// Every pixel's colour encodes its own position, so the loupe shows which
// pixel it enlarged.
QImage positionPicture(int w, int h)
{
    // The channels wrap at 256, so a colour names one position only within a 256-pixel square: x
    // 300 reads as 44.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 60));
    return image;
}

QImage render(const Loupe::Frame& frame, const Loupe::SymbolSource& symbols = {})
{
    // The canvas has one pixel per point of the bounds, so loupe coordinates can be used directly
    // as pixel positions. The grey marks what the loupe left untouched.
    QImage canvas(frame.bounds.toSize(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(128, 128, 128));
    QPainter painter(&canvas);
    Loupe::drawMagnifier(painter, frame, CursorMagnifierStyle(), symbols);
    return canvas;
}

TEST(CursorMagnifier, TheLoupeJumpsPastTheEdgeThresholdStrictly)
{
    const QSizeF bounds(1000, 800);
    struct Case {
        QPointF cursor;
        QPointF topLeft;
    };
    // The loupe sits 20 points past the pointer on both axes. Past the threshold it flips to the
    // other side, at pointer - 20 - 200: 751 gives 531 and 551 gives 331. Each axis decides alone,
    // so the last row flips vertically while x stays at 120.
    const Case cases[] = {
        {{100, 100}, {120, 120}},
        {{750, 100}, {770, 120}},  // exactly W - 250: stays right
        {{751, 100}, {531, 120}},  // one past: left, its right edge 20 left of the pointer
        {{100, 551}, {120, 331}},  // the same below
    };
    for (const Case& c : cases)
        EXPECT_EQ(Loupe::magnifierRect(c.cursor, bounds, 200).topLeft(), c.topLeft) << c.cursor.x() << "," << c.cursor.y();
}

TEST(CursorMagnifier, BadgesScaleWithTheLoupe)
{
    struct Case {
        double side, badge, inset;
    };
    // Badge and inset are 44 and 10 at side 200 and scale with side / 200, held between 0.65 and
    // 2.5. Side 100 would give 0.5 but is raised to 0.65, so 44 becomes 28.6; side 1000 stays at
    // 110, as for 500.
    for (const Case& c : {Case{200, 44, 10}, Case{100, 28.6, 6.5}, Case{500, 110, 25}, Case{1000, 110, 25}}) {
        const auto metrics = Loupe::badgeMetrics(QRectF(0, 0, c.side, c.side));
        EXPECT_NEAR(metrics.side, c.badge, 1e-9) << c.side;
        EXPECT_NEAR(metrics.inset, c.inset, 1e-9) << c.side;
    }
    // The limiting scale is 100 / 20 = 5, giving 100 by 50, centred with 25 above and below. A
    // size with a zero side has no ratio to keep and gets the whole rectangle.
    EXPECT_EQ(Loupe::aspectFitRect(QSizeF(20, 10), QRectF(0, 0, 100, 100)), QRectF(0, 25, 100, 50));
    EXPECT_EQ(Loupe::aspectFitRect(QSizeF(0, 10), QRectF(0, 0, 100, 100)), QRectF(0, 0, 100, 100));
}

TEST(CursorMagnifier, PixelsAreHardEdgedBlocksAroundThePointer)
{
    const QImage frozen = positionPicture(800, 600);
    Loupe::Frame frame;
    frame.cursor = QPointF(100, 100);
    frame.bounds = QSizeF(800, 600);
    frame.frozen = &frozen;
    frame.imagePointSize = QSizeF(800, 600);
    frame.zoomLevel = 10;
    frame.side = 200;
    const QImage shot = render(frame);
    // Loupe (120, 120, 200, 200) shows pixels 90…109, each a 10-point block.
    for (const QPoint at : {QPoint(225, 225), QPoint(221, 229), QPoint(229, 221)})
        EXPECT_EQ(shot.pixel(at), qRgb(100, 100, 60)) << at.x() << "," << at.y();
    // x is 215 - 120 = 95 into the loupe, block 9, so pixel 90 + 9 = 99; y is 115 in, block 11, so
    // pixel 101. One block off the middle on each axis catches swapped or shifted axes.
    EXPECT_EQ(shot.pixel(215, 235), qRgb(99, 101, 60));
    EXPECT_EQ(shot.pixel(135, 135), qRgb(91, 91, 60));
    // The crosshair runs through the middle; outside the loupe nothing changed.
    EXPECT_NE(shot.pixel(220, 160), frozen.pixel(220 - 120, 160 - 120));
    EXPECT_EQ(shot.pixel(60, 60), qRgb(128, 128, 128));
}

TEST(CursorMagnifier, TheFastEnlargementSamplesLikeQtsOwnScaling)
{
    // The same pixels as a format only Qt's scaling handles.
    const QImage opaque = positionPicture(640, 480);
    const QImage viaQt = opaque.convertToFormat(QImage::Format_ARGB32);
    // The cases mix whole and fractional zooms and pointers. At (5, 5) with zoom 7 the cut is
    // about 18.6 pixels wide and reaches past the picture's top left corner; a loupe of side 500
    // is taller than the 480-point bounds, so part of it falls off the canvas.
    const struct {
        double zoom;
        double side;
        QPointF cursor;
    } cases[] = {
        {1, 200, QPointF(300, 200)},   {3.7, 200, QPointF(301.4, 199.6)}, {10, 500, QPointF(320, 240)},
        {40, 500, QPointF(333.3, 222.2)}, {7, 130, QPointF(5, 5)},         {25, 300, QPointF(630, 470)},
    };
    for (const auto& c : cases) {
        Loupe::Frame frame;
        frame.cursor = c.cursor;
        frame.bounds = QSizeF(640, 480);
        frame.imagePointSize = QSizeF(640, 480);
        frame.zoomLevel = c.zoom;
        frame.side = c.side;
        frame.frozen = &opaque;
        const QImage fast = render(frame);
        frame.frozen = &viaQt;
        // The match is exact over the whole canvas, with no tolerance, so a rounding difference at
        // a single block edge fails.
        EXPECT_EQ(fast, render(frame)) << "zoom " << c.zoom << " side " << c.side;
    }
}

TEST(CursorMagnifier, TheOpaqueInsideIsWhereTheLoupeHidesWhatIsUnder)
{
    const QImage frozen = positionPicture(800, 600);
    Loupe::Frame frame;
    frame.cursor = QPointF(100, 100);
    frame.bounds = QSizeF(800, 600);
    frame.frozen = &frozen;
    frame.imagePointSize = QSizeF(800, 600);
    frame.zoomLevel = 10;
    frame.side = 200;
    const QRegion inside = Loupe::opaqueRegion(frame);
    // An empty region would let the comparison loop below run zero times and pass.
    ASSERT_FALSE(inside.isEmpty());
    EXPECT_TRUE(QRegion(QRect(120, 120, 200, 200)).contains(inside.boundingRect()));
    EXPECT_FALSE(inside.contains(QPoint(121, 121))); // a rounded corner
    EXPECT_TRUE(inside.contains(QPoint(220, 121)));
    // Whatever lies under it, the picture is the same there.
    QImage red(800, 600, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    QImage grey = red;
    grey.fill(QColor(128, 128, 128));
    // The same loupe goes over two different backgrounds, so any pixel that lets the background
    // through differs between them. Each painter ends with its turn of the loop, before the images
    // are compared.
    for (QImage* canvas : {&red, &grey}) {
        QPainter painter(canvas);
        Loupe::drawMagnifier(painter, frame);
    }
    for (const QRect& rect : inside)
        EXPECT_EQ(red.copy(rect), grey.copy(rect));
    // Without frozen pixels nothing is opaque.
    frame.frozen = nullptr;
    EXPECT_TRUE(Loupe::opaqueRegion(frame).isEmpty());
}

TEST(CursorMagnifier, NothingIsDrawnForValuesThatAreNotPositiveNumbers)
{
    const QImage frozen = positionPicture(400, 300);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // All three must leave the canvas blank, without even the loupe's frame. NaN is listed
    // separately because a test such as zoom <= 0 is false for it.
    for (const double zoom : {0.0, -3.0, nan}) {
        Loupe::Frame frame;
        frame.cursor = QPointF(50, 50);
        frame.bounds = QSizeF(400, 300);
        frame.frozen = &frozen;
        frame.imagePointSize = QSizeF(400, 300);
        frame.zoomLevel = zoom;
        QImage blank(400, 300, QImage::Format_ARGB32_Premultiplied);
        blank.fill(QColor(128, 128, 128));
        EXPECT_EQ(render(frame), blank) << zoom;
    }
    // A stored zoom far beyond its range cuts less than a pixel: the frame
    // is drawn, with nothing inside, and no integer overflows.
    Loupe::Frame huge;
    huge.cursor = QPointF(50, 50);
    huge.bounds = QSizeF(400, 300);
    huge.frozen = &frozen;
    huge.imagePointSize = QSizeF(400, 300);
    huge.zoomLevel = 1e300;
    const QImage shot = render(huge);
    EXPECT_EQ(shot.pixel(80, 80), qRgb(128, 128, 128));
}

TEST(CursorMagnifier, BadgesAreTintedSymbolsOnDarkCircles)
{
    const QImage frozen = positionPicture(800, 600);
    Loupe::Frame frame;
    frame.cursor = QPointF(100, 100);
    frame.bounds = QSizeF(800, 600);
    frame.frozen = &frozen;
    frame.imagePointSize = QSizeF(800, 600);
    frame.side = 200;
    frame.showsPrecisionBadge = true;
    frame.showsBatchBadge = true;
    // Counts the lookups, so that each of the two badges is seen to ask for its symbol exactly
    // once.
    int asked = 0;
    const Loupe::SymbolSource symbols = [&asked](const QString&, int side) {
        ++asked;
        QImage symbol(side, side, QImage::Format_ARGB32_Premultiplied);
        symbol.fill(QColor(255, 0, 0)); // any opaque colour: the tint makes it white
        return symbol;
    };
    const QImage shot = render(frame, symbols);
    EXPECT_EQ(asked, 2);
    // Precision badge: (130, 266, 44); batch badge: (266, 266, 44).
    EXPECT_EQ(shot.pixel(152, 288), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(288, 288), qRgb(255, 255, 255));
    // Two pixels below the circle's top; a symbol filling the whole badge would read 255 here.
    const QColor rim = shot.pixelColor(152, 268); // inside the circle, outside the symbol
    EXPECT_LT(rim.red(), 128);
}

} // namespace
