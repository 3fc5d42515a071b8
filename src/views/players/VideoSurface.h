#pragma once

#include "media/async/WorkerDelivery.h"

#include <QImage>
#include <QVideoFrame>
#include <QWidget>

class QVideoSink;

namespace quorvane {

// Paints the frames of a QVideoSink itself (a QVideoWidget can neither
// rotate nor carry overlays): fit or fill, turned by a rotation in radians
// (positive clockwise), with a still picture shown until the first frame.
// Frames become pictures on a worker, reduced to the size they are shown at;
// while one is converted, only the newest frame that arrives waits for the
// next turn, so a slow conversion drops frames instead of queueing them.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    enum class Gravity { fit, fill };

    explicit VideoSurface(QWidget* parent = nullptr);

    // Made on first use: the first sink of a process builds Qt's media
    // backend, which must not happen before a play press has been answered.
    QVideoSink* sink();
    bool hasSink() const { return m_sink != nullptr; }
    // Gives the sink up (to a player that outlives this surface); the next
    // sink() makes a new one.
    QVideoSink* takeSink();
    void setGravity(Gravity gravity);
    void setRotation(double radians);
    // The preview's fade, applied while painting.
    void setContentOpacity(double opacity);
    double contentOpacity() const { return m_contentOpacity; }
    // Nothing is left outside this rounded rectangle (in the surface's
    // coordinates): a see-through window has no cut to round what its
    // corners show. A radius of 0 leaves the corners alone.
    void setRoundedArea(const QRectF& area, double radius);
    // Shown while no frame has arrived (a poster).
    void setStill(QImage image);
    void clearFrame();

    // The picture painted now (the last converted frame, else the still).
    QImage currentImage() const;
    // Off: the surface converts frames but leaves painting them to its host
    // (a grid cell draws them inside its own look).
    void setPaintsPicture(bool paints);
    // Frames handed to the worker so far, and those converted.
    int framesConverted() const { return m_framesConverted; }
    bool isConverting() const { return m_converting; }

    // The pool frames are converted on (tests and benchmarks use their own).
    void setConversionPool(QThreadPool* pool) { m_pool = pool; }
    // Where the picture lands, before rotation.
    static QRectF placement(QSizeF picture, QSizeF area, Gravity gravity, double radians);

signals:
    // The picture changed: a new frame, the still, or none (for owners that draw it themselves).
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void frameArrived(const QVideoFrame& frame);
    void convertNext();
    void sharpenForNewSize();
    QSize conversionSize(const QVideoFrame& frame) const;

    QVideoSink* m_sink = nullptr;
    QVideoFrame m_pending; // the newest frame not yet converted
    QVideoFrame m_shownFrame; // the frame behind m_frameImage
    bool m_converting = false;
    int m_framesConverted = 0;
    QImage m_frameImage;
    QImage m_still;
    QThreadPool* m_pool = nullptr;
    Gravity m_gravity = Gravity::fill;
    double m_rotation = 0.0;
    double m_contentOpacity = 1.0;
    QRectF m_roundedArea;
    double m_cornerRadius = 0.0;
    bool m_paintsPicture = true;
    WorkerDelivery m_delivery{this}; // last: drops deliveries once destruction starts
};

} // namespace quorvane
