#pragma once

#include <QPointF>
#include <QRect>
#include <QImage>
#include <QSize>
#include <QThreadPool>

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
    // A whole frame of cards into `target` (its backdrop already laid).
    virtual void renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                             const CanvasViewport& viewport, const CanvasRenderOptions& options);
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
    // Cold frames with many cards are drawn in horizontal bands on worker
    // threads, each band a QImage over its own rows of `target`.
    void renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                     const CanvasViewport& viewport, const CanvasRenderOptions& options) override;
    // Below this many cards in view one thread draws the frame.
    static constexpr size_t bandedFrom = 24;

    static void drawNode(QPainter& painter, const CanvasLayerNode& node, const CanvasViewport& viewport,
                         bool smooth);
    // 32-bit pixel rows of a frame or of one band of it.
    struct PixelRows {
        uchar* bits;
        qsizetype stride;
        int width;
        int height;
        quint32* row(int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
    };
    // Writes a tiny unrotated card straight into `target` (whose row 0 is
    // view row `top`); false when the card needs the painter.
    static bool blitSmall(const PixelRows& target, int top, const CanvasLayerNode& node, const CanvasViewport& viewport);

private:
    // The visible nodes back to front, skipped ones left out.
    void collectVisible(const CanvasLayerTree& tree, const CanvasSpatialIndex& index, const CanvasViewport& viewport,
                        const QRect& clip, const CanvasRenderOptions& options);

    std::vector<int> m_visible; // reused between frames
    QThreadPool m_bandPool;
};

} // namespace quorvane
