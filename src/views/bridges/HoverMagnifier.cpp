/*
 * Turns pointer movement and modifier keys over a cell into calls that show or hide a magnified
 * peek. Mouse moves seen by the event filter and key changes passed to modifiersChanged both end
 * in update, which finds the card under the pointer, checks the setting and the keys, and maps the
 * position to a fraction of the source image. The last card's id is the state that links one call
 * to the next: it tells when the pointer has moved to another card and whether a Leave event may
 * be ignored.
 */
#include "views/bridges/HoverMagnifier.h"

#include "media/images/ImageCache.h"
#include "media/images/ImageDecoding.h"
#include "media/video/VideoThumbnailCache.h"
#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "platform/x11/GestureKeys.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace quorvane {

HoverMagnifier::HoverMagnifier(QWidget* cell, Dependencies dependencies)
    : QObject(cell), m_cell(cell), m_deps(std::move(dependencies))
{
    // Without tracking, a widget gets move events only while a mouse button is down. The cell is
    // also this object's parent, so the filter goes away with it.
    cell->setMouseTracking(true);
    cell->installEventFilter(this);
}

HoverMagnifier::Framing HoverMagnifier::framingOf(const QorCard& card)
{
    return {card.cropX(), card.cropY(), card.cropWidth(), card.cropHeight(), card.isFlippedHorizontal(),
            card.isFlippedVertical()};
}

std::optional<QPointF> HoverMagnifier::focusPoint(QPointF point, QSizeF viewSize, QSizeF sourceSize,
                                                  const Framing& framing)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(viewSize.width() > 0) || !(viewSize.height() > 0))
        return std::nullopt;
    // A crop within 1% of the whole counts as none (its origin still counts).
    const double cw = framing.cropWidth >= 0.99 ? 1.0 : framing.cropWidth;
    const double ch = framing.cropHeight >= 0.99 ? 1.0 : framing.cropHeight;
    const double visibleWidth = sourceSize.width() * cw;
    const double visibleHeight = sourceSize.height() * ch;
    if (!(visibleWidth > 0) || !(visibleHeight > 0))
        return std::nullopt;
    // The larger ratio fills the view and cuts off the overhang evenly. A 200 by 100 source in a
    // 100 by 100 view gets scale 1 and ox = -50, so the view's left edge is at (0 + 50) / 200 =
    // 0.25 of the source and its right edge at 0.75.
    const double scale = std::max(viewSize.width() / visibleWidth, viewSize.height() / visibleHeight);
    const double dw = visibleWidth * scale;
    const double dh = visibleHeight * scale;
    const double ox = (viewSize.width() - dw) / 2.0;
    const double oy = (viewSize.height() - dh) / 2.0;
    const double gx = std::clamp((point.x() - ox) / dw, 0.0, 1.0);
    const double gy = std::clamp((point.y() - oy) / dh, 0.0, 1.0);
    double x = framing.cropX + cw * gx;
    double y = framing.cropY + ch * gy;
    // Mirroring comes after the crop because it acts on the whole source: with cropX 0.2, cw 0.5
    // and gx 0.5, x is 0.45 and becomes 0.55.
    if (framing.flippedHorizontally)
        x = 1.0 - x;
    if (framing.flippedVertically)
        y = 1.0 - y;
    return QPointF(x, y);
}

std::optional<QSizeF> HoverMagnifier::sourceSizeOf(const std::shared_ptr<QorCard>& cardPtr, ImageCache* cache,
                                                   VideoThumbnailCache* posters)
{
    const QorCard& card = *cardPtr;
    const CardType type = card.type();
    if (type == CardType::image) {
        if (cache) {
            // Sources are tried from cheapest to last resort: an image already in the cache, the
            // file's header, then the pixel size stored on the card.
            const QImage cached = cache->cachedImage(imageCardSource(card));
            if (!cached.isNull())
                return QSizeF(cached.size());
        }
        // The header alone: a full decode of a 24-megapixel file would stall the pointer.
        const QString file = card.sourceFilePath().value_or(QString());
        if (!file.isEmpty() && QFileInfo(file).isFile()) {
            const QSize header = ImageDecoding::imageFileSize(file);
            if (header.isValid() && !header.isEmpty())
                return QSizeF(header);
        }
        if (card.sourcePixelWidth() > 0 && card.sourcePixelHeight() > 0)
            return QSizeF(double(card.sourcePixelWidth()), double(card.sourcePixelHeight()));
        return std::nullopt;
    }
    if (type == CardType::video) {
        if (posters) {
            const VideoCardRef ref = VideoCardRef::fromCard(cardPtr);
            if (const auto poster = posters->cachedThumbnail(ref); poster && !poster->isNull())
                return QSizeF(poster->size());
            // Joins a running job: the peek and the next movement find the poster.
            posters->preloadThumbnail(ref);
        }
        // Until a poster is cached, the card's own size stands in, side by side, so the focus
        // point can already be computed.
        const double width = card.originalWidth() > 0 ? card.originalWidth() : card.width();
        const double height = card.originalHeight() > 0 ? card.originalHeight() : card.height();
        if (width > 0 && height > 0)
            return QSizeF(width, height);
    }
    return std::nullopt;
}

