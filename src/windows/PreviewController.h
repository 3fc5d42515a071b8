#pragma once

#include "windows/WindowManagerPart.h"

#include "platform/time/Scheduler.h"
#include "platform/x11/PointerWatcher.h"
#include "views/preview/EditedImageSaver.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class KeysRequest;
class PerWindowPreviewState;
class PreviewContentProvider;
class PreviewPanel;
class PreviewPanelWindow;
class QorCard;
class WindowManager;
struct WindowManagerDependencies;

// What a preview window shows: the content view is built by the preview
// views and given through a factory; until then a placeholder stands in.
struct PreviewContentRequest {
    std::shared_ptr<QorCard> card;
    PerWindowPreviewState* state = nullptr;
    bool perCard = false;
    bool opensInEditMode = false;
    // Closes this preview (the shared one asks about edits first).
    std::function<void()> close;
};
using PreviewContentFactory = std::function<QWidget*(const PreviewContentRequest&)>;

// The preview windows and their state: the shared preview (showing a card,
// the "Save Changes?" question, maximizing, its remembered frame, the hover
// peek in it) and every card's own window (open or move at a point, resting
// frames, closing). The window manager forwards its preview entry points here.
class PreviewController final : public WindowManagerPart {
public:
    explicit PreviewController(WindowManager& manager);
    ~PreviewController() override;

    using ContentFactory = std::function<QWidget*(const PreviewContentRequest&)>;

    // ---- The shared preview (PreviewController.cpp) -------------------------
    // None: the preview views' own panel (PreviewPanel) for every card.
    void setPreviewContentFactory(ContentFactory factory) { m_previewContentFactory = std::move(factory); }
    // What the preview panels use: the content of other card kinds (not
    // owned; none shows stand-ins) and the services that save edited images.
    void setPreviewContentProvider(PreviewContentProvider* provider) { m_previewContentProvider = provider; }
    void setPreviewSavingServices(EditedImageSaver::Services services) { m_previewSavingServices = std::move(services); }
    const EditedImageSaver::Services& previewSavingServices() const { return m_previewSavingServices; }
    // A preview's text editor has the keyboard (counted over every window).
    bool isPreviewTextInputActive() const { return m_previewTextInputs > 0; }
    void setPreviewTextInputActive(bool active);
    void showPreview(const std::shared_ptr<QorCard>& card, bool opensInEditMode, bool recordsRecentAccess);
    // A window the person opened since (Settings) keeps the keys: a preview
    // opened just before no longer asks for them back.
    void stopAskingForKeys();
    void togglePreviewMaximize();
    // Writes the shared preview's text into its card and saves the board. A
    // text saved in another window since the edit began is replaced only
    // when the person says so (`mayAsk`), else both are kept. False when the
    // person cancelled; a card that is gone is reported (an alert when
    // `mayAsk`) and the caller goes on.
    bool savePreviewEdits(bool mayAsk = true);
    // What every way out of the application consults first: the shared
    // preview's text and the shapes drawn in any preview and not saved get
    // one "Save Changes?" question when `mayAsk` (else they are saved, nobody
    // being there to answer); the per-card windows' texts and every
    // preview's name and note drafts are written without one, as closing
    // those windows does. Returns once the shapes are in their pictures
    // (their saves run on workers). False when the person cancelled
    // (nothing is changed then) or a picture could not be saved: the way
    // out stops.
    bool settleUnsavedEdits(bool mayAsk);
    void closePreview();
    void discardPreview();
    PreviewPanelWindow* previewWindow() const { return m_previewWindow; }
    bool isPreviewVisible() const { return m_isPreviewVisible; }
    bool isPreviewMaximized() const { return m_isPreviewMaximized; }
    std::optional<QUuid> currentPreviewCardID() const { return m_currentPreviewCardID; }
    PerWindowPreviewState& sharedPreviewState() const { return *m_sharedPreviewState; }
    void setActivePreviewTextView(QWidget* editor) { m_activePreviewTextView = editor; }
    // The remembered editor while text input is active, and only when it lies
    // in `window` (any window when none is given).
    QWidget* activePreviewTextView(const QWidget* window = nullptr) const;
    bool showPreviewInfo() const { return m_showPreviewInfo; }
    void setShowPreviewInfo(bool value);
    // What a peek of a video card drops first (its cached current frame and
    // remembered playback time); none: nothing.
    void setPeekVideoReset(std::function<void(const QUuid&)> reset) { m_peekVideoReset = std::move(reset); }
    void showHoverPreview(const std::shared_ptr<QorCard>& card, QPointF focusPoint);
    void hideHoverPreview();
    std::optional<QUuid> hoverPreviewCardID() const { return m_hoverPreviewCardID; }
    std::optional<QPointF> hoverFocusPoint() const { return m_hoverFocusPoint; }
    void setHoverFocusPoint(std::optional<QPointF> point);
    // The hover peek's key watch, ended with the manager.
    void stopPeekWatch();
    // A preview window moved or resized: its frame is remembered.
    void rememberPreviewFrame(QWidget* window);

