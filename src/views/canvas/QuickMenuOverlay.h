#pragma once

#include <QWidget>

class QKeyEvent;

namespace quorvane {

class CanvasState;

// The canvas's keyboard menus (arrange, normalize, align) while CanvasState
// has one open: a centred panel of rows over an almost invisible catcher
// that closes the menu on a click outside. Rows highlight when the pointer
// enters them; the keys move the highlight, run or close.
class QuickMenuOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr double panelWidth = 240.0;
    static constexpr double panelPadding = 6.0;
    static constexpr double rowHeight = 40.0; // 10 above and below a 14-point line

    explicit QuickMenuOverlay(CanvasState& state, QWidget* parent = nullptr);

    // Follows the state: shown only with an open menu that has entries.
    void refresh();
    bool isMenuShown() const;
    QRectF panelRect() const;
    QRectF rowRect(int index) const;
    // Up, Down, Return/Enter and Escape while a menu is open; every other
    // key is swallowed too. False when no menu is open.
    bool handleKey(QKeyEvent* event);

    // Draws the glyph of a menu icon name into `box`; false for unknown names.
    static bool drawGlyph(QPainter& painter, const QString& icon, const QRectF& box, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int rowAt(QPointF point) const;
    void run(int index);
    void close();

    CanvasState& m_state;
    int m_hoveredRow = -1; // the row the pointer is in, for enter detection
};

} // namespace quorvane
