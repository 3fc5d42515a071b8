#include "views/canvas/CanvasView.h"

#include "canvas/CanvasLevelOfDetail.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasPlayback.h"

namespace quorvane {

void CanvasView::updatePlayback()
{
    if (!m_playback)
        return;
    const CanvasViewport vp = currentViewport();
    const double s = std::max(vp.scale, 0.001);
    std::vector<CanvasPlayback::Candidate> candidates;
    // Zoomed out so far that no card is large enough to play: no walk of
    // the cards in view.
    if (CanvasPlayback::isLargeEnough({m_largestPlayableSide, m_largestPlayableSide}, s)) {
        const QRectF screen(-vp.offset.x() / s, -vp.offset.y() / s, width() / s, height() / s);
        const auto& cards = m_board.canvasCards();
        const auto& nodes = m_tree.nodes();
        const bool canvasLocked = m_state.isCanvasLocked();
        for (int i : m_index.query(screen)) {
            if (size_t(i) >= cards.size() || size_t(i) >= nodes.size())
                continue;
            const CanvasLayerNode& node = nodes[size_t(i)];
            if (node.hidden || !node.drawable
                || (node.kind != CanvasNodeKind::image && node.kind != CanvasNodeKind::video)
                || !CanvasPlayback::isLargeEnough(node.frame.size(), s))
                continue;
            const auto& card = cards[size_t(i)];
            bool video = false;
            if (card->id() != node.id || !CanvasPlayback::isPlayable(*card, &video))
                continue;
            candidates.push_back({card, video, node.frame, node.angle, !canvasLocked && !node.locked});
        }
    }
    m_playback->setCandidates(std::move(candidates), s);
}

void CanvasView::showPlaybackFrame(const QUuid& id, const QImage& frame)
{
    CanvasLayerNode* node = m_tree.mutableNode(id);
    const int index = m_tree.indexOf(id);
    const auto& cards = m_board.canvasCards();
    if (!node || index < 0 || size_t(index) >= cards.size() || cards[size_t(index)]->id() != id)
        return;
    const QorCard& card = *cards[size_t(index)];
    // Mirrored and greyed as the card's still is; the level stays the one loaded.
    const bool image = card.type() == CardType::image;
    node->image = std::make_shared<const CanvasNodeImage>(CanvasNodeImage::prepare(
        frame, node->level.value_or(CanvasLevelOfDetail::tiny), image && card.isFlippedHorizontal(),
        image && card.isFlippedVertical(), image && card.isGrayscale()));
    imageChanged(id);
    // Only the card's own rectangle is painted again.
    const CanvasViewport vp = currentViewport();
    const QRectF b = m_index.boundsOf(index);
    update(QRectF(vp.toView(b.topLeft()), b.size() * vp.scale).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void CanvasView::playbackReleased(const QUuid& id)
{
    // The still comes back through the next pass.
    const auto it = m_lod.find(id);
    if (it != m_lod.end()) {
        it->level.reset();
        it->signature.clear();
    }
    scheduleSync();
}

} // namespace quorvane
