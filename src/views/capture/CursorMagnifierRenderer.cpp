/*
 * Paints a square loupe near the pointer that enlarges pixels of a frozen picture, and works out
 * which area it covers opaquely. drawMagnifier() places the square, takes the frame and mask for
 * its size from a cache, cuts the source pixels round the pointer, enlarges them into a reused
 * tile, blends the crosshair in, rounds the corners and puts the badges on top. opaqueRegion()
 * uses the same placement and cut, so both agree on where frozen pixels land. Placement is in
 * points, while the cached images are in device pixels.
 */
#include "views/capture/CursorMagnifierRenderer.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace quorvane::CursorMagnifierRenderer {

namespace {

bool finitePositive(double v)
{
    return std::isfinite(v) && v > 0;
}

// Source-atop keeps the alpha of the copy, so the colour replaces the symbol's own shades inside
// its shape and leaves the transparent part empty. The caller's image is not changed.
QImage tinted(const QImage& symbol, const QColor& colour)
{
    QImage copy = symbol.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull())
        return symbol;
    QPainter p(&copy);
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(copy.rect(), colour);
    return copy;
}

void drawBadge(QPainter& painter, const QRectF& square, const QString& symbol, const CursorMagnifierStyle& style,
               const SymbolSource& symbols)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.precisionBadgeBackgroundColor);
    painter.drawEllipse(square);
    // The symbol is asked for in device pixels: a 44-point badge at a ratio of 1.5 asks for 66.
    // With no source, or a null image from it, the badge stays a plain disc.
    const QImage image = symbols ? symbols(symbol, int(std::ceil(square.width() * painter.device()->devicePixelRatioF())))
                                 : QImage();
    if (!image.isNull()) {
        const double inset = 0.18 * square.width();
        const QRectF target = aspectFitRect(image.size(), square.adjusted(inset, inset, -inset, -inset));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, tinted(image, style.precisionBadgeTintColor));
    }
    painter.restore();
}

// What drawMagnifier() needs for one side length and device pixel ratio. The margin is in points;
// cornerPixels counts tile pixels.
struct LoupeImages {
    QImage frame;        // shadow and border around a transparent square
    QImage mask;         // the rounded square, opaque inside
    // Mutable because drawMagnifier() writes it through a const reference. It still holds the
    // pixels of the last move, so each use has to overwrite all of it.
    mutable QImage tile; // the enlarged pixels, reused at every move
    int cornerPixels = 0;
    double margin = 0;
};

// One loupe size at a time is on screen; a few are kept for the wheel.
const LoupeImages& loupeImages(double side, double dpr, const CursorMagnifierStyle& style)
{
    // The caller gets a reference into this hash, which a later insertion or clear() may
    // invalidate: use it before asking for another size.
    static QHash<QPair<double, double>, LoupeImages> cache;
    const QPair<double, double> key(side, dpr);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    if (cache.size() > 8)
        cache.clear();

    LoupeImages parts;
    // Room for the widest shadow stroke. With a blur of 5 and a border of 2 the margin is 8, while
    // that stroke is 12 wide and reaches 6 beyond the outline.
    parts.margin = style.shadowBlur + style.borderWidth + 1;
    const double outer = side + 2 * parts.margin;
    // The cap keeps a huge side from overflowing the integer. Normally a side of 200 gives an
    // outer side of 216 points, or 324 pixels at a ratio of 1.5.
    const int outerPixels = int(std::ceil(std::min(outer, 20000.0) * dpr));
    const int sidePixels = int(std::ceil(std::min(side, 20000.0) * dpr));
    if (outerPixels <= 0 || sidePixels <= 0)
        return cache[key] = parts;

    parts.frame = QImage(outerPixels, outerPixels, QImage::Format_ARGB32_Premultiplied);
    parts.frame.setDevicePixelRatio(dpr);
    parts.frame.fill(Qt::transparent);
    {
        QPainter p(&parts.frame);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(parts.margin, parts.margin, side, side), style.cornerRadius, style.cornerRadius);
        // The shadow: the frame's stroke, pre-blurred as a few wider,
        // fainter strokes under it.
        for (int ring = int(style.shadowBlur); ring >= 1; --ring) {
            QColor shade = style.shadowColor;
            // Wider rings are fainter: with a blur of 5, ring 5 gets 1/12 of the shadow's alpha
            // and ring 1 gets 5/12. The strokes overlap, so the shade builds up towards the
            // border.
            shade.setAlphaF(style.shadowColor.alphaF() / (style.shadowBlur + 1) * (style.shadowBlur + 1 - ring) / 2);
            p.setPen(QPen(shade, style.borderWidth + 2 * ring));
            p.drawPath(outline);
        }
        p.setPen(QPen(style.borderColor, style.borderWidth));
        p.drawPath(outline);
    }

    // One pixel more than the radius takes in the antialiased edge: a radius of 10 at ratio 1
    // gives squares of 11. The minimum keeps them inside a tiny tile.
    parts.cornerPixels = std::min(sidePixels, int(std::ceil(style.cornerRadius * dpr)) + 1);
    parts.tile = QImage(sidePixels, sidePixels, QImage::Format_ARGB32_Premultiplied);
    parts.mask = QImage(sidePixels, sidePixels, QImage::Format_ARGB32_Premultiplied);
    parts.mask.fill(Qt::transparent);
    {
        QPainter p(&parts.mask);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(0, 0, sidePixels, sidePixels), style.cornerRadius * dpr, style.cornerRadius * dpr);
    }
    return cache[key] = parts;
}

