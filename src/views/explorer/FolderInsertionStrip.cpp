/*
 * Turns a folder drag over the gap between two rows into a move, choosing among several targets by
 * the pointer's x. The view model's dragging folder decides whether the strip accepts drops at
 * all, and its change signal keeps that in line. Enter and move events store the resolved target's
 * id, painting looks it up again, and a drop resolves the position afresh before the feedback is
 * cleared.
 */
#include "views/explorer/FolderInsertionStrip.h"

#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/explorer/ExplorerFolderDragPayload.h"
#include "views/panels/SidePanelTheme.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace quorvane {

bool performFolderStripDrop(QuorvaneViewModel& viewModel, const FolderInsertionTargets& sortedTargets, double x,
                            const QMimeData* mime, bool fromThisProcess)
{
    const auto target = resolvedInsertionTarget(sortedTargets, x);
    if (!target)
        return false;
    const qint64 targetNumber = target->targetFolder->numericID();
    if (const auto dragging = viewModel.draggingFolderID()) {
        // A folder dropped on a place beside itself moves nothing, and the drag state stays as it
        // was.
        if (*dragging == targetNumber)
            return false;
        viewModel.setDraggingFolderID(std::nullopt);
        viewModel.moveFolder(*dragging, targetNumber, target->placement);
        return true;
    }
    // The in-app drag state expired: fall back to the payload, but only from
    // our own process, since another instance's numbers mean other folders.
    if (!fromThisProcess || !mime || !mime->hasFormat(ExplorerFolderDragPayload::contentType))
        return false;
    const auto payload = ExplorerFolderDragPayload::decode(mime->data(ExplorerFolderDragPayload::contentType));
    if (payload.ok() && payload.value().folderID() != targetNumber) {
        viewModel.setDraggingFolderID(std::nullopt);
        viewModel.moveFolder(payload.value().folderID(), targetNumber, target->placement);
    }
    return true;
}

FolderInsertionStrip::FolderInsertionStrip(QuorvaneViewModel& viewModel, FolderInsertionTargets targets,
                                           QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_sortedTargets(sortedInsertionTargets(std::move(targets)))
{
    setFixedHeight(stripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_dark = SidePanelTheme::fromPalette(palette()).dark;
    connect(&m_viewModel, &QuorvaneViewModel::changed, this, &FolderInsertionStrip::followDragState);
    // A strip built while a drag is under way gets no signal for its start, so the state is read
    // once here.
    followDragState();
}

void FolderInsertionStrip::setDarkTheme(bool dark)
{
    m_dark = dark;
    update();
}

void FolderInsertionStrip::followDragState()
{
    const bool dragging = m_viewModel.draggingFolderID().has_value();
    // Drops are off outside a folder drag, so other drags pass the strip by.
    setAcceptDrops(dragging);
    // Clears a highlight left by a drag that ended elsewhere; the test avoids a repaint on every
    // unrelated change.
    if (!dragging && (m_isTargeted || m_activeTargetID))
        resetFeedback();
}

void FolderInsertionStrip::resetFeedback()
{
    m_isTargeted = false;
    m_activeTargetID.reset();
    update();
}

void FolderInsertionStrip::target(double x)
{
    m_isTargeted = true;
    const auto resolved = resolvedInsertionTarget(m_sortedTargets, x);
    // Without a resolved target the strip still counts as targeted, and only the pale line is
    // painted.
    m_activeTargetID = resolved ? std::optional<QString>(resolved->id()) : std::nullopt;
    update();
}

void FolderInsertionStrip::dragEnterEvent(QDragEnterEvent* event)
{
    // Both are needed: a folder drag known to the view model and the folder format in the data.
    if (!m_viewModel.draggingFolderID() || !event->mimeData()->hasFormat(ExplorerFolderDragPayload::contentType)) {
        event->ignore();
        return;
    }
    target(event->position().x());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FolderInsertionStrip::dragMoveEvent(QDragMoveEvent* event)
{
    target(event->position().x());
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void FolderInsertionStrip::dragLeaveEvent(QDragLeaveEvent*)
{
    resetFeedback();
}

void FolderInsertionStrip::dropEvent(QDropEvent* event)
{
    // Qt gives a source object only for drags begun in this application, which is what the last
    // argument asks.
    const bool taken = performFolderStripDrop(m_viewModel, m_sortedTargets, event->position().x(),
                                              event->mimeData(), event->source() != nullptr);
    resetFeedback();
    if (taken) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void FolderInsertionStrip::paintEvent(QPaintEvent*)
{
    if (m_sortedTargets.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto pill = [&](double leading, double height, const QColor& color) {
        // The pill runs from its indentation to the right edge; 3 px in the 4 px strip leaves 0.5
        // px above and below.
        const QRectF rect(leading, (this->height() - height) / 2.0, width() - leading, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(rect, height / 2.0, height / 2.0);
    };
    if (m_isTargeted) {
        const SidePanelTheme theme{m_dark};
        // Pale track from the first sorted target's indentation, drawn first so the accent pill
        // lies over it.
        pill(m_sortedTargets.front().leadingX(), 2.0, theme.dark ? QColor(255, 255, 255, 38) : theme.hoverFill());
        for (const auto& candidate : m_sortedTargets) {
            if (m_activeTargetID && candidate.id() == *m_activeTargetID) {
                QColor accent = SidePanelTheme::accent();
                accent.setAlphaF(0.95f);
                pill(candidate.leadingX(), 3.0, accent);
                break;
            }
        }
    }
}

} // namespace quorvane
