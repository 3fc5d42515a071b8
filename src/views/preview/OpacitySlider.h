#pragma once

#include <QWidget>

namespace quorvane {

// A small vertical slider for the preview window's opacity (0.1 to 1): a
// capsule track filled from the bottom, on a dark rounded plate. A press
// sets the value at once; dragging past the ends keeps the end value.
class OpacitySlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int trackWidth = 24;
    static constexpr int trackHeight = 120;
    static constexpr int padding = 15;

    explicit OpacitySlider(QWidget* parent = nullptr);

    double value() const { return m_value; }
    // From the host: redraws, never reports back.
    void setValue(double value);
    QSize sizeHint() const override { return {trackWidth + 2 * padding, trackHeight + 2 * padding}; }

    // The value for a pointer at `y` in the track's own coordinates.
    static double valueAt(double y);

signals:
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void dragTo(QPointF position);
    double m_value = 1;
};

} // namespace quorvane
