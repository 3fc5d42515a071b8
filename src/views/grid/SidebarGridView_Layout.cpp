#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "platform/store/Record.h"
#include "platform/time/Clock.h"
#include "views/grid/CardViewEnvironment.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quorvane {

bool SidebarGridView::readShapes()
{
    const size_t count = m_displayCards.size();
    bool idsChanged = false;
    if (m_displayFacts && m_displayFacts->size() == count) {
        // A list from the board with its facts.
        m_shapes.resize(count);
        m_shapeRevisions.resize(count);
        std::vector<QUuid> ids = m_spareIDs.take();
        ids.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const SidebarCardFacts& facts = (*m_displayFacts)[i];
            m_shapes[i] = MasonryCardShape::from(facts);
            m_shapeRevisions[i] = facts.revision;
            ids[i] = facts.id;
        }
        idsChanged = ids != m_laidOutIDs;
        m_laidOutIDs.swap(ids);
        m_spareIDs.give(std::move(ids));
        m_shapesCheckedRevision = m_displayFactsRevision;
    } else {
        // Shapes are kept by place while the same card stays there; a card
        // written since (or another card) is read again below.
        const bool sameSize = m_shapes.size() == count && m_shapeRevisions.size() == count && m_laidOutIDs.size() == count;
        if (!sameSize) {
            m_shapes.assign(count, MasonryCardShape());
            m_shapeRevisions.assign(count, 0);
            m_laidOutIDs.assign(count, QUuid());
            idsChanged = true;
        }
        const CardList& before = laidOutCards();
        bool sameCards = sameSize && before.size() == count;
        for (size_t i = 0; sameCards && i < count; ++i)
            sameCards = before[i].get() == m_displayCards[i].get();
        // The same cards, and no record made or written since they were read:
        // nothing to read.
        if (!sameCards)
            m_shapesCheckedRevision = 0;
    }
    dropDisplayFacts();
    const quint64 latest = Record::latestRevision();
    if (latest == m_shapesCheckedRevision)
        return idsChanged;
    for (size_t i = 0; i < count; ++i) {
        const QorCard& card = *m_displayCards[i];
        if (m_shapeRevisions[i] != card.revision()) {
            m_shapes[i] = MasonryCardShape::from(card);
            m_shapeRevisions[i] = card.revision();
            // An identifier changes only with a write, so only here.
            if (m_laidOutIDs[i] != card.id()) {
                m_laidOutIDs[i] = card.id();
                idsChanged = true;
            }
        }
    }
    m_shapesCheckedRevision = latest;
    return idsChanged;
}

