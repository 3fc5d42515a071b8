#include "views/preview/PreviewImageView.h"

#include "media/images/ImageCropping.h"
#include "media/images/ImageDecoding.h"
#include "media/preview/PreviewGeometry.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <cmath>
#include <limits>
#include <utility>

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
    m_frameCache = {};
    m_quickPyramid.reset();
    m_fullImage = {};
    m_fullSize = {};
    m_pyramid.reset();
    m_fullSizeLevelPendingFor = nullptr;
    m_fullSizeLevelMadeOnDemand = false;
    m_firstImageAnnounced = false;
    update();
}

void PreviewImageView::setSource(const ImageCardSource& source, int screenSide)
{
    clear();
    m_screenSide = screenSide;
    const QString path = source.sourceFilePath;
    const CardContentSource content = source.content;
    const std::optional<ImageCropping::UnitCrop> crop =
        m_appliesCrop && !ImageCropping::isUncropped(source.crop) ? std::optional(source.crop) : std::nullopt;
    // The quick image first where it is cheap: a JPEG decodes scaled down by
    // its own DCT, so this arrives in a fraction of the full decode's time.
    // Its own small pyramid is made on the worker too, so that even the first
    // frame draws from a level near the screen's size. A PNG or WebP would
    // decode whole for it, beside the full decode: twice the work and the
    // memory for nothing; only its size is read then.
    struct FullImage {
        QImage image;
        std::shared_ptr<const DisplayPyramid> pyramid;
    };
    struct QuickImage {
        std::shared_ptr<const DisplayPyramid> pyramid;
        QSize fullSize;
    };
    m_delivery.run(
        *m_pool,
        [path, content, screenSide, crop] {
            const bool fromFile = !path.isEmpty() && QFileInfo::exists(path);
            const QByteArray bytes = fromFile ? QByteArray() : content.read().valueOr(QByteArray());
            const bool cheaper = fromFile ? ImageDecoding::scaledDecodeIsCheaper(path, screenSide)
                                          : ImageDecoding::scaledDecodeIsCheaper(bytes, screenSide);
            QImage quick;
            if (cheaper)
                quick = fromFile ? ImageDecoding::decodeScaled(path, screenSide)
                                 : ImageDecoding::decodeScaled(bytes, screenSide);
            QSize fullSize = fromFile ? ImageDecoding::imageFileSize(path) : ImageDecoding::imageSize(bytes);
            if (!fullSize.isValid())
                fullSize = quick.size();
            if (crop && fullSize.isValid()) {
                quick = ImageCropping::cut(quick, *crop);
                fullSize = ImageCropping::integralPixelRect(*crop, fullSize).size();
            }
            return QuickImage{DisplayPyramid::build(quick), fullSize};
        },
        [this](QuickImage quick) {
            // The header's size over a stand-in's, until the decode gives its own.
            if (m_fullImage.isNull() && quick.fullSize.isValid())
                m_fullSize = quick.fullSize;
            if (!quick.pyramid || m_pyramid)
                return;
            m_quickPyramid = std::move(quick.pyramid);
            update();
            announceFirstImage();
        });
    m_delivery.run(
        *m_pool,
        [path, content, crop, grayscale = m_grayscale, screenSide] {
            FullImage result;
            result.image = ImageCache::decodeCard(path, content);
            if (crop && !result.image.isNull())
                result.image = ImageCropping::cut(result.image, *crop);
            // Premultiplied here, in place: the display levels are, and a
            // save converts to it too, so one buffer serves both.
            if (result.image.format() == QImage::Format_ARGB32)
                result.image.convertTo(QImage::Format_ARGB32_Premultiplied);
            // The levels on the same worker right away: a trip through a
            // busy main thread in between would only add to the wait.
            result.pyramid = DisplayPyramid::build(result.image, {.grayscale = grayscale, .screenSide = screenSide});
            return result;
        },
        [this](FullImage full) {
            if (full.image.isNull()) {
                emit fullImageFailed();
                return;
            }
            m_fullImage = std::move(full.image);
            m_fullSize = m_fullImage.size();
            emit fullImageLoaded();
            // Gray was switched meanwhile: the levels are made again.
            if (full.pyramid && full.pyramid->isGrayscale() == m_grayscale)
                adoptPyramid(std::move(full.pyramid));
            else
                buildPyramid();
        });
}

void PreviewImageView::showStandIn(const QImage& picture)
{
    if (picture.isNull() || m_pyramid || m_quickPyramid)
        return;
    DisplayPyramid::Options options;
    options.grayscale = m_grayscale;
    options.smallestSide = std::numeric_limits<int>::max(); // one level: it is small
    m_quickPyramid = DisplayPyramid::build(picture, options);
    if (!m_fullSize.isValid())
        m_fullSize = picture.size(); // the decode's size replaces it
    update();
    announceFirstImage();
}

