#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <functional>

namespace quorvane {

// The full-screen overlay of one screen: dark, or tinted and outlined in
// blue while the pointer is on this screen, with the instruction at the top;
// a click anywhere chooses the screen.
class FullScreenSelectionView : public QWidget {
    Q_OBJECT
public:
    explicit FullScreenSelectionView(QWidget* parent = nullptr);

    // This screen's frame in global points, and the tracked global pointer.
    void setScreenFrame(const QRectF& frame);
    void setPointerSource(std::function<QPointF()> source) { m_pointer = std::move(source); }
    void setFrozenPicture(const QImage& picture);
    // Checks the pointer again; the look switches only when it changed.
    void pointerMoved();
    bool isPointerInside() const { return m_inside; }

signals:
    void selected();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF m_frame;
    std::function<QPointF()> m_pointer;
    QImage m_frozen;
    bool m_inside = false;
};

} // namespace quorvane
