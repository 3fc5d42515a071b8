/*
 * Turns a card's snapshot and already decoded pictures into its grid thumbnail. paintGrid picks
 * the look by card type, works out a rectangle with fitted, and passes pictures to drawPicture,
 * which has fillImage crop, scale, mirror and grey them for the device's pixel size. The result
 * can be held in a PreparedPicture owned by the caller, so later paints with the same inputs only
 * copy pixels. Nothing is kept between calls except in that struct.
 */
#include "views/cards/CardContentPainter.h"

#include "media/color/ColorHex.h"
#include "models/QorCard.h"
#include "views/cards/CardGlyphs.h"
#include "views/cards/CardPlaceholders.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvane::CardContentPainter {

namespace {

// Ratios end up as divisors, so zero, negative, infinite and NaN values become a square, 1.0.
double safeRatio(double ratio)
{
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
}

// With `prepared`, the scaled pixmap is rebuilt when the picture, pixel size, flips or grey
// setting differ from those of the last build, and is otherwise drawn as it is. Without it, the
// picture is scaled again on every paint.
void drawPicture(QPainter& painter, const QRectF& area, const QImage& picture, bool flipH, bool flipV, bool grayscale,
                 PreparedPicture* prepared, CropAnchor anchor = CropAnchor::centre)
{
    // Scaling aims at device pixels, not logical ones: an area 120 wide at a ratio of 1.5 gives
    // 180 pixels. The minimum of 1 keeps a tiny area from producing an empty size, for which
    // fillImage returns a null image.
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels(std::max(1, int(std::lround(area.width() * dpr))), std::max(1, int(std::lround(area.height() * dpr))));
    if (prepared) {
        // cacheKey changes when an image's contents change, so a new or edited picture is noticed
        // without comparing pixels.
        if (prepared->sourceKey != picture.cacheKey() || prepared->pixelSize != pixels || prepared->grayscale != grayscale
            || prepared->flipH != flipH || prepared->flipV != flipV || prepared->pixmap.isNull()) {
            prepared->sourceKey = picture.cacheKey();
            prepared->pixelSize = pixels;
            prepared->grayscale = grayscale;
            prepared->flipH = flipH;
            prepared->flipV = flipV;
            prepared->pixmap = QPixmap::fromImage(fillImage(picture, pixels, flipH, flipV, grayscale, anchor));
        }
        // The source rectangle is in the pixmap's own pixels and the target in logical units, so
        // the two match one to one on the device.
        painter.drawPixmap(area, prepared->pixmap, QRectF(QPointF(0, 0), QSizeF(prepared->pixmap.size())));
        return;
    }
    painter.drawImage(area, fillImage(picture, pixels, flipH, flipV, grayscale, anchor));
}

// The snapshot is read without a check here; paintGrid has already returned when there is none.
void paintTextPlaceholder(QPainter& painter, const QRectF& area, const GridContentInput& input)
{
    painter.fillRect(area, QColor(255, 255, 255, 26));
    const double glyph = input.isCompact ? 28.0 : 48.0;
    QColor color = input.foreground;
    // Scales the caller's own alpha instead of replacing it: a foreground at 0.8 gives a glyph at
    // 0.6.
    color.setAlphaF(color.alphaF() * 0.75);
    CardGlyphs::paint(painter, input.snapshot->isMarkdown ? CardGlyph::markdownSquare : CardGlyph::textSquare,
                      QRectF(area.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), color);
}

} // namespace

QRectF fitted(const QRectF& frame, double ratio)
{
    // Starts from the full width and falls back to the full height when that is too tall. A 300 x
    // 100 frame at ratio 1.5 first gives a height of 200, so it becomes 150 x 100, centred.
    const double r = safeRatio(ratio);
    double width = frame.width();
    double height = width / r;
    if (height > frame.height()) {
        height = frame.height();
        width = height * r;
    }
    return QRectF(frame.center().x() - width / 2, frame.center().y() - height / 2, width, height);
}

QImage grayscaleKeepingAlpha(const QImage& image)
{
    // ARGB32 is not premultiplied, so the weights apply to the real colour and alpha can be passed
    // through untouched. It also guarantees the 32-bit pixels that the QRgb cast relies on.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = line[x];
            // The weights add up to 32, so white stays 255 and no result can overflow. Pure red
            // gives 255 * 11 / 32 = 87.
            const int luma = (qRed(pixel) * 11 + qGreen(pixel) * 16 + qBlue(pixel) * 5) / 32;
            line[x] = qRgba(luma, luma, luma, qAlpha(pixel));
        }
    }
    return out;
}

