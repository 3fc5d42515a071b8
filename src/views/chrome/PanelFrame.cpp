/*
 * Paints rounded panels with fill, border and soft shadow, and computes the matching pixel mask.
 * paint() looks up a finished picture by size, look and pixel ratio; on a miss paintUncached()
 * draws it, and paintShadow() stretches a small blurred tile from shadowTile() over nine slices.
 * Both caches are function statics holding pixmaps, so painting belongs on the GUI thread.
 * paintOpaque() goes through paint() with a changed style, while region() works from the rectangle
 * and radius alone.
 */
#include "views/chrome/PanelFrame.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QtMath>

#include <cmath>
#include <vector>

namespace quorvane {

// The blur counts on all four sides and the offset only on the side it points to: a blur of 8 with
// an offset of (-3, 4) gives 11 left, 8 top, 8 right and 12 bottom.
QMargins PanelFrameStyle::shadowMargins() const
{
    const int blur = qCeil(shadowBlur);
    return QMargins(blur + qCeil(qMax<qreal>(0, -shadowOffset.x())), blur + qCeil(qMax<qreal>(0, -shadowOffset.y())),
                    blur + qCeil(qMax<qreal>(0, shadowOffset.x())), blur + qCeil(qMax<qreal>(0, shadowOffset.y())));
}

namespace PanelFrame {

namespace {

// What a shadow tile's pixels depend on. The panel's size is absent because the tile is stretched
// to fit, so panels of one look share a tile; a new input to shadowTile() has to be added here and
// to qHash().
struct ShadowKey {
    int radius = 0;
    int blur = 0;
    QRgb color = 0;
    int dprPercent = 100;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.radius, key.blur, key.color, key.dprPercent);
}

int& shadowBuilds()
{
    static int count = 0;
    return count;
}

// One box-blur pass along rows (or columns) of an 8-bit alpha plane.
void boxBlur(std::vector<float>& plane, int width, int height, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int length = horizontal ? width : height;
    const int lines = horizontal ? height : width;
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& { return horizontal ? plane[l * width + i] : plane[i * width + l]; };
        // The line is copied first, because the results go back into the plane and would otherwise
        // be read again as input.
        for (int i = 0; i < length; ++i)
            line[i] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0.0f;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[in] : 0.0f) - (out >= 0 ? line[out] : 0.0f);
        }
    }
}

// A blurred rounded square just big enough for four distinct corners and a
// one-pixel stretchable middle.
QPixmap shadowTile(const ShadowKey& key)
{
    static QHash<ShadowKey, QPixmap> cache;
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    // From here on sizes are in device pixels: radius 12 and blur 10 at a ratio of 1.5 become 18
    // and 15, so inner is 37 and side 67.
    const qreal dpr = key.dprPercent / 100.0;
    const int blur = qCeil(key.blur * dpr);
    const int radius = qCeil(key.radius * dpr);
    const int inner = 2 * radius + 1;
    const int side = inner + 2 * blur;

    QImage shape(side, side, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(blur, blur, inner, inner), radius, radius);
    }
    // Only the alpha of the black shape is used; the tint comes in after blurring.
    std::vector<float> plane(size_t(side) * side);
    for (int y = 0; y < side; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < side; ++x)
            plane[size_t(y) * side + x] = float(qAlpha(row[x]));
    }
    // Three box passes come close to a Gaussian whose radius is the blur.
    const int pass = qMax(1, blur / 3);
    // Each pass spreads the shape by `pass` pixels, so a blur of 15 with passes of 5 just fills
    // the margin of 15 around it.
    for (int i = 0; i < 3; ++i) {
        boxBlur(plane, side, side, pass, true);
        boxBlur(plane, side, side, pass, false);
    }
    const QColor tint = QColor::fromRgba(key.color);
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < side; ++x) {
            // The tint's own alpha scales the blurred coverage: a plane value of 127.5 under an
            // alpha of 0.4 gives 0.2, stored as 51.
            const float coverage = plane[size_t(y) * side + x] / 255.0f * tint.alphaF();
            const int a = qBound(0, int(std::lround(coverage * 255)), 255);
            row[x] = qPremultiply(qRgba(tint.red(), tint.green(), tint.blue(), a));
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(result));
    ++shadowBuilds();
    // The cache is emptied before the insertion, so the new tile is kept.
    if (cache.size() > 64)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace

QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintShadow(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style)
{
    if (style.shadow.alpha() == 0 || rect.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const ShadowKey key{qCeil(style.cornerRadius), qCeil(style.shadowBlur), style.shadow.rgba(), qRound(dpr * 100)};
    const QPixmap tile = shadowTile(key);
    const qreal corner = key.radius + key.blur; // logical size of one corner slice
    // Radius and blur are rounded up separately, as in shadowTile(), so that the slices meet the
    // tile's corners. Radius 12 and blur 10 at a ratio of 1.5 give 33, which leaves a middle of 1
    // in a side of 67.
    const int cornerPx = qCeil(key.radius * dpr) + qCeil(key.blur * dpr);
    const int side = tile.width();
    const int middlePx = side - 2 * cornerPx;
    const QRectF target = rect.translated(style.shadowOffset).adjusted(-key.blur, -key.blur, key.blur, key.blur);
    // Too small for four full corners, here a panel under twice the radius in width or height: the
    // whole tile is scaled to fit, since the slices would overlap.
    if (target.width() < 2 * corner || target.height() < 2 * corner) {
        painter.drawPixmap(target, tile, QRectF(0, 0, side, side));
        return;
    }
    const qreal xs[4] = {target.left(), target.left() + corner, target.right() - corner, target.right()};
    const qreal ys[4] = {target.top(), target.top() + corner, target.bottom() - corner, target.bottom()};
    // The tile is square, so one set of source cuts serves both axes.
    const int sx[4] = {0, cornerPx, cornerPx + middlePx, side};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // Corner slices keep their size, edge slices stretch along one axis and the middle
            // along both.
            const QRectF to(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF from(QPointF(sx[col], sx[row]), QPointF(sx[col + 1], sx[row + 1]));
            if (!to.isEmpty() && !from.isEmpty())
                painter.drawPixmap(to, tile, from);
        }
    }
}

namespace {

void paintUncached(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintShadow(painter, rect, style);
    const QPainterPath path = roundedPath(rect, style.cornerRadius);
    painter.fillPath(path, style.fill);
    if (style.borderWidth > 0 && style.border.alpha() > 0) {
        // A pen straddles its path, so the path is moved in by half the width to keep the stroke
        // within the fill. A border of 2 on radius 12 is drawn 1 pixel in with radius 11.
        const qreal half = style.borderWidth / 2;
        QPen pen(style.border, style.borderWidth);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedPath(rect.adjusted(half, half, -half, -half), qMax<qreal>(0, style.cornerRadius - half)));
    }
    painter.restore();
}

// The panel's position is left out because the picture is drawn at its own origin. A new style
// field that changes the look must be added here, or paint() would return a picture of the old
// look.
struct FrameKey {
    QSizeF size;
    qreal radius = 0;
    QRgb fill = 0;
    QRgb border = 0;
    qreal borderWidth = 0;
    QRgb shadow = 0;
    qreal blur = 0;
    QPointF offset;
    int dprPercent = 100;
    bool operator==(const FrameKey&) const = default;
};

size_t qHash(const FrameKey& key, size_t seed = 0)
{
    // borderWidth is not hashed but is compared by operator==, so frames that differ only in it
    // collide and are still told apart.
    return qHashMulti(seed, key.size.width(), key.size.height(), key.radius, key.fill, key.border, key.shadow,
                      key.blur, key.offset.x(), key.offset.y(), key.dprPercent);
}

int& frameBuilds()
{
    static int count = 0;
    return count;
}

} // namespace

