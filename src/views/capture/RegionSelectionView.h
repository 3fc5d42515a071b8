#pragma once

#include "views/capture/CursorMagnifierRenderer.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvane {

// The region overlay of one screen: a veil, the dragged selection shown
// unveiled with its blue border and size label, and the loupe over the
// frozen picture. Reports one integral rectangle of screen-local points, or
// a cancel, per drag. The pointer comes from the capture service's tracked
// location (slowed in precision mode), not from the events.
//
// Without a compositor a translucent window shows black: then the view
// paints the frozen picture itself under its veil, and in the selection.
class RegionSelectionView : public QWidget {
    Q_OBJECT
public:
    struct Loupe {
        std::function<double()> zoom;
        std::function<double()> size;
        std::function<void(double)> setZoom;
        std::function<void(double)> setSize;
    };

    explicit RegionSelectionView(QWidget* parent = nullptr);

    // Screen-local pointer location, in points; none: the event's position.
    void setPointerSource(std::function<QPointF()> source) { m_pointer = std::move(source); }
    void setLoupe(Loupe loupe) { m_loupe = std::move(loupe); }
    void setFrozenPicture(const QImage& picture, const QSizeF& pointSize);
    void setPaintsFrozenPicture(bool paints);
    // What the loupe magnifies when it differs from the frozen picture: the
    // screen as the capture will hold it (without our windows, which the
    // frozen picture keeps so that they stay in sight). Null: the frozen one.
    void setLoupePicture(const QImage& picture) { m_loupePicture = picture; update(); }
    void setPrecisionModeActive(bool active);
    void setSymbolSource(CursorMagnifierRenderer::SymbolSource symbols) { m_symbols = std::move(symbols); }

    // The pointer moved (a tracked motion, also outside Qt's events):
    // repaints only what the loupe and the selection covered and cover now.
    void pointerMoved();

    std::optional<QRectF> selection() const;
    // The area one pointer move repaints at most (tests and the benchmark).
    QRect lastDirtyRect() const { return m_lastDirty; }

signals:
    void regionSelected(const QRect& localPoints);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPointF pointerFor(QPointF eventPosition) const;
    void moveTo(QPointF location);
    // `before`: what the loupe and the selection covered before the move.
    void moveTo(QPointF location, const QRect& before);
    QRect decorationRect() const;
    QRectF labelRect(const QRectF& selection, QString* text = nullptr) const;

    std::function<QPointF()> m_pointer;
    Loupe m_loupe;
    CursorMagnifierRenderer::SymbolSource m_symbols;
    QImage m_frozen;
    QImage m_loupePicture;
    QImage m_veiled; // the frozen picture under the veil, made at its first paint
    QSizeF m_frozenPoints;
    bool m_paintsFrozen = false;
    bool m_precision = false;
    bool m_inside = false;
    QPointF m_location;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_dragCurrent;
    QRect m_lastDirty;
};

} // namespace quorvane