    // ---- A card's own windows (PreviewController_PerCard.cpp) ----------------
    // `point` in Qt's screen space (the drop point).
    void openOrMovePerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point);
    void closePerCardSmartView(const QUuid& cardID);
    void closeAllPerCardSmartViews();
    PreviewPanelWindow* perCardWindow(const QUuid& cardID) const;
    const QHash<QUuid, QPointer<PreviewPanelWindow>>& perCardWindows() const { return m_perCardWindows; }
    QSet<QUuid> perCardWindowIDs() const { return m_perCardWindowIDs; }
    std::optional<QUuid> perCardID(const QWidget* window) const;
    // Recorded by the content view when it collapses its window (Qt space).
    void setPerCardCollapsedPreFrame(const QUuid& cardID, std::optional<QRectF> frame);
    PerWindowPreviewState* perCardPreviewState(const QUuid& cardID) const;

private:

    enum class EditsAnswer { Save, DontSave, Cancel };
    EditsAnswer askAboutUnsavedEdits();
    void showPreviewInternal(const std::shared_ptr<QorCard>& card, bool activate, bool opensInEditMode);
    void createPreviewWindow();
    // The shared preview's frame to remember: the one from before it was
    // maximized while it is.
    QRectF restingPreviewFrame() const;
    void closePreviewInternal();
    void clearPreviewEditFlags();
    // A show that was cancelled leaves the selection on the card shown.
    void keepSelectionOnShownCard(const QUuid& requested);
    // A per-card window's text being edited is written into its card.
    void keepPerCardText(const QUuid& cardID, PerWindowPreviewState& state);
    // Shapes drawn in these panels go into their pictures (a save under way
    // is waited for); false when some were left unsaved.
    bool keepPanelShapes(const QList<QPointer<PreviewPanel>>& panels, bool attended);
    // The panels of the shared preview and of every card's own window.
    QList<QPointer<PreviewPanel>> openPreviewPanels() const;
    void previewCloseRequested();
    void watchPreviewWindow(PreviewPanelWindow* window);
    QRectF restingFrame(const QUuid& cardID, const QWidget* window) const;
    void createPerCardSmartView(const std::shared_ptr<QorCard>& card, QPointF point);
    // Shows a card's own window in front and asks for the keys for it.
    void bringInFront(PreviewPanelWindow* window);
    QWidget* makePreviewContent(const PreviewContentRequest& request);

    ScheduledTimer m_hoverEnd;
    // The keys for a preview the person opened.
    std::unique_ptr<KeysRequest> m_previewKeys;
    // The keys for a card's own window the person opened or moved.
    std::unique_ptr<KeysRequest> m_perCardKeys;

    QPointer<PreviewPanelWindow> m_previewWindow;
    PerWindowPreviewState* m_sharedPreviewState = nullptr;
    std::optional<QUuid> m_currentPreviewCardID;
    std::optional<QPointF> m_hoverFocusPoint;
    std::optional<QUuid> m_hoverPreviewCardID;
    bool m_isPreviewVisible = false;
    bool m_isPreviewMaximized = false;
    bool m_showPreviewInfo = false;
    std::optional<QRectF> m_originalPreviewFrame;
    QPointer<QWidget> m_activePreviewTextView;
    int m_previewTextInputs = 0;
    PointerWatcher::Subscription m_peekPointerSubscription = 0;

    QHash<QUuid, QPointer<PreviewPanelWindow>> m_perCardWindows;
    QHash<QUuid, QRectF> m_perCardCollapsedPreFrames;
    QHash<QUuid, PerWindowPreviewState*> m_perCardPreviewStates;
    QSet<QUuid> m_perCardWindowIDs;

    ContentFactory m_previewContentFactory;
    PreviewContentProvider* m_previewContentProvider = nullptr;
    EditedImageSaver::Services m_previewSavingServices;
    std::function<void(const QUuid&)> m_peekVideoReset;
};

} // namespace quorvane
