#include "views/canvas/CanvasView.h"

#include "canvas/CanvasResizeHandle.h"
#include "canvas/CanvasSelection.h"
#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/groups/GroupHierarchy.h"
#include "viewmodels/menus/CanvasMenuSections.h"
#include "views/canvas/CanvasToolbar.h"
#include "viewmodels/menus/CardMenuBuilder.h"
#include "viewmodels/menus/SidebarCardMenu.h"
#include "viewmodels/placement/CanvasPlacement.h"
#include "views/menus/MenuPresenter.h"
#include "views/canvas/CanvasPlayback.h"
#include "views/canvas/CanvasRotationCursors.h"
#include "views/canvas/QuickMenuOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointer>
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
    if (index < m_nodeSources.cards.size() && m_nodeSources.cards[index] == &card
        && m_nodeSources.revisions[index] == card.revision()) {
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
    pressAt(p, event->modifiers(), m_clickCount);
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
        dragTo(p, event->modifiers());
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
        releaseAt(p, event->modifiers());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Keys and commands -------------------------------------------------------

void CanvasView::selectAll()
{
    if (m_state.isCanvasLocked())
        return;
    // Selectable cards only: locked cards never join, so Delete cannot trash them.
    // Cards inside a group go with their group rather than on their own.
    // One walk over the cards: on a large board a second one cost as much.
    const auto& cards = m_board.canvasCards();
    QSet<QUuid> ids;
    ids.reserve(qsizetype(cards.size()));
    // While the nodes stand for these cards in this order, which nodes the
    // selection holds is known in the same walk: the sync then looks up no
    // card of it.
    bool aligned = !m_staged.active && cards.size() == m_tree.nodes().size()
        && cards.size() == m_nodeSources.cards.size();
    std::vector<char> flags(aligned ? cards.size() : 0, 0);
    for (size_t i = 0; i < cards.size(); ++i) {
        const auto& card = cards[i];
        aligned = aligned && card.get() == m_nodeSources.cards[i];
        if (card && !card->parentID() && CanvasSelection::isSelectable(*card, false)) {
            ids.insert(card->id());
            if (aligned)
                flags[i] = 1;
        }
    }
    const qsizetype chosen = ids.size();
    if (aligned && size_t(chosen) == size_t(std::count(flags.begin(), flags.end(), char(1)))) {
        NodeFlags& slot = m_nodeFlags[m_olderNodeFlags];
        m_olderNodeFlags = 1 - m_olderNodeFlags;
        slot.ids = ids;
        slot.nodeList = m_nodeListNumber;
        slot.flags = std::move(flags);
    }
    setSelection(std::move(ids));
    noteSelectionSelectable();
    m_checkedSelection->everyTopLevel = m_board.selectedCardIDs().size() == chosen;
}

void CanvasView::deleteSelection()
{
    if (m_state.isCanvasLocked() || m_board.selectedCardIDs().isEmpty())
        return;
    if (selectionKnownSelectable() && m_checkedSelection->everyTopLevel) {
        // Still what Select All made, no card written since: no card is
        // looked up in the selection.
        CardActions::deleteEveryTopLevelCanvasCard(m_board.canvasCards(), m_board);
        return;
    }
    QSet<QUuid> ids = m_board.selectedCardIDs();
    if (!selectionKnownSelectable()) {
        const auto selectable = selectableLookup();
        ids.removeIf([&selectable](const QUuid& id) { return !selectable(id); });
    }
    CardActions::deleteCanvasCards(m_board.canvasCards(), m_board, ids);
}

void CanvasView::copySelection()
{
    if (!m_services.copyCards)
        return;
    CardActions::copyCanvasImages(m_board.canvasCards(), m_board.selectedCardIDs(), m_services.copyCards);
}

void CanvasView::pasteAt(QPointF viewPoint)
{
    if (!m_services.pasteAt || m_state.isCanvasLocked())
        return;
    // The paste names what it inserted: a background import landing at the
    // same time is never swept into the selection.
    const QSet<QUuid> pasted = m_services.pasteAt(convertViewPointToCanvas(viewPoint));
    if (pasted.isEmpty())
        return;
    m_board.setPendingSelectionIDs(m_board.pendingSelectionIDs() | pasted);
    m_pasteArriving |= pasted;
    handlePendingSelections();
    recordArrivedPaste();
    scheduleSync();
}

void CanvasView::recordArrivedPaste()
{
    if (m_pasteArriving.isEmpty())
        return;
    // The top-level cards of a paste land in one turn; members of a pasted
    // group go with their group.
    QuorvaneViewModel::CardList arrived;
    for (const auto& card : m_board.canvasCards()) {
        if (m_pasteArriving.contains(card->id()) && !card->parentID())
            arrived.push_back(card);
    }
    if (arrived.empty())
        return;
    // Clones skipped for want of their media never come.
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    pending.subtract(m_pasteArriving);
    m_board.setPendingSelectionIDs(pending);
    m_pasteArriving.clear();
    m_board.recordInsertion(arrived);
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
            pasteAt(mapFromGlobal(QCursor::pos()));
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// ---- Context menu --------------------------------------------------------------

std::unique_ptr<QMenu> CanvasView::buildContextMenu(QPointF viewPoint)
{
    MenuContext context;
    context.viewModel = &m_board;
    // A new comment is sized to the visible width in canvas units.
    context.viewportWidth = double(width()) / std::max(m_state.canvasScale(), 0.0001);
    context.defaults = m_services.settings;
    context.layoutTools = m_services.layoutTools;
    context.isGhostMode = m_services.isGhostMode && m_services.isGhostMode();
    context.toggleGhostMode = m_services.toggleGhostMode;
    context.copyCards = m_services.copyCards;

    const QPointF canvasPoint = convertViewPointToCanvas(viewPoint);
    const auto clearSelection = [this] {
        if (!m_board.selectedCardIDs().isEmpty() || m_board.selectedCardID())
            setSelection({});
    };
    const auto backgroundMenu = [&, this](QuorvaneViewModel::CardList cards) {
        // Arrange and Normalize on the background act on every canvas card.
        context.cards = std::move(cards);
        context.selectedIDs = m_board.selectedCardIDs();
        std::function<void()> onPaste;
        if (m_services.pasteAt)
            onPaste = [self = QPointer<CanvasView>(this), viewPoint] {
                if (self)
                    self->pasteAt(viewPoint);
            };
        std::function<void()> onAddFiles;
        if (m_services.addFilesAt)
            onAddFiles = [addFiles = m_services.addFilesAt, canvasPoint] { addFiles(canvasPoint); };
        return MenuPresenter::build(CanvasMenus::backgroundMenu(context, std::move(onPaste), std::move(onAddFiles)),
                                    nullptr, MenuLook::canvas);
    };
    // The Trash shown on the canvas: its cards, notes and groups too, offer
    // what the Trash's grid offers.
    const auto trashMenu = [this](QuorvaneViewModel::CardList cards) {
        return MenuPresenter::build(
            SidebarCardMenu::trashMenu([board = QPointer<QuorvaneViewModel>(&m_board), cards = std::move(cards)] {
                if (board)
                    board->presentRestoreCardsFromTrashConfirmation(cards);
            }),
            nullptr, MenuLook::canvas);
    };
    const auto allTrashed = [](const QuorvaneViewModel::CardList& cards) {
        return !cards.empty()
            && std::all_of(cards.begin(), cards.end(), [](const auto& card) { return card->trashedAt().has_value(); });
    };
    const auto selectionMenu = [&, this](std::optional<QUuid> reference) {
        if (const auto cards = selectedCards(); allTrashed(cards))
            return trashMenu(cards);
        context.cards = m_board.canvasCards();
        context.selectedIDs = m_board.selectedCardIDs();
        // The card under the pointer is the reference of Stack and "From first".
        context.firstSelectedID = reference;
        return MenuPresenter::build(CanvasMenus::selectionMenu(context), nullptr, MenuLook::canvas);
    };
    // A locked canvas offers nothing for its cards: only the background.
    if (m_state.isCanvasLocked()) {
        clearSelection();
        return backgroundMenu({});
    }
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    // The card under the pointer in the press's own front-to-back, rotated
    // order; text cards are never a menu's card.
    const int hit = hitNode(canvasPoint);
    auto card = hit >= 0 ? m_board.currentCard(m_tree.nodes()[size_t(hit)].id) : nullptr;
    if (card && card->type() != CardType::text) {
        // A grouped card answers for its own group.
        if (const auto& parent = card->parentID()) {
            for (const auto& candidate : m_board.canvasCards()) {
                if (candidate->id() == *parent) {
                    card = candidate;
                    break;
                }
            }
        }
        if (selected.size() >= 2 && selected.contains(card->id()))
            return selectionMenu(card->id());
        // A group comes back with what it held, as it went.
        if (card->trashedAt()) {
            QuorvaneViewModel::CardList cards{card};
            if (card->type() == CardType::group) {
                const auto held = GroupHierarchy::descendants(card->id(), m_board.canvasCards());
                cards.insert(cards.end(), held.begin(), held.end());
            }
            return trashMenu(std::move(cards));
        }
        // The selection stays as it is.
        return MenuPresenter::build(CardMenuBuilder::canvasCardMenu(card, m_board, context.viewportWidth, context),
                                    nullptr, MenuLook::canvas);
    }
    QuorvaneViewModel::CardList eligible;
    for (const auto& candidate : m_board.canvasCards()) {
        if (candidate->type() != CardType::text)
            eligible.push_back(candidate);
    }
    // A gap between selected cards, or the margin around them, belongs to
    // the selection.
    if (selected.size() >= 2) {
        if (const auto bounds = CanvasSelection::selectedBoundsRect(eligible, selected)) {
            const double scale = m_state.canvasScale();
            const double margin = std::min(std::max(14.0 * scale, 12.0), 22.0);
            const QSizeF offset = m_state.canvasOffset();
            const QPointF topLeft = bounds->topLeft() * scale + QPointF(offset.width(), offset.height());
            const QRectF onScreen = QRectF(topLeft, bounds->size() * scale).adjusted(-margin, -margin, margin, margin);
            if (onScreen.contains(viewPoint))
                return selectionMenu(std::nullopt);
        }
    }
    clearSelection();
    return backgroundMenu(std::move(eligible));
}

std::vector<std::shared_ptr<QorCard>> CanvasView::selectedCards() const
{
    std::vector<std::shared_ptr<QorCard>> out;
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    for (const auto& card : m_board.canvasCards()) {
        if (selected.contains(card->id()))
            out.push_back(card);
    }
    return out;
}

void CanvasView::openContextMenu(QPointF viewPoint)
{
    auto menu = buildContextMenu(viewPoint);
    if (!menu || menu->isEmpty())
        return;
    menu->exec(mapToGlobal(viewPoint.toPoint()));
}

} // namespace quorvane
