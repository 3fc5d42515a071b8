/*
 * Turns pointer presses, drags and releases on the canvas into selection, note editing, opacity
 * changes and the moving, resizing and rotating of cards. pressAt chooses the gesture and records
 * its starting state in m_gesture; dragTo then runs one branch per pointer move. While dragging,
 * the branches change only layer nodes and overlays, computing from the starting state so that
 * errors do not add up. releaseAt ends the gesture: commitTransform copies the node geometry to
 * the cards, records one undo entry and saves. The calls must come in the order press, drags,
 * release.
 */
#include "views/canvas/CanvasGestures.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasLayerTree.h"
#include "canvas/CanvasResizeLogic.h"
#include "canvas/CanvasSelection.h"
#include "canvas/CanvasSnap.h"
#include "canvas/CanvasSpatialIndex.h"
#include "models/CardType.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/x11/GestureKeys.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasRenderer.h"
#include "views/canvas/CanvasSelectionCheck.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double rotationStep = kPi / 36.0; // 5 degrees

// The tolerance keeps rounding noise from counting as a change and so from creating an undo entry.
// The parent is compared exactly.
bool transformChanged(const CanvasCardSnapshot& before, const CanvasCardSnapshot& after)
{
    const auto& b = before.values();
    const auto& a = after.values();
    const auto moved = [](double x, double y) { return std::abs(x - y) > CanvasGeometry::epsilon; };
    return moved(b.positionX, a.positionX) || moved(b.positionY, a.positionY) || moved(b.width, a.width)
        || moved(b.height, a.height) || moved(b.rotation, a.rotation) || b.parentID != a.parentID;
}

// Used to keep frames with NaN or infinite parts out of the snap targets.
bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Restores the cards of one side of a gesture entry: their snapshots, and
// the font size of text notes (the snapshots do not carry it).
void restoreGestureSide(QuorvaneViewModel& board, const QHash<QUuid, CanvasCardSnapshot>& snapshots,
                        const QHash<QUuid, double>& fontSizes, NotificationCenter& notifications)
{
    // An undo or redo can run when the board has no model context; it then does nothing.
    if (!board.modelContext())
        return;
    QSet<QUuid> ids;
    for (auto it = snapshots.cbegin(); it != snapshots.cend(); ++it)
        ids.insert(it.key());
    // Cards are fetched anew by id rather than held by the undo entry, so a card the board no
    // longer returns is simply skipped.
    for (const auto& card : board.canvasFetchCards(ids)) {
        const auto snapshot = snapshots.constFind(card->id());
        if (snapshot != snapshots.cend())
            snapshot->apply(*card);
        const auto font = fontSizes.constFind(card->id());
        if (font != fontSizes.cend())
            card->setCommentFontSize(*font);
    }
    board.saveChanges();
    notifications.post(NotificationNames::forceCanvasViewportUpdate);
}

} // namespace

// The board, state, tree, index, selection check and notification centre are kept by reference and
// must outlive this object.
CanvasGestures::CanvasGestures(QuorvaneViewModel& board, CanvasState& state, CanvasLayerTree& tree,
                               const CanvasSpatialIndex& index, CanvasSelectionCheck& selection,
                               NotificationCenter& notifications, Host host)
    : m_board(board),
      m_state(state),
      m_tree(tree),
      m_index(index),
      m_selection(selection),
      m_notifications(notifications),
      m_host(std::move(host))
{
}

// Returns an index into the tree's nodes, or -1 when no card lies under the point. The spatial
// index only supplies candidates; cardContains then tests the frame with its rotation, and the
// stacking order decides between overlapping cards. Index and nodes must therefore describe the
// same state, which is why pressAt syncs first.
int CanvasGestures::hitNode(QPointF canvasPoint) const
{
    int best = -1;
    for (int i : m_index.queryPoint(canvasPoint)) {
        const auto& node = m_tree.nodes()[size_t(i)];
        if (!CanvasGeometry::cardContains(node.frame, node.angle, canvasPoint))
            continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const auto& other = m_tree.nodes()[size_t(best)];
        if (CanvasStacking::hitsBefore(node.z, node.createdMs, other.z, other.createdMs))
            best = i;
    }
    return best;
}

// Changes the layer node alone; the card keeps its old geometry until commitTransform. An unknown
// id is ignored.
void CanvasGestures::setNodeGeometry(const QUuid& id, const QRectF& frame, double angle)
{
    CanvasLayerNode* node = m_tree.mutableNode(id);
    if (!node)
        return;
    // The host is told before the frame changes, while the node still holds its old geometry.
    m_host.nodeMoved(id);
    node->frame = frame;
    node->angle = angle;
    node->drawable = CanvasGeometry::isDrawableFrame(frame);
}