QImage fillImage(const QImage& source, QSize pixelSize, bool flipH, bool flipV, bool grayscale, CropAnchor anchor)
{
    // Both proportions below divide by a height, so empty input has to leave first.
    if (source.isNull() || pixelSize.isEmpty())
        return {};
    // Crop the source to the target's proportions, then scale once.
    const double target = double(pixelSize.width()) / pixelSize.height();
    const double own = double(source.width()) / source.height();
    QRect crop = source.rect();
    // A source wider than the target loses its sides: 400 x 300 into a square keeps 300 x 300 from
    // x = 50. A taller one loses height: 300 x 400 keeps 300 rows, from y = 50 when centred or y =
    // 0 with the top anchor.
    if (own > target) {
        const int width = std::max(1, int(std::lround(source.height() * target)));
        crop = QRect((source.width() - width) / 2, 0, width, source.height());
    } else if (own < target) {
        const int height = std::max(1, int(std::lround(source.width() / target)));
        crop = QRect(0, anchor == CropAnchor::top ? 0 : (source.height() - height) / 2, source.width(), height);
    }
    // The crop is read in place where whole bytes make a pixel: a copy of a
    // large picture on every resize cost more than its scaling (fresh memory).
    const bool bytePixels = source.depth() % 8 == 0 && source.colorCount() == 0;
    QImage cropped = source;
    if (crop != source.rect()) {
        // This image borrows the source's memory and keeps the source's line length, so each row
        // skips the pixels outside the crop. The source must stay alive while it is in use.
        cropped = bytePixels ? QImage(source.constScanLine(crop.y()) + size_t(crop.x()) * size_t(source.depth() / 8),
                                      crop.width(), crop.height(), source.bytesPerLine(), source.format())
                             : source.copy(crop);
    }
    QImage out = cropped.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (flipH || flipV)
        out = out.mirrored(flipH, flipV);
    // Greying comes after scaling, so it touches only the target's pixels and not those of a large
    // source.
    if (grayscale)
        out = grayscaleKeepingAlpha(out);
    return out;
}

std::optional<QColor> cardBackgroundColor(const QorCard* card, const CardSnapshot* snapshot)
{
    // The card's text wins whenever it has one, even "__clear__", so a cleared card does not fall
    // back to an older colour in the snapshot.
    std::optional<QString> text = card ? card->backgroundColorHex() : std::nullopt;
    if (!text && snapshot)
        text = snapshot->backgroundColorHex;
    if (!text || *text == QLatin1String("__clear__"))
        return std::nullopt;
    return colorFromHex(*text);
}

void paintGrid(QPainter& painter, const QRectF& frame, const GridContentInput& input, PreparedPicture* prepared)
{
    const CardSnapshot* snap = input.snapshot;
    const double placeholderRatio = input.isCompact ? 1.0 : 1.5;
    if (!snap) {
        return; // a transparent rectangle until the snapshot exists
    }
    // While the window is being resized, no picture is scaled, since each new size would force a
    // rebuild of the prepared pixmap.
    if (input.isWindowResizing) {
        CardPlaceholders::paintSkeleton(painter, frame);
        return;
    }
    // Grey follows the live card, not the snapshot; without a card the picture keeps its colours.
    const bool grayscale = input.card && input.card->isGrayscale();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (snap->type) {
    case CardType::image:
    case CardType::video: {
        // Animations keep their own proportions; stills and posters use the grid's.
        const double ratio = snap->isAnimatedImage ? snap->aspectRatio : snap->clampedRatio;
        if (input.picture.isNull()) {
            CardPlaceholders::paintSkeleton(painter, input.fillsAvailableFrame ? frame : fitted(frame, ratio));
            break;
        }
        const QRectF area = input.fillsAvailableFrame ? frame : fitted(frame, ratio);
        // Painted before the picture, so it shows through transparent pixels.
        if (const auto background = cardBackgroundColor(input.card, snap))
            painter.fillRect(area, *background);
        drawPicture(painter, area, input.picture, snap->isFlippedHorizontal, snap->isFlippedVertical, grayscale,
                    prepared);
        break;
    }
    case CardType::text: {
        const QRectF area = fitted(frame, placeholderRatio);
        // The page is taller than the cell: its end is cut (where it fades
        // out anyway), never its first lines.
        if (input.textCardPreview && !input.textPreview.isNull())
            drawPicture(painter, area, input.textPreview, false, false, grayscale, prepared, CropAnchor::top);
        else
            paintTextPlaceholder(painter, area, input);
        break;
    }
    case CardType::palette:
        CardPlaceholders::paintPaletteSwatch(painter, fitted(frame, placeholderRatio), snap->paletteColors,
                                             input.foreground);
        break;
    case CardType::comment:
    case CardType::group:
        break;
    }
    painter.restore();
}

} // namespace quorvane::CardContentPainter
