#pragma once

#include "platform/notifications/NotificationCenter.h"

#include <QPointF>
#include <QSet>
#include <QSize>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QObject;

namespace quorvane {

class CanvasLayerTree;
class CanvasNodeSync;
class CanvasSelectionCheck;
class CanvasState;
class QorCard;
class QuorvaneViewModel;
struct CanvasViewServices;

// What the canvas does to its cards on a command: Select All, Delete, Copy,
// Paste (one undo step, also when the pasted cards land later), a new text
// note, the board's commands that come as notifications (group, lock, flip,
// crop, the quick menus), the selection handed over by other windows, and
// the context menus for a right click.
class CanvasCommands {
public:
    struct Host {
        // Commands reach the canvas only while it is shown.
        std::function<bool()> isShown;
        std::function<QSize()> viewSize;
        std::function<QPointF(QPointF)> toCanvas; // a view point as a canvas point
        // The front-most drawable node containing the canvas point, or -1.
        std::function<int(QPointF)> hitNode;
        std::function<void()> scheduleSync;
    };

    // `owner` guards the menus' deferred actions; it outlives this.
    CanvasCommands(QObject* owner, QuorvaneViewModel& board, CanvasState& state, const CanvasViewServices& services,
                   CanvasSelectionCheck& selection, CanvasNodeSync& nodes, const CanvasLayerTree& tree, Host host);

    // Registers the notifications the canvas acts on into `observers`.
    void observe(NotificationCenter& notifications, std::vector<ObserverRegistration>& observers);

    void selectAll();
    void deleteSelection();
    void copySelection();
    // Pastes at the canvas point under `viewPoint`, selects what was inserted
    // and makes it one undo step, also when it lands later.
    void pasteAt(QPointF viewPoint);
    // The paste command, from the keyboard or the window: the point under
    // the centre of the view, wherever the pointer is.
    void pasteAtViewCentre();
    // A text note beside the one selected card, else at the view's centre,
    // opened for typing and selected as soon as it is on the canvas.
    void addTextNote();
    // Selects the cards waiting to be selected that are on the canvas now.
    void handlePendingSelections();
    // Records the cards of a paste that landed since as one undo step.
    void recordArrivedPaste();
    // The context menu for a right click at `viewPoint` (not shown).
    std::unique_ptr<QMenu> buildContextMenu(QPointF viewPoint);
    std::vector<std::shared_ptr<QorCard>> selectedCards() const;

private:
    void selectCanvasCards(const Notification& notification);

    QObject* m_owner;
    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    const CanvasViewServices& m_services;
    CanvasSelectionCheck& m_selection;
    CanvasNodeSync& m_nodes;
    const CanvasLayerTree& m_tree;
    Host m_host;
    // Cards of a paste not yet on the canvas: recorded as one undo step when they land.
    QSet<QUuid> m_pasteArriving;
};

} // namespace quorvane