// Records what the drag branches and commitTransform start from: ids, starting geometry, snapshots
// for undo, note font sizes, snap targets and the bounds of the roots. It must run after the
// selection is settled, because the ids are derived from the selected cards.
void CanvasGestures::captureGesture(bool forResize)
{
    const GroupHierarchy links = m_host.groupLinks();
    const QSet<QUuid> roots = links.rootSelectedIDs(m_board.selectedCardIDs());
    QSet<QUuid> moving = roots;
    moving.unite(links.allDescendants(roots));
    // Ancestors do not move with the pointer, but commitTransform refits the parent groups
    // afterwards. They are snapshotted too, so that undo restores those groups as well.
    QSet<QUuid> affected = moving;
    affected.unite(links.allAncestorIDs(roots));
    m_gesture.rootIDs = roots;
    m_gesture.movingIDs = moving;
    m_gesture.initialPositions.clear();
    m_gesture.initialFrames.clear();
    m_gesture.snapshots.clear();
    m_gesture.initialFontSizes.clear();
    m_gesture.snapTargets.clear();
    std::optional<QRectF> bounds;
    const auto& cards = m_board.canvasCards();
    // Nodes that stand for the cards as they are hold every frame side by
    // side: the snap targets come from them, and only the cards the gesture
    // touches are read.
    std::vector<const QorCard*> touched;
    // This path relies on nodes and cards having the same order: nodes[i] stands for cards[i].
    // Moving cards are left out of the targets, or the selection would snap to itself.
    if (m_host.nodesCurrent()) {
        const auto& nodes = m_tree.nodes();
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (!moving.contains(nodes[i].id) && finite(nodes[i].frame))
                m_gesture.snapTargets.push_back(nodes[i].frame);
            if (affected.contains(nodes[i].id))
                touched.push_back(cards[i].get());
        }
    } else {
        for (const auto& card : cards) {
            const QRectF frame(card->positionX(), card->positionY(), card->width(), card->height());
            if (!moving.contains(card->id()) && finite(frame))
                m_gesture.snapTargets.push_back(frame);
            if (affected.contains(card->id()))
                touched.push_back(card.get());
        }
    }
    for (const QorCard* card : touched) {
        const QUuid id = card->id();
        const QRectF frame(card->positionX(), card->positionY(), card->width(), card->height());
        const CanvasLayerNode* node = m_tree.node(id);
        // A move starts from the node's position, so a card without a node cannot take part. A
        // resize starts from the card's own frame and needs no node here.
        if (!forResize && !node)
            continue;
        m_gesture.snapshots.insert(id, CanvasCardSnapshot(*card));
        if (card->type() == CardType::comment)
            m_gesture.initialFontSizes.insert(id, card->commentFontSize());
        if (moving.contains(id)) {
            if (forResize)
                m_gesture.initialFrames.insert(id, frame);
            else
                m_gesture.initialPositions.insert(id, node->frame.topLeft());
        }
        // Only roots shape the bounds; their descendants follow. A resize uses the box around the
        // rotated card, a move the unrotated frame. If no root has a drawable frame the bounds
        // stay empty, and dragTo then runs neither the move nor the resize branch.
        if (roots.contains(id) && CanvasGeometry::isDrawableFrame(frame)) {
            const QRectF b = forResize ? CanvasGeometry::boundsForRect(frame, card->rotation()) : frame;
            bounds = bounds ? bounds->united(b) : b;
        }
    }
    m_gesture.groupBounds = bounds;
}

// Starts a rotation about the centre of everything that moves. A preferred card outside the
// selection replaces the selection first, so that captureGesture sees it.
void CanvasGestures::beginRotation(QPointF canvasPoint, std::optional<QUuid> preferred)
{
    m_selection.sanitize();
    QSet<QUuid> selected = m_board.selectedCardIDs();
    if (preferred && !selected.contains(*preferred)) {
        selected = {*preferred};
        m_selection.set(selected);
    }
    if (selected.isEmpty())
        return;
    captureGesture(false);
    std::optional<QRectF> bounds;
    std::vector<const CanvasLayerNode*> rotated;
    // Descendants count towards the pivot as well, unlike the group bounds, which come from the
    // roots.
    for (const QUuid& id : m_gesture.movingIDs) {
        const CanvasLayerNode* node = m_tree.node(id);
        if (!node || !node->drawable)
            continue;
        rotated.push_back(node);
        const QRectF b = CanvasGeometry::boundsForRect(node->frame, node->angle);
        bounds = bounds ? bounds->united(b) : b;
    }
    // Without a drawable node there is no centre to turn about, so the gesture does not become a
    // rotation.
    if (!bounds)
        return;
    const QPointF c = bounds->center();
    m_gesture.groupCenter = c;
    m_gesture.rotating = true;
    m_gesture.draggingCards = false;
    m_gesture.resizing = false;
    m_gesture.multiRotate = rotated.size() > 1;
    // The pointer's angle at the press is subtracted from later angles, so the cards do not jump
    // when the rotation starts.
    m_gesture.pointerAngle = std::atan2(canvasPoint.y() - c.y(), canvasPoint.x() - c.x());
    // The reference card's angle is the one that Shift rounds to whole steps; the preferred card
    // takes this role when it has a node.
    const CanvasLayerNode* reference = rotated.front();
    if (preferred) {
        if (const CanvasLayerNode* node = m_tree.node(*preferred))
            reference = node;
    }
    m_gesture.baseAngle = reference->angle;
    m_gesture.rotationItems.clear();
    // Each item keeps its centre relative to the pivot, its angle and its size, which is all
    // rotateBranch needs to place the card for any pointer angle.
    for (const CanvasLayerNode* node : rotated)
        m_gesture.rotationItems.push_back({node->id, node->frame.center() - c, node->angle, node->frame.size()});
    if (!m_state.isCardTransformInteracting())
        m_state.setIsCardTransformInteracting(true);
    m_host.refreshOverlays();
    m_host.repaint();
}

