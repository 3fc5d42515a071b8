/*
 * Draws one sidebar tile, the placeholder of a drop and the message of an empty sidebar. A tile
 * has two layers: paintStatic draws picture, overlay, border and badges, which go through a pixmap
 * when the caller gives a cache, while the selection stroke and the delete button are painted on
 * top every time. tileKey tells whether the cached pixmap still matches, and the budget can put a
 * redraw off to a later paint. What lasts between paints lives in the cache, prepared picture and
 * budget the caller passes in.
 */
#include "views/grid/SidebarCardCell.h"

#include "models/QorCard.h"
#include "views/cards/CardGlyphs.h"
#include "views/cards/CardPlaceholders.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>

#include <algorithm>

namespace quorvane::SidebarCardCell {

namespace {

// An inset lies between a glyph and the edge of its circle, a padding outside the circle or pin.
// The link circle is thus 10 + 2 * 7 = 24 wide and the delete circle 10 + 2 * 5.5 = 21.
constexpr double pinSize = 14.0;
constexpr double pinPadding = 4.0;
constexpr double linkGlyph = 10.0;
constexpr double linkInset = 7.0;
constexpr double linkPadding = 6.0;
constexpr double deleteGlyph = 10.0;
constexpr double deleteInset = 5.5;
constexpr double deletePadding = 4.0;

QPainterPath cellShape(const QRectF& tile)
{
    QPainterPath path;
    path.addRoundedRect(tile, cornerRadius, cornerRadius);
    return path;
}

bool hasCapturedPage(const QorCard& card)
{
    return card.capturedPageURL().has_value();
}

double linkDiameter()
{
    return linkGlyph + 2 * linkInset;
}

QRectF pinRectAt(QPointF topLeft)
{
    return QRectF(topLeft + QPointF(pinPadding, pinPadding), QSizeF(pinSize + 2, pinSize + 2));
}

void paintPin(QPainter& painter, const QRectF& rect)
{
    // Two soft dark shadows keep the white pin readable on light pictures.
    CardGlyphs::paint(painter, CardGlyph::pin, rect.translated(0, 2), QColor(0, 0, 0, 90));
    CardGlyphs::paint(painter, CardGlyph::pin, rect.translated(0, 1), QColor(0, 0, 0, 200));
    CardGlyphs::paint(painter, CardGlyph::pin, rect, Qt::white);
}

void paintCircleButton(QPainter& painter, const QRectF& circle, CardGlyph glyph, double glyphSize, int backgroundAlpha,
                       bool outlined)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, backgroundAlpha));
    painter.drawEllipse(circle);
    if (outlined) {
        painter.setPen(QPen(Qt::white, 2.0));
        painter.setBrush(Qt::NoBrush);
        // Half of the 2-wide pen falls on either side of the path, so moving it in by 1 keeps the
        // ring inside the circle.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    const QRectF glyphRect(circle.center() - QPointF(glyphSize / 2, glyphSize / 2), QSizeF(glyphSize, glyphSize));
    CardGlyphs::paint(painter, glyph, glyphRect, Qt::white, 1.3);
}

struct OverlayLines {
    std::optional<QString> name;
    std::optional<QString> info;
};

OverlayLines overlayLines(const Input& input)
{
    // Both lines stay unset for a compact tile, and paintStatic then draws no band at all.
    OverlayLines lines;
    if (input.isCompact || !input.card)
        return lines;
    if (input.showName)
        lines.name = input.card->resolvedName();
    lines.info = infoText(*input.card, input.showInfo, input.infoField);
    return lines;
}

