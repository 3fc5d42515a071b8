/*
 * Computes canvas positions for new cards and writes them straight into the cards. The two paths
 * differ in what they aim at: one measures the cards already on the canvas and puts the new block
 * beside them, the other centres a grid, or a packed block, on a given point. Both measure through
 * calculateBoundingBox, which works on rotated bounds, and shift the block with one common offset
 * so that its inner arrangement survives. Input is checked before positions are written, and
 * packing has to come before measuring because it changes the block's extent.
 */
#include "viewmodels/placement/CanvasPlacement.h"

#include "models/QorCard.h"

#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::CanvasPlacement {

namespace {

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height());
}

std::optional<QRectF> rotatedFrame(const QorCard& card)
{
    const QRectF frame(card.positionX(), card.positionY(), card.width(), card.height());
    if (!isFinite(frame) || !std::isfinite(card.rotation()))
        return std::nullopt;
    // Finite inputs can still overflow while being rotated, so the result is tested again before
    // it reaches a union.
    const QRectF bounds = boundsForRect(frame, card.rotation());
    if (!isFinite(bounds))
        return std::nullopt;
    return bounds;
}

double usableGap(double gap)
{
    return std::isfinite(gap) && gap > 0 ? gap : 0.0;
}

void moveBy(const CardList& cards, double dx, double dy)
{
    for (const auto& card : cards) {
        card->setPositionX(card->positionX() + dx);
        card->setPositionY(card->positionY() + dy);
    }
}

} // namespace