// Tests the possible targets in a fixed order and stops at the first match: opacity drag, lock
// badge, rotation zone, resize handle, card, empty canvas. Moving a test changes what wins where
// these areas overlap.
void CanvasGestures::pressAt(QPointF viewPoint, Qt::KeyboardModifiers modifiers, int clickCount)
{
    if (m_state.isCanvasLocked()) {
        m_host.clearInteraction();
        return;
    }
    // Clears the flag in case an earlier gesture ended without a release.
    if (m_state.isCardTransformInteracting())
        m_state.setIsCardTransformInteracting(false);
    // The hit test and the group walks read the nodes: as the cards are now.
    m_host.syncIfPending();
    // Control of the original is Meta here: an opacity drag, before any hit test.
    if (modifiers & Qt::MetaModifier) {
        m_gesture.adjustingOpacity = true;
        m_gesture.opacityStart = viewPoint;
        m_gesture.initialOpacity = m_state.canvasOpacity();
        m_state.beginOpacityInteraction();
        m_state.triggerOpacitySlider();
        m_host.takeFocus();
        return;
    }
    m_selection.sanitize();
    m_gesture.marqueeFromCard = false;
    // The start stays in view coordinates, so the drag threshold and the marquee are measured on
    // screen; the hit tests below use the canvas point.
    m_gesture.start = viewPoint;
    const QPointF c = m_host.toCanvas(viewPoint);
    const auto& overlays = m_tree.overlays();

    // The lock badge counts only where it lies on its own card.
    for (const auto& badge : overlays.lockBadges) {
        const CanvasLayerNode* node = m_tree.node(badge.first);
        if (!node || !badge.second.contains(c) || !CanvasGeometry::cardContains(node->frame, node->angle, c))
            continue;
        if (auto card = m_board.currentCard(badge.first))
            m_board.unlockCard(card);
        // Without a start, dragTo returns at once, so holding and moving after an unlock does
        // nothing.
        m_gesture.start.reset();
        return;
    }
    for (const auto& zone : overlays.rotationZones) {
        if (zone && zone->contains(c)) {
            beginRotation(c, std::nullopt);
            m_host.takeFocus();
            return;
        }
    }
    // The position in the array is the handle number that resizeBranch and the resize logic use. A
    // resize starts without a drag threshold.
    for (int i = 0; i < 8; ++i) {
        const auto& area = overlays.handleHitAreas[size_t(i)];
        if (!area || !area->contains(c))
            continue;
        m_gesture.resizing = true;
        m_gesture.draggingCards = m_gesture.draggingSelection = m_gesture.rotating = false;
        if (!m_state.isCardTransformInteracting())
            m_state.setIsCardTransformInteracting(true);
        m_gesture.handle = i;
        captureGesture(true);
        m_host.refreshOverlays();
        m_host.takeFocus();
        return;
    }

    const int hit = hitNode(c);
    const CanvasLayerNode* hitCard = hit >= 0 ? &m_tree.nodes()[size_t(hit)] : nullptr;
    if (hitCard && hitCard->selectable) {
        const QSet<QUuid> selected = m_board.selectedCardIDs();
        QUuid target = hitCard->id;
        // A single press on an unselected card goes to its outermost selectable group. A double
        // click, or a press on a card already selected, keeps the card itself, which is how a card
        // inside a group can be reached.
        if (clickCount <= 1 && !selected.contains(target)) {
            const QUuid top = m_host.groupLinks().topLevelParentID(target);
            const CanvasLayerNode* topNode = m_tree.node(top);
            if (topNode && topNode->selectable)
                target = top;
        }
        const CanvasLayerNode* targetNode = m_tree.node(target);
        const bool isNote = targetNode && targetNode->kind == CanvasNodeKind::comment;
        // Pressing anything but a note ends note editing. A press on a note leaves it to releaseAt
        // to decide.
        if (!isNote) {
            m_state.setEditingCommentID(std::nullopt);
            m_state.setCommentEditRequest(std::nullopt);
        }
        const bool targetSelected = selected.contains(target);
        // Control alone rotates the card under the pointer. With Shift held as well, the press
        // falls through to the Shift case.
        if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::ShiftModifier)) {
            beginRotation(c, target);
            m_host.takeFocus();
            return;
        }
        if (modifiers & Qt::ShiftModifier) {
            // The card is added on release, not now: if the pointer travels past the threshold
            // first, dragTo drops the pending add and starts a marquee instead.
            m_gesture.pendingClick.reset();
            m_gesture.pendingShiftAdd = target;
            m_gesture.pendingEdit.reset();
            m_gesture.marqueeFromCard = true;
            m_gesture.draggingSelection = m_gesture.draggingCards = false;
        } else if (targetSelected) {
            // A press on a selected card may become a move. For a note it also prepares an edit,
            // which opens on release unless the drag passes the threshold.
            m_gesture.pendingClick.reset();
            m_gesture.pendingShiftAdd.reset();
            m_gesture.marqueeFromCard = false;
            m_gesture.draggingCards = true;
            m_gesture.draggingSelection = false;
            m_gesture.pendingEdit.reset();
            if (isNote) {
                CanvasState::CommentEditRequest request;
                request.id = target;
                // A double click selects all the text. A single click sets the caret at the
                // pressed point, converted to the card's own rotated coordinates.
                request.mode = clickCount >= 2
                    ? CanvasState::CommentEditRequest::Mode::selectAll()
                    : CanvasState::CommentEditRequest::Mode::caret(
                        CanvasGeometry::canvasToCard(c, targetNode->frame, targetNode->angle));
                m_gesture.pendingEdit = request;
            }
            captureGesture(false);
        } else {
            // An unselected card is not dragged: releasing selects it, while dragging past the
            // threshold starts a marquee from the press point.
            m_gesture.pendingClick = target;
            m_gesture.pendingShiftAdd.reset();
            m_gesture.pendingEdit.reset();
            m_gesture.draggingCards = m_gesture.draggingSelection = false;
            m_gesture.marqueeFromCard = true;
            // Clears what an earlier gesture captured, so that none of it is applied to this
            // press.
            m_gesture.initialPositions.clear();
            m_gesture.snapshots.clear();
            m_gesture.rootIDs.clear();
            m_gesture.movingIDs.clear();
            m_gesture.groupBounds.reset();
        }
        // The single-card id is set only when exactly one card is selected. A pending click or
        // Shift add is not part of the selection yet.
        const QSet<QUuid>& now = m_board.selectedCardIDs();
        m_board.setSelectedCardID(now.size() == 1 ? std::optional<QUuid>(*now.begin()) : std::nullopt);
        m_host.takeFocus();
        return;
    }
    // Empty canvas, or a card that cannot be selected on top: a marquee.
    m_gesture.pendingClick.reset();
    m_gesture.pendingShiftAdd.reset();
    m_gesture.pendingEdit.reset();
    m_gesture.marqueeFromCard = false;
    m_gesture.draggingSelection = true;
    m_state.setEditingCommentID(std::nullopt);
    m_state.setCommentEditRequest(std::nullopt);
    // An unmodified press on empty canvas deselects at once, even without a drag. With Control or
    // Shift the selection stays, and the marquee adds to it on release.
    if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) {
        m_board.setSelectedCardIDs({});
        m_board.setSelectedCardID(std::nullopt);
    }
    m_tree.overlays().marquee = QRectF(viewPoint, QSizeF(0, 0));
    m_host.takeFocus();
    m_host.repaint();
}

