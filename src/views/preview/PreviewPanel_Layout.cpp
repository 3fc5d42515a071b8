// The content by card kind, its zoom and fade, and where the children sit.
#include "views/preview/PreviewPanel.h"

#include "media/color/ColorHex.h"
#include "media/animated/GifEngine.h"
#include "media/preview/PreviewGeometry.h"
#include "media/thumbnails/StoreCardMediaLoader.h"
#include "media/thumbnails/ThumbnailCache.h"
#include "models/QorCard.h"
#include "viewmodels/preview/PaletteCardFactory.h"
#include "platform/time/Scheduler.h"
#include "views/players/GifPlayback.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "views/preview/AnnotationOverlay.h"
#include "views/preview/AnnotationToolbar.h"
#include "views/preview/ExtractedPaletteTray.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/PaletteValueOverlay.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewIndicators.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/PreviewToolbar.h"
#include "views/preview/ZoomPanView.h"
#include "viewmodels/QuorvaneViewModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace quorvane {

namespace {

// The palette's colours in the grid the value badges sit on, zoomed and
// panned with the panel.
class PaletteSwatchView final : public PreviewContentView {
public:
    PaletteSwatchView(QStringList colors, QWidget* parent) : PreviewContentView(parent), m_colors(std::move(colors))
    {
    }
    void setZoom(double scale, QPointF offset) override
    {
        m_scale = scale;
        m_offset = offset;
        update();
    }
    void setContentOpacity(double opacity) override
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const PaletteSmartViewLayout layout(int(m_colors.size()));
        if (layout.columnCount == 0)
            return;
        QPainter p(this);
        p.setOpacity(m_opacity);
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre + m_offset);
        p.scale(m_scale, m_scale);
        p.translate(-centre);
        const double rowHeight = double(height()) / layout.rowCount;
        const double cellWidth = double(width()) / layout.columnCount;
        for (int r = 0; r < layout.rowCount; ++r)
            for (int c = 0; c < layout.columnCount; ++c)
                if (const auto index = layout.rows[size_t(r)][size_t(c)])
                    p.fillRect(QRectF(c * cellWidth, r * rowHeight, cellWidth + 0.5, rowHeight + 0.5),
                               colorFromHex(m_colors[*index]).value_or(QColor(Qt::transparent)));
        // The swatches fill the panel to its edges; a see-through window has
        // no cut to round them, so the corners are cleared here.
        p.resetTransform();
        p.setOpacity(1);
        QPainterPath corners;
        corners.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), PreviewPanel::cornerRadius, PreviewPanel::cornerRadius);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillPath(corners.subtracted(inside), Qt::black);
    }

private:
    QStringList m_colors;
    double m_scale = 1;
    QPointF m_offset;
    double m_opacity = 1;
};

} // namespace

void PreviewPanel::showThumbnailStandIn()
{
    // The board's thumbnail, when one is in memory, shows until a decode
    // arrives: a large PNG has no cheap small decode and takes a second.
    ThumbnailCache* thumbnails = m_services.saving.thumbnails;
    if (!thumbnails || !m_imageView)
        return;
    ThumbnailCardInfo info = thumbnailCardInfo(*m_card);
    info.crop = {}; // the preview shows the whole image
    m_imageView->showStandIn(thumbnails->largestCachedThumbnail(info));
}