void paintOverlay(QPainter& painter, const QRectF& tile, const OverlayLines& lines)
{
    QFont nameFont = painter.font();
    nameFont.setPixelSize(11);
    nameFont.setWeight(QFont::DemiBold);
    QFont infoFont = painter.font();
    infoFont.setPixelSize(10);
    infoFont.setWeight(QFont::Medium);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF infoMetrics(infoFont);
    // The 14 is 7 above and 7 below the text. With line heights of 13 and 12, both lines need 14 +
    // 13 + 12 + 1 = 40.
    double height = 14.0;
    if (lines.name)
        height += nameMetrics.height();
    if (lines.info)
        height += infoMetrics.height();
    if (lines.name && lines.info)
        height += 1.0;
    const QRectF band(tile.left(), tile.bottom() - height, tile.width(), height);
    painter.fillRect(band, QColor(0, 0, 0, 153));
    // Leaves 10 free on each side; a tile narrower than 20 gets width 0 instead of a negative one.
    const double textWidth = std::max(0.0, band.width() - 20.0);
    double y = band.top() + 7.0;
    if (lines.name) {
        painter.setFont(nameFont);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(band.left() + 10, y, textWidth, nameMetrics.height()), Qt::AlignCenter,
                         nameMetrics.elidedText(*lines.name, Qt::ElideRight, textWidth));
        // The extra 1 is the gap counted in the band height when both lines are present.
        y += nameMetrics.height() + 1.0;
    }
    if (lines.info) {
        painter.setFont(infoFont);
        painter.setPen(QColor(255, 255, 255, 235));
        painter.drawText(QRectF(band.left() + 10, y, textWidth, infoMetrics.height()), Qt::AlignCenter,
                         infoMetrics.elidedText(*lines.info, Qt::ElideRight, textWidth));
    }
}

QString pathExtension(const std::optional<QString>& name)
{
    // Taking the last path component first keeps a dot in a folder name from counting: "/a.b/file"
    // gives nothing, "x.tar.gz" gives "gz" and ".profile" gives "profile".
    const QString trimmed = name.value_or(QString()).trimmed();
    const QString last = QFileInfo(trimmed).fileName();
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1);
}

} // namespace

QString formatDate(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy.MM.dd HH:mm"));
}

QString resolvedExtension(const QorCard& card)
{
    // The recorded extension comes first, then the file name, then the path, each tried only while
    // the result is still empty. Lower case makes "PNG" and "png" read alike.
    QString extension = card.sourceFileExtension().trimmed();
    if (extension.isEmpty())
        extension = pathExtension(card.sourceFileName());
    if (extension.isEmpty())
        extension = pathExtension(card.sourceFilePath());
    return extension.toLower();
}

std::optional<QString> infoText(const QorCard& card, bool showInfo, SidebarCardInfoField field)
{
    if (!showInfo)
        return std::nullopt;
    // Stands in for an unknown source date, so the line stays visible; an unknown extension drops
    // the line instead.
    const QString missing = QStringLiteral("-");
    switch (field) {
    case SidebarCardInfoField::dimensions:
        return card.sourceDimensionsText();
    case SidebarCardInfoField::fileSize:
        return card.sourceFileSizeText();
    case SidebarCardInfoField::fileExtension: {
        const QString extension = resolvedExtension(card);
        return extension.isEmpty() ? std::nullopt : std::optional<QString>(extension);
    }
    case SidebarCardInfoField::importedDate:
        return formatDate(card.createdAt());
    case SidebarCardInfoField::createdDate:
        return card.sourceCreatedAt() ? formatDate(*card.sourceCreatedAt()) : missing;
    case SidebarCardInfoField::modifiedDate:
        return card.sourceModifiedAt() ? formatDate(*card.sourceModifiedAt()) : missing;
    }
    return std::nullopt;
}

std::optional<QRectF> deleteButtonRect(const QRectF& tile, const Input& input)
{
    if (input.showsSkeleton || !input.isHovered || !input.showDeleteButton)
        return std::nullopt;
    // With the tile's right edge at 200 and its top at 0, the button starts at x = 200 - 4 - 21 =
    // 175 and y = 4.
    const double diameter = deleteGlyph + 2 * deleteInset;
    return QRectF(tile.right() - deletePadding - diameter, tile.top() + deletePadding, diameter, diameter);
}

std::optional<QRectF> linkButtonRect(const QRectF& tile, const Input& input)
{
    if (input.showsSkeleton || !input.card || !hasCapturedPage(*input.card))
        return std::nullopt;
    // Pin and link are centred as one row, each counted with its padding. Around a centre of 100,
    // a pinned card has 24 + 36 = 60, so the row starts at 70 and the circle at 100; unpinned, the
    // circle starts at 88 and is itself centred.
    const double button = linkDiameter() + 2 * linkPadding;
    const double pin = input.card->isPinned() ? pinSize + 2 + 2 * pinPadding : 0.0;
    const double left = tile.center().x() - (pin + button) / 2 + pin;
    return QRectF(left + linkPadding, tile.top() + linkPadding, linkDiameter(), linkDiameter());
}