// The frozen pixels the loupe enlarges, clamped to the picture; none when
// nothing would be drawn. Clamped in doubles first: a stored zoom far out of
// range must not overflow the integers of the cut.
std::optional<QRect> sourceCut(const Frame& frame)
{
    const QImage* image = frame.frozen;
    // Written as "not greater than zero" so that a NaN size is turned down too.
    if (!image || image->isNull() || !(frame.imagePointSize.width() > 0) || !(frame.imagePointSize.height() > 0))
        return std::nullopt;
    // The factor from the widths serves both axes, so the picture must have the same pixel density
    // across and down.
    const double k = image->width() / frame.imagePointSize.width();
    const double sample = frame.side / frame.zoomLevel;
    if (!finitePositive(sample) || !std::isfinite(k))
        return std::nullopt;
    // Rounding outwards keeps partly covered pixels. With the pointer at 100, a side of 200, a
    // zoom of 10 and two pixels per point, the sample is 20 points and the cut runs from 180 to
    // 220; at 100.3 it runs from 180 to 221.
    const double left = std::floor((frame.cursor.x() - sample / 2) * k);
    const double top = std::floor((frame.cursor.y() - sample / 2) * k);
    const double right = std::ceil((frame.cursor.x() + sample / 2) * k);
    const double bottom = std::ceil((frame.cursor.y() + sample / 2) * k);
    const QRectF wanted(left, top, right - left, bottom - top);
    const QRectF cut = wanted.intersected(QRectF(0, 0, image->width(), image->height()));
    // Also the way out for a pointer that is off the picture, where the intersection is empty.
    if (cut.width() < 1 || cut.height() < 1)
        return std::nullopt;
    return cut.toAlignedRect();
}

// A premultiplied pixel scaled by alpha/255 in every channel.
QRgb multiplyAlpha(QRgb pixel, int alpha)
{
    // Rounded as the raster engine rounds its blends.
    const auto scale = [alpha](int v) {
        // Division by 255 without dividing: 255 times 51 is 13005, plus 50 and 128 makes 13183,
        // which shifts down to 51. Full alpha leaves 255 at 255.
        const int t = v * alpha;
        return (t + (t >> 8) + 0x80) >> 8;
    };
    return qRgba(scale(qRed(pixel)), scale(qGreen(pixel)), scale(qBlue(pixel)), scale(qAlpha(pixel)));
}

// The pointer only has to be finite: zero and negative positions pass, while zoom, side and bounds
// must be above zero. sourceCut() does not check the pointer itself, so callers come here first.
bool isDrawable(const Frame& frame)
{
    return std::isfinite(frame.cursor.x()) && std::isfinite(frame.cursor.y()) && finitePositive(frame.zoomLevel)
        && finitePositive(frame.side) && finitePositive(frame.bounds.width()) && finitePositive(frame.bounds.height());
}

// `count` pixels with `alpha` set: one row of an unenlarged loupe.
void copyRow(quint32* out, const quint32* in, int count, quint32 alpha)
{
    int x = 0;
#ifdef __SSE2__
    const __m128i bits = _mm_set1_epi32(int(alpha));
    for (; x + 4 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), bits));
