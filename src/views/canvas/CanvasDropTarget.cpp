/*
 * Turns drags and drops on the canvas widget into new cards. The event filter answers drags and
 * hands an accepted drop to perform, which copies the payload and splits it into items. next then
 * makes the cards one item at a time, each callback starting the following item, until place
 * positions and saves them and finishOne closes the progress. Several drops can run at once: each
 * has its own Drop record, while the generation counter tells which is newest and the in-flight
 * counter how many are still open.
 */
#include "views/canvas/CanvasDropTarget.h"

#include "import/DropIntake.h"
#include "import/PasteboardSnapshot.h"
#include "models/QorCard.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasLayoutTools.h"
#include "viewmodels/canvas/CanvasState.h"
#include "viewmodels/placement/SidebarInsertionOrder.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

// The canvas is the QObject parent, so this object is destroyed with it. An empty createCards
// makes the filter refuse drags and drops; a null layoutTools is allowed and skips the packing in
// place.
CanvasDropTarget::CanvasDropTarget(QWidget& canvas, QuorvaneViewModel& board, CanvasState& state,
                                   CreateCards createCards, CanvasLayoutTools* layoutTools)
    : QObject(&canvas), m_canvas(canvas), m_board(board), m_state(state), m_createCards(std::move(createCards)),
      m_layoutTools(layoutTools)
{
    canvas.setAcceptDrops(true);
    canvas.installEventFilter(this);
}

bool CanvasDropTarget::accepts(const QMimeData& data)
{
    // The cheap checks come first; the format scan then catches data that names a raw image type
    // without offering a ready image.
    if (data.hasUrls() || data.hasImage() || data.hasText())
        return true;
    const QStringList formats = data.formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& f) { return f.startsWith(QLatin1String("image/")); });
}

// Inverts view = canvas * scale + offset. With view point (300, 200), scale 2 and offset (100, 50)
// the result is (100, 75). A NaN or infinite scale also falls back to 0.0001, so the division
// stays defined.
QPointF CanvasDropTarget::dropPoint(QPointF viewPoint, double scale, QSizeF offset)
{
    const double s = std::isfinite(scale) && scale > 0.0001 ? scale : 0.0001;
    return {(viewPoint.x() - offset.width()) / s, (viewPoint.y() - offset.height()) / s};
}

bool CanvasDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_canvas)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (m_createCards && drag->mimeData() && accepts(*drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // Returning true consumes the event, refused or not, so the canvas widget's own drag
        // handlers do not run.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!m_createCards || !drop->mimeData() || !accepts(*drop->mimeData())) {
            drop->ignore();
            return true;
        }
        // Copy, whatever the source proposed: see the class comment.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        perform(*drop->mimeData(), drop->position());
        return true;
    }
    default:
        return false;
    }
}

void CanvasDropTarget::perform(const QMimeData& data, QPointF viewPoint)
{
    // Everything is read here, while the drop lasts.
    const PasteboardSnapshot snapshot = PasteboardSnapshot::take(data);
    // Scale and offset are read at the drop, so panning or zooming while the cards are being made
    // does not move the target point.
    const QPointF point = dropPoint(viewPoint, m_state.canvasScale(), m_state.canvasOffset());
    // Item by item, as the grid does, so that the progress counts up.
    auto drop = std::make_shared<Drop>();
    drop->items = DropIntake::itemSnapshots(DropIntake::items(snapshot));
    drop->point = point;
    // Taking a new generation makes this the newest drop and silences the counts of older ones.
    // The begin call below is paired with one end call in finishOne, even when there are no items.
    drop->generation = ++m_generation;
    ++m_inFlight;
    m_board.beginFileImportProgress(int(drop->items.size()));
    next(std::move(drop));
}