namespace {

QColor borderColorFor(const Input& input)
{
    if (input.showsSkeleton)
        return SidebarSkeletonStyle::stroke();
    // White at 0.2 vanishes on a light window: light appearances get a dark hairline.
    return input.windowBackground.lightness() > 160 ? QColor(0, 0, 0, 31) : QColor(255, 255, 255, 51);
}

void strokeBorder(QPainter& painter, const QRectF& tile, const QColor& color, double width)
{
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // Pulling the path in by half the pen width keeps the whole stroke inside the tile, and
    // shrinking the radius by as much keeps the curve parallel to the tile's corner. A width of 3
    // gives an inset of 1.5.
    const double inset = width / 2;
    painter.drawRoundedRect(tile.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
}

// Picture, overlay, resting border and badges.
void paintStatic(QPainter& painter, const QRectF& tile, const Input& input, PreparedPicture* prepared)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // This inner save limits the rounded clip to the content; border and badges are drawn after
    // its restore, so the clip does not cut their edges.
    painter.save();
    painter.setClipPath(cellShape(tile), Qt::IntersectClip);
    if (input.showsSkeleton) {
        // Without a snapshot there is no ratio to fit, so the skeleton takes the whole tile.
        CardPlaceholders::paintSkeleton(painter,
                                        input.fillsAvailableFrame || !input.snapshot
                                            ? tile
                                            : CardContentPainter::fitted(tile, input.snapshot->clampedRatio));
    } else {
        painter.fillRect(tile, input.windowBackground);
        GridContentInput content;
        content.snapshot = input.snapshot;
        content.card = input.card;
        content.picture = input.picture;
        content.textPreview = input.textPreview;
        content.textCardPreview = input.textCardPreview;
        content.fillsAvailableFrame = input.fillsAvailableFrame;
        content.isCompact = input.isCompact;
        content.foreground = input.foreground;
        CardContentPainter::paintGrid(painter, tile, content, prepared);
        const OverlayLines lines = overlayLines(input);
        if (lines.name || lines.info)
            paintOverlay(painter, tile, lines);
    }
    painter.restore();
    strokeBorder(painter, tile, borderColorFor(input), 1.0);

    // The card is used unchecked from here on because paint has already returned for a null one.
    if (!input.showsSkeleton) {
        if (const auto link = linkButtonRect(tile, input)) {
            // Undoes the arithmetic of linkButtonRect to find the start of the row: a circle at x
            // = 100 gives 100 - 6 - 24 = 70, and pinRectAt adds its padding of 4. Change the two
            // together.
            if (input.card->isPinned())
                paintPin(painter, pinRectAt(QPointF(link->left() - linkPadding - (pinSize + 2 + 2 * pinPadding),
                                                    tile.top() + 2)));
            paintCircleButton(painter, *link, CardGlyph::link, linkGlyph, 166, true);
        } else if (input.card->isPinned()) {
            paintPin(painter, pinRectAt(tile.topLeft()));
        }
    }
    painter.restore();
}

// Describes the static layer as text, so that equal keys mean the pixmap can be reused. Anything
// new that paintStatic depends on must be added here, or a change to it leaves the old picture on
// screen. Hover, selection and accent are left out because paint draws them outside the cache.
QString tileKey(const QRectF& tile, const Input& input, double dpr)
{
    const QorCard& card = *input.card;
    const OverlayLines lines = overlayLines(input);
    QString key;
    QTextStream out(&key);
    // An absent overlay line is written as a control character, which keeps it apart from a line
    // that is present but empty.
    out << tile.width() << 'x' << tile.height() << '@' << dpr << ';' << input.picture.cacheKey() << ';'
        << input.textPreview.cacheKey() << ';' << card.isGrayscale() << card.isPinned() << card.isFlippedHorizontal()
        << card.isFlippedVertical() << input.isCompact << input.fillsAvailableFrame << input.textCardPreview << ';'
        << card.capturedPageURLString().value_or(QString()) << ';' << card.backgroundColorHex().value_or(QString())
        << ';' << lines.name.value_or(QStringLiteral("\x01")) << ';' << lines.info.value_or(QStringLiteral("\x01"))
        << ';' << input.windowBackground.rgba() << ';' << input.foreground.rgba() << ';'
        << (input.snapshot ? input.snapshot->paletteColors.join(QLatin1Char(',')) : QString());
    return key;
}

} // namespace