void PreviewPanel::buildContent()
{
    refreshContentBackground();
    if (isImageCard()) {
        m_imageView = new PreviewImageView(this);
        m_imageView->setCornerRadius(cornerRadius);
        m_imageView->setSource(imageCardSource(*m_card));
        showThumbnailStandIn();
        m_imageView->setFitMode(PreviewFitMode::fit);
        m_imageView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
        m_imageView->setGrayscale(m_card->isGrayscale());
        m_rotation = m_card->rotation();
        m_imageView->setRotation(m_rotation);
        connect(m_imageView, &PreviewImageView::fullImageLoaded, this, &PreviewPanel::continuePendingSave);
        connect(m_imageView, &PreviewImageView::fullImageFailed, this, &PreviewPanel::pendingSaveUnreadable);
        // A peek that began before the image was there centres on it now.
        connect(m_imageView, &PreviewImageView::firstImageShown, this, [this] { syncHoverPeek(true); });
        connect(m_imageView, &PreviewImageView::pyramidReady, this, [this] {
            if (!m_overlay)
                return;
            const QRectF atZoomOne = PreviewGeometry::displayedImageRect(m_imageView->imageSize(), m_imageView->size(),
                                                                         m_imageView->fitMode(), 1, {});
            // The blur is made from the smallest display level that still has
            // the pixels it needs: mirroring and scaling the full decode here
            // would copy all of it on this thread.
            QImage source = m_imageView->fullImage();
            if (const DisplayPyramid* pyramid = m_imageView->pyramid(); pyramid && pyramid->fullSize().width() > 0) {
                const double scale =
                    atZoomOne.width() / AnnotationOverlay::mosaicPreviewReduction / pyramid->fullSize().width();
                source = pyramid->level(pyramid->levelFor(scale));
            }
            m_overlay->setMosaicSource(source.mirrored(m_card->isFlippedHorizontal(), m_card->isFlippedVertical()),
                                       atZoomOne);
        });
        m_content = m_imageView;
        m_overlay = new AnnotationOverlay(m_annotation, this);
        m_overlay->setGrayscale(m_card->isGrayscale());
        m_overlay->hide();
        const auto file = m_card->isAnimatedImage() ? m_card->imageURL() : std::nullopt;
        if (file && file->isLocalFile()) {
            // The frames play over the still image, which stays underneath for
            // the annotation overlay's geometry and as the frame of a save.
            m_gifEngine = new GifEngine(file->toLocalFile(), m_scheduler, this);
            connect(m_gifEngine, &GifEngine::changed, this, [this] {
                m_imageView->setAnimationFrame(m_gifEngine->currentFrame());
            });
            m_gifEngine->play();
            m_transport = new GifPlaybackControls(m_gifEngine, this);
        }
    } else {
        if (m_card->type() == CardType::video)
            m_rotation = m_card->rotation();
        buildProvidedContent();
        if (m_card->type() == CardType::palette) {
            m_paletteOverlay = new PaletteValueOverlay(m_services.saving.sounds, this);
            m_paletteOverlay->setFormat(paletteFormat());
            m_paletteOverlay->setCornerRadius(cornerRadius);
            m_paletteOverlay->setColors(m_card->paletteColors());
        }
    }

    m_zoomPan = new ZoomPanView(*m_services.notifications, *m_services.defaults, this);
    m_zoomPan->setCardID(m_card->id());
    m_zoomPan->setTextMode(m_card->type() == CardType::text);
    m_zoomPan->setAllowsWindowChanges(m_host.allowsWindowChanges());
    m_zoomPan->setTextInputActiveCheck([this] { return m_host.isPreviewTextInputActive(); });
    m_zoomPan->setWindowLockedCheck([this] { return !m_host.isPerCard() && m_host.isPreviewMaximized(); });
    m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    m_zoomPan->setVisible(!(m_card->type() == CardType::text && m_state->isEditable()));
    connect(m_zoomPan, &ZoomPanView::zoomChanged, this, [this](double scale, QPointF offset) {
        stopSpringBack();
        m_scale = scale;
        m_offset = offset;
        syncZoom();
    });
    connect(m_zoomPan, &ZoomPanView::rotationChanged, this, [this](double radians) {
        m_rotation = radians;
        if (m_imageView)
            m_imageView->setRotation(radians);
        if (m_provided)
            m_provided->setRotation(radians);
        // The gesture turns the card itself, as its other views show it.
        if ((m_card->type() == CardType::image || m_card->type() == CardType::video) &&
            m_card->rotation() != radians) {
            m_card->setRotation(radians);
            if (m_services.viewModel)
                m_services.viewModel->saveChanges();
        }
    });
    connect(m_zoomPan, &ZoomPanView::opacityChanged, this, &PreviewPanel::setPanelOpacity);
    connect(m_zoomPan, &ZoomPanView::fitModeToggleRequested, this, [this] {
        if (!m_imageView)
            return;
        m_imageView->setFitMode(m_imageView->fitMode() == PreviewFitMode::fit ? PreviewFitMode::fill
                                                                              : PreviewFitMode::fit);
        stopSpringBack();
        m_scale = 1;
        m_offset = {};
        syncZoom();
    });
    connect(m_zoomPan, &ZoomPanView::strokeAction, this,
            [this](ZoomPanView::StrokeAction action, QPointF p) { routeStroke(int(action), p); });
    connect(m_zoomPan, &ZoomPanView::windowFrameResized, this,
            [this](const QRect& frame) { m_host.storePreviewWindowFrame(frame); });
}