void SidebarGridView::relayout()
{
    m_relayoutPending = false;
    // A change of the card count or of the grid's size (lanes reflow)
    // animates: cards slide from where they are drawn now to their new
    // places, new ones fade in, removed ones fade out. Not while a window is
    // resized by hand (cells show skeletons then). Only what is on screen
    // takes part, so the cost does not grow with the board.
    const QSize viewportSize = viewport()->size();
    const bool countChanged = int(m_displayCards.size()) != m_layout.cardCount();
    const bool sizeChanged =
        viewportSize != m_laidOutViewport || m_environment.lanesAreRows() != m_layout.isHorizontal();
    // Only a layout that was on screen has places to slide from.
    const bool animate = isVisible() && m_laidOutVisible && m_layout.cardCount() > 0 && !m_displayCards.empty()
        && (countChanged || sizeChanged) && !m_environment.isAnyWindowResizing();
    std::vector<Leaving> shownBefore; // every card drawn now, where and how
    const QPointF offsetBefore(scrollOffset());
    if (animate) {
        for (int index : m_layout.indicesIntersecting(visibleContentRect())) {
            const CardPtr& card = laidOutCards()[size_t(index)];
            const auto cell = m_cells.value(card->id());
            shownBefore.push_back({card, shownContentRect(index), cell ? cell->loader->image() : QImage()});
        }
        // Moving cards drawn outside their final places are drawn too.
        for (auto it = m_moveFrom.cbegin(); it != m_moveFrom.cend(); ++it) {
            const int index = indexOf(it.key());
            if (index < 0 || m_layout.rect(index).intersects(visibleContentRect()))
                continue;
            const auto cell = m_cells.value(it.key());
            shownBefore.push_back(
                {laidOutCards()[size_t(index)], shownContentRect(index), cell ? cell->loader->image() : QImage()});
        }
    }
    SidebarGridLayout oldLayout = animate ? std::move(m_layout) : SidebarGridLayout();
    // Copied into memory kept for it: on a large board a fresh copy is
    // megabytes to fault in.
    const SidebarGridIDIndex& oldIndexByID = m_indexBefore;
    if (animate)
        m_indexBefore = m_indexByID;
    // The places by identifier stay while the identifiers do (a resize, a
    // card's size edited, the same cards again).
    if (readShapes())
        m_indexByID.assign(m_laidOutIDs);
    if (m_laidOutCards) {
        retireCards(*m_laidOutCards);
        m_laidOutCards.reset();
    }
    m_mostCardsLaidOut = std::max(m_mostCardsLaidOut, m_shapes.size());
    m_spareLayout.reserve(m_mostCardsLaidOut);
    SidebarGridLayout made(m_shapes, QSizeF(viewportSize), m_environment.lanesAreRows(), std::move(m_spareLayout));
    m_spareLayout = std::move(m_layout);
    m_layout = std::move(made);
    m_laidOutViewport = viewportSize;
    m_laidOutVisible = isVisible();
    m_firstFrameAfterReflow = m_firstFrameAfterReflow || sizeChanged;
    for (auto it = m_hoverButtonFades.begin(); it != m_hoverButtonFades.end();)
        it = m_indexByID.contains(it.key()) ? std::next(it) : m_hoverButtonFades.erase(it);
    updateScrollBars();
    if (animate) {
        m_moveFrom.clear();
        m_appearing.clear();
        m_leaving.clear();
        // Motion starts where cards stand on screen, also when the scroll
        // position had to change with the new content length.
        const QPointF shift = QPointF(scrollOffset()) - offsetBefore;
        const QRectF visible = visibleContentRect();
        QSet<QUuid> placed;
        for (Leaving& before : shownBefore) {
            before.rect.translate(shift);
            const QUuid id = before.card->id();
            placed.insert(id);
            const int index = indexOf(id);
            if (index < 0) {
                m_leaving.push_back(std::move(before));
                continue;
            }
            if (before.rect != m_layout.rect(index))
                m_moveFrom.insert(id, before.rect);
        }
        for (int index : m_layout.indicesIntersecting(visible)) {
            const QUuid id = m_displayCards[size_t(index)]->id();
            if (placed.contains(id))
                continue;
            if (const int old = oldIndexByID.indexOf(id); old >= 0) {
                const QRectF from = oldLayout.rect(old).translated(shift);
                if (from != m_layout.rect(index))
                    m_moveFrom.insert(id, from);
            } else {
                m_appearing.insert(id);
            }
        }
        m_spareLayout = std::move(oldLayout);
        if (m_moveFrom.isEmpty() && m_appearing.isEmpty() && m_leaving.empty()) {
            m_layoutMotion.reset();
        } else {
            m_layoutMotion.emplace(0.0, layoutChangeSeconds);
            m_layoutMotion->setTarget(1.0, now());
            startMotion();
        }
    } else if (m_layout.cardCount() == 0 || m_environment.isAnyWindowResizing()) {
        endLayoutMotion();
    }
    // Cells keep the compact flag they were made with; a change remakes them.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const bool compactChanged = it.value()->loader->snapshot().clampedRatio
            != CardSnapshot::from(*it.value()->loader->card(), m_layout.isCompact()).clampedRatio;
        it = (!m_indexByID.contains(it.key()) || compactChanged) ? m_cells.erase(it) : std::next(it);
    }
    updateLiveCells();
    viewport()->update();
    // Another tile may have come under a still pointer (a card deleted or
    // filtered away, a new one arriving): its buttons show without a move.
    // Not while a drag from outside holds a place open.
    if (!m_placeholder)
        hoverAtPointer();
    // Small lists come from memory the allocator reuses anyway.
    constexpr size_t preparedFrom = 4096;
    if (m_mostCardsLaidOut >= preparedFrom && m_mostCardsLaidOut > m_sparesPreparedFor && !m_spareTimer.isActive()) {
        m_sparePart = 0;
        m_spareTimer.startRepeating(0.1, [this] {
            if (!prepareSpares())
                m_spareTimer.cancel();
        });
    }
}

