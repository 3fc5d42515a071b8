/*
 * Draws annotation shapes into images and probes single pixels to see where they landed. Shape
 * points are given in view units from the centre of the picture, and the renderer multiplies them
 * and the line width by k, the reciprocal of the fit scale, to reach image pixels. The
 * flattenedCopy helper takes the image, the shapes, the view size and the fit mode, and optionally
 * a reference fit scale and flips. Further tests check that empty input fails and that colour
 * space, bit depth and transparency outlast the drawing.
 */
#include "media/preview/AnnotationRenderer.h"
#include "support/FlattenedCopy.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

AnnotationItem rendererItem(AnnotationType type, QPointF start, QPointF end, double lineWidth = 1)
{
    // Text and freehand points stay unset here; a test that needs points adds them to the returned
    // item.
    AnnotationItem item;
    item.id = QUuid::createUuid();
    item.type = type;
    item.startPoint = start;
    item.endPoint = end;
    item.color = Qt::red;
    item.lineWidth = lineWidth;
    return item;
}

QImage whiteImage(int w, int h, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(w, h, format);
    image.fill(Qt::white);
    return image;
}

bool isRed(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    // The limits leave room for smoothed edges. This is not the opposite of isWhite: a
    // half-covered pixel such as (255, 128, 128) is neither red nor white.
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

bool isWhite(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

} // namespace

TEST(PreviewGeometryTest, FitScaleByMode)
{
    struct Case {
        QSizeF view;
        PreviewFitMode mode;
        double expected;
    };
    // For a 1000x500 image in a 600x250 view the sides give 0.6 and 0.5: fit takes the smaller so
    // that all is visible, fill the larger so that no gap is left. A view without width gives 0.
    const Case cases[] = {
        {{500, 250}, PreviewFitMode::fit, 0.5},
        {{600, 250}, PreviewFitMode::fit, 0.5},
        {{600, 250}, PreviewFitMode::fill, 0.6},
        {{0, 250}, PreviewFitMode::fit, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PreviewGeometry::fitScale({1000, 500}, c.view, c.mode), c.expected) << c.view.width();
}

TEST(AnnotationRendererTest, WorkedExampleMapsTheRectangleAndScalesTheLine)
{
    // 1000x500 shown in 500x250: k = 2.
    const QImage image = whiteImage(1000, 500);
    const auto result = quorvane::test::flattenedCopy(
        image, {rendererItem(AnnotationType::rectangle, {-10, -10}, {10, 10}, 2)}, {500, 250}, PreviewFitMode::fit);
    ASSERT_TRUE(result.ok());
    const QImage& out = *result;
    // The result has the size of the image, not of the view it was shown in.
    ASSERT_EQ(out.size(), image.size());
    struct Probe {
        int x, y;
        bool red;
    };
    // Line width 2 x 2 = 4 image pixels centred on the edges 480, 520, 230, 270.
    const Probe probes[] = {{480, 250, true}, {520, 250, true}, {500, 230, true}, {500, 270, true},
                            {481, 250, true}, {485, 250, false}, {475, 250, false}, {500, 250, false},
                            {500, 225, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(isRed(out, p.x, p.y), p.red) << p.x << "," << p.y;
}

TEST(AnnotationRendererTest, EmptySizesFailAndNoShapesGiveACopy)
{
    EXPECT_FALSE(quorvane::test::flattenedCopy(QImage(), {}, {10, 10}, PreviewFitMode::fit).ok());
    // A view without width has a fit scale of 0, from which no k can be formed, so the call fails
    // even with no shapes to draw.
    EXPECT_FALSE(quorvane::test::flattenedCopy(whiteImage(10, 10), {}, {0, 10}, PreviewFitMode::fit).ok());
    const QImage image = whiteImage(20, 10);
    const auto copy = quorvane::test::flattenedCopy(image, {}, {20, 10}, PreviewFitMode::fit);
    ASSERT_TRUE(copy.ok());
    // QImage compares the format as well as the pixels, so the copy is brought to the source's
    // format first.
    EXPECT_EQ(copy->convertToFormat(QImage::Format_ARGB32), image);
}

TEST(AnnotationRendererTest, DegenerateShapesDrawNothing)
{
    AnnotationItem dot = rendererItem(AnnotationType::freehand, {0, 0}, {0, 0}, 5);
    // A single point has no stroke to follow, whatever the line width.
    dot.points = {QPointF(0, 0)};
    AnnotationItem emptyText = rendererItem(AnnotationType::text, {0, 0}, {0, 0});
    const QImage image = whiteImage(40, 40);
    const auto out = quorvane::test::flattenedCopy(image, {dot, emptyText}, {40, 40}, PreviewFitMode::fit);
    ASSERT_TRUE(out.ok());
    // Comparing the whole image finds a stray mark anywhere, not just at the centre.
    EXPECT_EQ(out->convertToFormat(QImage::Format_ARGB32), image);
}

TEST(AnnotationRendererTest, ArrowHeadPointsBackFromTheTip)
{
    const auto out = quorvane::test::flattenedCopy(
        whiteImage(200, 200), {rendererItem(AnnotationType::arrow, {-50, 0}, {50, 0}, 2)}, {200, 200},
        PreviewFitMode::fit);
    ASSERT_TRUE(out.ok());
    // Tip at (150, 100); head strokes 15 long at 30 degrees above and below.
    const double dx = 15 * std::cos(M_PI / 6), dy = 15 * std::sin(M_PI / 6);
    // Image and view are the same size, so k is 1. At 0.6 along the head, x is 150 - 7.8 and y is
    // 4.5 above or below the shaft, which gives the pixels (142, 95) and (142, 104).
    EXPECT_TRUE(isRed(*out, int(150 - dx * 0.6), int(100 - dy * 0.6)));
    EXPECT_TRUE(isRed(*out, int(150 - dx * 0.6), int(100 + dy * 0.6)));
    // At y 88 this lies above the head, whose strokes rise 7.5 at most; a head opened too wide
    // would colour it.
    EXPECT_TRUE(isWhite(*out, int(150 - dx * 0.6), 100 - 12));
}

TEST(AnnotationRendererTest, MosaicMakesBlocksAndStaysInsideTheImage)
{
    QImage image(100, 100, QImage::Format_ARGB32);
    // Neighbouring pixels all differ in this pattern, so equal pixels in the result must come from
    // a mosaic cell.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            image.setPixelColor(x, y, QColor(x * 2, y * 2, (x * y) % 256));
    // 40x40 from the centre: 4x4 cells of 10 pixels at fit scale 1.
    AnnotationItem mosaic = rendererItem(AnnotationType::mosaic, {0, 0}, {40, 40});
    auto out = quorvane::test::flattenedCopy(image, {mosaic}, {100, 100}, PreviewFitMode::fit);
    ASSERT_TRUE(out.ok());
    // The first cell covers 50 to 59 both ways and holds both points.
    EXPECT_EQ(out->pixelColor(52, 52), out->pixelColor(58, 57));
    EXPECT_NE(out->pixelColor(52, 52), image.pixelColor(58, 57));
    // This point lies outside the mosaic and must keep its source value.
    EXPECT_EQ(out->pixelColor(20, 20), image.pixelColor(20, 20));

    // Past the edge, and narrower than one cell: one column, no failure.
    AnnotationItem past = rendererItem(AnnotationType::mosaic, {30, 30}, {90, 90});
    AnnotationItem thin = rendererItem(AnnotationType::mosaic, {-40, -40}, {-35, 0});
    out = quorvane::test::flattenedCopy(image, {past, thin}, {100, 100}, PreviewFitMode::fit);
    ASSERT_TRUE(out.ok());
    // The thin shape covers x 10 to 15, half a cell, so 11 and 14 share its single column.
    EXPECT_EQ(out->pixelColor(11, 12), out->pixelColor(14, 12));
    EXPECT_EQ(out->pixelColor(11, 12).red(), out->pixelColor(14, 12).red());

    // Entirely outside the image hides nothing and is no failure.
    AnnotationItem outside = rendererItem(AnnotationType::mosaic, {200, 200}, {260, 260});
    EXPECT_TRUE(quorvane::test::flattenedCopy(image, {outside}, {100, 100}, PreviewFitMode::fit).ok());
}

TEST(AnnotationRendererTest, ShapesLandUnderTheCardsFlips)
{
    const QImage image = whiteImage(100, 100);
    // In image pixels the line runs from x 10 to 20 at y 10; mirrored across the width of 100 it
    // runs from 80 to 90.
    const AnnotationItem line = rendererItem(AnnotationType::line, {-40, -40}, {-30, -40}, 2);
    const auto plain = quorvane::test::flattenedCopy(image, {line}, {100, 100}, PreviewFitMode::fit);
    const auto flipped = quorvane::test::flattenedCopy(image, {line}, {100, 100}, PreviewFitMode::fit, 0,
                                                     {.horizontal = true, .vertical = false});
    // Both results are dereferenced below, so both must have succeeded.
    ASSERT_TRUE(plain.ok() && flipped.ok());
    EXPECT_TRUE(isRed(*plain, 15, 10));
    EXPECT_TRUE(isWhite(*plain, 85, 10));
    EXPECT_TRUE(isRed(*flipped, 85, 10));
    EXPECT_TRUE(isWhite(*flipped, 15, 10));
}

TEST(AnnotationRendererTest, ReferenceFitScaleKeepsShapesOnTheImageAfterAResize)
{
    // Drawn while the 1000x500 image was shown at 0.5; the area has grown since.
    const auto out = quorvane::test::flattenedCopy(
        whiteImage(1000, 500), {rendererItem(AnnotationType::line, {-10, 0}, {10, 0}, 2)}, {1000, 500},
        PreviewFitMode::fit, 0.5);
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(isRed(*out, 482, 250));
    // The reference scale gives k = 1 / 0.5 = 2, so the line ends at 500 + 20 = 520. With the
    // present view k would be 1, the line would end at 510 and this pixel would be white.
    EXPECT_TRUE(isRed(*out, 518, 250));
    EXPECT_TRUE(isWhite(*out, 525, 250));
}

TEST(AnnotationRendererTest, ColourSpaceAndBitDepthAreKept)
{
    QImage deep(64, 32, QImage::Format_RGBA64);
    // 20000 is not a multiple of 257, so a detour through 8 bits would change it: it would come
    // back as 78 x 257 = 20046.
    deep.fill(QColor::fromRgba64(1000, 20000, 40000, 65535));
    deep.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const auto out = quorvane::test::flattenedCopy(
        deep, {rendererItem(AnnotationType::line, {-10, 0}, {10, 0})}, {64, 32}, PreviewFitMode::fit);
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(AnnotationRenderer::hasDeepChannels(*out));
    EXPECT_EQ(out->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // The 16-bit values survive where nothing was drawn.
    EXPECT_EQ(out->pixelColor(2, 2).rgba64().green(), 20000);
}

TEST(AnnotationRendererTest, SixteenBitTransparencyIsKeptWhereNothingWasDrawn)
{
    // A 16-bit picture with see-through pixels, straight and premultiplied.
    QImage straight(64, 32, QImage::Format_RGBA64);
    // The alpha 26214 is 0.4 of 65535, so a lost or twice applied multiplication changes the
    // colours far beyond the tolerance.
    straight.fill(QColor::fromRgba64(16384, 0, 49151, 26214));
    for (const QImage::Format format : {QImage::Format_RGBA64, QImage::Format_RGBA64_Premultiplied}) {
        SCOPED_TRACE(int(format));
        QImage source = straight;
        if (format == QImage::Format_RGBA64_Premultiplied) {
            // reinterpretAsFormat changes the label and leaves the bytes alone, so the pixels are
            // multiplied by hand first. Writing through scanLine detaches the copy, and `straight`
            // stays as it was for the next round.
            for (int y = 0; y < source.height(); ++y) {
                auto* line = reinterpret_cast<QRgba64*>(source.scanLine(y));
                for (int x = 0; x < source.width(); ++x)
                    line[x] = line[x].premultiplied();
            }
            source.reinterpretAsFormat(format);
        }
        const auto out = quorvane::test::flattenedCopy(
            source, {rendererItem(AnnotationType::line, {-10, 0}, {10, 0})}, {64, 32}, PreviewFitMode::fit);
        ASSERT_TRUE(out.ok());
        EXPECT_TRUE(AnnotationRenderer::hasDeepChannels(*out));
        // The pixel is read raw, as premultiplied 64-bit data, and divided by its alpha. One
        // premultiplied step becomes 65535 / 26214 = 2.5 steps after that, hence the wider
        // tolerance for the colours.
        const QRgba64 kept = reinterpret_cast<const QRgba64*>(out->constScanLine(2))[2].unpremultiplied();
        EXPECT_NEAR(kept.alpha(), 26214, 2);
        EXPECT_NEAR(kept.red(), 16384, 4);
        EXPECT_NEAR(kept.blue(), 49151, 4);
    }
}
