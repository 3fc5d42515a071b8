#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

namespace quorvane {

// Paints the frames of a QVideoSink itself (a QVideoWidget can neither
// rotate nor carry overlays): fit or fill, turned by a rotation in radians
// (positive clockwise), with a still picture shown until the first frame.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Gravity { fit, fill };

    explicit VideoSurface(QWidget* parent = nullptr);

    QVideoSink* sink() const { return m_sink; }
    void setGravity(Gravity gravity);
    void setRotation(double radians);
    // The preview's fade, applied while painting.
    void setContentOpacity(double opacity);
    double contentOpacity() const { return m_contentOpacity; }
    // Shown while no frame has arrived (a poster).
    void setStill(QImage image);
    void clearFrame();

    // The picture painted now (the last frame, else the still).
    QImage currentImage() const;
    // Where the picture lands, before rotation.
    static QRectF placement(QSizeF picture, QSizeF area, Gravity gravity, double radians);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVideoSink* m_sink = nullptr;
    QVideoFrame m_frame;
    mutable QImage m_frameImage; // converted once per frame, when painted
    mutable bool m_frameConverted = false;
    QImage m_still;
    Gravity m_gravity = Gravity::fill;
    double m_rotation = 0.0;
    double m_contentOpacity = 1.0;
};

} // namespace quorvane
