#pragma once

#include "views/capture/ColorPickerModel.h"
#include "views/capture/CursorMagnifierRenderer.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace quorvane {

// The colour picker overlay of one screen: a light veil, the loupe over the
// frozen picture, a badge with the colour under the pointer (Alt cycles HEX,
// RGB, HSL) and the pending batch as a strip. Clicks, Ctrl-clicks (Command
// on the original) and Return report colours taken from the frozen picture,
// never from the screen under the veil.
class ColorPickerView : public QWidget {
    Q_OBJECT
public:
    struct Loupe {
        std::function<double()> zoom;
        std::function<double()> size;
        std::function<void(double)> setZoom;
        std::function<void(double)> setSize;
    };

    explicit ColorPickerView(QWidget* parent = nullptr);

    void setPointerSource(std::function<QPointF()> source) { m_pointer = std::move(source); }
    void setLoupe(Loupe loupe) { m_loupe = std::move(loupe); }
    void setFrozenPicture(const QImage& picture, const QSizeF& pointSize);
    void setPaintsFrozenPicture(bool paints);
    void setPendingHexes(const QStringList& hexes);
    const QStringList& pendingHexes() const { return m_pending; }
    void setPrecisionModeActive(bool active);
    void setDarkTheme(bool dark);
    bool isDarkTheme() const { return m_dark; }
    void setSymbolSource(CursorMagnifierRenderer::SymbolSource symbols) { m_symbols = std::move(symbols); }

    void pointerMoved();
    // The badge text for the colour under the pointer; empty when none.
    QString currentBadgeText() const;
    // The area one pointer move repaints at most (tests and the benchmark).
    QRect lastDirtyRect() const { return m_lastDirty; }

signals:
    void colorPicked(const QColor& color);
    void batchColorPicked(const QColor& color);
    // An invalid colour: commit the batch as it is (Return).
    void batchCommitRequested(const QColor& last);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void moveTo(QPointF location);
    std::optional<QColor> colorUnderPointer() const;
    static QFont badgeFont();
    QRectF badgeRect(const QColor& color) const;
    QRect decorationRect() const;
    void modifiersChanged(Qt::KeyboardModifiers modifiers);

    std::function<QPointF()> m_pointer;
    Loupe m_loupe;
    CursorMagnifierRenderer::SymbolSource m_symbols;
    ColorPickerModel m_model;
    QImage m_frozen;
    QImage m_veiled; // the frozen picture under the veil, made at its first paint
    QSizeF m_frozenPoints;
    QStringList m_pending;
    bool m_paintsFrozen = false;
    bool m_precision = false;
    bool m_dark = true;
    bool m_inside = false;
    QPointF m_location;
    QRect m_lastDirty;
    // Measured at every move: made once.
    QFont m_badgeFont;
    QFontMetricsF m_badgeMetrics;
};

} // namespace quorvane