QRectF boundsForRect(const QRectF& rect, double rotation)
{
    // An unrotated rectangle skips the trigonometry and comes back exactly as given, without
    // rounding.
    if (rotation == 0)
        return rect;
    const QPointF centre = rect.center();
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    // Turns each corner about the centre and keeps the extremes. A 100 by 50 rectangle at the
    // origin turned a quarter has its centre at (50, 25) and comes out, up to rounding, as x 25 to
    // 75 and y -25 to 75, so 50 wide and 100 high.
    const QPointF corners[] = {{rect.left(), rect.top()},
                               {rect.left() + rect.width(), rect.top()},
                               {rect.left() + rect.width(), rect.top() + rect.height()},
                               {rect.left(), rect.top() + rect.height()}};
    double minX = std::numeric_limits<double>::max();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const QPointF& corner : corners) {
        const double dx = corner.x() - centre.x();
        const double dy = corner.y() - centre.y();
        const double x = centre.x() + c * dx - s * dy;
        const double y = centre.y() + s * dx + c * dy;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

std::optional<QRectF> calculateBoundingBox(const CardList& cards)
{
    double minX = std::numeric_limits<double>::max();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    // Tells a real union from the untouched starting extremes, which would otherwise give a
    // meaningless rectangle when every card was skipped.
    bool any = false;
    for (const auto& card : cards) {
        const auto bounds = rotatedFrame(*card);
        if (!bounds)
            continue;
        any = true;
        minX = std::min(minX, bounds->left());
        minY = std::min(minY, bounds->top());
        maxX = std::max(maxX, bounds->left() + bounds->width());
        maxY = std::max(maxY, bounds->top() + bounds->height());
    }
    if (!any)
        return std::nullopt;
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

void placeSidebarInsertedCardsAvoidingCanvasOverlap(const CardList& cards, const CardList& canvasCards,
                                                    bool packMultiple, double gap, const PackBlock& packBlock)
{
    if (cards.empty())
        return;
    if (packMultiple && cards.size() >= 2 && packBlock)
        packBlock(cards);

    // The canvas list may already hold the new cards. Matching by id keeps them from counting as
    // obstacles to themselves.
    QSet<QUuid> newIDs;
    for (const auto& card : cards)
        newIDs.insert(card->id());
    bool anyObstacle = false;
    // Starts at the lowest double, not 0, so that cards lying wholly at negative x still set the
    // edge.
    double rightmost = -std::numeric_limits<double>::max();
    double topmost = std::numeric_limits<double>::max();
    for (const auto& card : canvasCards) {
        if (newIDs.contains(card->id()) || card->isPlaceholder() || card->parentID())
            continue;
        const auto bounds = rotatedFrame(*card);
        if (!bounds)
            continue;
        anyObstacle = true;
        rightmost = std::max(rightmost, bounds->left() + bounds->width());
        topmost = std::min(topmost, bounds->top());
    }

    // Measured after packing, so the offsets below fit the block as it now lies.
    const auto block = calculateBoundingBox(cards);
    if (!block)
        return;
    // Without obstacles the block's top-left corner goes to (0, 0).
    double dx = -block->left();
    double dy = -block->top();
    if (anyObstacle) {
        // With the rightmost edge at 400, a gap of 20 and the block's left at 50, dx is 370 and
        // the block then starts at 420.
        dx = usableGap(gap) + rightmost - block->left();
        dy = topmost - block->top();
    }
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    moveBy(cards, dx, dy);
}

void applyLayoutToNewCards(const CardList& cards, const std::vector<QSizeF>& sizes,
                           std::optional<QPointF> atCanvasPoint, double gap)
{
    if (!atCanvasPoint || sizes.size() != cards.size() || cards.empty())
        return;
    const QPointF point = *atCanvasPoint;
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    // All sizes are checked before the first card is touched, so a bad one leaves the whole list
    // unchanged instead of half laid out.
    for (const QSizeF& size : sizes) {
        if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
            return;
    }
    // If either original side is 0 both are replaced, which keeps the pair from mixing two
    // sources.
    const auto recordOriginalSize = [](QorCard& card, const QSizeF& size) {
        if (card.originalWidth() == 0 || card.originalHeight() == 0) {
            card.setOriginalWidth(size.width());
            card.setOriginalHeight(size.height());
        }
    };

    if (cards.size() == 1) {
        QorCard& card = *cards.front();
        card.setPositionX(point.x() - sizes.front().width() / 2);
        card.setPositionY(point.y() - sizes.front().height() / 2);
        recordOriginalSize(card, sizes.front());
        return;
    }

    const double spacing = usableGap(gap);
    double cellWidth = 0;
    double cellHeight = 0;
    // The widest width and the tallest height together make the cell, so no size in the list
    // exceeds it even if they come from different cards.
    for (const QSizeF& size : sizes) {
        cellWidth = std::max(cellWidth, size.width());
        cellHeight = std::max(cellHeight, size.height());
    }
    const auto count = qint64(cards.size());
    // Columns are the rounded-up square root and rows a rounded-up division: 5 cards give 3
    // columns and 2 rows. With cells of 100 by 80 and a gap of 20 the grid is 340 by 180, so it
    // starts 170 left of the point and 90 above it.
    const auto columns = qint64(std::ceil(std::sqrt(double(count))));
    const qint64 rows = (count + columns - 1) / columns;
    const double startX = point.x() - (spacing * double(columns - 1) + cellWidth * double(columns)) / 2;
    const double startY = point.y() - (spacing * double(rows - 1) + cellHeight * double(rows)) / 2;
    for (qint64 i = 0; i < count; ++i) {
        const qint64 column = i % columns;
        const qint64 row = i / columns;
        QorCard& card = *cards[size_t(i)];
        card.setPositionX(startX + double(column) * (cellWidth + spacing));
        // Row 0 gets the largest y. Each card sits at its cell's corner and is not centred in the
        // cell, so smaller cards leave their spare room on the far sides.
        card.setPositionY(startY + double(rows - 1 - row) * (cellHeight + spacing));
        recordOriginalSize(card, sizes[size_t(i)]);
    }
}

void placeNewCardsAtPoint(const CardList& cards, const std::vector<QSizeF>& sizes, QPointF point, double gap,
                          const PackBlock& packBlock)
{
    // The layout reports nothing when it declines, so its conditions are repeated here. Otherwise
    // cards it had left alone would still be packed and moved.
    if (cards.empty() || sizes.size() != cards.size() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    for (const QSizeF& size : sizes) {
        if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
            return;
    }
    applyLayoutToNewCards(cards, sizes, point, gap);
    if (cards.size() < 2)
        return;
    if (packBlock)
        packBlock(cards);
    // The bounds use the cards' own sizes and rotation, while the grid used `sizes`, so the block
    // can need recentring even without a pack. If no card has finite bounds the grid positions
    // stay.
    const auto block = calculateBoundingBox(cards);
    if (!block)
        return;
    const double dx = point.x() - block->center().x();
    const double dy = point.y() - block->center().y();
    if (std::isfinite(dx) && std::isfinite(dy))
        moveBy(cards, dx, dy);
}

} // namespace quorvane::CanvasPlacement
