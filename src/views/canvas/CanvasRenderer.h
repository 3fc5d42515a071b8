#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

#include <vector>

class QPainter;

namespace quorvane {

class CanvasLayerTree;
class CanvasSpatialIndex;
struct CanvasLayerNode;
struct CanvasOverlays;

// The viewport of one frame: a canvas point p shows at p * scale + offset.
struct CanvasViewport {
    double scale = 1.0;
    QPointF offset;
    QSize size;

    QPointF toView(QPointF canvasPoint) const { return canvasPoint * scale + offset; }
    QPointF toCanvas(QPointF viewPoint) const;
    bool operator==(const CanvasViewport&) const = default;
};

struct CanvasRenderOptions {
    // Smooth sampling for cards drawn from their level image (64 px and up
    // on screen); smaller cards are always drawn without it.
    bool smooth = true;
    // Per node: true to leave it out (the cards a drag moves).
    const std::vector<char>* skip = nullptr;
};

// Draws the layer tree. The canvas view holds one behind this interface so
// that another drawing path can replace the raster one.
class CanvasRenderer {
public:
    virtual ~CanvasRenderer() = default;
    // The cards whose rotated bounds meet the view rectangle `clip`, back to front.
    virtual void drawCards(QPainter& painter, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                           const CanvasViewport& viewport, const QRect& clip, const CanvasRenderOptions& options) = 0;
    // The given nodes in the given order (the cards a drag moves, drawn live).
    virtual void drawNodes(QPainter& painter, const CanvasLayerTree& tree, const std::vector<int>& nodes,
                           const CanvasViewport& viewport, const CanvasRenderOptions& options) = 0;
    // Outlines, handles, badges, marquee and guides, at constant size on screen.
    virtual void drawOverlays(QPainter& painter, const CanvasOverlays& overlays, const CanvasViewport& viewport) = 0;
};

// QPainter on the raster engine: unrotated cards are drawn in device
// rectangles, rotated ones under their own transform; tiny cards as a mean
// colour or a small copy without smoothing.
class RasterCanvasRenderer final : public CanvasRenderer {
public:
    void drawCards(QPainter& painter, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                   const CanvasViewport& viewport, const QRect& clip, const CanvasRenderOptions& options) override;
    void drawNodes(QPainter& painter, const CanvasLayerTree& tree, const std::vector<int>& nodes,
                   const CanvasViewport& viewport, const CanvasRenderOptions& options) override;
    void drawOverlays(QPainter& painter, const CanvasOverlays& overlays, const CanvasViewport& viewport) override;

    static void drawNode(QPainter& painter, const CanvasLayerNode& node, const CanvasViewport& viewport,
                         bool smooth);

private:
    std::vector<int> m_visible; // reused between frames
};

} // namespace quorvane