void paint(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style)
{
    // A bar repaints whenever one of its buttons changes; its frame is the
    // same picture every time, so it is drawn once per size and look.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QMargins margins = style.shadowMargins();
    const QRectF outer = rect.marginsAdded(QMarginsF(margins));
    const FrameKey key{rect.size(), style.cornerRadius, style.fill.rgba(), style.border.rgba(), style.borderWidth,
                       style.shadow.rgba(), style.shadowBlur, style.shadowOffset, qRound(dpr * 100)};
    static QHash<FrameKey, QPixmap> cache;
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        // The picture is sized in device pixels but painted in logical units: a 100 by 40 panel
        // with margins of 10, 10, 10 and 15 needs 240 by 130 pixels at a ratio of 2.
        QPixmap picture(QSize(qCeil(outer.width() * dpr), qCeil(outer.height() * dpr)));
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            QPainter framePainter(&picture);
            paintUncached(framePainter, QRectF(QPointF(margins.left(), margins.top()), rect.size()), style);
        }
        ++frameBuilds();
        // Sizes change while a window is resized: keep the recent ones only.
        if (cache.size() >= 48)
            cache.clear();
        // The iterator is taken anew from the insertion, because the old one marks the end and
        // clearing the cache invalidates it.
        found = cache.insert(key, picture);
    }
    painter.drawPixmap(outer.topLeft(), *found);
}

void paintOpaque(QPainter& painter, const QRectF& rect, const PanelFrameStyle& style)
{
    // The window's shape cuts the corners; every pixel left inside it is the
    // bar's own colour, never a shadow or the window's background.
    PanelFrameStyle flat = style;
    flat.fill.setAlpha(255);
    // The blur and offset stay, so the margins and the picture's size do not change; a transparent
    // shadow makes paintShadow() return at once.
    flat.shadow = Qt::transparent;
    // The whole rectangle is filled first, so the frame's antialiased corners blend into the bar's
    // own colour.
    painter.fillRect(rect, flat.fill);
    paint(painter, rect, flat);
}

// Counts pictures drawn so far, not those held: emptying the cache does not lower it.
int frameBuildCount()
{
    return frameBuilds();
}

QRegion region(const QRect& rect, qreal radius)
{
    // The pixels whose centres lie inside the rounded rectangle, row by row,
    // so the bottom corners are rounded exactly like the top ones (a filled
    // polygon loses the last row of the lower arcs).
    if (rect.isEmpty())
        return {};
    // Capped at half the shorter side, so that opposite corners cannot overlap.
    const qreal r = qBound<qreal>(0, radius, qMin(rect.width(), rect.height()) / 2.0);
    QRegion out;
    int runStart = rect.top();
    // -1 means that no run is open: the first row then always opens one, and the flush before it
    // adds nothing.
    int runInset = -1;
    // Adjacent rows with the same inset are joined into one rectangle, so the straight middle of a
    // panel adds a single one.
    auto flush = [&](int endRow) {
        if (runInset >= 0 && endRow > runStart && 2 * runInset < rect.width())
            out += QRect(rect.left() + runInset, runStart, rect.width() - 2 * runInset, endRow - runStart);
    };
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        // Distance of the row's centre from the nearer horizontal edge.
        const qreal edge = qMin(y + 0.5 - rect.top(), rect.top() + rect.height() - (y + 0.5));
        int inset = 0;
        if (edge < r) {
            // For radius 12 the first row has edge 0.5 and dy 11.5, so dx is about 8.57 and the
            // inset 9: pixel 8 has its centre at 8.5, outside the arc, and pixel 9 at 9.5, inside
            // it.
            const qreal dy = r - edge;
            const qreal dx = r - qSqrt(qMax<qreal>(0, r * r - dy * dy));
            inset = qCeil(dx - 0.5);
        }
        if (inset != runInset) {
            flush(y);
            runStart = y;
            runInset = inset;
        }
    }
    // The last run has no later change of inset to close it.
    flush(rect.top() + rect.height());
    return out;
}

int shadowBuildCount()
{
    return shadowBuilds();
}

} // namespace PanelFrame
} // namespace quorvane
