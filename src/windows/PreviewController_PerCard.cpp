// A card's own preview windows ("Smart Views"): open or move at a point,
// resting frames, close one or all.
#include "windows/PreviewController.h"

#include "windows/WindowManager.h"

#include "models/QorCard.h"
#include "platform/settings/AppDefaults.h"
#include "platform/time/Clock.h"
#include "platform/x11/WindowSystem.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/preview/EditedText.h"
#include "views/preview/PreviewPanel.h"
#include "windows/KeysRequest.h"
#include "windows/PanelWindows.h"
#include "viewmodels/PerWindowPreviewState.h"

#include <QApplication>

#include <algorithm>

namespace quorvane {

PreviewPanelWindow* PreviewController::perCardWindow(const QUuid& cardID) const
{
    return m_perCardWindows.value(cardID);
}

PerWindowPreviewState* PreviewController::perCardPreviewState(const QUuid& cardID) const
{
    return m_perCardPreviewStates.value(cardID);
}

std::optional<QUuid> PreviewController::perCardID(const QWidget* window) const
{
    if (!window)
        return std::nullopt;
    for (auto it = m_perCardWindows.cbegin(); it != m_perCardWindows.cend(); ++it) {
        if (it.value() == window)
            return it.key();
    }
    return std::nullopt;
}

void PreviewController::setPerCardCollapsedPreFrame(const QUuid& cardID, std::optional<QRectF> frame)
{
    if (frame)
        m_perCardCollapsedPreFrames.insert(cardID, *frame);
    else
        m_perCardCollapsedPreFrames.remove(cardID);
}

QRectF PreviewController::restingFrame(const QUuid& cardID, const QWidget* window) const
{
    // A collapsed window keeps the frame it had before collapsing.
    if (m_perCardCollapsedPreFrames.contains(cardID))
        return m_perCardCollapsedPreFrames.value(cardID);
    return QRectF(window->geometry());
}

void PreviewController::bringInFront(PreviewPanelWindow* window)
{
    // The preview may still be asking for the keys it was opened with (its
    // card dragged out of the grid at once): it would come back over the
    // window the person made since. Mapped without the keys, a window goes
    // under the focused one; the window manager's own activation raises it,
    // whatever time the application last saw.
    m_previewKeys->cancel();
    window->show();
    window->raise();
    // Dragged out of the grid: the window manager's late focus goes back to
    // the sidebar, whatever window the card was let go over.
    ManagedWindow* board = m_wm.rules().boardWindow();
    m_perCardKeys->start(window, board ? board->windowHandle() : nullptr, 0.05);
}

void PreviewController::openOrMovePerCardSmartView(const std::shared_ptr<QorCard>& requested, QPointF point)
{
    if (!requested)
        return;
    std::shared_ptr<QorCard> card = m_deps.viewModel ? m_deps.viewModel->currentCard(requested->id()) : requested;
    if (!card) {
        if (!requested->modelContext() || requested->isDeleted()) {
            closePerCardSmartView(requested->id());
            return;
        }
        card = requested;
    }
    if (PreviewPanelWindow* window = m_perCardWindows.value(card->id())) {
        QRectF frame(window->geometry());
        frame.moveCenter(point);
        window->setGeometry(frame.toRect());
        bringInFront(window);
        if (m_deps.viewModel)
            m_deps.viewModel->setPerCardWindowFrame(card->id(), restingFrame(card->id(), window));
        return;
    }
    createPerCardSmartView(card, point);
}

void PreviewController::createPerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point)
{
    const QUuid id = card->id();
    if (m_deps.viewModel)
        m_deps.viewModel->recordRecentAccess(id, m_deps.viewModel->clock().now());
    QSizeF size(480, 360);
    if (m_deps.viewModel) {
        const auto frames = m_deps.viewModel->perCardWindowFrames();
        if (frames.contains(id) && frames.value(id).width() > 0 && frames.value(id).height() > 0)
            size = frames.value(id).size();
    }
    auto* window = new PreviewPanelWindow();
    window->setWindowSystem(m_deps.windowSystem);
    window->setWindowTitle(card->resolvedName());
    window->setSeeThrough(m_deps.windowSystem->hasCompositor());
    window->setStaysOnTop(m_wm.alwaysOnTop());
    window->setOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
    window->setSkipTaskbar(true);

    // Centred on the point, kept inside the visible frame of the screen
    // holding the point (else the main screen), in y-up space.
    const QList<ScreenInfo> screens = m_deps.screens->screens();
    const QPointF yUpPoint(point.x(), m_deps.screens->flipHeight() - point.y());
    QRectF frame(yUpPoint.x() - size.width() / 2, yUpPoint.y() - size.height() / 2, size.width(), size.height());
    std::optional<ScreenInfo> screen = ScreenGeometry::screenContaining(yUpPoint, screens);
    if (!screen)
        screen = m_wm.mainScreen();
    if (screen) {
        const QRectF v = screen->visibleFrame;
        frame.moveLeft(std::min(std::max(frame.left(), v.left()), v.right() - frame.width()));
        frame.moveTop(std::min(std::max(frame.top(), v.top()), v.bottom() - frame.height()));
    }
    m_wm.setFrame(window, frame);

    auto* state = new PerWindowPreviewState(&m_wm);
    m_perCardPreviewStates.insert(id, state);
    window->setPreviewState(state);
    PreviewContentRequest request;
    request.card = card;
    request.state = state;
    request.perCard = true;
    QPointer<WindowManager> self = &m_wm;
    request.close = [self, id] {
        if (self)
            self->closePerCardSmartView(id);
    };
    window->setContent(makePreviewContent(request), card->resolvedName());
    watchPreviewWindow(window);
    // The window manager's close (Alt+F4): no question for a card's own window.
    connect(window, &PreviewPanelWindow::closeRequested, this, [this, id] { closePerCardSmartView(id); });
    m_perCardWindows.insert(id, window);
    m_wm.rules().linkAboveBoard(window);
    m_perCardWindowIDs.insert(id);
    notifyChanged();
    bringInFront(window);
    if (m_deps.viewModel)
        m_deps.viewModel->setPerCardWindowFrame(id, QRectF(window->geometry()));
}

