#include "views/preview/PreviewImageView.h"

#include "media/images/ImageDecoding.h"
#include "media/preview/PreviewGeometry.h"

#include <QFileInfo>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace quorvane {

PreviewImageView::PreviewImageView(QWidget* parent, QThreadPool* pool)
    : QWidget(parent), m_pool(pool ? pool : QThreadPool::globalInstance())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PreviewImageView::~PreviewImageView() = default;

void PreviewImageView::clear()
{
    m_delivery.advanceGeneration();
    m_quickImage = {};
    m_fullImage = {};
    m_fullSize = {};
    m_pyramid.reset();
    update();
}

void PreviewImageView::setSource(const ImageCardSource& source, int screenSide)
{
    clear();
    const QString path = source.sourceFilePath;
    const QByteArray content = source.content;
    // The quick image first: a JPEG decodes scaled down by its own DCT, so
    // this arrives in a fraction of the full decode's time.
    m_delivery.run(
        *m_pool,
        [path, content, screenSide] {
            return path.isEmpty() || !QFileInfo::exists(path) ? ImageDecoding::decodeScaled(content, screenSide)
                                                              : ImageDecoding::decodeScaled(path, screenSide);
        },
        [this](QImage quick) {
            if (quick.isNull() || m_pyramid)
                return;
            m_quickImage = std::move(quick);
            if (!m_fullSize.isValid())
                m_fullSize = m_quickImage.size();
            update();
            emit firstImageShown();
        });
    m_delivery.run(
        *m_pool, [path, content] { return ImageCache::decodeCard(path, content); },
        [this](QImage full) {
            if (full.isNull())
                return;
            m_fullImage = std::move(full);
            m_fullSize = m_fullImage.size();
            emit fullImageLoaded();
            buildPyramid();
        });
}

void PreviewImageView::setImage(const QImage& image)
{
    clear();
    m_fullImage = image;
    m_fullSize = image.size();
    m_quickImage = ImageDecoding::scaledToFit(image, 2560);
    update();
    emit fullImageLoaded();
    buildPyramid();
}

void PreviewImageView::buildPyramid()
{
    if (m_fullImage.isNull())
        return;
    const QImage image = m_fullImage;
    const bool grayscale = m_grayscale;
    m_delivery.run(
        *m_pool, [image, grayscale] { return DisplayPyramid::build(image, {.grayscale = grayscale}); },
        [this](std::shared_ptr<const DisplayPyramid> pyramid) {
            if (!pyramid)
                return;
            m_pyramid = std::move(pyramid);
            m_quickImage = {};
            update();
            emit pyramidReady();
        });
}

QSize PreviewImageView::imageSize() const
{
    return m_fullSize;
}

void PreviewImageView::setZoom(double scale, QPointF offset)
{
    m_scale = scale;
    m_offset = offset;
    update();
}

void PreviewImageView::setFitMode(PreviewFitMode mode)
{
    m_fitMode = mode;
    update();
}

void PreviewImageView::setRotation(double radians)
{
    m_rotation = radians;
    update();
}

void PreviewImageView::setFlips(bool horizontal, bool vertical)
{
    m_flipHorizontal = horizontal;
    m_flipVertical = vertical;
    update();
}

void PreviewImageView::setGrayscale(bool grayscale)
{
    if (m_grayscale == grayscale)
        return;
    m_grayscale = grayscale;
    // The gray copies are made once per level, on a worker; until they are
    // ready the colour levels stay on screen.
    buildPyramid();
    update();
}

void PreviewImageView::setContentOpacity(double opacity)
{
    m_contentOpacity = opacity;
    update();
}

void PreviewImageView::setPixelPerfect(bool pixelPerfect)
{
    m_pixelPerfect = pixelPerfect;
    update();
}

double PreviewImageView::currentFitScale() const
{
    return PreviewGeometry::fitScale(m_fullSize, size(), m_fitMode);
}

QRectF PreviewImageView::displayedImageRect() const
{
    return PreviewGeometry::displayedImageRect(m_fullSize, size(), m_fitMode, m_scale, m_offset);
}

void PreviewImageView::paintContent(QPainter& painter) const
{
    if (!m_fullSize.isValid() || (!m_pyramid && m_quickImage.isNull()))
        return;
    const QRectF target = displayedImageRect();
    painter.save();
    painter.setOpacity(painter.opacity() * m_contentOpacity);
    const QPointF centre = target.center();
    painter.translate(centre);
    if (m_rotation != 0)
        painter.rotate(m_rotation * 180.0 / M_PI);
    painter.scale(m_flipHorizontal ? -1 : 1, m_flipVertical ? -1 : 1);
    painter.translate(-centre);
    if (m_pyramid) {
        m_pyramid->draw(painter, target, !m_pixelPerfect);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !m_pixelPerfect);
        painter.drawImage(target, m_quickImage);
    }
    painter.restore();
}

void PreviewImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintContent(painter);
}

} // namespace quorvane
