#include "views/canvas/CanvasView.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/canvas/CanvasCropEditor.h"
#include "views/canvas/CanvasStatusOverlays.h"
#include "views/canvas/CanvasThumbnailProgress.h"
#include "views/canvas/CanvasToolbar.h"
#include "views/canvas/CanvasWindowState.h"
#include "views/canvas/CommentCanvasEditor.h"
#include "views/canvas/CommentStyleToolbar.h"
#include "views/canvas/QuickMenuOverlay.h"
#include "views/panels/SidePanelFrame.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace quorvane {

// The screen of canvas mode around the cards: what sits over them and in
// which order, and the window's translucency.

void CanvasView::observeScreen()
{
    m_badges = new CanvasStatusBadges(this);
    m_ghostIndicator = new CanvasGhostIndicator(this);
    m_importing = new CanvasImportingOverlay(this);
    if (CanvasWindowState* window = m_services.window)
        m_connections.push_back(connect(window, &CanvasWindowState::changed, this, [this] { refreshScreenOverlays(); }));
    refreshScreenOverlays();
    stackOverlays();
}

void CanvasView::startThumbnailPassForShow()
{
    // The pass's progress shows from the first moment, and its count takes
    // in the pictures the canvas makes for itself meanwhile; its own jobs
    // wait for the canvas's, so they never delay the cards on screen.
    // Listing a large board's cards for it waits for a turn of its own.
    if (!m_services.restartThumbnailPass)
        return;
    afterFirstFrame([this] {
        if (isVisible())
            m_services.restartThumbnailPass(m_board.canvasCards());
    });
}

std::vector<QWidget*> CanvasView::overlayStack() const
{
    // Bottom to top: the quick menu right over the cards, the floating
    // toolbar, the crop editor with its controls, the status badges, the
    // note editor, the note's style bar, the thumbnail progress, the ghost
    // indicator; the importing overlay lies over all of it.
    std::vector<QWidget*> stack{m_quickMenu, m_toolbar, m_cropEditor, m_badges, m_noteEditor};
    if (m_styleBar)
        stack.push_back(m_styleBar.data());
    stack.push_back(m_progress);
    stack.push_back(m_ghostIndicator);
    stack.push_back(m_importing);
    return stack;
}

void CanvasView::stackOverlays()
{
    for (QWidget* overlay : overlayStack()) {
        if (overlay)
            overlay->raise();
    }
}

void CanvasView::refreshScreenOverlays()
{
    if (!m_badges)
        return;
    const double opacity = std::clamp(m_state.canvasOpacity(), 0.1, 1.0);
    const bool ghost = m_services.window && m_services.window->isGhostMode();
    m_badges->setState(m_state.isCanvasLocked(), ghost, opacity);
    fadeOverlays(opacity);
    m_toolbar->setBadgeInset(m_badges->isVisibleTo(this) ? m_badges->width() : 0);
    m_ghostIndicator->setGhostMode(ghost);
    const bool indicator = m_services.window && m_services.window->showsGhostIndicator();
    if (indicator) {
        const QSize hint = m_ghostIndicator->sizeHint();
        m_ghostIndicator->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
    m_ghostIndicator->setVisible(indicator);
    m_importing->setGeometry(rect());
    m_importing->setVisible(m_board.isCopyingImages());
}

void CanvasView::fadeOverlays(double opacity)
{
    if (opacity == m_overlayOpacity)
        return;
    m_overlayOpacity = opacity;
    // The overlays fade with the cards; the badges draw faded themselves and
    // the importing overlay stays opaque. An effect costs an offscreen pass,
    // so a fully opaque canvas has none. The bars over a translucent
    // background take no effect of their own: under one Qt draws their parts
    // shifted by their margins. The floating toolbar fades its pills one by
    // one; a note's style bar keeps full strength.
    if (m_toolbar)
        m_toolbar->setFade(opacity);
    for (QWidget* overlay : overlayStack()) {
        if (!overlay || overlay == m_badges || overlay == m_importing
            || overlay->testAttribute(Qt::WA_TranslucentBackground))
            continue;
        if (opacity >= 1.0) {
            overlay->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(overlay);
            overlay->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

void CanvasView::makeWindowTranslucent()
{
    // The desktop shows through the canvas's backdrop and through the whole
    // canvas at a lower opacity. A window's visual is chosen when it is
    // created, so only a window not yet shown can take it.
    QWidget* top = window();
    // A new window (a compositor came or went): the layer drawn over the old
    // one's backdrop is drawn again.
    invalidateStatic();
    if (top == this)
        return;
    // The canvas paints its whole window: a side panel open on it, moved
    // along into a new window, must not cut that window to itself.
    SidePanelFrame::keepWindowWhole(top);
    if (top->testAttribute(Qt::WA_WState_Created) || top->testAttribute(Qt::WA_TranslucentBackground))
        return;
    setWindowBackdrop(top, isSeeThrough());
}

void CanvasView::setWindowBackdrop(QWidget* window, bool seeThrough)
{
    // Without a compositor the window paints its own opaque backdrop.
    window->setAttribute(seeThrough ? Qt::WA_TranslucentBackground : Qt::WA_NoSystemBackground);
}

} // namespace quorvane
