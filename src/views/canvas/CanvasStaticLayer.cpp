#include "views/canvas/CanvasStaticLayer.h"

#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasSpatialIndex.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <utility>

namespace quorvane {

namespace {

// Changed images redrawn as rectangles of the layer; beyond this many, one
// full frame is cheaper.
constexpr size_t mostChangedRectangles = 256;

} // namespace

CanvasStaticLayer::CanvasStaticLayer(const CanvasLayerTree& tree, const CanvasSpatialIndex& index)
    : m_tree(tree), m_index(index), m_renderer(std::make_unique<RasterCanvasRenderer>())
{
}

bool CanvasStaticLayer::holds(const CanvasViewport& vp, bool gesture, bool smooth) const
{
    return m_valid && m_viewport == vp && m_generation == m_tree.contentGeneration() && m_gesture == gesture
        && m_smooth == smooth;
}

void CanvasStaticLayer::render(const CanvasViewport& vp, qreal dpr, const QColor& backdrop, bool smooth, bool gesture,
                               const QSet<QUuid>& moving)
{
    const QSize pixels = (QSizeF(vp.size) * dpr).toSize();
    m_skip.assign(m_tree.nodes().size(), 0);
    bool skipping = false;
    if (gesture) {
        for (const QUuid& id : moving) {
            const int i = m_tree.indexOf(id);
            if (i >= 0) {
                m_skip[size_t(i)] = 1;
                skipping = true;
            }
        }
    }
    const CanvasRenderOptions options{smooth, skipping ? &m_skip : nullptr, QColor()};
    if (redrawChangedImages(vp, options, dpr, backdrop, gesture))
        return;
    // A pan at the same scale shifts the cached layer and draws the strips it
    // exposed; images that arrived meanwhile are drawn again where they lie
    // after the shift. A gesture starting or ending changes which cards the
    // layer holds, so the layer is drawn whole then, whatever the shift.
    const bool imagesOnly = onlyImagesChanged();
    const QPointF shift = vp.offset - m_viewport.offset;
    const bool canShift = m_valid && m_gesture == gesture && m_smooth == smooth
        && !shift.isNull()
        && m_static.size() == pixels && m_viewport.scale == vp.scale && m_viewport.size == vp.size
        && (m_generation == m_tree.contentGeneration() || imagesOnly) && dpr == 1.0
        && shift.x() == std::round(shift.x()) && shift.y() == std::round(shift.y())
        && std::abs(shift.x()) < vp.size.width() && std::abs(shift.y()) < vp.size.height();
    if (canShift) {
        const int dx = int(shift.x()), dy = int(shift.y());
        if (m_spare.size() != pixels)
            m_spare = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&m_spare);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(m_spare.rect(), backdrop);
        p.drawImage(dx, dy, m_static);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const QRect all(QPoint(0, 0), vp.size);
        QRegion exposed(all);
        exposed -= QRect(dx, dy, vp.size.width(), vp.size.height());
        for (const QRect& strip : exposed) {
            p.save();
            p.setClipRect(strip);
            m_renderer->drawCards(p, m_tree, m_index, vp, strip, options);
            p.restore();
        }
        p.end();
        std::swap(m_static, m_spare);
        m_viewport = vp;
        if (!imagesOnly || redrawChangedImages(vp, options, dpr, backdrop, gesture))
            return;
    }
    m_imageChanged.clear();
    if (m_static.size() != pixels) {
        m_static = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_static.setDevicePixelRatio(dpr);
    }
    // The renderer lays the backdrop itself, band by band.
    CanvasRenderOptions whole = options;
    whole.backdrop = backdrop;
    m_renderer->renderCards(m_static, m_tree, m_index, vp, whole);
    m_smooth = smooth;
    m_viewport = vp;
    m_generation = m_tree.contentGeneration();
    m_valid = true;
}

void CanvasStaticLayer::imageChanged(const QUuid& id)
{
    if (const int index = m_tree.indexOf(id); index >= 0) {
        imageChanged(id, size_t(index));
        return;
    }
    if (m_imageChanged.size() <= mostChangedRectangles)
        m_imageChanged.push_back(id);
}