// Replaces the guide lines, so a result without snaps removes the old ones. Guides are drawn in
// view coordinates: a snap at canvas x 120 with scale 2 and offset 30 becomes 270.
void CanvasGestures::setGuides(const CanvasSnapResult& snap, double scale)
{
    auto& overlays = m_tree.overlays();
    overlays.guideXs.clear();
    overlays.guideYs.clear();
    const CanvasViewport vp = m_host.viewport();
    for (double x : snap.guideXs)
        overlays.guideXs.push_back(vp.offset.x() + x * scale);
    for (double y : snap.guideYs)
        overlays.guideYs.push_back(vp.offset.y() + y * scale);
    overlays.guideXIsCenter = snap.guideXIsCenter;
    overlays.guideYIsCenter = snap.guideYIsCenter;
}

void CanvasGestures::dragTo(QPointF p, Qt::KeyboardModifiers modifiers)
{
    if (m_state.isCanvasLocked()) {
        m_host.clearInteraction();
        return;
    }
    if (m_gesture.adjustingOpacity) {
        // Dragging up raises the opacity, 150 view pixels covering a change of 1. From 0.5, a drag
        // 30 pixels up gives 0.7. The result is kept between 0.1 and 1.
        double v = m_gesture.initialOpacity + (p.y() - m_gesture.opacityStart.y()) / -150.0;
        v = v <= 0.1 ? 0.1 : std::min(v, 1.0);
        // Pointer moves that do not alter the opacity, such as those past either limit, cause no
        // save.
        if (std::abs(v - m_state.canvasOpacity()) > CanvasGeometry::epsilon) {
            m_state.beginOpacityInteraction();
            m_state.setCanvasOpacity(v);
            m_state.save();
        }
        m_state.triggerOpacitySlider();
        m_host.repaint();
        return;
    }
    if (!m_gesture.start)
        return;
    // The distance is kept in view pixels for the threshold, while the delta is in canvas units:
    // 40 pixels at scale 2 move a card by 20. The lower limit on the scale prevents a division by
    // zero.
    const QPointF travel = p - *m_gesture.start;
    const double d = std::hypot(travel.x(), travel.y());
    const double s = std::max(m_state.canvasScale(), 0.001);
    const QPointF delta = travel / s;
    // A resize counts as a transform from the press on, a move only once it passes the threshold.
    if ((m_gesture.resizing || (m_gesture.draggingCards && d >= dragThreshold)) && !m_state.isCardTransformInteracting())
        m_state.setIsCardTransformInteracting(true);
    if (m_gesture.pendingEdit && m_gesture.draggingCards && d >= dragThreshold)
        m_gesture.pendingEdit.reset();
    // The press was on a card but has become a marquee, so the pending click and Shift add are
    // dropped; otherwise releaseAt would apply them on top of the marquee's result.
    if (m_gesture.marqueeFromCard && !m_gesture.draggingSelection && !m_gesture.draggingCards && !m_gesture.resizing
        && !m_gesture.rotating && d >= dragThreshold) {
        m_gesture.pendingClick.reset();
        m_gesture.pendingShiftAdd.reset();
        m_gesture.draggingSelection = true;
        m_tree.overlays().marquee = QRectF(*m_gesture.start, QSizeF(0, 0));
    }
    // At most one branch runs per pointer move. Each also needs the data captured at the press, so
    // a gesture whose bounds or centre could not be found changes nothing.
    if (m_gesture.resizing && m_gesture.handle && m_gesture.groupBounds)
        resizeBranch(delta, modifiers);
    else if (m_gesture.rotating && m_gesture.groupCenter)
        rotateBranch(p, modifiers);
    else if (m_gesture.draggingCards && m_gesture.groupBounds)
        moveBranch(delta);
    else if (m_gesture.draggingSelection)
        marqueeBranch(p, modifiers);
    m_host.repaint();
}

