/*
 * Takes frames from a QVideoSink, has them converted one at a time on a thread pool and paints the
 * latest result. A new frame goes into m_pending, replacing one still waiting; convertNext() moves
 * it to the worker, and its delivery stores the picture and calls convertNext() again.
 * m_shownFrame keeps the source of the painted picture so that it can be converted again when the
 * surface needs more pixels. Conversion and painting both get their geometry from placement(), so
 * the picture is made at the size it is drawn.
 */
#include "views/players/VideoSurface.h"

#include "views/players/VideoFrameConversion.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoSink>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvane {

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {}

QVideoSink* VideoSurface::sink()
{
    if (!m_sink) {
        m_sink = new QVideoSink(this);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, &VideoSurface::frameArrived);
    }
    return m_sink;
}

QVideoSink* VideoSurface::takeSink()
{
    QVideoSink* sink = std::exchange(m_sink, nullptr);
    // Without this, frames of the sink given away would still arrive here. Its parent stays this
    // surface, so a taker that needs it longer must give it a new parent.
    if (sink)
        sink->disconnect(this);
    return sink;
}

void VideoSurface::frameArrived(const QVideoFrame& frame)
{
    // An invalid frame changes nothing: the last picture stays up.
    if (!frame.isValid())
        return;
    m_pending = frame;
    if (!m_converting)
        convertNext();
}

QSize VideoSurface::conversionSize(const QVideoFrame& frame) const
{
    // The pixels the picture covers when painted; never more than the frame
    // (as it stands after its own quarter turns).
    QSize picture = frame.size();
    if (int(frame.rotationAngle()) % 180 != 0)
        picture.transpose();
    const QRectF placed = placement(QSizeF(picture), QSizeF(size()), m_gravity, m_rotation);
    // A surface without area yields an invalid size, which convert() takes as no limit.
    if (placed.isEmpty())
        return QSize();
    // Device pixels, not widget units: a 1920 x 1080 frame filling 480 x 270 at a ratio of 2 needs
    // 960 x 540.
    const QSizeF shown = placed.size() * devicePixelRatioF();
    return QSize(int(std::lround(shown.width())), int(std::lround(shown.height()))).boundedTo(picture);
}

void VideoSurface::convertNext()
{
    if (!m_pending.isValid())
        return;
    QVideoFrame frame = std::exchange(m_pending, QVideoFrame());
    if (!VideoFrameConversion::supports(frame.pixelFormat())) {
        // A layout we do not read ourselves: Qt converts it, here.
        m_frameImage = frame.toImage();
        ++m_framesConverted;
        update();
        emit pictureChanged();
        return;
    }
    // Measured when the conversion starts, so a frame that waited through a resize gets the new
    // size.
    const QSize target = conversionSize(frame);
    m_converting = true;
    QThreadPool& pool = m_pool ? *m_pool : *QThreadPool::globalInstance();
    // The worker gets its own copies of frame and target and touches no member, so the surface may
    // change meanwhile.
    m_delivery.run(
        pool, [frame, target] { return VideoFrameConversion::convert(frame, target); },
        [this, frame](std::optional<QImage> image) {
            m_converting = false;
            ++m_framesConverted;
            // If convert() returned none, the old picture and its frame stay together, and the
            // next waiting frame still gets its turn.
            if (image) {
                m_frameImage = std::move(*image);
                m_shownFrame = frame;
                update();
                emit pictureChanged();
            }
            convertNext();
        });
}

void VideoSurface::sharpenForNewSize()
{
    // A paused video shown larger would stay at its old, smaller picture:
    // convert its frame again for the new size. Smaller needs nothing.
    if (m_pending.isValid() || !m_shownFrame.isValid())
        return;
    const QSize target = conversionSize(m_shownFrame);
    if (target.width() <= m_frameImage.width() && target.height() <= m_frameImage.height())
        return;
    m_pending = m_shownFrame;
    if (!m_converting)
        convertNext();
}

void VideoSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sharpenForNewSize();
}

void VideoSurface::setGravity(Gravity gravity)
{
    m_gravity = gravity;
    sharpenForNewSize();
    update();
}

void VideoSurface::setRotation(double radians)
{
    // NaN or infinity would spread through placement() and the painter's transform.
    m_rotation = std::isfinite(radians) ? radians : 0.0;
    sharpenForNewSize();
    update();
}

void VideoSurface::setStill(QImage image)
{
    m_still = std::move(image);
    update();
    emit pictureChanged();
}

void VideoSurface::clearFrame()
{
    // A conversion still running belongs to the old video: its result is dropped.
    m_delivery.advanceGeneration();
    // The dropped delivery will not reset this flag. Left set, it would make frameArrived() store
    // frames without ever starting a conversion.
    m_converting = false;
    m_pending = QVideoFrame();
    m_shownFrame = QVideoFrame();
    m_frameImage = QImage();
    update();
    emit pictureChanged();
}

void VideoSurface::setPaintsPicture(bool paints)
{
    m_paintsPicture = paints;
    update();
}

QImage VideoSurface::currentImage() const
{
    return m_frameImage.isNull() ? m_still : m_frameImage;
}

QRectF VideoSurface::placement(QSizeF picture, QSizeF area, Gravity gravity, double radians)
{
    if (picture.isEmpty() || area.isEmpty())
        return {};
    // A quarter turn swaps the sides the picture must fit.
    const bool sideways = std::fmod(std::abs(std::round(radians / (M_PI / 2))), 2.0) == 1.0;
    const QSizeF turned = sideways ? picture.transposed() : picture;
    const double sx = area.width() / turned.width();
    const double sy = area.height() / turned.height();
    // Fitting 1920 x 1080 sideways into 300 x 300 compares 300 / 1080 with 300 / 1920 and takes
    // 0.15625, giving 300 x 168.75 before the turn. Fill takes the larger factor and lets the
    // picture overhang.
    const double scale = gravity == Gravity::fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = picture * scale;
    // Centred on the origin, so the painter must first move its origin to the middle of the widget
    // and then rotate.
    return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
}

void VideoSurface::setRoundedArea(const QRectF& area, double radius)
{
    if (m_roundedArea == area && m_cornerRadius == radius)
        return;
    m_roundedArea = area;
    m_cornerRadius = radius;
    update();
}

void VideoSurface::setContentOpacity(double opacity)
{
    m_contentOpacity = opacity;
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    const QImage image = currentImage();
    if (image.isNull() || !m_paintsPicture)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_contentOpacity);
    painter.setClipRect(rect());
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_rotation * 180.0 / M_PI);
    painter.drawImage(placement(QSizeF(image.size()), QSizeF(size()), m_gravity, m_rotation), image);
    if (m_cornerRadius > 0 && !m_roundedArea.isEmpty()) {
        // Only what lies outside the rounded corners is cleared, not every
        // frame clipped to a rounded path.
        painter.resetTransform();
        // The fade must not weaken the clearing, and the rounded area is in untransformed widget
        // coordinates.
        painter.setOpacity(1);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(m_roundedArea, m_cornerRadius, m_cornerRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(outside.subtracted(inside), Qt::black);
    }
}

} // namespace quorvane