bool SidebarGridView::prepareSpares()
{
    const size_t count = m_mostCardsLaidOut;
    switch (m_sparePart++) {
    case 0:
        m_spareCards.prepare(count);
        return true;
    case 1:
        m_spareFacts.prepare(count);
        return true;
    case 2:
        m_spareIDs.prepare(count);
        return true;
    case 3:
        m_spareLayout.prepareRoom(count);
        return true;
    case 4:
        m_indexBefore = m_indexByID;
        return true;
    default:
        m_sparesPreparedFor = count;
        return false;
    }
}

void SidebarGridView::endLayoutMotion()
{
    m_layoutMotion.reset();
    m_moveFrom.clear();
    m_appearing.clear();
    m_leaving.clear();
}

void SidebarGridView::updateScrollBars()
{
    const QSize view = viewport()->size();
    const QSizeF content = m_layout.contentSize();
    if (m_layout.isHorizontal()) {
        horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.width())) - view.width()));
        horizontalScrollBar()->setPageStep(view.width());
        // A wheel notch moves the system's wheel lines (three by default) of
        // a quarter of a lane's breadth each: a tall row's tiles pass in a few notches.
        horizontalScrollBar()->setSingleStep(std::max(40, int(m_layout.laneBreadth() / 4)));
        verticalScrollBar()->setRange(0, 0);
    } else {
        verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(content.height())) - view.height()));
        verticalScrollBar()->setPageStep(view.height());
        verticalScrollBar()->setSingleStep(40);
        horizontalScrollBar()->setRange(0, 0);
    }
}

QPoint SidebarGridView::scrollOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF SidebarGridView::visibleContentRect() const
{
    return QRectF(QPointF(scrollOffset()), QSizeF(viewport()->size()));
}

void SidebarGridView::startMotion()
{
    if (!m_motionTimer.isActive())
        m_motionTimer.startRepeating(1.0 / 60.0, [this] { motionTick(); });
}

void SidebarGridView::motionTick()
{
    const double t = now();
    for (auto it = m_hoverButtonFades.begin(); it != m_hoverButtonFades.end();) {
        repaintCard(it.key());
        const bool gone = it->isSettled(t) && it->target() == 0.0;
        it = gone ? m_hoverButtonFades.erase(it) : std::next(it);
    }
    if (m_layoutMotion) {
        viewport()->update();
        if (m_layoutMotion->isSettled(t)) {
            endLayoutMotion();
            updateLiveCells(); // cells kept for the slide may go now
        }
        placeVideoPlayer();
    }
    const bool fading = std::any_of(m_hoverButtonFades.cbegin(), m_hoverButtonFades.cend(),
                                    [t](const EasedValue& fade) { return !fade.isSettled(t); });
    if (!fading && !m_layoutMotion)
        m_motionTimer.cancel();
}

double SidebarGridView::layoutMotionProgress() const
{
    return m_layoutMotion ? m_layoutMotion->value(now()) : 1.0;
}

QRectF SidebarGridView::shownContentRect(int index) const
{
    const QRectF to = m_layout.rect(index);
    if (!m_layoutMotion)
        return to;
    const auto from = m_moveFrom.constFind(m_laidOutIDs[size_t(index)]);
    if (from == m_moveFrom.cend())
        return to;
    const double p = layoutMotionProgress();
    const QRectF& f = from.value();
    return QRectF(f.x() + (to.x() - f.x()) * p, f.y() + (to.y() - f.y()) * p,
                  f.width() + (to.width() - f.width()) * p, f.height() + (to.height() - f.height()) * p);
}

QRectF SidebarGridView::shownCardRect(const QUuid& id) const
{
    for (const Leaving& leaving : m_leaving) {
        if (leaving.card->id() == id)
            return leaving.rect.translated(-QPointF(scrollOffset()));
    }
    const int index = indexOf(id);
    if (index < 0)
        return {};
    return shownContentRect(index).translated(-QPointF(scrollOffset()));
}

double SidebarGridView::shownCardOpacity(const QUuid& id) const
{
    if (!m_layoutMotion)
        return indexOf(id) >= 0 ? 1.0 : 0.0;
    for (const Leaving& leaving : m_leaving) {
        if (leaving.card->id() == id)
            return 1.0 - layoutMotionProgress();
    }
    if (indexOf(id) < 0)
        return 0.0;
    return m_appearing.contains(id) ? layoutMotionProgress() : 1.0;
}

} // namespace quorvane