bool HoverMagnifier::eventFilter(QObject* watched, QEvent* event)
{
    // Both returns give false, so the cell still receives every event this filter looks at.
    if (watched != m_cell)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        update(mouse->position(), mouse->modifiers());
        break;
    }
    case QEvent::Leave:
        // A first peek maps its window under the pointer before the server
        // lets the pointer through it: that crossing is no leaving.
        if (m_lastCardID && QRectF(m_cell->rect()).contains(m_cell->mapFromGlobal(QCursor::pos()))
            && GestureKeys::holdsHoverPeek(QGuiApplication::queryKeyboardModifiers()))
            break;
        hide();
        break;
    default:
        break;
    }
    return false;
}

void HoverMagnifier::modifiersChanged(QPoint globalPosition, Qt::KeyboardModifiers modifiers)
{
    // A key can be pressed or released while the pointer rests, with no mouse move to report it;
    // the cursor's position then takes the place of one.
    if (!m_cell || !m_cell->isVisible())
        return;
    const QPointF position = m_cell->mapFromGlobal(QPointF(globalPosition));
    if (!QRectF(m_cell->rect()).contains(position))
        return;
    update(position, modifiers);
}

void HoverMagnifier::hide()
{
    // Callers that still need the card's id must store it again after this call.
    m_lastCardID.reset();
    if (m_deps.hide)
        m_deps.hide();
}

void HoverMagnifier::update(QPointF position, Qt::KeyboardModifiers modifiers)
{
    if (!m_cell)
        return;
    std::shared_ptr<QorCard> card;
    QRectF cell = QRectF(m_cell->rect());
    if (m_deps.cellAt) {
        const auto hit = m_deps.cellAt(position);
        if (hit) {
            card = hit->card;
            cell = hit->rect;
        }
        const std::optional<QUuid> id = card ? std::optional<QUuid>(card->id()) : std::nullopt;
        // Going from card A to card B, the first movement over B hides A's peek and stores B, and
        // the second can show B. Coming from empty space no id is stored, so the peek may show at
        // once.
        if (m_lastCardID && m_lastCardID != id) {
            // Leaving a card ends its peek; the next movement shows the new one.
            if (!m_deps.defaults || m_deps.defaults->boolValue(SettingsKeys::cmdHoverMagnify))
                hide();
            // Stored after hide(), which clears it.
            m_lastCardID = id;
            return;
        }
        m_lastCardID = id;
    } else if (m_deps.card) {
        card = m_deps.card();
    }
    if (!card)
        return;
    // No settings object counts as switched on. The id above is tracked even when the setting is
    // off.
    if (m_deps.defaults && !m_deps.defaults->boolValue(SettingsKeys::cmdHoverMagnify))
        return;
    if ((m_deps.windowHidesHover && m_deps.windowHidesHover()) || !GestureKeys::holdsHoverPeek(modifiers)) {
        hide();
        // Put back after hide() so that the next movement still notices a change of card, and so
        // that the Leave check recognises a peek started by pressing the keys over this card.
        m_lastCardID = card->id();
        return;
    }
    if (!cell.contains(position))
        return;
    const auto source = m_deps.sourceSize ? m_deps.sourceSize(card) : sourceSizeOf(card, nullptr);
    if (!source)
        return;
    // The position is made relative to the card's own rectangle, which may be only a part of the
    // widget when cellAt supplies it.
    const auto point = focusPoint(position - cell.topLeft(), cell.size(), *source, framingOf(*card));
    if (point && m_deps.show)
        m_deps.show(card, *point);
}

} // namespace quorvane