#endif
    for (; x < count; ++x)
        out[x] = in[x] | alpha;
}

// The crosshair laid into the tile itself (source-over, as the painter
// blends): drawn on the device, its tall line costs a translucent blend per
// row, more than copying the whole tile.
void drawCrosshair(QImage& tile, const QColor& colour, int thickness)
{
    const QRgb premultiplied = qPremultiply(colour.rgba());
    // Premultiplied source-over: the colour is added to what is left of the pixel below. An alpha
    // of 204 leaves 51, so white under (0, 122, 255) becomes (51, 149, 255).
    const int inverse = 255 - qAlpha(premultiplied);
    const auto blend = [premultiplied, inverse](QRgb& pixel) {
        const QRgb under = multiplyAlpha(pixel, inverse);
        pixel = qRgba(qRed(premultiplied) + qRed(under), qGreen(premultiplied) + qGreen(under),
                      qBlue(premultiplied) + qBlue(under), qAlpha(premultiplied) + qAlpha(under));
    };
    const int w = tile.width();
    const int h = tile.height();
    // The lines start at the middle pixel and grow right and down, cut off at the tile's edge: a
    // width of 3 and a thickness of 5 give column 1 and two columns. The tile needs at least one
    // pixel, or these clamps have no valid range.
    const int column = std::clamp(w / 2, 0, w - 1);
    const int row = std::clamp(h / 2, 0, h - 1);
    const int columns = std::min(thickness, w - column);
    const int rows = std::min(thickness, h - row);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = column; x < column + columns; ++x)
            blend(line[x]);
    }
    for (int y = row; y < row + rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < w; ++x)
            blend(line[x]);
    }
}

// Enlarges `cut` of `source` into the whole of `tile` without smoothing, as
// Qt's nearest sampling does (pixel centres): one lookup per pixel, and rows
// that repeat are copied; a scaled drawImage() costs several times more.
bool enlargeNearest(const QImage& source, const QRect& cut, QImage& tile)
{
    const QImage::Format format = source.format();
    // Only these two formats can be copied as they are into the premultiplied tile. For others the
    // tile stays untouched and the caller lets a painter convert.
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const int w = tile.width();
    const int h = tile.height();
    if (w <= 0 || h <= 0)
        return true;
    // The top byte of an RGB32 pixel carries no alpha, so it is forced to opaque; premultiplied
    // pixels keep theirs.
    const quint32 alpha = format == QImage::Format_RGB32 ? 0xFF000000u : 0u;
    thread_local std::vector<int> columns;
    columns.resize(size_t(w));
    // For 20 source pixels over 200, x from 0 to 9 reads the first and x = 10 the second (10.5 /
    // 10 = 1.05). The minimum stops rounding from stepping past the cut.
    for (int x = 0; x < w; ++x)
        columns[size_t(x)] = cut.x() + std::min(cut.width() - 1, int((x + 0.5) * cut.width() / w));
    int lastRow = -1;
    for (int y = 0; y < h; ++y) {
        const int sy = cut.y() + std::min(cut.height() - 1, int((y + 0.5) * cut.height() / h));
        auto* out = reinterpret_cast<quint32*>(tile.scanLine(y));
        // Rows with the same source row follow each other, so the row just written is the one to
        // copy. At ten times, nine rows out of ten come this way.
        if (sy == lastRow) {
            std::memcpy(out, tile.constScanLine(y - 1), size_t(w) * 4);
            continue;
        }
        lastRow = sy;
        const auto* in = reinterpret_cast<const quint32*>(source.constScanLine(sy));
        if (w == cut.width()) {
            copyRow(out, in + cut.x(), w, alpha);
            continue;
        }
        for (int x = 0; x < w; ++x)
            out[x] = in[columns[size_t(x)]] | alpha;
    }
    return true;
}

} // namespace

