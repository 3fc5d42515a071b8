// The presentation: image cards full screen while every other window is
// hidden, and brought back as they were.
#include "windows/CanvasController.h"

#include "windows/WindowManager.h"

#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "windows/FloatingWindow.h"
#include "windows/PanelWindows.h"
#include "viewmodels/preview/PresentationPanelState.h"
#include "views/preview/PresentationPanel.h"

#include <QApplication>

namespace quorvane {

// A set factory takes over completely: it gets the window and the close callback, and the
// navigation below is then not installed.
QWidget* CanvasController::makePresentationContent(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID,
                                               PresentationPanelWindow* window, std::function<void()> close)
{
    if (m_presentationContentFactory)
        return m_presentationContentFactory(cardIDs, initialCardID, window, std::move(close));
    // The state lives with the window; the panel follows its index.
    auto* state = new PresentationPanelState(cardIDs, initialCardID, window);
    QPointer<QuorvaneViewModel> viewModel = m_deps.viewModel;
    // The panel gets a lookup instead of the cards themselves, so each call asks the view model
    // for the current card and gives null once the view model is gone.
    auto resolve = [viewModel](const QUuid& id) -> std::shared_ptr<QorCard> {
        return viewModel ? viewModel->currentCard(id) : nullptr;
    };
    auto* panel = new PresentationPanel(*state, resolve, *m_deps.notifications, *m_deps.defaults, std::move(close));
    // The window keeps these handlers, so they hold a guarded pointer: an arrow key after the
    // state is destroyed does nothing.
    QPointer<PresentationPanelState> guarded = state;
    window->setNavigation(
        [guarded] {
            if (guarded)
                guarded->moveNext();
        },
        [guarded] {
            if (guarded)
                guarded->movePrevious();
        });
    return panel;
}

// Everything that can refuse the request, no image card left or no screen found, is checked before
// the running presentation is closed, so a refused call leaves that one up.
void CanvasController::presentPresentation(const QList<QUuid>& cardIDs, std::optional<QUuid> initialCardID)
{
    QList<QUuid> kept;
    // Keeps the given order and drops unknown cards, other types and repeats: for A, B, A with B
    // not an image, only A is kept.
    for (const QUuid& id : cardIDs) {
        const auto card = m_deps.viewModel ? m_deps.viewModel->currentCard(id) : nullptr;
        if (card && card->type() == CardType::image && !kept.contains(id))
            kept << id;
    }
    if (kept.isEmpty())
        return;
    std::optional<ScreenInfo> screen = m_wm.screenOf(m_wm.mainWindow());
    if (!screen)
        screen = m_wm.screenOf(m_wm.previews().previewWindow());
    if (!screen)
        screen = m_wm.mainScreen();
    if (!screen)
        return;
    // Closing first brings the hidden windows back, so the snapshot taken further down records
    // their real visibility and not the hidden state of the earlier presentation.
    closePresentation();
    // The starting card may have been filtered out above; the first kept card then stands in for
    // it.
    if (!initialCardID || !kept.contains(*initialCardID))
        initialCardID = kept.first();

    auto* window = new PresentationPanelWindow();
    window->setWindowSystem(m_deps.windowSystem);
    window->setWindowTitle(WindowManager::tr("Presentation"));
    m_wm.setFrame(window, screen->frame);
    QPointer<WindowManager> self = &m_wm;
    auto close = [self] {
        if (self)
            self->canvas().closePresentation();
    };
    window->setOnEscape(close);
    QWidget* content = makePresentationContent(kept, initialCardID, window, close);
    window->setContent(content, WindowManager::tr("%n image(s)", nullptr, int(kept.size())));
    m_presentationWindow = window;
    // Runs before the new window is shown and activated, while the window the person was using can
    // still be recorded as the active one.
    setPresentationInterfaceHidden(true);
    window->showFullScreen();
    window->raise();
    window->activateWindow();
}

void CanvasController::setPresentationInterfaceHidden(bool hidden)
{
    m_suppressPresentationUIVisibility = hidden;
    if (hidden) {
        // Only the first hide takes a snapshot. A repeated call would find the windows already
        // hidden and lose what has to come back.
        if (!m_presentationSnapshot) {
            QList<WindowSnapshot> snapshot;
            for (ManagedWindow* w : m_wm.rules().presentationManagedWindows())
                snapshot << WindowSnapshot{w, w->isVisible(), w->isActiveWindow()};
            m_presentationSnapshot = snapshot;
        }
        // A separate pass, so that hiding one window cannot change what is recorded for the next.
        for (ManagedWindow* w : m_wm.rules().presentationManagedWindows())
            w->hide();
    } else {
        restorePresentationUIVisibilitySnapshot();
    }
    m_wm.panels().updateToolbarVisibility();
}

void CanvasController::restorePresentationUIVisibilitySnapshot()
{
    if (!m_presentationSnapshot)
        return;
    // The member is emptied before any window is shown, so a nested call finds nothing left to
    // restore.
    const QList<WindowSnapshot> snapshot = *m_presentationSnapshot;
    m_presentationSnapshot.reset();
    // Guarded: a window closed during the presentation is gone, and one no
    // longer managed (a closed card window) does not come back as an orphan.
    const QList<ManagedWindow*> managed = m_wm.rules().presentationManagedWindows();
    for (const WindowSnapshot& s : snapshot) {
        if (s.window && s.wasVisible && managed.contains(s.window.data()))
            s.window->show();
    }
    // A second pass, once all the windows are shown, so the formerly active one ends up in front
    // of the others.
    for (const WindowSnapshot& s : snapshot) {
        if (s.window && s.wasVisible && s.wasKeyWindow && managed.contains(s.window.data())) {
            s.window->raise();
            s.window->activateWindow();
            break;
        }
    }
}

void CanvasController::closePresentation()
{
    if (PresentationPanelWindow* window = m_presentationWindow) {
        // Cleared before close(), so a call that comes back here while the window closes does not
        // close and retire it twice.
        m_presentationWindow = nullptr;
        window->close();
        m_wm.retireWindow(window);
    }
    // Also runs with no presentation open: without a snapshot the restore returns at once, and
    // only the flag and the toolbar are brought up to date.
    m_suppressPresentationUIVisibility = false;
    restorePresentationUIVisibilitySnapshot();
    m_wm.panels().updateToolbarVisibility();
}

} // namespace quorvane