void CanvasStaticLayer::imageChanged(const QUuid& id, size_t index)
{
    noteImageState(index);
    // Past the limit the list stops growing, and no longer accounts for
    // every change: the next frame is drawn whole.
    if (m_imageChanged.size() <= mostChangedRectangles)
        m_imageChanged.push_back(id);
}

bool CanvasStaticLayer::onlyImagesChanged() const
{
    // Every content change since the layer was drawn must be one of these.
    return !m_imageChanged.empty() && m_imageChanged.size() <= mostChangedRectangles
        && m_generation + m_imageChanged.size() == m_tree.contentGeneration();
}

bool CanvasStaticLayer::redrawChangedImages(const CanvasViewport& vp, const CanvasRenderOptions& options, qreal dpr,
                                            const QColor& backdrop, bool gesture)
{
    if (!m_valid || !onlyImagesChanged() || !(m_viewport == vp) || m_gesture != gesture
        || m_smooth != options.smooth || dpr != 1.0 || m_static.size() != vp.size)
        return false;
    const QRect all(QPoint(0, 0), vp.size);
    QRegion region;
    for (const QUuid& id : m_imageChanged) {
        const QRectF b = m_index.boundsOf(m_tree.indexOf(id));
        if (b.isEmpty())
            continue;
        const QRect r = QRectF(vp.toView(b.topLeft()), b.size() * vp.scale).toAlignedRect().adjusted(-1, -1, 1, 1) & all;
        if (!r.isEmpty())
            region += r;
    }
    QPainter p(&m_static);
    // Whatever lies in a rectangle is drawn again there, back to front, so
    // cards in front of a changed one stay in front.
    for (const QRect& r : region) {
        p.setClipRect(r);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(r, backdrop);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_renderer->drawCards(p, m_tree, m_index, vp, r, options);
    }
    p.end();
    m_generation = m_tree.contentGeneration();
    m_imageChanged.clear();
    return true;
}

bool CanvasStaticLayer::allVisibleImagesShown(const CanvasViewport& vp) const
{
    // Images, hidden flags and the cards all move the content generation on.
    if (m_allShown && m_allShownViewport == vp && m_allShownGeneration == m_tree.contentGeneration())
        return *m_allShown;
    const double s = std::max(vp.scale, 0.001);
    const QRectF view(-vp.offset.x() / s, -vp.offset.y() / s, vp.size.width() / s, vp.size.height() / s);
    bool shown = true;
    if (m_lackingCount > 0 && m_lackingCount <= fewLackingImages) {
        // Only the few nodes without their image are looked at, wherever the view is.
        for (size_t i = 0; i < m_lacksImage.size() && shown; ++i) {
            if (!m_lacksImage[i] || !m_index.isIndexed(int(i)))
                continue;
            const QRectF b = m_index.boundsOf(int(i));
            shown = !(b.left() <= view.right() && view.left() <= b.right() && b.top() <= view.bottom()
                      && view.top() <= b.bottom());
        }
    } else if (m_lackingCount > 0) {
        shown = m_index.visit(view, [this](int i) { return !m_lacksImage[size_t(i)]; });
    }
    m_allShown = shown;
    m_allShownViewport = vp;
    m_allShownGeneration = m_tree.contentGeneration();
    return shown;
}

void CanvasStaticLayer::noteImageState(size_t index)
{
    const auto& node = m_tree.nodes()[index];
    const bool wantsImage = node.kind == CanvasNodeKind::image || node.kind == CanvasNodeKind::video
        || node.kind == CanvasNodeKind::palette;
    const char lacks = wantsImage && !node.hidden && !node.image;
    if (m_lacksImage[index] == lacks)
        return;
    m_lacksImage[index] = lacks;
    m_lackingCount = lacks ? m_lackingCount + 1 : m_lackingCount - 1;
}

void CanvasStaticLayer::noteEveryImageState()
{
    m_lacksImage.assign(m_tree.nodes().size(), 0);
    m_lackingCount = 0;
    for (size_t i = 0; i < m_lacksImage.size(); ++i)
        noteImageState(i);
}

void CanvasStaticLayer::noteLeaving(size_t index)
{
    if (m_lacksImage[index])
        --m_lackingCount;
}

void CanvasStaticLayer::spliceImageStates(const std::vector<int>& next, const std::vector<size_t>& at)
{
    spliceValues(m_lacksImage, next, at, std::vector<char>(at.size(), 0));
}

} // namespace quorvane
