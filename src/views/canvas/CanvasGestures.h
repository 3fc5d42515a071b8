#pragma once

#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/groups/GroupHierarchy.h"
#include "viewmodels/history/CanvasCardSnapshot.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace quorvane {

class CanvasLayerTree;
class CanvasSelectionCheck;
class CanvasSpatialIndex;
class NotificationCenter;
class QuorvaneViewModel;
struct CanvasSnapResult;
struct CanvasViewport;

// The left button on the canvas: a press chooses what the gesture is (an
// opacity drag, a lock badge, a rotation zone, a resize handle, a card to
// move or select, a marquee), drags move the nodes of the cards it moves
// with snapping and guides, and the release writes them to the cards as one
// undo entry, or selects. The nodes move apart from their cards meanwhile.
class CanvasGestures {
public:
    static constexpr double dragThreshold = 2.0; // view points before a press drags
    static constexpr double snapThreshold = 5.0; // view points

    struct Host {
        std::function<QPointF(QPointF)> toCanvas; // a view point as a canvas point
        std::function<CanvasViewport()> viewport;
        // Brings the nodes up to the cards when a sync is due.
        std::function<void()> syncIfPending;
        // Whether the nodes stand for the cards as they are, no sync due.
        std::function<bool()> nodesCurrent;
        // The group links of the cards the nodes were made from.
        std::function<GroupHierarchy()> groupLinks;
        // A node moved apart from its card.
        std::function<void(const QUuid&)> nodeMoved;
        // Selection outlines, handles and zones made again.
        std::function<void()> refreshOverlays;
        // The marquee made the selection outlines: none is left to the view's own.
        std::function<void()> outlinesReplaced;
        std::function<void()> repaint;
        std::function<void()> takeFocus;
        // Ends every gesture and clears the selection (a locked canvas).
        std::function<void()> clearInteraction;
        // A gesture ended: the nodes follow their cards again shortly.
        std::function<void()> gestureEnded;
    };

    CanvasGestures(QuorvaneViewModel& board, CanvasState& state, CanvasLayerTree& tree, const CanvasSpatialIndex& index,
                   CanvasSelectionCheck& selection, NotificationCenter& notifications, Host host);

    void pressAt(QPointF viewPoint, Qt::KeyboardModifiers modifiers, int clickCount);
    void dragTo(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    void releaseAt(QPointF viewPoint, Qt::KeyboardModifiers modifiers);

    // A move, resize or rotation under way.
    bool active() const { return m_gesture.active(); }
    bool resizingOrRotating() const { return m_gesture.resizing || m_gesture.rotating; }
    // The cards the gesture under way moves: their nodes follow it, not the cards.
    const QSet<QUuid>& movingIDs() const { return m_gesture.movingIDs; }
    // Forgets the gesture under way.
    void reset() { m_gesture = {}; }

    // The front-most drawable node containing the canvas point, or -1.
    int hitNode(QPointF canvasPoint) const;

private:
    // What a press leaves for the drag and the release.
    struct Gesture {
        bool adjustingOpacity = false;
        QPointF opacityStart;
        double initialOpacity = 1.0;
        std::optional<QPointF> start; // view point of the press
        bool draggingCards = false;
        bool draggingSelection = false;
        bool resizing = false;
        bool rotating = false;
        bool marqueeFromCard = false;
        bool multiRotate = false;
        std::optional<QUuid> pendingClick;
        std::optional<QUuid> pendingShiftAdd;
        std::optional<CanvasState::CommentEditRequest> pendingEdit;
        std::optional<int> handle;
        std::optional<QRectF> groupBounds;
        std::optional<QPointF> groupCenter;
        QHash<QUuid, QPointF> initialPositions;
        QHash<QUuid, QRectF> initialFrames;
        QHash<QUuid, CanvasCardSnapshot> snapshots;
        QHash<QUuid, double> initialFontSizes;
        QSet<QUuid> movingIDs;
        QSet<QUuid> rootIDs;
        double pointerAngle = 0.0;
        double baseAngle = 0.0;
        struct RotationItem {
            QUuid id;
            QPointF relativeCenter;
            double initialRotation = 0.0;
            QSizeF size;
        };
        std::vector<RotationItem> rotationItems;
        std::vector<QRectF> snapTargets; // the other cards, read once at the press
        bool active() const { return draggingCards || resizing || rotating; }
    };

    void beginRotation(QPointF canvasPoint, std::optional<QUuid> preferred);
    void captureGesture(bool forResize);
    void moveBranch(QPointF delta);
    void resizeBranch(QPointF delta, Qt::KeyboardModifiers modifiers);
    void rotateBranch(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    void marqueeBranch(QPointF viewPoint, Qt::KeyboardModifiers modifiers);
    QSet<QUuid> marqueeHits(QPointF viewPoint) const;
    void commitTransform();
    void setGuides(const CanvasSnapResult& snap, double scale);
    void setNodeGeometry(const QUuid& id, const QRectF& frame, double angle);

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    CanvasLayerTree& m_tree;
    const CanvasSpatialIndex& m_index;
    CanvasSelectionCheck& m_selection;
    NotificationCenter& m_notifications;
    Host m_host;
    Gesture m_gesture;
};

} // namespace quorvane