void PreviewPanel::buildProvidedContent()
{
    if (m_provided) {
        m_provided->hide();
        m_provided->deleteLater();
    }
    if (m_transport) {
        m_transport->hide();
        m_transport->deleteLater();
    }
    m_contentTextActive = false;
    PreviewContentInputs inputs;
    inputs.card = m_card;
    inputs.previewState = m_state;
    inputs.isEditable = m_card->type() == CardType::text && m_state->isEditable();
    PreviewContentView* provided = m_services.content ? m_services.content->createContent(inputs, this) : nullptr;
    if (!provided && m_card->type() == CardType::palette)
        provided = new PaletteSwatchView(m_card->paletteColors(), this);
    m_provided = provided;
    m_content = provided;
    m_transport = provided ? provided->transportControls() : nullptr;
    if (provided) {
        provided->setZoom(m_scale, m_offset);
        provided->setRotation(m_rotation);
        provided->setContentOpacity(m_opacity);
        syncContentBackdrop();
        provided->show();
        provided->lower();
    }
    // A text being edited gets the pointer itself: no zoom, pan or fade.
    if (m_zoomPan)
        m_zoomPan->setVisible(!inputs.isEditable);
    updateTextInputActive();
    layoutChildren();
}

void PreviewPanel::markPreviewNeedsRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Next turn, with this panel as the context: a closed panel drops it.
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        if (m_imageView) {
            m_imageView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
            m_imageView->setGrayscale(m_card->isGrayscale());
            if (m_overlay)
                m_overlay->setGrayscale(m_card->isGrayscale());
            // A held animation frame takes the new look at once too.
            if (m_gifEngine && m_imageView->showsAnimationFrame())
                m_imageView->setAnimationFrame(m_gifEngine->currentFrame());
        }
    });
}

void PreviewPanel::schedulePictureReload()
{
    if (m_pictureReloadScheduled)
        return;
    m_pictureReloadScheduled = true;
    // Next turn: the writer drops the card's cached pictures after its fields.
    QTimer::singleShot(0, this, [this] {
        m_pictureReloadScheduled = false;
        // A save under way holds the picture: when it finds the card's
        // picture changed it writes nothing and the picture is read then.
        if (!m_saver.isSaving() && m_shownPicture != m_pictureRevision)
            reloadPicture();
    });
}

void PreviewPanel::reloadPicture()
{
    if (!m_imageView)
        return;
    // The shapes being drawn stay where they are, over the new picture: they
    // are the person's work, and a save draws them into this one.
    m_shownPicture = m_pictureRevision;
    m_imageView->setSource(imageCardSource(*m_card));
    showThumbnailStandIn();
    if (m_info) {
        m_info->syncFacts();
        m_info->reloadExif();
    }
}

