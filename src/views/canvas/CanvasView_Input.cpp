#include "views/canvas/CanvasView.h"

#include "canvas/CanvasResizeHandle.h"
#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasToolbar.h"
#include "viewmodels/placement/CanvasPlacement.h"
#include "views/canvas/CanvasPlayback.h"
#include "views/canvas/CanvasRotationCursors.h"
#include "views/canvas/QuickMenuOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quorvane {

// ---- Viewport ----------------------------------------------------------------

void CanvasView::performZoom(double delta, QPointF p)
{
    m_state.cancelProgrammaticViewportAnimation();
    m_animationViewport.reset();
    const double old = std::max(m_state.canvasScale(), CanvasState::canvasScaleMin);
    const double next = std::max(std::min((1.0 + delta) * old, CanvasState::canvasScaleMax), CanvasState::canvasScaleMin);
    if (!std::isfinite(next))
        return;
    const double r = next / old;
    QSizeF offset = m_state.canvasOffset();
    offset.setWidth(p.x() - r * (p.x() - offset.width()));
    offset.setHeight(p.y() - r * (p.y() - offset.height()));
    m_state.markZoomActivity();
    m_state.setCanvasOffset(offset);
    m_state.setCanvasScale(next);
    updateOverlays();
    m_zoomSyncTimer.startOnce(zoomDeferredSyncDelay, [this] {
        if (!m_state.isZooming() && !m_state.isPanning())
            syncNow();
    });
    update();
}

void CanvasView::panBy(QPointF delta)
{
    m_state.cancelProgrammaticViewportAnimation();
    m_animationViewport.reset();
    QSizeF offset = m_state.canvasOffset();
    offset += QSizeF(delta.x(), delta.y());
    m_state.markPanningActivity();
    m_state.setCanvasOffset(offset);
    update();
}

void CanvasView::fitSelectionOrBoard()
{
    // A locked canvas frames the whole board whatever is selected.
    const QSet<QUuid> selected = m_state.isCanvasLocked() ? QSet<QUuid>() : m_board.selectedCardIDs();
    if (selected.isEmpty()) {
        fitBoard();
        return;
    }
    QuorvaneViewModel::CardList cards;
    QSet<QUuid> ids;
    size_t boardCards = 0, selectedBoardCards = 0;
    const auto& all = m_board.canvasCards();
    for (size_t i = 0; i < all.size(); ++i) {
        const bool onBoard = !isTextCard(i);
        boardCards += onBoard ? 1 : 0;
        if (selected.contains(all[i]->id())) {
            cards.push_back(all[i]);
            ids.insert(all[i]->id());
            selectedBoardCards += onBoard ? 1 : 0;
        }
    }
    // The same selection framed last time: the whole board this time. The
    // board framed last counts as the same when these are exactly its cards.
    const bool sameAsLast = m_fitActive
        && (m_fitWholeBoard ? size_t(ids.size()) == boardCards && selectedBoardCards == boardCards : m_fitIDs == ids);
    if (cards.empty() || sameAsLast) {
        fitBoard();
        return;
    }
    m_fitActive = true;
    m_fitWholeBoard = false;
    m_fitIDs = ids;
    m_board.fitToView(cards, QSizeF(size()), m_toolbar->coveredHeight());
}

void CanvasView::fitBoard()
{
    // No set of 100,000 identifiers for the next Space to compare with: the
    // board's cards are known when it comes.
    QuorvaneViewModel::CardList cards;
    const auto& all = m_board.canvasCards();
    for (size_t i = 0; i < all.size(); ++i) {
        if (!isTextCard(i))
            cards.push_back(all[i]);
    }
    m_fitActive = true;
    m_fitWholeBoard = true;
    m_fitIDs.clear();
    m_board.fitToView(cards, QSizeF(size()), m_toolbar->coveredHeight());
}

void CanvasView::frameFirstView()
{
    if (!m_firstViewPending || width() < 2 || height() < 2)
        return;
    if (m_state.canvasScale() != 1.0 || m_state.canvasOffset() != QSizeF(0, 0) || m_state.isCanvasLocked()) {
        m_firstViewPending = false;
        return;
    }
    // The cards of an import still on their way to an empty board when the
    // canvas first shows are framed when they come.
    const auto box = CanvasPlacement::calculateBoundingBox(m_board.canvasCards());
    if (!box && m_board.isImportingFiles())
        return;
    m_firstViewPending = false;
    if (!box)
        return;
    const QRectF clear(0, m_toolbar->coveredHeight(), width(), height() - m_toolbar->coveredHeight());
    if (clear.contains(*box))
        return;
    fitBoard();
    m_state.completeProgrammaticViewportAnimation();
}

