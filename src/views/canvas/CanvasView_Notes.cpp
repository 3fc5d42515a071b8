#include "views/canvas/CanvasView.h"

#include "canvas/CanvasGeometry.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/canvas/CommentStyleToolbar.h"

#include <QFontDatabase>

#include <algorithm>

namespace quorvane {

namespace {

constexpr double styleBarGap = 10.0; // view points between the note and its bar
constexpr double styleBarScale = 1.2;

} // namespace

CommentStyleToolbar* CanvasView::commentStyleToolbar() const
{
    return m_styleBar.data();
}

void CanvasView::updateStyleBar()
{
    std::shared_ptr<QorCard> note;
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    if (selected.size() == 1 && !m_board.croppingCardID() && !m_gesture.active()) {
        auto card = m_board.currentCard(*selected.begin());
        if (card && card->type() == CardType::comment && m_tree.node(card->id()))
            note = card;
    }
    if (!note) {
        delete m_styleBar.data();
        return;
    }
    if (m_styleBar && m_styleBar->note() != note)
        delete m_styleBar.data();
    if (!m_styleBar) {
        // The family list is asked for each time: fonts come and go.
        m_styleBar = new CommentStyleToolbar(note, m_board, m_state, QFontDatabase::families(), styleBarScale, this);
        m_styleBar->show();
        m_styleBar->raise();
    } else {
        m_styleBar->refresh(); // an undo or another view may have changed the note
    }
    // Above the note, else below, else right, else left; else clamped in.
    const CanvasViewport vp = currentViewport();
    const CanvasLayerNode* node = m_tree.node(note->id());
    const QRectF canvasBounds = CanvasGeometry::boundsForRect(node->frame, node->angle);
    const QRectF bounds(vp.toView(canvasBounds.topLeft()), vp.toView(canvasBounds.bottomRight()));
    const QSizeF bar = m_styleBar->sizeHint();
    const QRectF room = QRectF(rect()).adjusted(0, m_toolbar->isVisible() ? m_toolbar->height() : 0, 0, 0);
    const QPointF candidates[] = {
        {bounds.center().x(), bounds.top() - styleBarGap - bar.height() / 2},
        {bounds.center().x(), bounds.bottom() + styleBarGap + bar.height() / 2},
        {bounds.right() + styleBarGap + bar.width() / 2, bounds.center().y()},
        {bounds.left() - styleBarGap - bar.width() / 2, bounds.center().y()},
    };
    QPointF centre = candidates[0];
    bool placed = false;
    for (const QPointF& c : candidates) {
        const QRectF box(c - QPointF(bar.width() / 2, bar.height() / 2), bar);
        if (room.contains(box)) {
            centre = c;
            placed = true;
            break;
        }
    }
    if (!placed) {
        const double halfW = bar.width() / 2, halfH = bar.height() / 2;
        centre.setX(std::clamp(centre.x(), room.left() + halfW, std::max(room.left() + halfW, room.right() - halfW)));
        centre.setY(std::clamp(centre.y(), room.top() + halfH, std::max(room.top() + halfH, room.bottom() - halfH)));
    }
    m_styleBar->setGeometry(QRectF(centre - QPointF(bar.width() / 2, bar.height() / 2), bar).toAlignedRect());
}

} // namespace quorvane