QRegion opaqueRegion(const Frame& frame, const CursorMagnifierStyle& style)
{
    // The order matters: sourceCut() rejects a null picture before the last test dereferences it.
    if (!isDrawable(frame) || !sourceCut(frame) || frame.frozen->hasAlphaChannel())
        return {};
    const QRectF loupe = magnifierRect(frame.cursor, frame.bounds, frame.side, style);
    // Inside the rounded corners, a pixel short of every edge.
    const double r = style.cornerRadius + 1;
    const auto inner = [](const QRectF& rect) {
        const int left = int(std::ceil(rect.left()));
        const int top = int(std::ceil(rect.top()));
        const int right = int(std::floor(rect.right()));
        const int bottom = int(std::floor(rect.bottom()));
        return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
    };
    // Two overlapping rectangles form a cross that leaves the corners out. For a side of 200 and a
    // radius of 10 each is 178 by 198. Fractional edges round inwards, so a half-covered pixel is
    // never claimed as opaque.
    QRegion region(inner(loupe.adjusted(r, 1, -r, -1)));
    return region.united(inner(loupe.adjusted(1, r, -1, -r)));
}

QRectF magnifierRect(QPointF cursor, const QSizeF& bounds, double side, const CursorMagnifierStyle& style)
{
    // With bounds 1920 wide and the default style, a pointer at 1670 keeps the loupe on its right,
    // from 1690; at 1671 it flips to start at 1451.
    const double x = bounds.width() - style.edgeThreshold < cursor.x() ? cursor.x() - side - style.cursorOffset
                                                                       : cursor.x() + style.cursorOffset;
    const double y = bounds.height() - style.edgeThreshold < cursor.y() ? cursor.y() - side - style.cursorOffset
                                                                        : cursor.y() + style.cursorOffset;
    return QRectF(x, y, side, side);
}

BadgeMetrics badgeMetrics(const QRectF& loupe, const CursorMagnifierStyle& style)
{
    // A side of 200 gives a badge of 44 inset by 10. A side of 100 would halve that but stops at
    // 0.65, giving 28.6 and 6.5.
    const double scale = std::clamp(std::min(loupe.width(), loupe.height()) / 200.0, 0.65, 2.5);
    return {style.precisionBadgeSize * scale, style.precisionBadgeInset * scale};
}

