/*
 * Renders text into preview pages and judges the result by counting pixels that differ from the
 * page colour, so no reference images are needed. Plain code goes through highlighting and then
 * the page renderer, while notes take the combined renderPreview path. The areas checked are in
 * device pixels, twice the 480 x 360 page size, and follow from its margins, text column and
 * bottom fade.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <gtest/gtest.h>

using quorvane::StyledText;
using quorvane::TextPreviewCache;

namespace {

// Allows each channel a difference of 2, so that slight rounding in the drawing is not counted as
// ink.
bool isBackground(QRgb pixel)
{
    const QColor background = TextPreviewCache::pageBackgroundColor();
    return std::abs(qRed(pixel) - background.red()) <= 2 && std::abs(qGreen(pixel) - background.green()) <= 2 &&
           std::abs(qBlue(pixel) - background.blue()) <= 2;
}

// Both loops include their end value because QRect::bottom() and right() name the last row and
// column inside the rectangle. The area must lie within the image, as pixel() needs valid
// coordinates.
int foregroundPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += isBackground(image.pixel(x, y)) ? 0 : 1;
    }
    return count;
}

QImage render(const QString& code)
{
    const StyledText styled = TextPreviewCache::buildSyntaxHighlightedString(code, 26.0, QString("a.swift"));
    return TextPreviewCache::renderToImage(styled, 480, 360, 60);
}

} // namespace

TEST(PreviewRender, PageIsTwiceThePointSize)
{
    const QImage image = render("let x = 1");
    ASSERT_FALSE(image.isNull());
    // 480 x 2 = 960 and 360 x 2 = 720; the ratio of 2 checked next lets the image still be laid
    // out as 480 x 360.
    EXPECT_EQ(image.size(), QSize(960, 720));
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
    EXPECT_TRUE(image.hasAlphaChannel());
}

TEST(PreviewRender, EmptyTextIsAPlainPage)
{
    const QImage image = TextPreviewCache::renderToImage(StyledText(), 480, 360, 60);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(foregroundPixels(image, image.rect()), 0);
}

TEST(PreviewRender, TextStartsInsideTheMargin)
{
    const QImage image = render("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
    // Nothing in the 32-pixel margins at the left and the top; glyphs right after.
    EXPECT_EQ(foregroundPixels(image, QRect(0, 0, 960, 32)), 0);
    EXPECT_EQ(foregroundPixels(image, QRect(0, 0, 32, 720)), 0);
    EXPECT_GT(foregroundPixels(image, QRect(32, 32, 100, 40)), 0);
    // The line wraps within the 896-pixel column: the right margin stays empty.
    EXPECT_EQ(foregroundPixels(image, QRect(929, 0, 31, 720)), 0);
    // Ink between rows 72 and 111 shows that the overlong line went on below instead of being cut
    // off.
    EXPECT_GT(foregroundPixels(image, QRect(32, 72, 200, 40)), 0);
}

TEST(PreviewRender, TallTextFadesOutAtTheBottomShortTextDoesNot)
{
    QString tall;
    for (int i = 0; i < 40; ++i)
        tall += "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM\n";
    const QImage faded = render(tall);
    // Text reaches the band's top and is hidden at the bottom edge.
    EXPECT_GT(foregroundPixels(faded, QRect(32, 600, 896, 12)), 0);
    // The page is 720 pixels high, so these are its last two rows.
    EXPECT_EQ(foregroundPixels(faded, QRect(0, 718, 960, 2)), 0);
    EXPECT_GT(foregroundPixels(faded, QRect(32, 300, 896, 40)), 0);

    // Ten lines end well above the band, and nothing is drawn over it.
    QString shortText;
    for (int i = 0; i < 10; ++i)
        shortText += "MMMM\n";
    const QImage plain = render(shortText);
    EXPECT_GT(foregroundPixels(plain, QRect(32, 32, 200, 200)), 0);
    EXPECT_EQ(foregroundPixels(plain, QRect(0, 560, 960, 160)), 0);
}

TEST(PreviewRender, RenderIsRepeatable)
{
    EXPECT_EQ(render("func a() {}\n// note"), render("func a() {}\n// note"));
    // Guards the check above: two blank pages would be equal as well.
    EXPECT_NE(render("func a() {}"), render("func b() {}"));
}

TEST(PreviewRender, ImpossiblePageGivesNone)
{
    EXPECT_TRUE(TextPreviewCache::renderToImage(StyledText(), 0, 360, 60).isNull());
}

namespace {

QImage renderNote(const QString& markdown)
{
    return TextPreviewCache::renderPreview(markdown, true, QString("note.md"));
}

// Foreground columns of the first text line, from the left margin.
std::pair<int, int> inkSpan(const QImage& image)
{
    // Starting values for an empty span: without ink, left stays at the image width and right at
    // -1, which the ASSERT_LT on the plain note catches.
    int left = image.width();
    int right = -1;
    for (int y = 32; y < 90; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!isBackground(image.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

} // namespace

TEST(PreviewRender, NoteTileDrawsFencedCodeInTheCodeColour)
{
    const QImage image = renderNote("```\nint value = 1;\n```");
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Green must lead both red and blue by more than 30, so grey ink and the edges of grey
            // glyphs do not count.
            green += qGreen(pixel) > qRed(pixel) + 30 && qGreen(pixel) > qBlue(pixel) + 30 ? 1 : 0;
        }
    }
    EXPECT_GT(green, 50);
}

TEST(PreviewRender, NoteTileDrawsEmphasisWithoutItsAsterisks)
{
    const auto [plainLeft, plainRight] = inkSpan(renderNote("Emphasis"));
    const auto [italicLeft, italicRight] = inkSpan(renderNote("*Emphasis*"));
    // The text holds backslash-asterisk, which Markdown reads as a literal asterisk, so this note
    // shows the marks that emphasis must hide.
    const auto [typedLeft, typedRight] = inkSpan(renderNote("\\*Emphasis\\*"));
    ASSERT_LT(plainLeft, plainRight);
    // Slanted glyphs differ a little in width; asterisks add a glyph at each end.
    EXPECT_LT(std::abs(italicRight - plainRight), 12);
    EXPECT_GT(typedRight, plainRight + 12);
    EXPECT_NE(renderNote("*Emphasis*"), renderNote("Emphasis"));
}
