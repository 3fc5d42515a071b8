/*
 * Draws styled text into an image at twice the requested size and fades the bottom out when the
 * text reaches that far. The text is cut into paragraphs, each laid out and drawn in turn while a
 * running height decides where the next one goes and when to stop. All drawing uses raw image
 * pixels; the pixel ratio is set only at the end. renderPreview() chooses between the Markdown and
 * the syntax-highlighted text and doubles the font size to match.
 */
#include "media/textpreview/TextPreviewCache.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace quorvane {

namespace {

// In image pixels, so it shows as 16 units once the pixel ratio of 2 applies.
constexpr double kMargin = 32.0;

bool isParagraphBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\r': case 0x000B: case 0x000C: case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

struct Paragraph {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Paragraphs end at line breaks; a carriage return and line feed pair is one break.
std::vector<Paragraph> splitParagraphs(const QString& text)
{
    std::vector<Paragraph> paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isParagraphBreak(text[i]))
            continue;
        // The break itself is left out. "a\r\n\nb" gives "a", an empty paragraph at 3 and "b" at
        // 4, and a break at the very end adds no further paragraph.
        paragraphs.push_back(Paragraph{start, i - start});
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        paragraphs.push_back(Paragraph{start, text.size() - start});
    return paragraphs;
}

QTextCharFormat charFormat(const TextStyle& style)
{
    QTextCharFormat format;
    // Sets every font property, so nothing of the layout's default font shows through in a run.
    format.setFont(style.font.toQFont(), QTextCharFormat::FontPropertiesAll);
    format.setForeground(style.color);
    return format;
}

} // namespace

QColor TextPreviewCache::pageBackgroundColor()
{
    return QColor::fromRgbF(0.12f, 0.12f, 0.14f);
}

QImage TextPreviewCache::renderToImage(const StyledText& styled, double width, double height, double fadeHeight)
{
    const int pixelWidth = static_cast<int>(std::lround(width * 2.0));
    const int pixelHeight = static_cast<int>(std::lround(height * 2.0));
    // A null image is the result for an empty size, a failed allocation or a painter that cannot
    // start.
    if (pixelWidth <= 0 || pixelHeight <= 0)
        return {};
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    const QColor background = pageBackgroundColor();
    image.fill(background);

    QPainter painter;
    if (!painter.begin(&image))
        return {};
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);

    const double columnWidth = pixelWidth - 2 * kMargin;
    const QString& text = styled.text();
    // Height of the text so far, without the top margin, which is added only when drawing.
    double y = 0.0;
    bool first = true;
    for (const Paragraph& paragraph : splitParagraphs(text)) {
        // A paragraph takes its spacing from its first character (for an
        // empty one, from its line break).
        const std::optional<TextStyle> leading = styled.styleAt(paragraph.start);
        const ParagraphStyle spacing = leading ? leading->paragraph.value_or(ParagraphStyle{}) : ParagraphStyle{};
        if (!first)
            y += spacing.spacingBefore;
        first = false;

        QTextLayout layout(text.mid(paragraph.start, paragraph.length),
                           leading ? leading->font.toQFont() : TextFont{}.toQFont(), &image);
        QList<QTextLayout::FormatRange> formats;
        for (const StyledRun& run : styled.runs()) {
            // Clips the run to the paragraph and makes it relative to it. A paragraph at 10 of
            // length 5 and a run at 12 of length 10 overlap from 12 to 15, giving start 2 and
            // length 3.
            const qsizetype begin = std::max(run.start, paragraph.start);
            const qsizetype end = std::min(run.start + run.length, paragraph.start + paragraph.length);
            if (begin < end)
                formats.append(QTextLayout::FormatRange{static_cast<int>(begin - paragraph.start),
                                                         static_cast<int>(end - begin), charFormat(run.style)});
        }
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setTabStopDistance(4 * QFontMetricsF(layout.font(), &image).horizontalAdvance(u' '));
        layout.setTextOption(option);

        layout.beginLayout();
        const double top = y;
        // An empty paragraph still yields one line, which is how blank lines keep their height.
        // Each line needs its width before the next is created, since that decides where the text
        // wraps.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(columnWidth);
            line.setPosition(QPointF(0.0, y - top));
            y += line.height() + spacing.lineSpacing;
        }
        layout.endLayout();

        if (top < pixelHeight) {
            painter.setPen(leading ? leading->color : QColor(Qt::white));
            layout.draw(&painter, QPointF(kMargin, kMargin + top));
        } else {
            // Everything further down is cut off, and the text is already
            // tall enough for the fade.
            break;
        }
    }

    // The fade starts once text comes within one fade height of the bottom margin. With 800 pixels
    // and a fadeHeight of 40, that is beyond 800 - 64 - 80 = 656, and the band covers 720 to 800.
    if (y > pixelHeight - 2 * kMargin - 2 * fadeHeight) {
        const QRectF band(0.0, pixelHeight - 2 * fadeHeight, pixelWidth, 2 * fadeHeight);
        QColor transparent = background;
        transparent.setAlphaF(0.0f);
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0.0, transparent);
        gradient.setColorAt(1.0, background);
        painter.fillRect(band, gradient);
    }
    painter.end();

    // Set after painting: earlier, the painter would scale every coordinate by two again.
    image.setDevicePixelRatio(2.0);
    return image;
}

QImage TextPreviewCache::renderPreview(const QString& text, bool markdown, const std::optional<QString>& sourceFileName)
{
    // The factor must match the one renderToImage() applies to width and height.
    const double scaledFont = fontSize * 2.0;
    const StyledText styled = markdown ? buildMarkdownAttributedString(text, scaledFont)
                                       : buildSyntaxHighlightedString(text, scaledFont, sourceFileName);
    return renderToImage(styled, renderWidth, renderHeight, fadeHeight);
}

} // namespace quorvane
