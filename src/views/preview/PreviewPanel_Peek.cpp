// The hover magnifier's peek into the shared window, and its spring back.
#include "views/preview/PreviewPanel.h"

#include "models/QorCard.h"
#include "viewmodels/preview/HoverPeek.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/chrome/SpringCurve.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/video/VideoThumbnailCache.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/ZoomPanView.h"

namespace quorvane {

// Magnifies the preview around a hover point given by the host and eases it back when the point
// goes. syncHoverPeek() drops unchanged input and passes the rest to handleHoverZoom(), which sets
// m_scale and m_offset at once or starts the timed return; syncZoom() then hands both to the
// views. For a video card a still is fetched asynchronously and covers the player until the peek
// ends. A per-card host takes no part in this.
void PreviewPanel::handleHoverZoom(std::optional<QPointF> focusFraction, double zoomLevel)
{
    const bool video = m_card->type() == CardType::video;
    if (m_host.isPerCard() || (!m_imageView && !video))
        return;
    if (!focusFraction) {
        startSpringBack();
        return;
    }
    // A return still running would overwrite the new focus on its next tick, so it ends first.
    stopSpringBack();
    // A video is fitted into the panel like its still frame.
    const auto zoom = HoverPeek::focusZoom(*focusFraction, size(), video ? videoContentSize() : m_imageView->imageSize(),
                                           video ? PreviewFitMode::fit : m_imageView->fitMode(),
                                           m_card->isFlippedHorizontal(), m_card->isFlippedVertical(), zoomLevel);
    if (!zoom)
        return;
    m_scale = zoom->scale;
    m_offset = zoom->offset;
    syncZoom();
}

namespace {
constexpr SpringCurve kPeekSpringBack(0.35, 1.0);
} // namespace

void PreviewPanel::startSpringBack()
{
    stopSpringBack();
    // Already at rest: pushing the values once is enough, and no timer is started.
    if (m_scale == 1 && m_offset.isNull()) {
        syncZoom();
        return;
    }
    // Every tick works from these fixed start values, not from the current ones, so steps do not
    // build on each other.
    m_springFromScale = m_scale;
    m_springFromOffset = m_offset;
    m_springStart = (m_services.clock ? *m_services.clock : Clock::shared()).monotonicSeconds();
    // Each step reads the clock, so a late frame lands where the spring is.
    QPointer<PreviewPanel> guard(this);
    m_springTimer = m_scheduler->scheduleRepeating(1.0 / 60.0, [guard] {
        if (guard)
            guard->springBackTick();
    });
}

void PreviewPanel::springBackTick()
{
    const double elapsed = (m_services.clock ? *m_services.clock : Clock::shared()).monotonicSeconds() - m_springStart;
    // Past the settle time the exact end values are set, so nothing of the curve is left over and
    // the comparison with 1 in startSpringBack() holds.
    if (elapsed >= kPeekSpringBack.settleTime()) {
        stopSpringBack();
        m_scale = 1;
        m_offset = {};
    } else {
        // At v = 0.5 a peek at scale 3 and offset (80, -40) stands at scale 2 and offset (40,
        // -20).
        const double v = kPeekSpringBack.value(elapsed);
        m_scale = m_springFromScale + (1 - m_springFromScale) * v;
        m_offset = m_springFromOffset * (1 - v);
    }
    syncZoom();
}

void PreviewPanel::stopSpringBack()
{
    // Zero means no timer runs, so callers need not check before stopping.
    if (!m_springTimer)
        return;
    m_scheduler->cancel(m_springTimer);
    m_springTimer = 0;
}

// The size the zoom is worked out from, best source first: the still held for the peek, the cached
// poster, then the card's original size, with the card's own width or height for a dimension that
// is not above zero.
QSizeF PreviewPanel::videoContentSize() const
{
    if (!m_hoverVideoImage.isNull())
        return m_hoverVideoImage.size();
    VideoThumbnailCache& thumbnails = m_services.videoThumbnails ? *m_services.videoThumbnails
                                                                 : VideoThumbnailCache::shared();
    if (const auto poster = thumbnails.cachedThumbnail(VideoCardRef::fromCard(m_card)); poster && !poster->isNull())
        return poster->size();
    const double width = m_card->originalWidth() > 0 ? m_card->originalWidth() : m_card->width();
    const double height = m_card->originalHeight() > 0 ? m_card->originalHeight() : m_card->height();
    return {width, height};
}

void PreviewPanel::syncHoverPeek(bool force)
{
    if (m_host.isPerCard())
        return;
    const auto point = m_host.hoverFocusPoint();
    const auto peeked = m_host.hoverPreviewCardID();
    const double level = m_host.hoverZoomLevel();
    // Callers force the sync after a resize or when the first image appears: the point is the same
    // then, but it leads to another offset.
    if (!force && m_hoverSeen && point == m_seenHoverPoint && peeked == m_seenHoverCard && level == m_seenHoverLevel)
        return;
    // A panel that opens without a peek has nothing to end.
    const bool pointChanged = m_hoverSeen ? point != m_seenHoverPoint : point.has_value();
    m_hoverSeen = true;
    m_seenHoverPoint = point;
    m_seenHoverCard = peeked;
    m_seenHoverLevel = level;
    if (!point) {
        // The return starts only when a point is lost. A forced call while it runs finds the point
        // unchanged and does not restart it.
        if (pointChanged) {
            handleHoverZoom(std::nullopt, level);
            endVideoPeek();
        }
        return;
    }
    // A point for another card's peek does not move this preview.
    if (peeked != m_card->id())
        return;
    handleHoverZoom(point, level);
    // A change of level alone only zooms again; the still is asked for when the point moved.
    if (pointChanged)
        loadHoverVideoImageIfNeeded();
}

void PreviewPanel::loadHoverVideoImageIfNeeded()
{
    if (m_card->type() != CardType::video || !m_hoverVideoImage.isNull())
        return;
    const VideoCardRef ref = VideoCardRef::fromCard(m_card);
    VideoFrameProvider& frames = m_services.videoFrames ? *m_services.videoFrames : VideoFrameProvider::shared();
    VideoThumbnailCache* thumbnails =
        m_services.videoThumbnails ? m_services.videoThumbnails : &VideoThumbnailCache::shared();
    // The frame the player shows now, else the poster. A late frame is kept
    // even after the peek ended: the next peek starts from it.
    frames.currentFrameImage(ref, this, [this, ref, thumbnails](const std::optional<QImage>& frame) {
        if (frame && !frame->isNull()) {
            setHoverVideoImage(*frame);
            return;
        }
        thumbnails->thumbnailAsync(ref, this, [this](const std::optional<QImage>& poster) {
            if (poster && !poster->isNull())
                setHoverVideoImage(*poster);
        });
    });
}

void PreviewPanel::setHoverVideoImage(const QImage& image)
{
    m_hoverVideoImage = image;
    // The reply can come after the pointer has left or gone to another card. The image is kept,
    // but the player stays in view.
    if (!m_host.hoverFocusPoint() || m_host.hoverPreviewCardID() != m_card->id())
        return;
    if (!m_hoverVideoView) {
        m_hoverVideoView = new PreviewImageView(this);
        m_hoverVideoView->setCornerRadius(cornerRadius);
        m_hoverVideoView->setFitMode(PreviewFitMode::fit);
        // The still shows the card's flips, not its rotation.
        m_hoverVideoView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
        m_hoverVideoView->setGeometry(rect());
        // The zoom was set before this view existed, so it takes the current values here; later
        // changes reach it through syncZoom().
        m_hoverVideoView->setZoom(m_scale, m_offset);
        m_hoverVideoView->setContentOpacity(m_opacity);
        m_hoverVideoView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_hoverVideoView->setImage(image);
    m_hoverVideoView->show();
    // The zoom surface stays on top of the still and goes on taking the pointer.
    m_hoverVideoView->stackUnder(m_zoomPan);
    if (m_provided)
        m_provided->hide();
}

void PreviewPanel::endVideoPeek()
{
    if (m_card->type() != CardType::video)
        return;
    m_hoverVideoImage = QImage();
    if (m_hoverVideoView) {
        // Deletion waits for the event loop, so the member is cleared now to keep syncZoom() and
        // layoutChildren() off the old view.
        m_hoverVideoView->deleteLater();
        m_hoverVideoView = nullptr;
    }
    // The spring has just started, and the hidden player was given the same zoom all along, so it
    // reappears at the peek's scale and eases back from there.
    if (m_provided)
        m_provided->show();
    // The next peek asks for the frame the player shows then.
    (m_services.videoFrames ? *m_services.videoFrames : VideoFrameProvider::shared()).removeCurrentFrame(m_card->id());
    (m_services.videoPlayback ? *m_services.videoPlayback : VideoPlaybackRegistry::shared())
        .clearPlaybackSnapshot(m_card->id());
}

} // namespace quorvane
