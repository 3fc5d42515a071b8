#pragma once

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QImage>
#include <QSize>
#include <QThreadPool>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;

namespace quorvane {

class CanvasLayerTree;
class CanvasSpatialIndex;
struct CanvasLayerNode;
struct CanvasNodeImage;
struct CanvasOverlays;

// The viewport of one frame: a canvas point p shows at p * scale + offset.
struct CanvasViewport {
    double scale = 1.0;
    QPointF offset;
    QSize size;

    QPointF toView(QPointF canvasPoint) const { return canvasPoint * scale + offset; }
    bool operator==(const CanvasViewport&) const = default;
};

struct CanvasRenderOptions {
    // Smooth sampling for cards drawn from their level image (64 px and up
    // on screen); smaller cards are always drawn without it.
    bool smooth = true;
    // Per node: true to leave it out (the cards a drag moves).
    const std::vector<char>* skip = nullptr;
    // renderCards lays this first where valid (a banded frame lays each
    // band's rows on the thread that draws them).
    QColor backdrop;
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
    // A whole frame of cards into `target`, over `options.backdrop` when
    // that is valid, else over what `target` holds.
    virtual void renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                             const CanvasViewport& viewport, const CanvasRenderOptions& options);
    // Room made ahead for frames of `nodes` cards; `touch` is handed each
    // block newly taken (its start and bytes) to fault its pages in elsewhere.
    using TouchMemory = std::function<void(const void*, size_t)>;
    virtual void reserveFor(size_t nodes, const TouchMemory& touch)
    {
        (void)nodes;
        (void)touch;
    }
    // Starts on `pool` what overlays draw from and is dear to make, so that
    // the frame that first shows one (the first lock) does not make it.
    virtual void prepareAhead(QThreadPool& pool) { (void)pool; }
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
    // Cold frames with many cards are drawn in horizontal bands, each band a
    // QImage over its own rows of `target`. There are a few bands per thread,
    // taken in turn by the calling thread and the workers alike: a worker the
    // machine is slow to wake leaves its share to the others instead of
    // holding the frame up.
    void renderCards(QImage& target, const CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                     const CanvasViewport& viewport, const CanvasRenderOptions& options) override;
    void reserveFor(size_t nodes, const TouchMemory& touch) override;
    void prepareAhead(QThreadPool& pool) override;
    // The locked cards' badge: the symbol over its blurred shadow, at twice
    // the size it is drawn at on a card at actual size.
    static const QImage& lockBadgePicture();
    // Below this many cards in view one thread draws the frame.
    static constexpr size_t bandedFrom = 24;
    // From this many cards in view, the band threads bring the small copies up to date.
    static constexpr size_t parallelSmallCopiesFrom = 4096;
    static constexpr int bandsPerThread = 4;
    // Threads drawing a banded frame, the calling one included (at most 4).
    int bandThreads() const;

    // `scaled`, when given, is the node's image already resampled to its
    // device rectangle (see scaledCopyFor) and is blitted there.
    static void drawNode(QPainter& painter, const CanvasLayerNode& node, const CanvasViewport& viewport,
                         bool smooth, const QImage* scaled = nullptr);
    // The whole-pixel device rectangle an unrotated card fills.
    static QRect devicePixelRect(const CanvasLayerNode& node, const CanvasViewport& viewport);

    // Copies of level images resampled to their size on screen. A card seen
    // twice at the same size is blitted from then on instead of resampled:
    // cold frames at an unchanged zoom (after a selection, an image arriving,
    // a drag) cost a copy per card. A zoom changes sizes every step, so it
    // never makes copies it would throw away.
    static constexpr qint64 minScaledCopyBytes = 8LL * 1024 * 1024;
    qint64 scaledCopyBytes() const { return m_scaledBytes; }
    size_t scaledCopyCount() const;
    // 32-bit pixel rows of a frame or of one band of it.
    struct PixelRows {
        uchar* bits;
        qsizetype stride;
        int width;
        int height;
        quint32* row(int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
    };
    // What a card under 32 pixels on screen is drawn from: its mean colour
    // and smallest copy, kept per node side by side in one array, so that a
    // zoomed-out frame reads them in order instead of following each card's
    // image to its own place in memory. An entry is made again when its
    // node's image is replaced. The copies' pixels lie in a block of their
    // own, held only while frames draw cards at the sizes that read them: a
    // large board fitted in view shows every card as its mean colour.
    struct SmallCopy {
        static constexpr int side = 8;
        using Pixels = std::array<quint32, side * side>;
        // What fitTo found: the entry holds pixels, would take them given
        // room, or needs none.
        enum class Fit { none, holds, wants };
        // Whose copy this is: compared by identity, and never keeps pixels alive.
        std::weak_ptr<const CanvasNodeImage> source;
        bool hasImage = false;
        bool opaque = false;
        quint8 width = 0; // of the copy at `pixels`
        quint8 height = 0;
        int level = 0;
        quint32 meanColor = 0;
        const quint32* pixels = nullptr; // none: the image's own copies serve