// Snaps the bounds of the whole selection and gives every moving card the same shift, so the cards
// keep their distances to one another.
void CanvasGestures::moveBranch(QPointF delta)
{
    const double s = std::max(m_state.canvasScale(), 0.001);
    const QRectF target = m_gesture.groupBounds->translated(delta);
    // Dividing by the scale keeps the snap distance constant on screen at any zoom.
    const CanvasSnapResult snap = CanvasSnap::computeSnap(target, m_gesture.snapTargets, snapThreshold / s, std::nullopt);
    setGuides(snap, s);
    const QPointF shift = delta + QPointF(snap.dx, snap.dy);
    for (auto it = m_gesture.initialPositions.cbegin(); it != m_gesture.initialPositions.cend(); ++it) {
        const CanvasLayerNode* node = m_tree.node(it.key());
        if (node)
            setNodeGeometry(it.key(), QRectF(it.value() + shift, node->frame.size()), node->angle);
    }
    m_host.refreshOverlays();
}

// Scales the captured frames about a fixed anchor. The resized group rectangle gives a factor per
// axis, each card gets a new centre and size from these, and a last step puts the anchor back
// where it was.
void CanvasGestures::resizeBranch(QPointF delta, Qt::KeyboardModifiers modifiers)
{
    const double s = std::max(m_state.canvasScale(), 0.001);
    const int h = *m_gesture.handle;
    const QRectF g = *m_gesture.groupBounds;
    const bool preserve = modifiers & Qt::ShiftModifier;
    const bool centred = GestureKeys::resizesAboutCentre(modifiers);
    const QRectF r0 = CanvasResizeLogic::calculateResizedRect(g, delta.x(), delta.y(), h, preserve, centred);
    const CanvasSnapResult snap = CanvasSnap::computeSnap(r0, m_gesture.snapTargets, snapThreshold / s, h);
    setGuides(snap, s);
    // The rectangle is calculated again from the snapped delta instead of being shifted, so the
    // fixed proportions and the fixed centre also hold after snapping.
    const QRectF r = CanvasResizeLogic::calculateResizedRect(g, delta.x() + snap.dx, delta.y() + snap.dy, h, preserve,
                                                             centred);
    // A degenerate axis keeps a factor of 1: no infinite or NaN sizes.
    const auto factor = [](double now, double before) {
        const double f = now / before;
        return std::isfinite(f) && before != 0 ? f : 1.0;
    };
    const double sx = factor(r.width(), g.width());
    const double sy = factor(r.height(), g.height());
    double u;
    // Picks the single factor for uniform scaling. Handles 1 and 5 follow the height, 3 and 7 the
    // width, and the others the axis that changed more: with sx 0.7 and sy 1.2 it is 0.7.
    if (h == 1 || h == 5)
        u = sy;
    else if (h == 3 || h == 7)
        u = sx;
    else
        u = std::abs(sy - 1) <= std::abs(sx - 1) ? sx : sy;
    int withSnapshot = 0;
    bool anyRotated = false;
    for (auto it = m_gesture.initialFrames.cbegin(); it != m_gesture.initialFrames.cend(); ++it) {
        const auto snapshot = m_gesture.snapshots.constFind(it.key());
        if (snapshot == m_gesture.snapshots.cend())
            continue;
        ++withSnapshot;
        anyRotated = anyRotated || std::abs(snapshot->values().rotation) > CanvasGeometry::epsilon;
    }
    // Unequal factors would skew a rotated card relative to its neighbours, and a rectangle cannot
    // show that. As soon as two or more cards include a rotated one, they all scale uniformly.
    const bool rotatedSet = withSnapshot >= 2 && anyRotated;
    const double fx = rotatedSet ? u : sx;
    const double fy = rotatedSet ? u : sy;
    // The point that must not move: the centre of the group, or the anchor belonging to the
    // handle.
    const QPointF a = centred ? g.center() : CanvasGeometry::fixedAnchorPoint(h, g);
    for (auto it = m_gesture.initialFrames.cbegin(); it != m_gesture.initialFrames.cend(); ++it) {
        if (!m_tree.node(it.key()))
            continue;
        const QRectF f0 = it.value();
        const auto snapshot = m_gesture.snapshots.constFind(it.key());
        const double theta = snapshot != m_gesture.snapshots.cend() && std::isfinite(snapshot->values().rotation)
            ? snapshot->values().rotation
            : 0.0;
        double wf = u, hf = u;
        if (!rotatedSet) {
            // The factors apply to canvas axes, but width and height lie along the card's own.
            // Unrotated, the width takes sx; after a quarter turn with sx 2 and sy 1, the width
            // factor is 1 and the height factor 2. The absolute value keeps sizes positive.
            const double c2 = std::cos(theta) * std::cos(theta);
            const double s2 = std::sin(theta) * std::sin(theta);
            wf = std::abs(sx * c2 + sy * s2);
            hf = std::abs(sx * s2 + sy * c2);
        }
        const QPointF c0 = f0.center();
        // Centres scale about the anchor, so the gaps between cards change along with the cards.
        const QPointF c1(a.x() + fx * (c0.x() - a.x()), a.y() + fy * (c0.y() - a.y()));
        // No side becomes shorter than 20 canvas units. The card grows about its centre to reach
        // that, which can push it past the anchor; the step below corrects this.
        const double w = std::max(wf * f0.width(), 20.0);
        const double h1 = std::max(hf * f0.height(), 20.0);
        setNodeGeometry(it.key(), QRectF(c1.x() - w / 2, c1.y() - h1 / 2, w, h1), theta);
    }
    // A card 100 wide at x 0, held at its left edge and scaled by 0.1, gets centre 5 and the
    // minimum width 20, so it starts at -5. The correction moves it by 5, back to 0. The roots
    // give the box, but every moving card is shifted, so descendants stay in place within their
    // groups.
    if (!centred) {
        std::optional<QRectF> united;
        for (const QUuid& id : m_gesture.rootIDs) {
            const CanvasLayerNode* node = m_tree.node(id);
            if (!node || !node->drawable)
                continue;
            const QRectF b = CanvasGeometry::boundsForRect(node->frame, node->angle);
            united = united ? united->united(b) : b;
        }
        if (united) {
            const QPointF d = CanvasGeometry::fixedAnchorPoint(h, g) - CanvasGeometry::fixedAnchorPoint(h, *united);
            if (!d.isNull()) {
                for (auto it = m_gesture.initialFrames.cbegin(); it != m_gesture.initialFrames.cend(); ++it) {
                    if (const CanvasLayerNode* node = m_tree.node(it.key()))
                        setNodeGeometry(it.key(), node->frame.translated(d), node->angle);
                }
            }
        }
    }
    m_host.refreshOverlays();
}