void PreviewController::closePerCardSmartView(const QUuid& cardID)
{
    PreviewPanelWindow* window = m_perCardWindows.value(cardID);
    if (!window)
        return;
    if (m_deps.viewModel)
        m_deps.viewModel->setPerCardWindowFrame(cardID, restingFrame(cardID, window));
    m_perCardCollapsedPreFrames.remove(cardID);
    // A card's own window asks nothing: shapes drawn go into the picture, as
    // text being edited is kept.
    QList<QPointer<PreviewPanel>> panels;
    for (PreviewPanel* panel : window->findChildren<PreviewPanel*>())
        panels << panel;
    const QPointer<PreviewPanelWindow> closing = window;
    keepPanelShapes(panels, true);
    // The save may have let a close of the same window through meanwhile.
    if (!closing || m_perCardWindows.value(cardID) != closing)
        return;
    if (PerWindowPreviewState* state = m_perCardPreviewStates.take(cardID)) {
        if (state->isEditable()) {
            keepPerCardText(cardID, *state);
            state->setEditable(false);
            state->setHasUnsavedEdits(false);
            if (m_deps.viewModel)
                m_deps.viewModel->setIsPreviewEditable(false);
        }
        state->deleteLater();
    }
    m_perCardWindows.remove(cardID);
    m_perCardWindowIDs.remove(cardID);
    window->removeEventFilter(&m_wm);
    window->closeNow();
    m_wm.retireWindow(window);
    notifyChanged();
}

void PreviewController::keepPerCardText(const QUuid& cardID, PerWindowPreviewState& state)
{
    if (!state.isEditable() || !state.hasUnsavedEdits())
        return;
    auto card = m_deps.viewModel ? m_deps.viewModel->currentCard(cardID) : nullptr;
    if (!card || card->isDeleted())
        return;
    // Nobody is asked here: a text saved in another window meanwhile stays,
    // and the typed one becomes a card of its own.
    const QString stored = card->stringContent().value_or(QString());
    switch (EditedText::settle(state.textAtEditStart(), state.editingText(), stored, nullptr)) {
    case EditedText::Outcome::write:
        card->setStringContent(state.editingText());
        m_deps.viewModel->saveChanges();
        m_deps.viewModel->saveNow();
        break;
    case EditedText::Outcome::keepBoth:
        EditedText::keepAsCopy(*m_deps.viewModel, *card, state.editingText());
        break;
    case EditedText::Outcome::keepStored:
    case EditedText::Outcome::cancel:
        break;
    }
    // Editing goes on: what is written now is what a later change compares with.
    state.setOriginalContent(state.editingText());
    state.setTextAtEditStart(card->stringContent().value_or(QString()));
    state.setHasUnsavedEdits(false);
}

void PreviewController::closeAllPerCardSmartViews()
{
    const QList<QUuid> ids = m_perCardWindows.keys();
    for (const QUuid& id : ids)
        closePerCardSmartView(id);
    m_perCardCollapsedPreFrames.clear();
}

} // namespace quorvane
