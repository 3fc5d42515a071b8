/*
 * Paints the part of the card grid that needs redrawing and chooses the message shown when there
 * are no cards. An empty grid ends after the background with that message. Otherwise the cells
 * touching the dirty area are collected, cards still in motion are added, and leaving cards are
 * drawn first so that the others land on top. Rectangles are kept in content coordinates and lose
 * the scroll offset just before drawing. One tile budget spans the main loop, and a paint that
 * defers tiles asks for another.
 */
#include "views/grid/SidebarGridView.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/grid/CardViewEnvironment.h"
#include "views/players/GifPlayback.h"
#include "views/players/VideoCardPlayer.h"
#include "views/players/VideoSurface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace quorvane {

SidebarEmptyState::Reason SidebarGridView::emptyReason() const
{
    // An empty Trash is empty whatever the search or filters say.
    const bool trash = m_board.explorerTarget().kind() == ExplorerTarget::Kind::trash;
    if (trash && !m_board.hasTrashedCards())
        return SidebarEmptyState::Reason::emptyTrash;
    // Search is tested before filters, so with both active the message speaks of the search. A
    // trash that does hold cards also comes through here.
    if (m_board.hasActiveSidebarSearch())
        return SidebarEmptyState::Reason::searched;
    if (m_board.hasActiveSidebarFilters())
        return SidebarEmptyState::Reason::filtered;
    // The trash gets here only when it holds cards and neither a search nor a filter is active.
    return trash ? SidebarEmptyState::Reason::emptyTrash : SidebarEmptyState::Reason::noCards;
}

void SidebarGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(event->rect(), pal.color(QPalette::Window));
    QColor secondary = pal.color(QPalette::WindowText);
    secondary.setAlphaF(0.55);

    if (m_displayCards.empty()) {
        SidebarEmptyState::paint(painter, QRectF(viewport()->rect()), secondary, pal.color(QPalette::WindowText),
                                 emptyReason());
        return;
    }

    // Adding the offset turns viewport coordinates into content ones, subtracting it turns them
    // back. With a vertical offset of 300, a dirty strip at y 0 to 100 asks the layout for cells
    // at 300 to 400.
    const QPointF offset(scrollOffset());
    const QRectF dirty = QRectF(event->rect()).translated(offset);
    // Read once so that all cells of this paint agree. While it holds, live animation and video
    // frames and the hover buttons are held back too.
    const bool skeleton = m_environment.isAnyWindowResizing();
    const bool allowDelete = isShowDeleteAllowed();
    const bool textPreview = textCardPreviewEnabled();
    const bool showName = m_board.showSidebarCardName();
    const bool showInfo = m_board.showSidebarCardInfo();
    const SidebarCardInfoField infoField = m_board.selectedSidebarCardInfoField();
    // What every cell of this paint shares, leaving cards included.
    const auto cellInput = [&](const QorCard* card) {
        // Selection, hover, the delete button and the skeleton keep their defaults here. Only the
        // main loop sets them, so a leaving card shows none of them.
        SidebarCardCell::Input input;
        input.card = card;
        input.isCompact = m_layout.isCompact();
        input.fillsAvailableFrame = m_layout.isHorizontal();
        input.textCardPreview = textPreview;
        input.showName = showName;
        input.showInfo = showInfo;
        input.infoField = infoField;
        input.accent = pal.color(QPalette::Highlight);
        input.windowBackground = pal.color(QPalette::Base);
        input.foreground = pal.color(QPalette::WindowText);
        return input;
    };

    // The flag is read and cleared in one step, so just one paint after a reflow gets the special
    // budget. A paint of the empty grid returns earlier and leaves the flag set.
    SidebarCardCell::TileBudget budget = std::exchange(m_firstFrameAfterReflow, false)
        ? SidebarCardCell::TileBudget::firstAfterRelayout()
        : SidebarCardCell::TileBudget();
    std::vector<int> indices = m_layout.indicesIntersecting(dirty);
    if (m_layoutMotion) {
        // Moving cards are drawn where they are on their way, which may be
        // outside the area their final places cover.
        for (auto it = m_moveFrom.cbegin(); it != m_moveFrom.cend(); ++it) {
            const int index = indexOf(it.key());
            // A negative index means the card is no longer displayed. The search keeps a card from
            // being drawn twice, which would show while it is partly transparent.
            if (index >= 0 && std::find(indices.begin(), indices.end(), index) == indices.end())
                indices.push_back(index);
        }
        // Leaving cards fade out as appearing ones fade in: at progress 0.25 the former are drawn
        // at 0.75 and the latter at 0.25.
        const double fade = 1.0 - layoutMotionProgress();
        for (const Leaving& leaving : m_leaving) {
            const QRectF tile = leaving.rect.translated(-offset);
            if (fade <= 0.0 || !tile.intersects(QRectF(event->rect())))
                continue;
            const CardSnapshot snapshot = CardSnapshot::from(*leaving.card, m_layout.isCompact());
            SidebarCardCell::Input input = cellInput(leaving.card.get());
            input.snapshot = &snapshot;
            input.picture = leaving.picture;
            painter.save();
            painter.setOpacity(fade);
            // The two null pointers stand where the main loop hands over a cell's cached data; a
            // leaving card has no such cache and takes no share of the budget.
            SidebarCardCell::paint(painter, tile, input, nullptr, nullptr);
            painter.restore();
        }
    }

    for (int index : indices) {
        const CardPtr& card = m_displayCards[size_t(index)];
        const QRectF shown = shownContentRect(index).translated(-offset);
        const double cardOpacity = m_appearing.contains(card->id()) ? layoutMotionProgress() : 1.0;
        painter.save();
        painter.setOpacity(cardOpacity);
        QRectF tile = shown;
        if (m_layoutMotion) {
            // A card changing size on its way is the tile it was drawn as
            // stretched: no tile is drawn anew at every size it passes.
            const auto from = m_moveFrom.constFind(card->id());
            const QRectF start = from == m_moveFrom.cend() ? QRectF() : from->translated(-offset);
            // A card without an earlier place has an empty start, which also rules out a division
            // by zero below. A card that only moves needs no stretching.
            if (!start.isEmpty() && start.size() != shown.size()) {
                // The last call acts on points first. With a start of 100x50 at (10,20) and a
                // shown tile of 150x75 at (40,60), both scales are 1.5 and the corner (110,70)
                // goes to (100,50), then (150,75), then (190,135), the far corner of the shown
                // tile.
                painter.translate(shown.topLeft());
                painter.scale(shown.width() / start.width(), shown.height() / start.height());
                painter.translate(-start.topLeft());
                tile = start;
            }
        }
        if (card->isPlaceholder()) {
            SidebarCardCell::paintDropPlaceholder(painter, tile, *card, m_layout.isCompact(),
                                                  pal.color(QPalette::Highlight), secondary);
            // Leaving the loop body early must still undo the save made at its top.
            painter.restore();
            continue;
        }
        const auto cell = m_cells.value(card->id());
        SidebarCardCell::Input input = cellInput(card.get());
        input.isSelected = m_selection.contains(card->id());
        input.showDeleteButton = allowDelete;
        input.showsSkeleton = skeleton;
        input.isHovered = m_hovered == card->id();
        // Declared outside the branch because the input holds its address until the cell is
        // painted.
        CardSnapshot fallback;
        if (cell) {
            input.snapshot = &cell->loader->snapshot();
            input.picture = cell->loader->image();
            // A played animation shows its engine's frame instead of the first.
            if (cell->gif && !cell->gif->currentFrame().isNull() && !skeleton)
                input.picture = cell->gif->currentFrame();
            // So does a played video, with the frame it shows.
            if (m_videoPlayer && m_videoPlayer->property("cardID").value<QUuid>() == card->id() && !skeleton) {
                if (QImage frame = m_videoPlayer->surface()->currentImage(); !frame.isNull())
                    input.picture = std::move(frame);
            }
            input.textPreview = cell->loader->textPreview();
        } else {
            fallback = CardSnapshot::from(*card, m_layout.isCompact());
            input.snapshot = &fallback;
        }
        SidebarCardCell::paint(painter, tile, input, cell ? &cell->prepared : nullptr, cell ? &cell->tile : nullptr,
                               &budget);
        const double buttonOpacity = hoverButtonOpacity(card->id());
        if (buttonOpacity > 0.0 && !skeleton && card->type() == CardType::video
            && !(m_videoPlayer && m_videoPlayer->property("cardID").value<QUuid>() == card->id())) {
            // The play button of a video cell that has no player yet.
            const QRectF button = videoButtonRect(tile);
            painter.save();
            // setOpacity replaces the current value instead of multiplying it, so the card's own
            // opacity is worked in again: 0.5 and 0.4 give 0.2.
            painter.setOpacity(cardOpacity * buttonOpacity);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(button, 8, 8);
            painter.fillPath(shape, QColor(0, 0, 0, 51));
            QPainterPath triangle;
            const QPointF c = button.center();
            triangle.moveTo(c + QPointF(-4, -6.5));
            triangle.lineTo(c + QPointF(6.5, 0));
            triangle.lineTo(c + QPointF(-4, 6.5));
            triangle.closeSubpath();
            painter.fillPath(triangle, Qt::white);
            painter.restore();
        }
        // Whether the image is animated is known from the loader, so a card without a cell gets no
        // button.
        if (buttonOpacity > 0.0 && cell && !skeleton && cell->loader->snapshot().isAnimatedImage) {
            painter.save();
            painter.setOpacity(cardOpacity * buttonOpacity);
            GifPlayButton::paint(painter, gifButtonRect(tile), cell->gif && cell->gif->isPlaying(), 10.0);
            painter.restore();
        }
        // Drops the opacity and the stretch, which would otherwise carry over to the next card.
        painter.restore();
    }
    // Tiles left for later are drawn in the next frames, a share at a time.
    if (budget.deferred)
        viewport()->update();
}

} // namespace quorvane