bool CanvasView::isTextCard(size_t index) const
{
    const QorCard& card = *m_board.canvasCards()[index];
    // The node made from the card knows most kinds without reading the
    // kind's text again; the rest, and any card since written, are read.
    const auto& sources = m_nodes.sources();
    if (index < sources.cards.size() && sources.cards[index] == &card && sources.revisions[index] == card.revision()) {
        switch (m_tree.nodes()[index].kind) {
        case CanvasNodeKind::text:
            return true;
        case CanvasNodeKind::other:
            break;
        default:
            return false;
        }
    }
    return card.type() == CardType::text;
}

void CanvasView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (m_state.isUIBlockingScroll())
        return;
    // Touchpads report pixels; a wheel reports notches of 120.
    QPointF points = event->pixelDelta();
    if (points.isNull())
        points = QPointF(event->angleDelta()) / 120.0 * pointsPerWheelNotch;
    if (event->modifiers() & Qt::MetaModifier) {
        // A touchpad's pixels move the opacity by 0.01 each; a wheel notch is
        // a few of them, not the fifty points it is for zooming.
        QPointF units = event->pixelDelta();
        if (units.isNull())
            units = QPointF(event->angleDelta()) / 120.0 * opacityUnitsPerNotch;
        const double v = units.y() != 0 ? units.y() : units.x();
        m_state.updateOpacity(v * 0.01);
        update();
        return;
    }
    const double k = m_services.settings ? m_services.settings->doubleValue(SettingsKeys::zoomSensitivity) : 0.0;
    const double factor = k > 0 ? k * 0.001 : 0.002;
    const double z = factor * points.y();
    if (z != 0) {
        performZoom(z, event->position());
        return;
    }
    if (points.x() != 0)
        panBy(QPointF(points.x(), 0));
}