// Turns each captured centre about the pivot by the pointer's angle since the press and adds that
// angle to the card's own. Sizes stay as they were.
void CanvasGestures::rotateBranch(QPointF viewPoint, Qt::KeyboardModifiers modifiers)
{
    const QPointF c = *m_gesture.groupCenter;
    const QPointF q = m_host.toCanvas(viewPoint);
    double phi = std::atan2(q.y() - c.y(), q.x() - c.x()) - m_gesture.pointerAngle;
    if (modifiers & Qt::ShiftModifier) {
        const double beta = m_gesture.baseAngle;
        // Rounds the reference card's final angle, not the turn: starting at 12 degrees and turned
        // by 20, it goes to 30 rather than 32, so the turn is 18. The other cards turn by the same
        // 18 and keep their angles to one another.
        phi = std::round((phi + beta) / rotationStep) * rotationStep - beta;
    }
    const double cs = std::cos(phi), sn = std::sin(phi);
    for (const auto& item : m_gesture.rotationItems) {
        const QPointF r = item.relativeCenter;
        const QPointF centre = c + QPointF(cs * r.x() - sn * r.y(), sn * r.x() + cs * r.y());
        setNodeGeometry(item.id,
                        QRectF(centre.x() - item.size.width() / 2, centre.y() - item.size.height() / 2,
                               item.size.width(), item.size.height()),
                        phi + item.initialRotation);
    }
    m_host.refreshOverlays();
}

