#include "views/players/VideoSurface.h"

#include <QPainter>
#include <QVideoSink>

#include <algorithm>
#include <cmath>

namespace quorvane {

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        m_frame = frame;
        m_frameConverted = false;
        update();
    });
}

void VideoSurface::setGravity(Gravity gravity)
{
    m_gravity = gravity;
    update();
}

void VideoSurface::setRotation(double radians)
{
    m_rotation = std::isfinite(radians) ? radians : 0.0;
    update();
}

void VideoSurface::setStill(QImage image)
{
    m_still = std::move(image);
    update();
}

void VideoSurface::clearFrame()
{
    m_frame = QVideoFrame();
    m_frameImage = QImage();
    m_frameConverted = false;
    update();
}

QImage VideoSurface::currentImage() const
{
    if (m_frame.isValid() && !m_frameConverted) {
        m_frameImage = m_frame.toImage();
        m_frameConverted = true;
    }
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
    const double scale = gravity == Gravity::fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = picture * scale;
    return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
}

void VideoSurface::setContentOpacity(double opacity)
{
    m_contentOpacity = opacity;
    update();
}

void VideoSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage image = currentImage();
    if (image.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_contentOpacity);
    painter.setClipRect(rect());
    painter.translate(QRectF(rect()).center());
    painter.rotate(m_rotation * 180.0 / M_PI);
    painter.drawImage(placement(QSizeF(image.size()), QSizeF(size()), m_gravity, m_rotation), image);
}

} // namespace quorvane