void PreviewImageView::setImage(const QImage& image, std::shared_ptr<const DisplayPyramid> levels)
{
    // The image shown so far stays until the new pyramid is ready: scaling a
    // large image here would stall the main thread.
    m_delivery.advanceGeneration();
    m_frameCache = {};
    m_quickPyramid.reset();
    m_fullImage = image;
    m_fullSize = image.size();
    update();
    emit fullImageLoaded();
    if (!levels || levels->fullSize() != image.size()) {
        buildPyramid();
        return;
    }
    const bool grayscaleChanged = levels->isGrayscale() != m_grayscale;
    adoptPyramid(std::move(levels));
    // Gray was switched meanwhile: these levels show until the new ones are made.
    if (grayscaleChanged)
        buildPyramid();
}

void PreviewImageView::buildPyramid()
{
    if (m_fullImage.isNull())
        return;
    const QImage image = m_fullImage;
    const bool grayscale = m_grayscale;
    const int screenSide = m_screenSide;
    m_delivery.run(
        *m_pool,
        [image, grayscale, screenSide] {
            return DisplayPyramid::build(image, {.grayscale = grayscale, .screenSide = screenSide});
        },
        [this](std::shared_ptr<const DisplayPyramid> pyramid) { adoptPyramid(std::move(pyramid)); });
}

QImage PreviewImageView::takeFullImage()
{
    QImage taken = std::exchange(m_fullImage, QImage());
    if (m_pyramid && m_pyramid->levelCount() > 1 && !taken.isNull()
        && m_pyramid->level(0).constBits() == taken.constBits()) {
        m_pyramid = m_pyramid->withoutFullSize();
        m_frameCache = {};
        update();
    }
    return taken;
}

void PreviewImageView::adoptPyramid(std::shared_ptr<const DisplayPyramid> pyramid)
{
    if (!pyramid)
        return;
    m_pyramid = std::move(pyramid);
    m_quickPyramid.reset();
    m_fullSizeLevelPendingFor = nullptr;
    m_fullSizeLevelMadeOnDemand = false;
    update();
    // The full decode can finish before the quick one.
    announceFirstImage();
    emit pyramidReady();
    fitFullSizeLevel();
}

void PreviewImageView::fitFullSizeLevel()
{
    if (!m_pyramid || m_fullImage.isNull() || m_fullSize.width() <= 0 || m_pyramid->levelCount() < 2)
        return;
    const double displayScale = displayedImageRect().width() / m_fullSize.width() * devicePixelRatioF();
    if (m_pyramid->wantsFullSize(displayScale)) {
        if (m_fullSizeLevelPendingFor == m_pyramid.get())
            return;
        m_fullSizeLevelPendingFor = m_pyramid.get();
        m_delivery.run(
            *m_pool, [pyramid = m_pyramid, image = m_fullImage] { return pyramid->withFullSize(image); },
            [this, from = m_pyramid.get()](std::shared_ptr<const DisplayPyramid> full) {
                if (m_pyramid.get() != from || !full)
                    return;
                m_pyramid = std::move(full);
                m_fullSizeLevelPendingFor = nullptr;
                m_fullSizeLevelMadeOnDemand = true;
                m_frameCache = {};
                update();
            });
        return;
    }
    if (!m_fullSizeLevelMadeOnDemand)
        return;
    auto leftOut = m_pyramid->withFullSizeLeftOut();
    if (leftOut->wantsFullSize(displayScale))
        return;
    m_pyramid = std::move(leftOut);
    m_fullSizeLevelMadeOnDemand = false;
    m_frameCache = {};
    update();
}

void PreviewImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitFullSizeLevel();
}

void PreviewImageView::announceFirstImage()
{
    if (std::exchange(m_firstImageAnnounced, true))
        return;
    emit firstImageShown();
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
    fitFullSizeLevel();
}