// Finds the selectable cards touched by the rectangle from the press to this point. dragTo's
// preview and releaseAt's final selection both use it, so they agree for the same point.
QSet<QUuid> CanvasGestures::marqueeHits(QPointF viewPoint) const
{
    QSet<QUuid> hits;
    if (!m_gesture.start)
        return hits;
    // Normalizing lets the marquee be drawn in any direction. Its top left corner is converted to
    // the canvas and its size divided by the scale.
    const QRectF view = QRectF(*m_gesture.start, viewPoint).normalized();
    const double s = std::max(m_state.canvasScale(), 0.001);
    const QPointF origin = m_host.toCanvas(view.topLeft());
    const QRectF rect(origin, view.size() / s);
    for (int i : m_index.query(rect)) {
        const auto& node = m_tree.nodes()[size_t(i)];
        if (node.selectable && CanvasGeometry::intersectsSelectionRect(rect, node.frame, node.angle))
            hits.insert(node.id);
    }
    return hits;
}

// Shows what a release here would select. The selection itself stays unchanged until releaseAt.
void CanvasGestures::marqueeBranch(QPointF viewPoint, Qt::KeyboardModifiers modifiers)
{
    auto& overlays = m_tree.overlays();
    overlays.marquee = QRectF(*m_gesture.start, viewPoint).normalized();
    QSet<QUuid> shown = marqueeHits(viewPoint);
    // With Control or Shift the marquee adds, so the cards already selected keep their outlines.
    if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
        for (const QUuid& id : m_board.selectedCardIDs()) {
            const CanvasLayerNode* node = m_tree.node(id);
            if (node && node->selectable)
                shown.insert(id);
        }
    }
    overlays.selectionOutlines.clear();
    m_host.outlinesReplaced();
    for (const QUuid& id : shown) {
        // The node exists here: each id came from a node in marqueeHits or was checked against the
        // tree above.
        const CanvasLayerNode* node = m_tree.node(id);
        overlays.selectionOutlines.push_back(CanvasOutline::of(node->frame, node->angle));
    }
}

// Writes the node geometry to the cards, refits the parent groups, then compares every snapshotted
// card with its state at the press. The order matters: compared before the refit, the entry would
// miss the new group bounds, and undo and redo would leave them out.
void CanvasGestures::commitTransform()
{
    const bool resizing = m_gesture.resizing;
    const bool rotating = m_gesture.rotating;
    QHash<QUuid, double> fontsAfter;
    for (const auto& card : m_board.canvasCards()) {
        if (!m_gesture.movingIDs.contains(card->id()))
            continue;
        const CanvasLayerNode* node = m_tree.node(card->id());
        if (!node)
            continue;
        const QRectF f = node->frame;
        // Nothing non-finite ever reaches the store.
        if (std::isfinite(f.x()) && std::isfinite(f.y())) {
            card->setPositionX(f.x());
            card->setPositionY(f.y());
        }
        // Sizes are written only by a resize and angles only by a rotation, so a plain move
        // touches nothing but the position.
        if (resizing && std::isfinite(f.width()) && std::isfinite(f.height())) {
            card->setWidth(f.width());
            card->setHeight(f.height());
            if (card->type() == CardType::comment) {
                // The font size follows from the note's height: 16 is taken off and the rest
                // divided by 1.2, so a height of 40 gives 20. It never goes below 1.
                const double size = std::max((f.height() - 16.0) / 1.2, 1.0);
                card->setCommentFontSize(size);
                fontsAfter.insert(card->id(), size);
            }
        }
        if (rotating && std::isfinite(node->angle))
            card->setRotation(CanvasGeometry::normalizedAngle(node->angle));
    }
    m_board.updateParentGroupsBoundsBatch(m_gesture.rootIDs);
    QHash<QUuid, CanvasCardSnapshot> before, after;
    QHash<QUuid, double> fontBefore, fontAfter;
    QSet<QUuid> touched;
    for (auto it = m_gesture.snapshots.cbegin(); it != m_gesture.snapshots.cend(); ++it)
        touched.insert(it.key());
    for (const auto& card : m_board.canvasCards()) {
        const auto press = m_gesture.snapshots.constFind(card->id());
        if (press == m_gesture.snapshots.cend())
            continue;
        CanvasCardSnapshot now(*card);
        const auto font = fontsAfter.constFind(card->id());
        // A note without a recorded starting size is compared with its own new size and so counts
        // as unchanged.
        const bool fontChanged = font != fontsAfter.cend()
            && std::abs(*font - m_gesture.initialFontSizes.value(card->id(), *font)) > CanvasGeometry::epsilon;
        // Cards that ended where they began stay out of the entry. If that holds for all of them,
        // as after a click without movement, no undo step is recorded.
        if (!transformChanged(*press, now) && !fontChanged)
            continue;
        before.insert(card->id(), *press);
        after.insert(card->id(), now);
        // A note's font follows its height: the entry carries it both ways.
        if (m_gesture.initialFontSizes.contains(card->id())) {
            fontBefore.insert(card->id(), m_gesture.initialFontSizes.value(card->id()));
            fontAfter.insert(card->id(), card->commentFontSize());
        }
    }
    if (!before.isEmpty()) {
        // The board is held by a guarded pointer because the entry can outlive it. The
        // notification centre is a plain pointer and must live as long as the entry can run.
        QPointer<QuorvaneViewModel> board(&m_board);
        NotificationCenter* notifications = &m_notifications;
        m_board.canvasHistory().record(
            [board, before, fontBefore, notifications] {
                if (board)
                    restoreGestureSide(*board, before, fontBefore, *notifications);
            },
            [board, after, fontAfter, notifications] {
                if (board)
                    restoreGestureSide(*board, after, fontAfter, *notifications);
            });
    }
    m_board.saveChanges();
}