void paint(QPainter& painter, const QRectF& tile, const Input& input, PreparedPicture* prepared, CachedTile* cache,
           TileBudget* budget)
{
    if (!input.card)
        return;
    if (cache && !input.showsSkeleton) {
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The pixmap is placed at whole coordinates and the fraction stays inside it: a left edge
        // of 10.4 becomes origin 10 and local left 0.4.
        const QPointF origin(std::floor(tile.left()), std::floor(tile.top()));
        const QRectF local = tile.translated(-origin);
        const QString key = tileKey(local, input, dpr);
        const bool stale = cache->key != key || cache->pixmap.isNull();
        // Over budget, the tile makes do with its old pixmap stretched to the new size, or a flat
        // fill if it has none. The key is not updated, so the next paint finds the tile stale
        // again, and deferred tells the caller that work is left.
        if (stale && budget && budget->exhausted()) {
            budget->deferred = true;
            if (!cache->pixmap.isNull()) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                // The source rectangle counts pixmap pixels, not logical points, so it comes from
                // the pixmap's size without dividing by the device ratio.
                painter.drawPixmap(tile, cache->pixmap, QRectF(QPointF(0, 0), QSizeF(cache->pixmap.size())));
                painter.restore();
            } else {
                painter.fillRect(tile, SidebarSkeletonStyle::fill());
            }
        } else if (stale) {
            // Only real redraws are counted; drawing from a matching pixmap costs no budget.
            if (budget)
                ++budget->drawn;
            // Measured to the right and bottom edges, not by width and height, to make room for
            // the leading fraction. A left of 0.4 and width of 100 at ratio 2 need ceil(200.8) =
            // 201 pixels.
            QImage image(QSize(int(std::ceil(local.right() * dpr)), int(std::ceil(local.bottom() * dpr))),
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            // A new QImage holds undefined pixels, and the corners outside the rounded shape are
            // never painted, so they must be cleared first.
            image.fill(Qt::transparent);
            QPainter tilePainter(&image);
            // A painter on an image starts with its own default font; paintOverlay derives its
            // fonts from the painter, so the caller's font is carried over.
            tilePainter.setFont(painter.font());
            paintStatic(tilePainter, local, input, prepared);
            // The painter must let go of the image before it is moved into the pixmap.
            tilePainter.end();
            cache->key = key;
            cache->pixmap = QPixmap::fromImage(std::move(image));
            painter.drawPixmap(origin, cache->pixmap);
        } else {
            painter.drawPixmap(origin, cache->pixmap);
        }
    } else {
        paintStatic(painter, tile, input, prepared);
    }

    // This layer is drawn live, so hovering or selecting a tile does not make its cached pixmap
    // stale. The selection stroke also appears over a skeleton, the delete button does not.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (input.isSelected)
        strokeBorder(painter, tile, input.accent, 3.0);
    // The delete button while hovered.
    if (const auto close = deleteButtonRect(tile, input))
        paintCircleButton(painter, *close, CardGlyph::xmark, deleteGlyph - 1, 153, false);
    painter.restore();
}