        bool follows(const std::shared_ptr<const CanvasNodeImage>& image) const
        {
            return !source.owner_before(image) && !image.owner_before(source);
        }
        // Follows `image`, without its pixels.
        void take(const std::shared_ptr<const CanvasNodeImage>& image);
        // For a card of `longer` pixels on screen: copies the pixels of
        // `image` (which it follows) into `room` (none: there is none yet)
        // when the card draws from them, and lets them go when the card is
        // too small to show more than its mean colour.
        Fit fitTo(const CanvasNodeImage* image, double longer, Pixels* room);
        void dropPixels()
        {
            pixels = nullptr;
            width = height = 0;
        }
    };
    // Whether blitSmall draws this card (else the painter does).
    static bool isSmall(const CanvasLayerNode& node, const CanvasViewport& viewport);
    // Writes a small unrotated card straight into `target` (whose row 0 is
    // view row `top`), from `small` when given (it must follow the node's
    // image); false when the card needs the painter.
    static bool blitSmall(const PixelRows& target, int top, const CanvasLayerNode& node, const CanvasViewport& viewport,
                          const SmallCopy* small = nullptr);
    size_t smallCopyCount() const { return m_small.size(); }
    // From this many entries of nodes gone, their images are let go on a
    // worker: each is an atomic write to a control block of its own, far
    // apart in memory, and a delete of every card of a large board held the
    // frame that shows them gone for tens of milliseconds.
    static constexpr size_t releasedAsideFrom = 4096;
    // Waits until entries handed to a worker are let go.
    void waitForReleases() { m_bandPool.waitForDone(); }
    // Nodes the room for small copies' pixels is made for (0: none is held).
    size_t smallPixelRooms() const { return m_smallPixelsCount; }

private:
    // The visible nodes back to front, skipped ones left out.
    void collectVisible(const CanvasLayerTree& tree, const CanvasSpatialIndex& index, const CanvasViewport& viewport,
                        const QRect& clip, const CanvasRenderOptions& options);

    // The copy to blit for each of `list`'s nodes (null: draw it as usual);
    // with `small`, the small copies of the cards blitSmall draws are
    // brought up to date too.
    void prepareScaled(const CanvasLayerTree& tree, const std::vector<int>& list, const CanvasViewport& viewport,
                       bool smooth, bool small = false);
    const QImage* scaledCopyFor(const CanvasLayerNode& node, const CanvasViewport& viewport, bool smooth);
    void trimScaled(const CanvasViewport& viewport);

    struct ScaledKey {
        const CanvasNodeImage* image = nullptr;
        int width = 0;
        int height = 0;
        bool smooth = false;
        bool operator==(const ScaledKey&) const = default;
    };
    struct ScaledKeyHash {
        size_t operator()(const ScaledKey& k) const noexcept;
    };
    struct ScaledCopy {
        std::weak_ptr<const CanvasNodeImage> source; // expired: the key's address may be reused
        QImage image;        // null until the size is seen a second time
        quint64 lastFrame = 0;
    };

    std::vector<int> m_visible; // reused between frames
    std::vector<int> m_rowCounts; // card centres per row of a banded frame
    std::vector<int> m_rowBand;   // the band of each row
    std::vector<int> m_bandStart; // per band, where its entries of m_bandItems start
    std::vector<int> m_bandItems; // per band, positions in m_visible, back to front
    std::vector<std::array<int, 3>> m_rowSpan; // per position in m_visible: first, centre and last row
    std::vector<SmallCopy> m_small; // per node
    // The room for each node's small copy, made (untouched, so that only the
    // rooms written take memory) when a frame's cards would use it and let
    // go when none of them does.
    std::unique_ptr<SmallCopy::Pixels[]> m_smallPixels;
    size_t m_smallPixelsCount = 0;
    void dropSmallPixels();
    // Only the first `kept` entries stay (the nodes past them are gone).
    void dropSmallEntriesFrom(size_t kept);
    std::vector<const QImage*> m_scaledFor; // parallel to the list being drawn
    std::vector<char> m_needsScaled;        // the same: a card too large for a small copy
    std::unordered_map<ScaledKey, ScaledCopy, ScaledKeyHash> m_scaled;
    qint64 m_scaledBytes = 0;
    quint64 m_frameStamp = 0;
    QThreadPool m_bandPool;
};

} // namespace quorvane
