#include "views/canvas/CanvasView.h"

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasNoteLayout.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/canvas/CommentStyleToolbar.h"

#include <QFontDatabase>

#include <algorithm>

namespace quorvane {

namespace {

constexpr double styleBarScale = 1.2;

} // namespace

CommentStyleToolbar* CanvasView::commentStyleToolbar() const
{
    return m_styleBar.data();
}

void CanvasView::dropNoteLeftEmpty()
{
    const std::optional<QUuid> left = m_editedNote;
    if (left == m_state.editingCommentID())
        return;
    m_editedNote = m_state.editingCommentID();
    if (!left)
        return;
    // Only a note still on the canvas: one trashed while edited stays in the trash.
    const auto& cards = m_board.canvasCards();
    const auto found = std::find_if(cards.begin(), cards.end(), [&left](const auto& c) { return c->id() == *left; });
    if (found == cards.end() || (*found)->type() != CardType::comment
        || !(*found)->stringContent().value_or(QString()).isEmpty())
        return;
    // Not a step of its own in either history: undo never brings back an empty note.
    const QuorvaneViewModel::CardList gone{*found};
    m_board.permanentlyRemoveCards(gone, std::nullopt, true);
}

void CanvasView::updateStyleBar()
{
    std::shared_ptr<QorCard> note;
    const QSet<QUuid>& selected = m_board.selectedCardIDs();
    if (selected.size() == 1 && !m_board.croppingCardID() && !m_gestures.active()
        && !m_state.isCardTransformInteracting()) {
        auto card = m_board.currentCard(*selected.begin());
        // A trashed note can only be restored: there is no style of it to edit.
        if (card && card->type() == CardType::comment && !card->trashedAt() && m_tree.node(card->id()))
            note = card;
    }
    // A note panned out of the view takes its bar along: clamped into the
    // view, the bar would hang over the toolbar's pills for nothing.
    const CanvasViewport vp = currentViewport();
    QRectF bounds;
    if (note) {
        const CanvasLayerNode* node = m_tree.node(note->id());
        bounds = CanvasNoteLayout::displayBounds(node->frame, node->angle, vp.scale, vp.offset);
        if (!bounds.intersects(QRectF(rect())))
            note.reset();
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
        stackOverlays();
    } else {
        m_styleBar->refresh(); // an undo or another view may have changed the note
    }
    // Beside the turned note where it fits without covering it, else above it, clamped in.
    const QSizeF bar = m_styleBar->sizeHint();
    const QPointF centre = CanvasNoteLayout::toolbarCentre(bounds, QSizeF(size()), bar);
    m_styleBar->setGeometry(QRectF(centre - QPointF(bar.width() / 2, bar.height() / 2), bar).toRect());
}

} // namespace quorvane
