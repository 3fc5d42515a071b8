#pragma once

#include "views/cards/CardSnapshot.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>

#include <optional>

class QPainter;

namespace quorvane {

class QorCard;

// A picture scaled once for the size it is drawn at, so that scrolling only
// blits. Owned by whoever keeps the view's state (one per shown card).
struct PreparedPicture {
    qint64 sourceKey = 0;
    QSize pixelSize;
    bool grayscale = false;
    bool flipH = false;
    bool flipV = false;
    QPixmap pixmap;
};

// What the grid rendering of a card needs besides its rectangle.
struct GridContentInput {
    const CardSnapshot* snapshot = nullptr;
    const QorCard* card = nullptr; // the live card (background colour, grayscale)
    QImage picture;                // still image, video poster or first frame
    QImage textPreview;
    bool textCardPreview = true;
    bool isWindowResizing = false;
    bool fillsAvailableFrame = false;
    bool isCompact = false;
    QColor foreground = Qt::white; // glyphs of the placeholders
};

// Draws card content: the one place that knows how each kind looks.
namespace CardContentPainter {

// The rectangle of `ratio` (width over height) fitted and centred in `frame`.
QRectF fitted(const QRectF& frame, double ratio);

// The grid thumbnail content of a card in `frame` (the cell's picture area).
void paintGrid(QPainter& painter, const QRectF& frame, const GridContentInput& input, PreparedPicture* prepared);

// Which part of a picture that is too tall for its frame stays in view.
enum class CropAnchor { centre, top };

// The picture cropped to fill `pixelSize` at its own proportions, mirrored,
// grey when asked (alpha kept).
QImage fillImage(const QImage& source, QSize pixelSize, bool flipH, bool flipV, bool grayscale,
                 CropAnchor anchor = CropAnchor::centre);
QImage grayscaleKeepingAlpha(const QImage& image);

// The colour behind image content: the card's, else the snapshot's; none
// (the caller's fallback) for "__clear__" or an unreadable text.
std::optional<QColor> cardBackgroundColor(const QorCard* card, const CardSnapshot* snapshot);

} // namespace CardContentPainter

} // namespace quorvane