void PreviewPanel::syncStoredText()
{
    if (m_state->isEditable()) {
        // The text being typed stays; it is now measured against the stored
        // text it would replace, so leaving knows it differs from the card.
        const QString stored = m_card->stringContent().value_or(QString());
        m_state->setOriginalContent(stored);
        m_state->setHasUnsavedEdits(m_state->editingText() != stored);
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (m_card->type() == CardType::text && !m_state->isEditable())
            buildProvidedContent();
    });
}

void PreviewPanel::syncRotation()
{
    // Shapes are drawn on the upright picture: a turn made elsewhere waits.
    if (m_annotation.isActive() || (m_card->type() != CardType::image && m_card->type() != CardType::video))
        return;
    const double rotation = m_card->rotation();
    if (rotation == m_rotation)
        return;
    m_rotation = rotation;
    if (m_imageView)
        m_imageView->setRotation(rotation);
    if (m_provided)
        m_provided->setRotation(rotation);
    if (m_zoomPan)
        m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
}

void PreviewPanel::setPanelOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.1, 1.0);
    if (m_imageView)
        m_imageView->setContentOpacity(m_opacity);
    if (m_provided)
        m_provided->setContentOpacity(m_opacity);
    if (m_hoverVideoView)
        m_hoverVideoView->setContentOpacity(m_opacity);
    syncContentBackdrop();
    if (m_slider && m_slider->value() != m_opacity)
        m_slider->setValue(m_opacity);
    if (m_zoomPan)
        m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    update();
}

void PreviewPanel::syncZoom()
{
    if (m_imageView)
        m_imageView->setZoom(m_scale, m_offset);
    if (m_provided)
        m_provided->setZoom(m_scale, m_offset);
    if (m_hoverVideoView)
        m_hoverVideoView->setZoom(m_scale, m_offset);
    if (m_zoomPan)
        m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    if (m_overlay && m_imageView)
        m_overlay->setView(m_scale, m_offset, m_imageView->currentFitScale());
}