// The lambda holds the shared Drop, which keeps it alive between callbacks. The card maker has to
// call back once per item, because only the callback advances the drop; an item may yield no cards
// or several and still counts as one step.
void CanvasDropTarget::next(std::shared_ptr<Drop> drop)
{
    const int total = int(drop->items.size());
    if (drop->done >= drop->items.size()) {
        place(std::move(drop->made), drop->point);
        finishOne(drop->generation, total);
        return;
    }
    QPointer<CanvasDropTarget> self(this);
    m_createCards(drop->items[drop->done], [self, drop](Cards cards) {
        if (!self)
            return;
        for (auto& card : cards)
            drop->made.push_back(std::move(card));
        // With three items this reports 1 of 3 and 2 of 3; the full count comes from finishOne,
        // after the cards are placed.
        ++drop->done;
        // Only the newest drop reports its count: an older one finishing must
        // not overwrite the progress of the one still running.
        if (drop->generation == self->m_generation && drop->done < drop->items.size())
            self->m_board.updateFileImportProgress(int(drop->done), int(drop->items.size()));
        self->next(drop);
    });
}

void CanvasDropTarget::finishOne(quint64 generation, int total)
{
    if (generation == m_generation)
        m_board.updateFileImportProgress(total, total);
    // Each drop ends its own progress after its work, on a later turn; the
    // board counts overlapping imports and closes the progress with the last.
    QPointer<CanvasDropTarget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        --self->m_inFlight;
        self->m_board.endFileImportProgress();
    });
}

void CanvasDropTarget::place(Cards cards, QPointF canvasPoint)
{
    // Items that gave no card may arrive as null. If nothing is left, nothing is saved or
    // selected, and next still closes the progress.
    cards.erase(std::remove(cards.begin(), cards.end(), nullptr), cards.end());
    if (cards.empty())
        return;
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    if (cards.size() == 1) {
        QorCard& card = *cards.front();
        // A card 200 wide dropped at x 500 gets x 400. A non-finite size counts as 0, which puts
        // the corner on the point.
        card.setPositionX(canvasPoint.x() - finite(card.width()) / 2);
        card.setPositionY(canvasPoint.y() - finite(card.height()) / 2);
    } else {
        QSet<QUuid> ids;
        for (const auto& card : cards) {
            card->setPositionX(canvasPoint.x());
            card->setPositionY(canvasPoint.y());
            ids.insert(card->id());
        }
        if (m_layoutTools) {
            auto change = m_layoutTools->arrange(cards, ids, CanvasArrange::Mode::pack,
                                                 CanvasArrange::Direction::descending, &m_board);
            if (change) {
                // The block is centred on the point; the undo entry of the
                // pack puts the cards back onto it.
                double left = std::numeric_limits<double>::max(), top = left;
                // The bounds start inverted, so the first card sets all four sides.
                double right = std::numeric_limits<double>::lowest(), bottom = right;
                for (const auto& card : cards) {
                    left = std::min(left, card->positionX());
                    top = std::min(top, card->positionY());
                    right = std::max(right, card->positionX() + finite(card->width()));
                    bottom = std::max(bottom, card->positionY() + finite(card->height()));
                }
                const QPointF shift = canvasPoint - QPointF((left + right) / 2, (top + bottom) / 2);
                if (std::isfinite(shift.x()) && std::isfinite(shift.y())) {
                    // The recorded end positions get the same shift as the cards; otherwise a redo
                    // would put the block back where the pack left it, off the drop point.
                    for (auto& entry : change->entries)
                        entry.after += shift;
                    for (const auto& card : cards) {
                        card->setPositionX(card->positionX() + shift.x());
                        card->setPositionY(card->positionY() + shift.y());
                    }
                }
                // The history can outlive the board, so both closures hold a guarded pointer and
                // their own copy of the change.
                QPointer<QuorvaneViewModel> board(&m_board);
                m_board.canvasHistory().record(
                    [board, change = *change] {
                        if (board)
                            change.undo(*board);
                    },
                    [board, change = *change] {
                        if (board)
                            change.redo(*board);
                    });
            }
        }
    }
    // The new ids join those already pending, so a drop finishing shortly after another does not
    // discard the other's selection.
    QSet<QUuid> pending = m_board.pendingSelectionIDs();
    for (const auto& card : cards)
        pending.insert(card->id());
    m_board.setPendingSelectionIDs(std::move(pending));
    // One drop, one import time: the grid shows it in the order dropped.
    SidebarInsertionOrder::shareOneImportTime(cards);
    m_board.saveCards(cards, SoundEffect::cardCreated, QStringLiteral("drag"), m_board.shouldPersistImmediately(cards));
}

} // namespace quorvane