void paintDropPlaceholder(QPainter& painter, const QRectF& tile, const QorCard& card, bool isCompact,
                          const QColor& accent, const QColor& secondary)
{
    // If the fitted area comes out as 90 by 60, it is below 100 by 80 and is replaced by that
    // minimum around the same centre, even if this reaches past the tile.
    const QSizeF minimum = isCompact ? QSizeF(50, 50) : QSizeF(100, 80);
    QRectF area = CardContentPainter::fitted(tile, 1.5);
    if (area.width() < minimum.width() || area.height() < minimum.height())
        area = QRectF(tile.center() - QPointF(minimum.width() / 2, minimum.height() / 2), minimum);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.05);
    QColor stroke = accent;
    stroke.setAlphaF(0.5);
    QPen pen(stroke, 2.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setDashPattern({3.0, 3.0}); // 6 points of dash at width 2
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 12, 12);
    if (card.isLoading()) {
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(secondary);
        // When a count follows, the spinner sits higher to make room: it runs from 16 above the
        // centre to 2 below, and the text from 10 to 24 below. Otherwise it is centred.
        const QRectF spinner(area.center() - QPointF(9, card.totalItems() >= 2 ? 16 : 9), QSizeF(18, 18));
        painter.setPen(QPen(stroke, 2.0, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree. The arc starts at the top and runs clockwise
        // through three quarters of the circle; it is a still picture, as nothing here turns it.
        painter.drawArc(spinner, 90 * 16, -270 * 16);
        if (card.totalItems() >= 2) {
            painter.setPen(secondary);
            painter.drawText(QRectF(area.left(), spinner.bottom() + 8, area.width(), 14), Qt::AlignCenter,
                             QStringLiteral("%1 / %2").arg(card.loadedItems()).arg(card.totalItems()));
        }
    } else {
        const double glyph = isCompact ? 20.0 : 28.0;
        CardGlyphs::paint(painter, CardGlyph::plusSquareDashed,
                          QRectF(area.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph)), stroke);
    }
    painter.restore();
}

} // namespace quorvane::SidebarCardCell

namespace quorvane::SidebarEmptyState {

Parts partsFor(QSizeF size)
{
    // The shorter side decides, so a long, thin strip counts as small. The second flag needs more
    // than the first and is never set alone; a side of exactly 75 sets neither.
    const double side = std::min(size.width(), size.height());
    return {side > 75.0, side > 90.0};
}

void paint(QPainter& painter, const QRectF& area, const QColor& secondary, const QColor& foreground, Reason reason)
{
    // The texts for a sidebar without cards are the default, which is why noCards changes nothing
    // below.
    QString shownTitle = title;
    QString shownHint = hint;
    switch (reason) {
    case Reason::noCards:
        break;
    case Reason::filtered:
        shownTitle = filteredTitle;
        shownHint = filteredHint;
        break;
    case Reason::searched:
        shownTitle = searchedTitle;
        shownHint = searchedHint;
        break;
    case Reason::emptyTrash:
        shownTitle = trashTitle;
        shownHint = trashHint;
        break;
    }
    const Parts parts = partsFor(area.size());
    QFont titleFont = painter.font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    QFont hintFont = painter.font();
    hintFont.setPixelSize(11);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF hintMetrics(hintFont);
    const double icon = 48.0;
    // The height is summed before drawing so that the block can be centred, and it must match the
    // steps of y below. With line heights of 16 and 13 it is 48 + 26 + 32 = 106, so the icon
    // starts 53 above the centre.
    double height = icon;
    if (parts.title)
        height += 10.0 + titleMetrics.height();
    if (parts.hint)
        height += 6.0 + 2 * hintMetrics.height();
    double y = area.center().y() - height / 2;
    painter.save();
    CardGlyphs::paint(painter, CardGlyph::appSquare, QRectF(area.center().x() - icon / 2, y, icon, icon), secondary);
    y += icon;
    if (parts.title) {
        y += 10.0;
        painter.setFont(titleFont);
        painter.setPen(foreground);
        painter.drawText(QRectF(area.left(), y, area.width(), titleMetrics.height()), Qt::AlignCenter, shownTitle);
        y += titleMetrics.height();
    }
    if (parts.hint) {
        y += 6.0;
        painter.setFont(hintFont);
        painter.setPen(secondary);
        // Two line heights are reserved, but no word wrap is requested: only a line break within
        // the hint itself starts a second line.
        painter.drawText(QRectF(area.left(), y, area.width(), 2 * hintMetrics.height()), Qt::AlignCenter, shownHint);
    }
    painter.restore();
}

} // namespace quorvane::SidebarEmptyState