bool CanvasView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        makeWindowTranslucent();
    if (event->type() == QEvent::Leave) {
        m_pointer.reset();
        m_playback->setHovered(std::nullopt);
    }
    // The pointer going onto a child (a toolbar pill, an editor) brings this
    // view neither a leave nor a move: the children say so themselves.
    if (event->type() == QEvent::ChildAdded) {
        if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && !m_state.isUIBlockingScroll()) {
            performZoom(gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event)
{
    // Whatever the child covers is out of the pointer's reach: no card is hovered.
    if (event->type() == QEvent::Enter && m_playback && watched->parent() == this) {
        m_pointer.reset();
        m_playback->setHovered(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

int CanvasView::hitNode(QPointF canvasPoint) const
{
    return m_gestures.hitNode(canvasPoint);
}

std::optional<QUuid> CanvasView::topCardAt(QPointF viewPoint) const
{
    const int i = hitNode(convertViewPointToCanvas(viewPoint));
    if (i < 0)
        return std::nullopt;
    return m_tree.nodes()[size_t(i)].id;
}

void CanvasView::clearInteractionState()
{
    const bool moved = m_gestures.active();
    m_zoomSyncTimer.cancel();
    m_interactionSyncTimer.cancel();
    if (moved) {
        // The layers the gesture moved go back to the cards' stored geometry.
        m_gestures.reset();
        scheduleSync();
    }
    m_gestures.reset();
    if (m_state.isCardTransformInteracting())
        m_state.setIsCardTransformInteracting(false);
    auto& overlays = m_tree.overlays();
    overlays.marquee.reset();
    overlays.guideXs.clear();
    overlays.guideYs.clear();
    m_board.setSelectedCardIDs({});
    m_board.setSelectedCardID(std::nullopt);
    updateOverlays();
    update();
}

// ---- Mouse -------------------------------------------------------------------

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (event->button() == Qt::RightButton) {
        m_rightPress = p;
        m_lastRightPoint = p;
        m_rightDragged = false;
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A play button takes the click before the card under it does.
    if (m_playback->pressAt(p, currentViewport(), topCardAt(p))) {
        event->accept();
        return;
    }
    // Our own click count: a second press soon after, near the first.
    const int interval = QApplication::doubleClickInterval();
    if (m_clickTimer.isValid() && m_clickTimer.elapsed() <= interval
        && QLineF(p, m_lastClickPoint).length() <= 4.0)
        ++m_clickCount;
    else
        m_clickCount = 1;
    m_clickTimer.restart();
    m_lastClickPoint = p;
    m_gestures.pressAt(p, event->modifiers(), m_clickCount);
    event->accept();
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends this in place of the second press.
    mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    m_pointer = p;
    if ((event->buttons() & Qt::RightButton) && m_lastRightPoint) {
        if (m_rightPress && QLineF(*m_rightPress, p).length() > rightClickSlop)
            m_rightDragged = true;
        panBy(p - *m_lastRightPoint);
        m_lastRightPoint = p;
        event->accept();
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        m_gestures.dragTo(p, event->modifiers());
        event->accept();
        return;
    }
    hoverPlayback(p);
    // Hover: the rotation zones first (they win where they overlap a handle),
    // then the resize handles; the cursor never follows the selection's angle.
    const QPointF c = convertViewPointToCanvas(p);
    const auto& zones = m_tree.overlays().rotationZones;
    for (int k = 0; k < 4; ++k) {
        if (zones[size_t(k)] && zones[size_t(k)]->contains(c)) {
            setCursor(CanvasRotationCursors::cursor(k));
            return;
        }
    }
    const auto& areas = m_tree.overlays().handleHitAreas;
    for (int i = 0; i < 8; ++i) {
        if (areas[size_t(i)] && areas[size_t(i)]->contains(c)) {
            setCursor(CanvasResizeHandle::cursorShape(*CanvasResizeHandle::fromNumber(i)));
            return;
        }
    }
    unsetCursor();
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (event->button() == Qt::RightButton) {
        const bool dragged = m_rightDragged;
        m_rightPress.reset();
        m_lastRightPoint.reset();
        m_rightDragged = false;
        m_state.save();
        if (!dragged)
            openContextMenu(p);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_gestures.releaseAt(p, event->modifiers());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Keys and commands -------------------------------------------------------

void CanvasView::selectAll()
{
    m_commands.selectAll();
}

void CanvasView::deleteSelection()
{
    m_commands.deleteSelection();
}

void CanvasView::copySelection()
{
    m_commands.copySelection();
}

void CanvasView::pasteAt(QPointF viewPoint)
{
    m_commands.pasteAt(viewPoint);
}

void CanvasView::addTextNote()
{
    m_commands.addTextNote();
}

std::unique_ptr<QMenu> CanvasView::buildContextMenu(QPointF viewPoint)
{
    return m_commands.buildContextMenu(viewPoint);
}

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    // An open quick menu takes every key.
    if (m_quickMenu->handleKey(event))
        return;
    const auto modifiers = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // Space, Return and the deletion keys work with any modifiers held; copy
    // and select all need Control and ignore the others.
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    switch (event->key()) {
    case Qt::Key_Escape:
        // The explorer hanging from the toolbar closes as a popover does.
        if (m_toolbar->explorerPanel()) {
            m_toolbar->setExplorerShown(false);
            return;
        }
        break;
    case Qt::Key_Space:
        fitSelectionOrBoard();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_board.selectedCardIDs().size() == 1) {
            auto card = m_board.currentCard(*m_board.selectedCardIDs().begin());
            if (card && card->type() == CardType::comment && !m_state.isCanvasLocked()) {
                m_board.fitCommentCardWidth(card);
                return;
            }
        }
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (!m_state.isCanvasLocked() && !m_board.selectedCardIDs().isEmpty()) {
            deleteSelection();
            return;
        }
        break;
    case Qt::Key_A:
        if (control && !m_state.isCanvasLocked()) {
            selectAll();
            return;
        }
        break;
    case Qt::Key_C:
        if (control && !m_state.isCanvasLocked() && !m_board.selectedCardIDs().isEmpty()) {
            copySelection();
            return;
        }
        break;
    case Qt::Key_V:
        if (modifiers == Qt::ControlModifier) {
            // As the window's paste command does: a paste lands where the
            // view's centre is, not under a pointer that may be anywhere.
            m_commands.pasteAtViewCentre();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// ---- Context menu --------------------------------------------------------------

void CanvasView::openContextMenu(QPointF viewPoint)
{
    auto menu = buildContextMenu(viewPoint);
    if (!menu || menu->isEmpty())
        return;
    menu->exec(mapToGlobal(viewPoint.toPoint()));
}

} // namespace quorvane
