#include "views/canvas/CanvasView.h"

#include "canvas/CanvasLevelOfDetail.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasPlayback.h"

#include <QGuiApplication>

namespace quorvane {

std::optional<CanvasPlayback::Candidate> CanvasView::playbackCandidate(int i, bool anySize) const
{
    const auto& cards = m_board.canvasCards();
    const auto& nodes = m_tree.nodes();
    if (i < 0 || size_t(i) >= cards.size() || size_t(i) >= nodes.size())
        return std::nullopt;
    const CanvasLayerNode& node = nodes[size_t(i)];
    if (node.hidden || !node.drawable || (node.kind != CanvasNodeKind::image && node.kind != CanvasNodeKind::video))
        return std::nullopt;
    const bool large = CanvasPlayback::isLargeEnough(node.frame.size(), std::max(currentViewport().scale, 0.001));
    const bool controls = !m_state.isCanvasLocked() && !node.locked;
    // A small card plays only from its compact button, which locked cards lack.
    if (!large && (!anySize || !controls))
        return std::nullopt;
    const auto& card = cards[size_t(i)];
    bool video = false;
    if (card->id() != node.id || !CanvasPlayback::isPlayable(*card, &video))
        return std::nullopt;
    return CanvasPlayback::Candidate{card, video, node.frame, node.angle, controls};
}

void CanvasView::updatePlayback()
{
    if (!m_playback)
        return;
    const CanvasViewport vp = currentViewport();
    const double s = std::max(vp.scale, 0.001);
    const QRectF screen(-vp.offset.x() / s, -vp.offset.y() / s, width() / s, height() / s);
    std::vector<CanvasPlayback::Candidate> candidates;
    QSet<QUuid> taken;
    const auto add = [&](int i, bool anySize) {
        if (auto candidate = playbackCandidate(i, anySize); candidate && !taken.contains(candidate->card->id())) {
            taken.insert(candidate->card->id());
            candidates.push_back(std::move(*candidate));
        }
    };
    // Zoomed out so far that no card is large enough to play: no walk of
    // the cards in view.
    if (CanvasPlayback::isLargeEnough({m_nodes.largestPlayableSide(), m_nodes.largestPlayableSide()}, s)) {
        for (int i : m_index.query(screen))
            add(i, false);
    }
    // Smaller cards stay while they play or have the pointer, on screen.
    for (const QUuid& id : m_playback->engagedCards()) {
        const int i = m_tree.indexOf(id);
        if (i >= 0 && m_index.boundsOf(i).intersects(screen))
            add(i, true);
    }
    m_playback->setCandidates(std::move(candidates), s);
    // The cards moved under a resting pointer (a fit, an animation): the
    // hover follows what lies under it now, not what lay there before.
    if (m_pointer && QGuiApplication::mouseButtons() == Qt::NoButton)
        hoverPlayback(*m_pointer);
}

void CanvasView::hoverPlayback(QPointF viewPoint)
{
    const std::optional<QUuid> top = topCardAt(viewPoint);
    // A card too small for a play button of its own gets its compact one.
    if (top && !m_playback->isCandidate(*top)) {
        if (auto candidate = playbackCandidate(m_tree.indexOf(*top), true))
            m_playback->include(std::move(*candidate));
    }
    m_playback->hover(viewPoint, currentViewport(), top);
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
    m_images.forgetLevel(id);
    scheduleSync();
}

} // namespace quorvane
