// The shared preview window: showing a card, the "Save Changes?" question,
// maximizing, closing and keeping its frame; the hover peek in it.
#include "windows/PreviewController.h"

#include "windows/WindowManager.h"

#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/x11/WindowSystem.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/time/Clock.h"
#include "platform/settings/AppDefaults.h"
#include "platform/time/Clock.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/folders/AlertPresenter.h"
#include "windows/DockGeometry.h"
#include "windows/FloatingWindow.h"
#include "windows/KeysRequest.h"
#include "windows/PanelWindows.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "windows/PreviewPanelHosts.h"
#include "views/preview/EditedText.h"
#include "views/preview/PreviewPanel.h"
#include "platform/x11/GestureKeys.h"

#include <QApplication>
#include <QEventLoop>
#include <QDateTime>

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvane {

namespace {

// A null card gives an empty text, so showPreviewInternal can pass on its card unchecked.
QString previewPlaceholderText(const std::shared_ptr<QorCard>& card)
{
    return card ? card->resolvedName() : QString();
}

// The shape saves a way out of the application waits for.
class ShapeSaves {
public:
    // Adds a panel to the list that start() and finish() go through. The card's id is copied now,
    // because the panel may be destroyed before finish() has to name the card in the log; a panel
    // without a card gets a null id.
    void follow(PreviewPanel* panel)
    {
        m_saves.push_back({panel, panel->card() ? panel->card()->id() : QUuid(), std::nullopt});
        // The index stays right because entries are only appended; a pointer into the vector would
        // dangle once push_back reallocates.
        const size_t index = m_saves.size() - 1;
        // Kept by index: a capture's preview closes once its save delivered it.
        QObject::connect(panel, &PreviewPanel::saveFinished, &m_watch,
                         [this, index](EditedImageSaver::Outcome outcome) { m_saves[index].outcome = outcome; });
    }
    // Starts the saves not under way yet; `attended` false: failures are only logged.
    void start(bool attended)
    {
        for (const Save& save : m_saves) {
            if (save.panel)
                save.panel->saveShapesBeforeLeaving(attended);
        }
    }
    // Waits for every save to end; false when shapes were left unsaved.
    bool finish()
    {
        // A panel that has been destroyed counts as finished, so a preview closing itself after
        // its save does not keep the loop below waiting.
        const auto underWay = [this] {
            return std::any_of(m_saves.cbegin(), m_saves.cend(),
                               [](const Save& save) { return save.panel && save.panel->isSavingShapes(); });
        };
        // The picture is drawn and encoded on a worker and put in place on
        // this thread. Events, not an event loop of its own: a second signal
        // ending the application's loop must not cut the save short.
        while (underWay())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bool saved = true;
        for (const Save& save : m_saves) {
            // A living panel is judged by what it still holds, a destroyed one by its last
            // reported outcome. So a living panel with no unsaved shapes passes without any
            // outcome, while a panel that went away before reporting one counts as unsaved.
            if (save.panel ? !save.panel->hasUnsavedShapes() : endedSaved(save.outcome))
                continue;
            // A failed save has said so itself (an alert when attended).
            logInfo(QStringLiteral("Shapes drawn in a preview of card %1 were not saved")
                        .arg(save.card.toString(QUuid::WithoutBraces)));
            // The loop goes on after a failure, so each unsaved card gets its own log line.
            saved = false;
        }
        return saved;
    }

private:
    // One followed panel. The QPointer turns null when the panel is destroyed, and the outcome
    // stays empty until saveFinished arrives.
    struct Save {
        QPointer<PreviewPanel> panel;
        QUuid card;
        std::optional<EditedImageSaver::Outcome> outcome;
    };
    // An empty optional equals none of the three outcomes, so "nothing reported" gives false.
    static bool endedSaved(std::optional<EditedImageSaver::Outcome> outcome)
    {
        return outcome == EditedImageSaver::Outcome::savedInPlace ||
               outcome == EditedImageSaver::Outcome::createdCard ||
               outcome == EditedImageSaver::Outcome::deliveredCapture;
    }

    // Receiver of the saveFinished connections. They end with it, so a lambda holding this
    // object's address cannot run once a ShapeSaves has left its scope. As a QObject it also makes
    // the class uncopyable, which keeps that address valid.
    QObject m_watch;
    std::vector<Save> m_saves;
};

} // namespace

// The shared window and the cards' own windows have separate key requests, so showPreviewInternal
// can call off the one while starting the other.
PreviewController::PreviewController(WindowManager& manager)
    : WindowManagerPart(manager), m_hoverEnd(m_deps.scheduler),
      m_previewKeys(std::make_unique<KeysRequest>(m_deps.windowSystem, m_deps.scheduler)),
      m_perCardKeys(std::make_unique<KeysRequest>(m_deps.windowSystem, m_deps.scheduler))
{
    // One state serves each card shown in the shared window and outlives the window, which is
    // destroyed on closing and built anew. Whatever must not carry over to the next preview has to
    // be reset by hand, as closePreviewInternal does.
    m_sharedPreviewState = new PerWindowPreviewState(&m_wm);
}

// Defined here, where KeysRequest is a complete type, as the unique_ptr members need for their
// deletion.
PreviewController::~PreviewController() = default;

void PreviewController::setShowPreviewInfo(bool value)
{
    publish(m_showPreviewInfo, value);
}

// Moves only the point. The pointer subscription and m_hoverPreviewCardID stay as they are; ending
// a peek is the work of hideHoverPreview.
void PreviewController::setHoverFocusPoint(std::optional<QPointF> point)
{
    publish(m_hoverFocusPoint, point);
}

// Zero means "not subscribed", so a second call does nothing. The peek's point and card are left
// alone.
void PreviewController::stopPeekWatch()
{
    if (m_peekPointerSubscription)
        m_deps.pointer->unsubscribe(m_peekPointerSubscription);
    m_peekPointerSubscription = 0;
}

// Asks in a modal alert and returns the choice without acting on it; saving or restoring the text
// is up to the caller. With no alert presenter the answer is Cancel, which makes callers stop and
// leaves the edits in place.
PreviewController::EditsAnswer PreviewController::askAboutUnsavedEdits()
{
    if (!m_deps.alerts)
        return EditsAnswer::Cancel;
    AlertDescription alert;
    alert.style = AlertDescription::Style::warning;
    alert.messageText = WindowManager::tr("Save Changes?");
    alert.informativeText = WindowManager::tr("You have unsaved changes. Do you want to save them before continuing?");
    // The order counts: the answer is read by position below, 0 for saving and 1 for dropping the
    // edits. Any other response falls through to Cancel.
    alert.buttons = {WindowManager::tr("Save"), WindowManager::tr("Don't Save"), WindowManager::tr("Cancel")};
    AlertPlacement placement;
    placement.centred = true;
    placement.keepInFront = true;
    const AlertResponse answer = m_deps.alerts->runModal(alert, placement, {});
    if (answer.isButton(0))
        return EditsAnswer::Save;
    if (answer.isButton(1))
        return EditsAnswer::DontSave;
    return EditsAnswer::Cancel;
}

// Ends editing in the shared state and in the view model, which keeps its own editable flag. The
// texts are not touched, so they must be saved or put back first: once the unsaved flag is down,
// closing and switching cards no longer ask.
void PreviewController::clearPreviewEditFlags()
{
    PerWindowPreviewState& state = *m_sharedPreviewState;
    state.setHasUnsavedEdits(false);
    state.setEditable(false);
    state.setAutoEnterImageEditMode(false);
    if (m_deps.viewModel)
        m_deps.viewModel->setIsPreviewEditable(false);
}

// Writes the edited text to the card named by m_currentPreviewCardID. The result tells whether the
// caller may go on, not whether the text was written: false comes only from a cancelled conflict.
// The edit flags are left for the caller to clear. With `mayAsk` false no alert is shown.
bool PreviewController::savePreviewEdits(bool mayAsk)
{
    std::shared_ptr<QorCard> card;
    if (m_deps.viewModel && m_currentPreviewCardID)
        card = m_deps.viewModel->currentCard(*m_currentPreviewCardID);
    // A card that is gone still returns true at the end of this branch; false would make Save
    // refuse to close the preview or to switch cards.
    if (!card || card->isDeleted()) {
        logFailure(QStringLiteral("save the preview's text"), QStringLiteral("its card is no longer on the board"));
        if (mayAsk && m_deps.alerts) {
            AlertDescription alert;
            alert.style = AlertDescription::Style::warning;
            alert.messageText = WindowManager::tr("Failed to Save Changes");
            alert.informativeText = WindowManager::tr("The card was removed from the board, so its text could not be saved.");
            alert.buttons = {WindowManager::tr("OK")};
            m_deps.alerts->runModal(alert, AlertPlacement{true, true}, {});
        }
        return true;
    }
    const PerWindowPreviewState& state = *m_sharedPreviewState;
    // Three texts go in: the one editing began with, the edited one and the one stored now. The
    // first and last together show whether the card was changed elsewhere during the edit. From
    // here on the view model is not null, since the card came from it.
    switch (EditedText::settle(state.textAtEditStart(), state.editingText(), card->stringContent().value_or(QString()),
                               mayAsk ? m_deps.alerts : nullptr)) {
    case EditedText::Outcome::cancel:
        return false;
    case EditedText::Outcome::keepStored:
        return true;
    // Returns before the write below, so the card keeps its stored text and the edited one lives
    // on in the copy.
    case EditedText::Outcome::keepBoth:
        EditedText::keepAsCopy(*m_deps.viewModel, *card, state.editingText());
        return true;
    case EditedText::Outcome::write:
        break;
    }
    card->setStringContent(state.editingText());
    // The board saves only what is marked changed: mark it first, or the
    // text would wait in memory and be lost at quit.
    m_deps.viewModel->saveChanges();
    m_deps.viewModel->saveNow();
    return true;
}

// Settles what is unsaved in the shared preview and the per-card windows before leaving. The
// question comes before any new save, so Cancel leaves the edits as they were. False means the
// person cancelled or some shapes could not be saved; the text is already written in the latter
// case.
bool PreviewController::settleUnsavedEdits(bool mayAsk)
{
    PerWindowPreviewState& state = *m_sharedPreviewState;
    // Read once, so that the question, its branches and the clearing of the flags go by the same
    // value.
    const bool text = state.hasUnsavedEdits();
    // Shapes drawn and not saved; a save already under way (the person's
    // own Save) is waited for, not asked about.
    QList<QPointer<PreviewPanel>> drawn;
    ShapeSaves saves;
    for (const QPointer<PreviewPanel>& panel : openPreviewPanels()) {
        // Tested first: a panel that is saving and also reports unsaved shapes is waited for
        // instead of being asked about.
        if (panel->isSavingShapes())
            saves.follow(panel);
        else if (panel->hasUnsavedShapes())
            drawn << panel;
    }
    // One question covers the text and the shapes of the panels gathered above. If the only work
    // left is a save already running, nobody is asked.
    if (text || !drawn.isEmpty()) {
        // The same question as switching card or closing the preview; with
        // nobody to ask (logout, SIGTERM) the edits are kept.
        switch (mayAsk ? askAboutUnsavedEdits() : EditsAnswer::Save) {
        case EditsAnswer::Cancel:
            return false;
        case EditsAnswer::Save:
            // The text goes first because its conflict alert can still be cancelled. Returning
            // here means no shape save has been started yet.
            if (text && !savePreviewEdits(mayAsk))
                return false;
            // The alerts above let events run, so a panel gathered before them may be gone by now;
            // hence the check on each pointer.
            for (const QPointer<PreviewPanel>& panel : std::as_const(drawn)) {
                if (panel)
                    saves.follow(panel);
            }
            break;
        case EditsAnswer::DontSave:
            // Puts back the text from before the edit, since the shared state outlives the window
            // and would otherwise keep the rejected one.
            if (text)
                state.setEditingText(state.originalContent());
            for (const QPointer<PreviewPanel>& panel : std::as_const(drawn)) {
                if (panel)
                    panel->discardShapes();
            }
            break;
        }
        // Reached after Save or Don't Save only; Cancel has returned by then and keeps its flags.
        if (text)
            clearPreviewEditFlags();
    }
    // Started here but waited for at the very end, so the texts and drafts below are handed over
    // before finish() lets events run and panels close.
    saves.start(mayAsk);
    for (auto it = m_perCardPreviewStates.cbegin(); it != m_perCardPreviewStates.cend(); ++it) {
        if (it.value())
            keepPerCardText(it.key(), *it.value());
    }
    // Names and notes being typed reach their cards when a panel goes; the
    // panels may outlive the last save.
    for (const QPointer<PreviewPanel>& panel : openPreviewPanels())
        panel->persistDrafts();
    return saves.finish();
}

void PreviewController::keepSelectionOnShownCard(const QUuid& requested)
{
    // The grid or the keys selected the card asked for before asking to show
    // it; the preview stays on its card, and so does the selection.
    if (!m_deps.viewModel || !m_currentPreviewCardID || *m_currentPreviewCardID == requested ||
        m_deps.viewModel->selectedCardID() != requested)
        return;
    // Reached only while the selection is still the refused card. With A in the preview and B
    // selected, refusing B selects A again; had the selection moved on to C meanwhile, it would
    // stay on C.
    m_deps.viewModel->setSelectedCardID(*m_currentPreviewCardID);
}

// Saves the shapes of the given panels without asking first, and blocks until the saves end while
// events keep running. Null panels and those with nothing drawn are skipped; if none is left the
// result is true at once.
bool PreviewController::keepPanelShapes(const QList<QPointer<PreviewPanel>>& panels, bool attended)
{
    ShapeSaves saves;
    for (const QPointer<PreviewPanel>& panel : panels) {
        if (panel && (panel->isSavingShapes() || panel->hasUnsavedShapes()))
            saves.follow(panel);
    }
    saves.start(attended);
    return saves.finish();
}

// Collects the panels of the shared window and the per-card windows at any depth below them. They
// come as QPointers because callers run alerts and events while holding the list.
QList<QPointer<PreviewPanel>> PreviewController::openPreviewPanels() const
{
    // The shared window is null while no preview exists; the loop below skips null entries.
    QList<QWidget*> windows{m_previewWindow};
    for (const QPointer<PreviewPanelWindow>& window : std::as_const(m_perCardWindows))
        windows << window;
    QList<QPointer<PreviewPanel>> panels;
    for (QWidget* window : std::as_const(windows)) {
        if (!window)
            continue;
        for (PreviewPanel* panel : window->findChildren<PreviewPanel*>())
            panels << panel;
    }
    return panels;
}

// Shows a card because it was asked for, unlike a peek: it becomes the current card and its window
// asks for the keys. Text edits of the card shown before are settled first, and a Cancel at that
// point leaves the preview as it was.
void PreviewController::showPreview(const std::shared_ptr<QorCard>& requested, bool opensInEditMode,
                                bool recordsRecentAccess)
{
    if (!requested)
        return;
    // The view model's own object is preferred, so that later edits reach the card on the board.
    // If it knows none, the object handed in is shown.
    std::shared_ptr<QorCard> card = requested;
    if (m_deps.viewModel) {
        if (auto live = m_deps.viewModel->currentCard(requested->id()))
            card = live;
    }
    PerWindowPreviewState& state = *m_sharedPreviewState;
    // Must come before m_currentPreviewCardID changes: savePreviewEdits looks up its target by
    // that id, and the old text would otherwise be written to the new card.
    if (state.hasUnsavedEdits()) {
        switch (askAboutUnsavedEdits()) {
        case EditsAnswer::Cancel:
            keepSelectionOnShownCard(card->id());
            return;
        case EditsAnswer::Save:
            if (!savePreviewEdits()) {
                keepSelectionOnShownCard(card->id());
                return;
            }
            break;
        case EditsAnswer::DontSave:
            state.setEditingText(state.originalContent());
            break;
        }
        clearPreviewEditFlags();
    }
    // Ends the state of a peek. With both the point and the peeked card empty, hideHoverPreview
    // returns early and does not rebuild the card now shown on request.
    publish(m_hoverFocusPoint, std::optional<QPointF>());
    m_hoverPreviewCardID.reset();
    publish(m_currentPreviewCardID, std::optional<QUuid>(card->id()));
    state.setEditable(false);
    if (opensInEditMode) {
        // An image only gets a flag for its panel to act on, whereas a text is made ready for
        // editing right here. Other types open as usual.
        state.setAutoEnterImageEditMode(card->type() == CardType::image);
        if (card->type() == CardType::text) {
            // The same text starts out in three roles: the editing text changes, the original
            // content is what Don't Save puts back, and the text at edit start is what saving
            // compares with the stored one.
            const QString text = card->stringContent().value_or(QString());
            state.setEditingText(text);
            state.setOriginalContent(text);
            state.setTextAtEditStart(text);
            state.setHasUnsavedEdits(false);
            state.setEditable(true);
        }
    } else {
        state.setAutoEnterImageEditMode(false);
    }
    if (m_deps.viewModel) {
        // Has to follow the branches above, which decide whether the state is editable.
        m_deps.viewModel->setIsPreviewEditable(state.isEditable());
        if (recordsRecentAccess)
            m_deps.viewModel->recordRecentAccess(card->id(), m_deps.viewModel->clock().now());
    }
    showPreviewInternal(card, true, opensInEditMode);
}

// Builds the shared window and places it, but neither fills nor shows it; showPreviewInternal does
// both. If no screen is known, it keeps the 300 by 400 geometry set below.
void PreviewController::createPreviewWindow()
{
    auto* window = new PreviewPanelWindow();
    window->setWindowSystem(m_deps.windowSystem);
    window->setWindowTitle(WindowManager::tr("Preview"));
    window->setSeeThrough(m_deps.windowSystem->hasCompositor());
    window->setGeometry(0, 0, 300, 400);
    window->setStaysOnTop(m_wm.alwaysOnTop());
    window->setOnAllDesktops(m_wm.readBoolElseTrue(SettingsKeys::showOnAllDesktops));
    window->setSkipTaskbar(true);
    window->setPreviewState(m_sharedPreviewState);
    watchPreviewWindow(window);
    connect(window, &PreviewPanelWindow::closeRequested, this, [this] { previewCloseRequested(); });
    m_previewWindow = window;
    m_wm.rules().linkAboveBoard(window);

    // Placement, in y-up space.
    const QList<ScreenInfo> screens = m_deps.screens->screens();
    const std::optional<ScreenInfo> fallback = m_wm.mainScreen();
    std::optional<QRectF> remembered;
    if (m_deps.viewModel && m_deps.viewModel->previewWindowFrame())
        remembered = m_deps.screens->toYUp(*m_deps.viewModel->previewWindowFrame());
    // With no remembered frame the preview takes half the width and height of the board's screen:
    // a visible area of 1920 by 1040 gives 960 by 520, centred.
    if (!remembered) {
        std::optional<ScreenInfo> screen = m_wm.screenOf(m_wm.mainWindow());
        if (!screen)
            screen = fallback;
        if (screen) {
            const QRectF v = screen->visibleFrame;
            m_wm.setFrame(window, DockGeometry::centredIn(v, QSizeF(v.width() / 2, v.height() / 2)));
        }
        return;
    }
    // The remembered frame is used unchanged if it overlaps the visible area of some screen enough
    // to be reachable. Otherwise, say after a monitor was unplugged, only its size is used below.
    for (const ScreenInfo& screen : screens) {
        if (ScreenGeometry::overlapsMoreThan(screen.visibleFrame, *remembered, 50)) {
            m_wm.setFrame(window, *remembered);
            return;
        }
    }
    if (fallback) {
        const QRectF v = fallback->visibleFrame;
        // At most 80 % of the screen, but at least 300 by 200, and the minimum wins. On a visible
        // area of 1920 by 1040 a remembered 2000 by 150 becomes 1536 by 200.
        const QSizeF size(std::max(300.0, std::min(0.8 * v.width(), remembered->width())),
                          std::max(200.0, std::min(0.8 * v.height(), remembered->height())));
        m_wm.setFrame(window, DockGeometry::centredIn(v, size));
    }
}

// Gives the text view only while a preview text input is active. A null `window` accepts the view
// wherever it is; otherwise it must sit in that very window, so one preview does not act on the
// text of another.
QWidget* PreviewController::activePreviewTextView(const QWidget* window) const
{
    if (!isPreviewTextInputActive() || !m_activePreviewTextView)
        return nullptr;
    if (window && m_activePreviewTextView->window() != window)
        return nullptr;
    return m_activePreviewTextView;
}

void PreviewController::watchPreviewWindow(PreviewPanelWindow* window)
{
    // The resolver is stored in the window and, unlike the connections below, is not cut when this
    // object goes, so it checks the manager itself.
    QPointer<WindowManager> self = &m_wm;
    window->setTextEditorResolver([self, window]() -> QWidget* {
        return self ? self->previews().activePreviewTextView(window) : nullptr;
    });
    window->installEventFilter(&m_wm);
    connect(window, &PreviewPanelWindow::toggleInfoRequested, this,
            [this] { setShowPreviewInfo(!m_showPreviewInfo); });
    connect(window, &PreviewPanelWindow::toggleEditModeRequested, this, [this, window] {
        // The window goes along as the notification's object, which tells observers which preview
        // is meant.
        m_deps.notifications->post(NotificationNames::toggleEditMode, window);
    });
}

QWidget* PreviewController::makePreviewContent(const PreviewContentRequest& request)
{
    // An installed factory replaces everything below, including the check for a missing card.
    if (m_previewContentFactory)
        return m_previewContentFactory(request);
    if (!request.card)
        return nullptr;
    // The host goes with the panel, after the panel's own teardown has used it.
    auto* host = new WindowPreviewHost(m_wm, *m_deps.scheduler, request.perCard, request.close, request.card->id());
    PreviewPanelServices services;
    services.viewModel = m_deps.viewModel;
    services.notifications = m_deps.notifications;
    services.defaults = m_deps.defaults;
    services.saving = m_previewSavingServices;
    // The general presenter only fills a gap; one supplied with the saving services is kept.
    if (!services.saving.alerts)
        services.saving.alerts = m_deps.alerts;
    services.content = m_previewContentProvider;
    services.previewState = request.state;
    services.opensInEditMode = request.opensInEditMode;
    services.scheduler = m_deps.scheduler;
    // The panel takes the host by reference, so the host has to exist first and can be handed to
    // it as a child only afterwards.
    auto* panel = new PreviewPanel(request.card, *host, std::move(services));
    host->setParent(panel);
    return panel;
}

// A count rather than a flag: when one input takes over before the other has reported its end, it
// goes 1, 2, 1 and does not drop to 0 between. A surplus `false` stops at 0, so the next `true`
// still gives 1.
void PreviewController::setPreviewTextInputActive(bool active)
{
    m_previewTextInputs = std::max(0, m_previewTextInputs + (active ? 1 : -1));
}

// The common last step of showing on request and of peeking. It builds new content on each call,
// without asking about edits or changing the current card; callers must have settled both.
// `activate` is false for a peek, which leaves the keyboard where it is.
void PreviewController::showPreviewInternal(const std::shared_ptr<QorCard>& card, bool activate, bool opensInEditMode)
{
    if (!m_previewWindow)
        createPreviewWindow();
    PreviewPanelWindow* window = m_previewWindow;
    publish(m_isPreviewVisible, true);
    PreviewContentRequest request;
    request.card = card;
    request.state = m_sharedPreviewState;
    request.opensInEditMode = opensInEditMode;
    QPointer<WindowManager> self = &m_wm;
    // The content may hold on to this callback, so it checks that the manager still exists.
    request.close = [self] {
        if (self)
            self->closePreview();
    };
    window->setPreviewState(m_sharedPreviewState);
    window->setContent(makePreviewContent(request), previewPlaceholderText(card));
    // A peek may open the window over the card under the pointer (a floating
    // sidebar): the pointer goes through it, or the peek would end at the
    // first movement. A card shown by request takes the pointer again.
    m_wm.canvas().updateWindowInteractiveState();
    window->show();
    window->raise();
    if (activate) {
        // A card's own window opened just before asks for the keys no more.
        m_perCardKeys->cancel();
        m_previewKeys->start(window, 0.05);
    }
}

// Calls off both requests, since either kind of window may be the one waiting for the keys.
void PreviewController::stopAskingForKeys()
{
    m_previewKeys->cancel();
    m_perCardKeys->cancel();
}

// Switches between the screen's visible frame and the frame from before. Without a window or a
// screen nothing changes, the maximized flag included.
void PreviewController::togglePreviewMaximize()
{
    PreviewPanelWindow* window = m_previewWindow;
    if (!window)
        return;
    const auto screen = m_wm.screenOf(window);
    if (!screen)
        return;
    if (!m_isPreviewMaximized) {
        // Taken before the window is resized, and in the window's own coordinates. That is why
        // going back uses setGeometry directly, while the screen's y-up frame goes through
        // setFrame.
        m_originalPreviewFrame = QRectF(window->geometry());
        m_wm.setFrame(window, screen->visibleFrame);
        publish(m_isPreviewMaximized, true);
    } else {
        if (m_originalPreviewFrame)
            window->setGeometry(m_originalPreviewFrame->toAlignedRect());
        publish(m_isPreviewMaximized, false);
    }
}

QRectF PreviewController::restingPreviewFrame() const
{
    // Maximized, the window fills the screen: the next preview would open
    // screen-sized, and maximizing it would have nothing to go back to.
    if (m_isPreviewMaximized && m_originalPreviewFrame)
        return *m_originalPreviewFrame;
    // With no window the frame is empty.
    return m_previewWindow ? QRectF(m_previewWindow->geometry()) : QRectF();
}

// The way to close that asks about edited text. Cancel, at the question or at a conflict while
// saving, leaves the window open with its edits and flags.
void PreviewController::closePreview()
{
    if (m_sharedPreviewState->hasUnsavedEdits()) {
        switch (askAboutUnsavedEdits()) {
        case EditsAnswer::Cancel:
            return;
        case EditsAnswer::Save:
            if (!savePreviewEdits())
                return;
            break;
        case EditsAnswer::DontSave:
            m_sharedPreviewState->setEditingText(m_sharedPreviewState->originalContent());
            break;
        }
        clearPreviewEditFlags();
    }
    closePreviewInternal();
}

// Closes without asking: the text from before the edit is put back, and clearing the flags drops
// the unsaved mark.
void PreviewController::discardPreview()
{
    m_sharedPreviewState->setEditingText(m_sharedPreviewState->originalContent());
    clearPreviewEditFlags();
    closePreviewInternal();
}

void PreviewController::previewCloseRequested()
{
    // Alt+F4 or the window manager's close button.
    closePreview();
}

void PreviewController::closePreviewInternal()
{
    // Must come first: the resting frame depends on the maximized flag, the original frame and the
    // window, and they are all cleared below.
    if (m_previewWindow && m_deps.viewModel)
        m_deps.viewModel->setPreviewWindowFrame(restingPreviewFrame());
    m_wm.canvas().endGhostMode();
    PerWindowPreviewState& state = *m_sharedPreviewState;
    clearPreviewEditFlags();
    // Opacity and pixel-perfect display live in the shared state, so without this reset the next
    // preview would open with them.
    state.setOpacity(1.0);
    state.setPixelPerfect(false);
    publish(m_isPreviewMaximized, false);
    m_originalPreviewFrame.reset();
    publish(m_currentPreviewCardID, std::optional<QUuid>());
    m_hoverPreviewCardID.reset();
    m_previewKeys->cancel();
    if (PreviewPanelWindow* window = m_previewWindow) {
        // The member is cleared and the filter removed before closing, so code run by the close
        // finds no current preview and the manager no longer filters this window's events.
        m_previewWindow = nullptr;
        window->removeEventFilter(&m_wm);
        window->closeNow();
        m_wm.retireWindow(window);
    }
    publish(m_isPreviewVisible, false);
    publish(m_hoverFocusPoint, std::optional<QPointF>());
}

// The shared window has one frame whichever card it shows, while a per-card window's frame is kept
// under its card's id. Other windows are ignored.
void PreviewController::rememberPreviewFrame(QWidget* window)
{
    if (window == m_previewWindow) {
        if (m_deps.viewModel)
            m_deps.viewModel->setPreviewWindowFrame(restingPreviewFrame());
        return;
    }
    if (const auto id = perCardID(window)) {
        if (m_deps.viewModel)
            m_deps.viewModel->setPerCardWindowFrame(*id, restingFrame(*id, window));
    }
}

// ---- Hover peek -------------------------------------------------------------

void PreviewController::showHoverPreview(const std::shared_ptr<QorCard>& requested, QPointF focusPoint)
{
    if (!requested)
        return;
    // A peek would rebuild a preview whose text is being edited, and the
    // edits of one card could land in another.
    if (m_sharedPreviewState->isEditable() || m_sharedPreviewState->hasUnsavedEdits() || isPreviewTextInputActive())
        return;
    std::shared_ptr<QorCard> card = requested;
    if (m_deps.viewModel) {
        // A card the view model cannot find is still peeked at from the object handed in, as long
        // as that has a model context.
        if (auto live = m_deps.viewModel->currentCard(requested->id()))
            card = live;
        else if (!requested->modelContext())
            return;
    }
    // Read before the next line sets the point, after which it would be true each time. Moving
    // from card to card within one peek therefore does not restart the videos.
    const bool wasPeeking = m_hoverFocusPoint.has_value();
    publish(m_hoverFocusPoint, std::optional<QPointF>(focusPoint));
    if (card->type() == CardType::video) {
        // A fresh peek starts the video from its own first frame.
        if (!wasPeeking && m_peekVideoReset)
            m_peekVideoReset(card->id());
        // Players showing the card pause while it is peeked.
        m_deps.notifications->postObject(NotificationNames::pauseVideoPlayback, QVariant::fromValue(card->id()));
    }
    // The peek's keys released anywhere, also over another application, end it.
    if (!m_peekPointerSubscription) {
        // One subscription lasts for the whole peek, however many cards it passes over. States
        // marked invalid are ignored, so they cannot end the peek by their modifiers.
        m_peekPointerSubscription = m_deps.pointer->subscribe([this](const PointerState& pointer) {
            if (pointer.valid && !GestureKeys::holdsHoverPeek(pointer.modifiers))
                hideHoverPreview();
        });
    }
    // The same card is already on show, so only the point published above moves; rebuilding the
    // content at each movement would restart it.
    if (m_previewWindow && m_hoverPreviewCardID == card->id())
        return;
    m_hoverPreviewCardID = card->id();
    // m_currentPreviewCardID is left alone, which is how hideHoverPreview knows the card to return
    // to.
    showPreviewInternal(card, false, false);
}

void PreviewController::hideHoverPreview()
{
    // With no peek under way there is nothing to restore, and going on would rebuild a preview
    // shown on request.
    if (!m_hoverFocusPoint && !m_hoverPreviewCardID)
        return;
    if (m_peekPointerSubscription) {
        m_deps.pointer->unsubscribe(m_peekPointerSubscription);
        m_peekPointerSubscription = 0;
    }
    // Left to the scheduler because this method is also called from within the pointer callback,
    // where the content should not be rebuilt. Until it runs, the point and the peeked card stay
    // set.
    m_hoverEnd.startOnce(0, [this] {
        publish(m_hoverFocusPoint, std::optional<QPointF>());
        m_hoverPreviewCardID.reset();
        // The window may have been closed between the request and this moment.
        if (!m_previewWindow)
            return;
        if (m_currentPreviewCardID) {
            // Through the board's lookup: a card filtered out of the list still
            // comes back; a card that is gone closes the preview.
            std::shared_ptr<QorCard> card =
                m_deps.viewModel ? m_deps.viewModel->currentCard(*m_currentPreviewCardID) : nullptr;
            // The earlier card returns without taking the keys, just as the peek did not take
            // them.
            if (card && !card->isDeleted())
                showPreviewInternal(card, false, false);
            else
                closePreviewInternal();
            return;
        }
        // The window was opened for the peek alone, so it is hidden instead of closed and the next
        // peek can use it again.
        m_previewWindow->hide();
        publish(m_isPreviewVisible, false);
    });
}

} // namespace quorvane