QRectF aspectFitRect(const QSizeF& size, const QRectF& rect)
{
    if (!(size.width() > 0) || !(size.height() > 0) || !(rect.width() > 0) || !(rect.height() > 0))
        return rect;
    // The tighter axis decides: 100 by 50 in a square of 20 takes 0.2 and becomes 20 by 10, with 5
    // free above and below.
    const double factor = std::min(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF fitted = size * factor;
    return QRectF(rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

void drawMagnifier(QPainter& painter, const Frame& frame, const CursorMagnifierStyle& style,
                   const SymbolSource& symbols)
{
    if (!isDrawable(frame))
        return;
    const QRectF loupe = magnifierRect(frame.cursor, frame.bounds, frame.side, style);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const LoupeImages& parts = loupeImages(frame.side, dpr, style);

    // The frame and its shadow, drawn once per size and reused at every
    // move; only its ring, as the enlarged pixels cover the inside.
    const QRectF outer = loupe.adjusted(-parts.margin, -parts.margin, parts.margin, parts.margin);
    // Deep enough for the margin and the rounded corner: 8 + 10 + 2 = 20 of 216 by default, so the
    // middle 176 points are skipped.
    const double ring = parts.margin + style.cornerRadius + 2;
    // Without frozen pixels, or when the strips would meet in the middle, the frame is drawn
    // whole.
    if (!parts.frame.isNull() && outer.width() > 2 * ring && outer.height() > 2 * ring && sourceCut(frame)) {
        // Taken from the real image width, as rounding up or the cap can make it differ from the
        // device ratio.
        const double k = parts.frame.width() / outer.width();
        const auto strip = [&](const QRectF& part) {
            painter.drawImage(part.translated(outer.topLeft()), parts.frame,
                              QRectF(part.x() * k, part.y() * k, part.width() * k, part.height() * k));
        };
        const double w = outer.width();
        const double h = outer.height();
        strip(QRectF(0, 0, w, ring));
        strip(QRectF(0, h - ring, w, ring));
        // The side strips leave out the top and bottom ones; overlapping them would blend the
        // shadow twice.
        strip(QRectF(0, ring, ring, h - 2 * ring));
        strip(QRectF(w - ring, ring, ring, h - 2 * ring));
    } else {
        painter.drawImage(outer, parts.frame);
    }

    bool crosshairDrawn = false;
    if (const auto cut = sourceCut(frame); cut && !parts.mask.isNull()) {
        // Enlarged without smoothing into a reused tile whose corners only
        // are rounded by the cached mask: far cheaper than clipping to a
        // path at every move.
        QImage& tile = parts.tile;
        if (!enlargeNearest(*frame.frozen, *cut, tile)) {
            QPainter tilePainter(&tile);
            // Source mode replaces the last move's pixels; translucent ones would otherwise blend
            // with them.
            tilePainter.setCompositionMode(QPainter::CompositionMode_Source);
            tilePainter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            tilePainter.drawImage(QRectF(tile.rect()), *frame.frozen, *cut);
        }
        drawCrosshair(tile, style.crosshairColor, std::max(1, int(std::lround(style.crosshairWidth * dpr))));
        crosshairDrawn = true;
        // The corners take the mask's alpha (destination-in), by hand: a
        // painter on the tile costs more than the few pixels it would touch.
        const int c = parts.cornerPixels;
        const int far = tile.width() - c;
        for (const QPoint corner : {QPoint(0, 0), QPoint(far, 0), QPoint(0, far), QPoint(far, far)}) {
            for (int y = corner.y(); y < corner.y() + c; ++y) {
                auto* out = reinterpret_cast<QRgb*>(tile.scanLine(y));
                const auto* mask = reinterpret_cast<const QRgb*>(parts.mask.constScanLine(y));
                for (int x = corner.x(); x < corner.x() + c; ++x) {
                    const int a = qAlpha(mask[x]);
                    // The pixels are premultiplied, so the mask scales the colour channels along
                    // with alpha. This comes after the crosshair, so a line that reaches a corner
                    // is rounded too.
                    if (a != 255)
                        out[x] = a == 0 ? 0u : multiplyAlpha(out[x], a);
                }
            }
        }
        // Copying without blending needs tile pixels that match device pixels one to one, hence no
        // transform, a ratio of 1, whole coordinates and equal sizes.
        const bool opaque = !frame.frozen->hasAlphaChannel() && painter.transform().isIdentity()
            && dpr == 1.0 && loupe == QRectF(loupe.toRect()) && tile.size() == loupe.size().toSize();
        if (opaque && loupe.width() > 2 * c && loupe.height() > 2 * c) {
            // Only the rounded corners blend; the rest is copied as it is.
            const QRect target = loupe.toRect();
            const QPainter::CompositionMode mode = painter.compositionMode();
            const int in = tile.width() - 2 * c;
            const int inH = tile.height() - 2 * c;
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            // The full-height middle goes first, then the left and right sides between the
            // corners: 178 by 200 and twice 11 by 178 for a tile of 200.
            painter.drawImage(target.topLeft() + QPoint(c, 0), tile, QRect(c, 0, in, tile.height()));
            painter.drawImage(target.topLeft() + QPoint(0, c), tile, QRect(0, c, c, inH));
            painter.drawImage(target.topLeft() + QPoint(tile.width() - c, c), tile, QRect(tile.width() - c, c, c, inH));
            // Back to the caller's mode before the corners, whose cleared pixels would otherwise
            // punch holes in the shadow and background.
            painter.setCompositionMode(mode);
            for (const QPoint corner : {QPoint(0, 0), QPoint(far, 0), QPoint(0, far), QPoint(far, far)})
                painter.drawImage(target.topLeft() + corner, tile, QRect(corner, QSize(c, c)));
        } else {
            painter.drawImage(loupe, tile);
        }
    }

    // With no frozen pixels or no mask the crosshair was not put into a tile, so it is drawn
    // straight on the device.
    if (!crosshairDrawn) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(style.crosshairColor, style.crosshairWidth));
        painter.drawLine(QPointF(loupe.center().x(), loupe.top()), QPointF(loupe.center().x(), loupe.bottom()));
        painter.drawLine(QPointF(loupe.left(), loupe.center().y()), QPointF(loupe.right(), loupe.center().y()));
        painter.restore();
    }

    const BadgeMetrics badge = badgeMetrics(loupe, style);
    if (frame.showsPrecisionBadge)
        drawBadge(painter,
                  QRectF(loupe.left() + badge.inset, loupe.bottom() - badge.inset - badge.side, badge.side, badge.side),
                  QStringLiteral("tortoise"), style, symbols);
    if (frame.showsBatchBadge)
        drawBadge(painter,
                  QRectF(loupe.right() - badge.inset - badge.side, loupe.bottom() - badge.inset - badge.side,
                         badge.side, badge.side),
                  QStringLiteral("plus"), style, symbols);
}

} // namespace quorvane::CursorMagnifierRenderer