// Ends whichever gesture pressAt or dragTo started, then applies the pending click, Shift add or
// note edit, and finally clears the rest of the press state.
void CanvasGestures::releaseAt(QPointF viewPoint, Qt::KeyboardModifiers modifiers)
{
    if (m_state.isCanvasLocked()) {
        m_host.clearInteraction();
        return;
    }
    // dragTo has already stored the opacity, so ending the drag needs no commit.
    if (m_gesture.adjustingOpacity) {
        m_gesture.adjustingOpacity = false;
        return;
    }
    if (m_gesture.active()) {
        // The commit must come before the clearing below, as it reads the gesture flags, the
        // moving ids and the snapshots.
        commitTransform();
        const QSet<QUuid> moved = m_gesture.movingIDs;
        m_gesture.resizing = m_gesture.rotating = m_gesture.draggingCards = false;
        m_gesture.handle.reset();
        m_gesture.initialFrames.clear();
        m_gesture.snapshots.clear();
        m_gesture.initialPositions.clear();
        m_gesture.initialFontSizes.clear();
        m_gesture.groupCenter.reset();
        m_gesture.movingIDs.clear();
        m_gesture.rootIDs.clear();
        m_gesture.multiRotate = false;
        m_gesture.rotationItems.clear();
        m_gesture.snapTargets.clear();
        m_tree.overlays().guideXs.clear();
        m_tree.overlays().guideYs.clear();
        Q_UNUSED(moved);
        m_tree.bumpContent();
    } else if (m_gesture.draggingSelection) {
        if (m_gesture.start) {
            const QSet<QUuid> hits = marqueeHits(viewPoint);
            QSet<QUuid> next = hits;
            // With Control or Shift the hits join the current selection, and cards that are not
            // selectable are then filtered out. Otherwise the hits replace the selection.
            if (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) {
                const QSet<QUuid> selectable = CanvasSelection::selectableCardIDs(m_board.canvasCards(), false);
                next = m_board.selectedCardIDs();
                next.unite(hits);
                next.intersect(selectable);
            }
            m_selection.set(next);
        }
        m_gesture.draggingSelection = false;
        m_tree.overlays().marquee.reset();
    }
    if (!m_gesture.draggingSelection && !m_gesture.active()) {
        // A pending click or add is still set only if the pointer stayed within the threshold, so
        // this is the case of a plain click.
        if (m_gesture.pendingClick) {
            m_selection.set({*m_gesture.pendingClick});
        } else if (m_gesture.pendingShiftAdd) {
            QSet<QUuid> next = m_board.selectedCardIDs();
            next.insert(*m_gesture.pendingShiftAdd);
            m_selection.set(next);
        }
        // The edit opens now that the press has proved not to be a move. Without one, editing
        // closes if the edited note is no longer selected.
        if (m_gesture.pendingEdit) {
            m_state.setCommentEditRequest(m_gesture.pendingEdit);
            m_state.setEditingCommentID(m_gesture.pendingEdit->id);
        } else if (m_state.editingCommentID() && !m_board.selectedCardIDs().contains(*m_state.editingCommentID())) {
            m_state.setEditingCommentID(std::nullopt);
            m_state.setCommentEditRequest(std::nullopt);
        }
        m_gesture.pendingClick.reset();
        m_gesture.pendingShiftAdd.reset();
        m_gesture.pendingEdit.reset();
    }
    if (m_state.isCardTransformInteracting())
        m_state.setIsCardTransformInteracting(false);
    m_gesture.marqueeFromCard = false;
    // With the start gone, pointer moves before the next press have no effect.
    m_gesture.start.reset();
    m_host.gestureEnded();
    m_host.refreshOverlays();
    m_host.repaint();
}

} // namespace quorvane
