#pragma once

#include "views/canvas/CanvasRenderer.h"

#include <QColor>
#include <QImage>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace quorvane {

class CanvasLayerTree;
class CanvasSpatialIndex;

// The cards drawn into a cached layer without overlays (and without the
// cards a gesture moves), keyed by viewport, content generation and image
// smoothing: a pan at the same scale shifts it and draws the strips it
// exposed, and images that arrived since are drawn again in their
// rectangles. Keeps count of the nodes that should show an image and lack
// one, so that a frame of the whole board need not look at every node to
// know whether it is complete. Owns the renderer that draws the tree.
class CanvasStaticLayer {
public:
    // Up to this many nodes without their image, a frame looks only at them
    // to know whether it is complete; past it, at the nodes in view.
    static constexpr size_t fewLackingImages = 4096;

    CanvasStaticLayer(const CanvasLayerTree& tree, const CanvasSpatialIndex& index);

    CanvasRenderer& renderer() const { return *m_renderer; }
    void setRenderer(std::unique_ptr<CanvasRenderer> renderer) { m_renderer = std::move(renderer); }

    // Keeps the buffers: fresh memory is slow to touch, so frames reuse them.
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    // Whether the layer is the one drawn for these inputs.
    bool holds(const CanvasViewport& viewport, bool gesture, bool smooth) const;
    // Whether a gesture was under way when the layer was last drawn or shown.
    void setGesture(bool active) { m_gesture = active; }
    // Draws the layer for `viewport`, leaving out `moving` while a gesture runs.
    void render(const CanvasViewport& viewport, qreal devicePixelRatio, const QColor& backdrop, bool smooth,
                bool gesture, const QSet<QUuid>& moving);
    const QImage& image() const { return m_static; }

    // A node's image changed: the layer redraws its rectangle only.
    void imageChanged(const QUuid& id);
    void imageChanged(const QUuid& id, size_t index);

    // Whether node `index` should show an image and lacks one, as it is now.
    void noteImageState(size_t index);
    void noteEveryImageState();
    // Node `index` is going: it no longer counts.
    void noteLeaving(size_t index);
    // The nodes spliced as the tree's were (see CanvasLayerTree::splice).
    void spliceImageStates(const std::vector<int>& next, const std::vector<size_t>& at);
    // Whether every card in `viewport` shows its image.
    bool allVisibleImagesShown(const CanvasViewport& viewport) const;

private:
    // Whether the layer lacks nothing but the images changed since it was drawn.
    bool onlyImagesChanged() const;
    // Draws the rectangles of the changed images into the layer when
    // nothing else changed since it was drawn; false when a full frame is due.
    bool redrawChangedImages(const CanvasViewport& viewport, const CanvasRenderOptions& options, qreal devicePixelRatio,
                             const QColor& backdrop, bool gesture);

    const CanvasLayerTree& m_tree;
    const CanvasSpatialIndex& m_index;
    std::unique_ptr<CanvasRenderer> m_renderer;

    QImage m_static;
    QImage m_spare; // the pan shift draws into it, then the two swap
    bool m_valid = false;
    bool m_gesture = false;
    bool m_smooth = true; // the image smoothing it was drawn with
    CanvasViewport m_viewport;
    quint64 m_generation = 0;
    std::vector<char> m_skip;
    std::vector<QUuid> m_imageChanged; // since the layer was drawn

    // Per node, whether it should show an image and lacks one; how many do.
    std::vector<char> m_lacksImage;
    size_t m_lackingCount = 0;
    // allVisibleImagesShown() for the viewport and content it was found for:
    // only a frame after a change walks the cards in view again.
    mutable std::optional<bool> m_allShown;
    mutable CanvasViewport m_allShownViewport;
    mutable quint64 m_allShownGeneration = 0;
};

} // namespace quorvane