void PreviewPanel::layoutChildren()
{
    // Children are placed by their own visibility, not the window's: a panel
    // built for a keyboard card switch is laid out before it is shown.
    const QRect area = rect();
    if (m_content)
        m_content->setGeometry(area);
    if (m_hoverVideoView)
        m_hoverVideoView->setGeometry(area);
    if (m_overlay)
        m_overlay->setGeometry(area);
    if (m_zoomPan) {
        m_zoomPan->setGeometry(area);
        // The tile's drag surface lies over the drawn shapes; only the close
        // button, raised below, is over it.
        if (m_collapsed)
            m_zoomPan->raise();
    }
    if (m_paletteOverlay) {
        m_paletteOverlay->setGeometry(area);
        m_paletteOverlay->setVisible(!m_collapsed);
        m_paletteOverlay->raise();
    }
    if (m_overlay && m_imageView && m_overlay->isVisibleTo(this))
        m_overlay->setView(m_scale, m_offset, m_imageView->currentFitScale());
    if (m_controls) {
        m_controls->move(0, 0);
        m_controls->raise();
    }
    if (m_pageLink) {
        m_pageLink->move(width() - m_pageLink->width() - 20, 18);
        m_pageLink->raise();
    }
    // From the bottom: the card actions (while hovered), the annotation
    // toolbar, then the extracted colours.
    int bottom = height() - 16;
    if (m_transport && !m_collapsed) {
        m_transport->setFixedWidth(std::min(600, width() - 40));
        m_transport->adjustSize();
        m_transport->move((width() - m_transport->width()) / 2, bottom - m_transport->height());
        m_transport->show();
        m_transport->raise();
        bottom -= m_transport->height() + 6;
    } else if (m_transport) {
        m_transport->hide();
    }
    if (m_previewToolbar && m_previewToolbar->isVisibleTo(this)) {
        m_previewToolbar->setCompact(m_previewToolbar->wideWidth() > width() - 24);
        m_previewToolbar->move((width() - m_previewToolbar->width()) / 2, bottom - m_previewToolbar->height());
        m_previewToolbar->raise();
        bottom -= m_previewToolbar->height() + 12;
    }
    if (m_paletteOverlay) {
        // The last row's badges grow while the card actions show, so that
        // their values stand clear above the bar, in the middle columns too.
        int lift = 0;
        if (m_previewToolbar && m_previewToolbar->isVisibleTo(this))
            lift = std::max(40, height() - m_previewToolbar->y());
        m_paletteOverlay->setBottomLift(lift);
    }
    if (m_toolbar && m_toolbar->isVisibleTo(this)) {
        m_toolbar->setCompact(m_toolbar->wideWidth() > width() - 24);
        m_toolbar->move((width() - m_toolbar->width()) / 2, bottom - m_toolbar->height());
        m_toolbar->raise();
        bottom -= m_toolbar->height() + 12;
    }
    if (m_tray) {
        // It floats over the card actions and goes when they go.
        const bool present = m_tray->isPresent() && m_previewToolbar && m_previewToolbar->isVisibleTo(this);
        m_tray->setVisible(present);
        if (present) {
            m_tray->adjustSize();
            m_tray->placeAt(QPoint((width() - m_tray->width()) / 2, bottom - m_tray->height()));
            m_tray->raise();
        }
    }
    if (m_slider) {
        // At the leading edge, centred on the window's height; in a short
        // window it rises clear of the bars along the bottom that reach it.
        const QRect column(12, 0, m_slider->width(), height());
        int reach = height();
        for (QWidget* bar : {m_transport.data(), static_cast<QWidget*>(m_previewToolbar),
                             static_cast<QWidget*>(m_toolbar), static_cast<QWidget*>(m_tray)}) {
            if (bar && bar->isVisibleTo(this) && bar->geometry().intersects(column))
                reach = std::min(reach, bar->y());
        }
        int y = (height() - m_slider->height()) / 2;
        if (y + m_slider->height() > reach - 8) {
            const int top = m_controls ? m_controls->height() : 12;
            y = std::max(top, reach - 8 - m_slider->height());
        }
        m_slider->move(12, y);
        m_slider->raise();
    }
    if (m_ghostIndicator && m_ghostIndicator->isVisibleTo(this)) {
        m_ghostIndicator->move((width() - m_ghostIndicator->width()) / 2, (height() - m_ghostIndicator->height()) / 2);
        m_ghostIndicator->raise();
    }
    if (m_info && m_info->isVisibleTo(this)) {
        // Whole inside the panel, 10 from its edges: a window narrower than
        // the plate narrows it rather than cutting it off.
        m_info->setAvailableWidth(width() - 20);
        // It ends above the annotation toolbar when that lies under its
        // corner, rather than letting the toolbar show through its rows.
        int room = std::max(0, height() - 20);
        if (m_toolbar && m_toolbar->isVisibleTo(this)
            && m_toolbar->geometry().right() >= width() - m_info->width() - 10)
            room = std::min(room, std::max(0, m_toolbar->y() - 12 - 10));
        m_info->setMaximumOverlayHeight(room);
        m_info->adjustSize();
        m_info->move(width() - m_info->width() - 10, 10);
        m_info->raise();
        // In a narrow window the plate reaches the window's buttons: they stay
        // over it, so close and info remain pressable.
        if (m_controls)
            m_controls->raise();
    }
    if (m_textZoomIndicator && m_textZoomIndicator->isVisibleTo(this)) {
        // The capsule's shadow margin is part of the widget: 24 to the capsule.
        m_textZoomIndicator->move((width() - m_textZoomIndicator->width()) / 2, 24 - 12);
        m_textZoomIndicator->raise();
    }
}

void PreviewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    if (m_seenHoverPoint)
        syncHoverPeek(true);
}

} // namespace quorvane