void PreviewImageView::setFitMode(PreviewFitMode mode)
{
    m_fitMode = mode;
    update();
    fitFullSizeLevel();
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

void PreviewImageView::setAnimationFrame(const QImage& frame)
{
    if (frame.isNull()) {
        m_animationFrame.reset();
    } else {
        // One level: frames are small and change many times a second.
        DisplayPyramid::Options options;
        options.grayscale = m_grayscale;
        options.smallestSide = std::numeric_limits<int>::max();
        m_animationFrame = DisplayPyramid::build(frame, options);
        if (!m_fullSize.isValid())
            m_fullSize = frame.size();
    }
    update();
}

void PreviewImageView::drawTransformed(QPainter& painter, const QRectF& target, const DisplayPyramid* pyramid) const
{
    painter.save();
    const QPointF centre = target.center();
    painter.translate(centre);
    if (m_rotation != 0)
        painter.rotate(m_rotation * 180.0 / M_PI);
    painter.scale(m_flipHorizontal ? -1 : 1, m_flipVertical ? -1 : 1);
    painter.translate(-centre);
    if (pyramid)
        pyramid->draw(painter, target, !m_pixelPerfect);
    painter.restore();
}

bool PreviewImageView::canUseFrameCache() const
{
    const FrameCache& c = m_frameCache;
    return !c.image.isNull() && c.pyramid == m_pyramid.get() && c.scale == m_scale && c.viewSize == size() &&
           c.fitMode == m_fitMode && c.flipHorizontal == m_flipHorizontal && c.flipVertical == m_flipVertical &&
           c.pixelPerfect == m_pixelPerfect;
}

void PreviewImageView::renderFrameCache(const QRectF& target) const
{
    const QSizeF view = size();
    const QRectF wanted = QRectF(QPointF(0, 0), view)
                              .adjusted(-view.width() / 4, -view.height() / 4, view.width() / 4, view.height() / 4)
                              .intersected(target)
                              .toAlignedRect();
    FrameCache& c = m_frameCache;
    c.image = QImage(wanted.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    if (c.image.isNull())
        return;
    c.image.fill(Qt::transparent);
    {
        QPainter painter(&c.image);
        painter.translate(-wanted.topLeft());
        drawTransformed(painter, target, m_pyramid.get());
    }
    c.rectInImage = wanted.translated(-target.topLeft());
    c.pyramid = m_pyramid.get();
    c.scale = m_scale;
    c.viewSize = size();
    c.fitMode = m_fitMode;
    c.flipHorizontal = m_flipHorizontal;
    c.flipVertical = m_flipVertical;
    c.pixelPerfect = m_pixelPerfect;
}

void PreviewImageView::paintContent(QPainter& painter) const
{
    if (m_animationFrame && m_fullSize.isValid()) {
        painter.save();
        painter.setOpacity(painter.opacity() * m_contentOpacity);
        drawTransformed(painter, displayedImageRect(), m_animationFrame.get());
        painter.restore();
        return;
    }
    if (!m_fullSize.isValid() || (!m_pyramid && !m_quickPyramid))
        return;
    const QRectF target = displayedImageRect();
    const DisplayPyramid* shown = m_pyramid ? m_pyramid.get() : m_quickPyramid.get();
    painter.save();
    painter.setOpacity(painter.opacity() * m_contentOpacity);
    // Rotation and the quick image draw directly; a still or panned view of
    // the pyramid is copied from the frame cache.
    if (!m_pyramid || m_rotation != 0 || painter.worldTransform().type() > QTransform::TxTranslate) {
        drawTransformed(painter, target, shown);
        painter.restore();
        return;
    }
    const QRectF visible = QRectF(QPointF(0, 0), QSizeF(size())).intersected(target);
    if (visible.isEmpty()) {
        painter.restore();
        return;
    }
    const QRectF visibleInImage = visible.translated(-target.topLeft());
    if (!canUseFrameCache() || !m_frameCache.rectInImage.adjusted(-0.5, -0.5, 0.5, 0.5).contains(visibleInImage)) {
        // A zoom still changing (a wheel burst, a pinch) draws only what is
        // visible; the larger cached frame pays off once the zoom holds.
        const bool zoomHolds = m_lastPaintedScale == m_scale && m_lastPaintedPyramid == m_pyramid.get();
        m_lastPaintedScale = m_scale;
        m_lastPaintedPyramid = m_pyramid.get();
        if (!zoomHolds) {
            m_frameCache = {};
            drawTransformed(painter, target, shown);
            painter.restore();
            return;
        }
        renderFrameCache(target);
    }
    if (m_frameCache.image.isNull()) {
        drawTransformed(painter, target, shown);
        painter.restore();
        return;
    }
    // Whole pixels: a fractional copy would resample the cached frame.
    const QPoint shift = (target.topLeft() + m_frameCache.rectInImage.topLeft()).toPoint();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(shift, m_frameCache.image);
    painter.restore();
}

void PreviewImageView::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void PreviewImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintContent(painter);
    if (m_cornerRadius > 0) {
        // Only the four corners are cleared: clipping every frame to a
        // rounded path would cost more than the frame itself.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(outside.subtracted(inside), Qt::black);
    }
}

} // namespace quorvane
