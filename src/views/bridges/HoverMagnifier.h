#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quorvane {

class Defaults;
class ImageCache;
class QorCard;
class VideoThumbnailCache;

// Holding Ctrl+Shift while the pointer rests or moves over an image or video card
// of the sidebar grid shows the card's full image magnified around the
// point under the pointer; releasing them or leaving the card hides it. An
// event filter on the cell turns pointer movement into show and hide calls.
class HoverMagnifier final : public QObject {
    Q_OBJECT

public:
    // How the cell frames the image: crop in unit coordinates and flips.
    struct Framing {
        double cropX = 0.0;
        double cropY = 0.0;
        double cropWidth = 1.0;
        double cropHeight = 1.0;
        bool flippedHorizontally = false;
        bool flippedVertically = false;
    };

    struct CellHit {
        std::shared_ptr<QorCard> card;
        QRectF rect;
    };

    struct Dependencies {
        Defaults* defaults = nullptr; // "CmdHoverMagnify"
        std::function<std::shared_ptr<QorCard>()> card;
        // The full image's size without decoding it on this thread; none: unknown.
        std::function<std::optional<QSizeF>(const std::shared_ptr<QorCard>&)> sourceSize;
        std::function<void(const std::shared_ptr<QorCard>&, QPointF)> show;
        std::function<void()> hide;
        // The window lets clicks through (ghost mode) or is fully transparent.
        std::function<bool()> windowHidesHover;
        // For a widget painting many cards (the sidebar grid): the card under
        // a point and its cell's rectangle; replaces `card` and the widget's rect.
        std::function<std::optional<CellHit>(QPointF)> cellAt;
    };

    // Watches `cell` (mouse tracking is switched on for it).
    HoverMagnifier(QWidget* cell, Dependencies dependencies);

    // The point of the full source image (unit coordinates, y from the top)
    // under `point` of a view of `viewSize` (y from the top) showing the
    // image aspect-filled, cropped and flipped as `framing` says.
    static std::optional<QPointF> focusPoint(QPointF point, QSizeF viewSize, QSizeF sourceSize, const Framing& framing);
    static Framing framingOf(const QorCard& card);

    // The image's size from the cache, else its file's header, else the
    // stored pixel size; never a decode. A video gives its poster's size once
    // `posters` holds it (asking for it until then), else its stored size.
    static std::optional<QSizeF> sourceSizeOf(const std::shared_ptr<QorCard>& card, ImageCache* cache,
                                              VideoThumbnailCache* posters = nullptr);

    // Modifier keys went down or up while the pointer rests at `globalPosition`
    // (Qt's global points): a peek starts or ends without a movement. Keys
    // reach no window of ours while another application has the focus, so
    // the caller hears them from the X server.
    void modifiersChanged(QPoint globalPosition, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(QPointF position, Qt::KeyboardModifiers modifiers);

    void hide();

    QPointer<QWidget> m_cell;
    Dependencies m_deps;
    // The card the pointer was last over, so that moving to the next card
    // ends the first card's peek (see `cellAt`).
    std::optional<QUuid> m_lastCardID;
};

} // namespace quorvane
