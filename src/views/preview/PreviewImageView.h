#pragma once

#include "media/async/WorkerDelivery.h"
#include "media/images/ImageCache.h"
#include "media/preview/DisplayPyramid.h"
#include "models/preview/PreviewFitMode.h"

#include <QImage>
#include <QThreadPool>
#include <QWidget>

#include <memory>
#include <utility>

namespace quorvane {

// The image of an image card in a preview: placed by the fit mode, zoomed,
// panned, rotated, mirrored, optionally gray and faded. It opens at screen
// size first and then draws from a display pyramid of the full decode, both
// made on workers, so the main thread never waits for a decode and a frame
// of a 100-megapixel image costs milliseconds.
class PreviewImageView : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImageView(QWidget* parent = nullptr, QThreadPool* pool = nullptr);
    ~PreviewImageView() override;

    // Starts loading a card's image; whatever was loading before is dropped.
    // `screenSide` is the longer side of the quick first image.
    void setSource(const ImageCardSource& source, int screenSide = 2560);
    // A small picture of the source at hand (its thumbnail), shown stretched
    // until a decode arrives; ignored once one has. Costs a copy of its size.
    void showStandIn(const QImage& picture);
    // Shows the card's crop (a presentation); a preview shows the whole
    // image, which annotation draws on and saves.
    void setAppliesCrop(bool applies) { m_appliesCrop = applies; }
    // Shows an image already at hand (a capture, a saved edit) once its
    // pyramid, made on a worker, is ready; the image shown before stays until
    // then. Given `levels` made from it (with levelOptions()), at once.
    void setImage(const QImage& image, std::shared_ptr<const DisplayPyramid> levels = {});
    // How this view makes its display levels.
    DisplayPyramid::Options levelOptions() const { return {.grayscale = m_grayscale, .screenSide = m_screenSide}; }
    void clear();

    // The full decode, null until it arrived: what a save works from.
    const QImage& fullImage() const { return m_fullImage; }
    // Hands the full decode over (to a save that draws into it); the view
    // keeps showing its pyramid, less a full-size level that shares the
    // decode's pixels: kept, drawing into them would copy the whole picture.
    QImage takeFullImage();
    QSize imageSize() const;
    bool hasPyramid() const { return bool(m_pyramid); }
    const DisplayPyramid* pyramid() const { return m_pyramid.get(); }

    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    PreviewFitMode fitMode() const { return m_fitMode; }
    void setZoom(double scale, QPointF offset);
    void setFitMode(PreviewFitMode mode);
    void setRotation(double radians);
    void setFlips(bool horizontal, bool vertical);
    void setGrayscale(bool grayscale);
    // Applied with QPainter::setOpacity: an opacity effect would re-render
    // the whole image for every frame.
    void setContentOpacity(double opacity);
    void setPixelPerfect(bool pixelPerfect);
    // Content outside a rounded rectangle of this radius is left transparent
    // (the preview panel's rounded corners).
    void setCornerRadius(double radius);

    // An animated image's current frame, drawn in place of the still image
    // (null: the still image again).
    void setAnimationFrame(const QImage& frame);
    bool showsAnimationFrame() const { return bool(m_animationFrame); }

    // Fit scale now (view points per image pixel at zoom 1).
    double currentFitScale() const;
    // Where the image lies at the current zoom and pan, before rotation.
    QRectF displayedImageRect() const;

    // Draws one frame into any painter of the view's size (benchmarks and
    // offscreen pictures use it).
    void paintContent(QPainter& painter) const;

signals:
    void firstImageShown();
    void fullImageLoaded();
    // The source could not be decoded: no full image comes.
    void fullImageFailed();
    void pyramidReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildPyramid();
    // Makes the full-size level a pyramid left out once the zoom wants it,
    // and lets it go again once the zoom no longer does.
    void fitFullSizeLevel();
    void adoptPyramid(std::shared_ptr<const DisplayPyramid> pyramid);
    void announceFirstImage();
    void drawTransformed(QPainter& painter, const QRectF& target, const DisplayPyramid* pyramid) const;
    bool canUseFrameCache() const;
    void renderFrameCache(const QRectF& target) const;

    // The content at the current zoom over the view and a margin around it,
    // so that a repaint or a pan within the margin is a plain copy.
    struct FrameCache {
        QImage image;
        QRectF rectInImage; // relative to the displayed image's top-left
        const DisplayPyramid* pyramid = nullptr;
        double scale = 0;
        QSize viewSize;
        PreviewFitMode fitMode = PreviewFitMode::fit;
        bool flipHorizontal = false;
        bool flipVertical = false;
        bool pixelPerfect = false;
    };
    mutable FrameCache m_frameCache;
    mutable double m_lastPaintedScale = 0;
    mutable const DisplayPyramid* m_lastPaintedPyramid = nullptr;

    QThreadPool* m_pool;
    int m_screenSide = 2560;
    std::shared_ptr<const DisplayPyramid> m_quickPyramid; // from the screen-size decode
    QImage m_fullImage;
    QSize m_fullSize;
    bool m_firstImageAnnounced = false; // firstImageShown once per source, whichever decode wins
    std::shared_ptr<const DisplayPyramid> m_pyramid;
    std::shared_ptr<const DisplayPyramid> m_animationFrame;
    const DisplayPyramid* m_fullSizeLevelPendingFor = nullptr;
    bool m_fullSizeLevelMadeOnDemand = false;
    double m_scale = 1;
    QPointF m_offset;
    PreviewFitMode m_fitMode = PreviewFitMode::fit;
    double m_rotation = 0;
    bool m_appliesCrop = false;
    bool m_flipHorizontal = false;
    bool m_flipVertical = false;
    bool m_grayscale = false;
    double m_contentOpacity = 1;
    bool m_pixelPerfect = false;
    double m_cornerRadius = 0;
    WorkerDelivery m_delivery{this};
};

} // namespace quorvane
