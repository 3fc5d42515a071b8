#pragma once

#include "models/annotation/AnnotationState.h"
#include "models/preview/PreviewFitMode.h"
#include "platform/notifications/NotificationCenter.h"
#include "views/preview/EditedImageSaver.h"
#include "views/preview/PreviewPanelHost.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAbstractButton;
class QPropertyAnimation;
class QPushButton;
class QShortcut;

namespace quorvane {

class AnnotationOverlay;
class GhostModeIndicator;
class GifEngine;
class PerWindowPreviewState;
class Clock;
class Scheduler;
class TextZoomIndicator;
class VideoFrameProvider;
class VideoPlaybackRegistry;
class VideoThumbnailCache;
class AnnotationToolbar;
class ExtractedPaletteTray;
class Defaults;
class OpacitySlider;
class PaletteValueOverlay;
class PreviewToolbar;
class PreviewImageView;
class PreviewInfoOverlay;
class QorCard;
class QuorvaneViewModel;
class ZoomPanView;

struct PreviewPanelServices {
    // The board, the notification centre and the settings are required.
    QuorvaneViewModel* viewModel = nullptr;
    NotificationCenter* notifications = nullptr;
    Defaults* defaults = nullptr;
    EditedImageSaver::Services saving;
    PreviewContentProvider* content = nullptr; // nullptr: only images and palettes show
    // The window's state (edited text, text zoom indicator); nullptr: the
    // panel keeps one of its own.
    PerWindowPreviewState* previewState = nullptr;
    // The window was opened to edit the card at once.
    bool opensInEditMode = false;
    Scheduler* scheduler = nullptr; // nullptr: the shared one
    Clock* clock = nullptr;         // nullptr: the shared one
    // After a text card's text was edited (the text preview cache by default).
    std::function<void(const std::shared_ptr<QorCard>&)> regenerateTextPreview;
    // A video's frames for the hover peek (nullptr: the shared ones).
    VideoFrameProvider* videoFrames = nullptr;
    VideoThumbnailCache* videoThumbnails = nullptr;
    VideoPlaybackRegistry* videoPlayback = nullptr;
    // Opens a web address in the browser (QDesktopServices by default).
    std::function<void(const QUrl&)> openUrl;
    // The card actions' Copy (the card onto the system clipboard by default).
    std::function<void(const std::shared_ptr<QorCard>&)> copyCard;
};

// The content of a preview window: one card on a dark rounded panel, with
// zoom, pan, rotation and fade, the window buttons, the opacity slider,
// annotation (overlay, toolbar, save) and the information overlay. A panel
// shows one card for its whole life; another card gets a new panel.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 20;
    // The least an expanded panel is laid out at; a collapsed tile is smaller.
    static constexpr int expandedMinimum = 120;
    // What the panel lies on where its window cannot be seen through.
    static constexpr QRgb opaqueBackdrop = 0xff1c1c1e;

    PreviewPanel(std::shared_ptr<QorCard> card, PreviewPanelHost& host, PreviewPanelServices services,
                 QWidget* parent = nullptr);
    ~PreviewPanel() override;

    const std::shared_ptr<QorCard>& card() const { return m_card; }
    AnnotationState& annotationState() { return m_annotation; }
    PreviewImageView* imageView() const { return m_imageView; }
    ZoomPanView* zoomPanView() const { return m_zoomPan; }
    AnnotationOverlay* annotationOverlay() const { return m_overlay; }
    AnnotationToolbar* annotationToolbar() const { return m_toolbar; }
    PreviewInfoOverlay* infoOverlay() const { return m_info; }
    PaletteValueOverlay* paletteOverlay() const { return m_paletteOverlay; }
    ExtractedPaletteTray* paletteTray() const { return m_tray; }
    PreviewToolbar* previewToolbar() const { return m_previewToolbar; }
    OpacitySlider* opacitySlider() const { return m_slider; }
    // Pulls up to six main colours out of the image shown into the tray.
    void extractPalette();
    // Adds the tray's colours to the board as a new palette card.
    void saveExtractedPalette();
    // The window's palette value format (its preview state's), and a new
    // choice from the toolbar's picker.
    PaletteColorValueFormat paletteFormat() const;
    void setPaletteFormat(PaletteColorValueFormat format);
    // The window's palette value format changed.
    void syncPaletteFormat();
    QAbstractButton* closeButton() const { return m_closeButton; }
    QAbstractButton* infoButton() const { return m_infoButton; }
    QPushButton* pageLinkButton() const { return m_pageLink; }
    QShortcut* saveShortcut() const { return m_saveShortcut; }

    double windowOpacity() const { return m_opacity; }
    void setPanelOpacity(double opacity);
    bool isHovered() const { return m_hovered; }

    // Annotation for image cards, text editing for text cards (Ctrl+E, the
    // toolbar's edit button).
    void toggleEditMode();
    // An image opened for editing starts annotating, once.
    void applyInitialEditModeIfNeeded();
    PerWindowPreviewState& previewState() const { return *m_state; }
    // The provided content of cards other than images (text, video), or null.
    PreviewContentView* providedContent() const { return m_provided; }
    // The animated image's frame engine, or null.
    GifEngine* animationEngine() const { return m_gifEngine; }
    // Play and pause of an animated image or a video, or null.
    QWidget* transportControls() const { return m_transport; }
    TextZoomIndicator* textZoomIndicator() const { return m_textZoomIndicator; }
    GhostModeIndicator* ghostIndicator() const { return m_ghostIndicator; }
    // A video card's still frame during a hover peek, or null.
    PreviewImageView* hoverVideoView() const { return m_hoverVideoView; }
    double scale() const { return m_scale; }
    QPointF offset() const { return m_offset; }
    // Burns the annotations into the image and writes it into the card.
    // A text being typed is committed first. False when a save runs already
    // or there is nothing to save.
    bool saveEdits();
    // Shapes drawn and not yet in the card's picture (a text being typed
    // counts once it has a character).
    bool hasUnsavedShapes() const;
    // From saveEdits() (a wait for the full decode included) until saveFinished().
    bool isSavingShapes() const { return m_savePending || m_saver.isSaving(); }
    // The application is ending: the shapes go into the picture, or a save
    // already under way goes on. `attended` false: nobody is there to answer,
    // so a failure is only logged. False when nothing is being saved.
    bool saveShapesBeforeLeaving(bool attended);
    // The application is ending without them: annotating ends, the shapes go.
    void discardShapes();
    // Rebuilds the content on the next turn (flips and grayscale changed).
    void markPreviewNeedsRefresh();
    // The host's information flag changed.
    void syncInfoVisibility();
    // Writes the name and note drafts into the card now.
    void persistDrafts();

    // The hover magnifier's peek in the shared window: zoom to `zoomLevel`
    // about a point of the image (fractions from its top-left), or spring
    // back to the fitted view when the peek ends (no point).
    void handleHoverZoom(std::optional<QPointF> focusFraction, double zoomLevel);

    // Per-card windows: collapse to an 80-point tile and back.
    void toggleCollapse();
    bool isCollapsed() const { return m_collapsed; }
    // 300 ms by default; tests set 0 to land on the frame at once.
    void setFrameAnimationDuration(int milliseconds) { m_frameAnimationMs = milliseconds; }

    // True for http and https addresses, the only ones the page link opens.
    static bool isOpenableAddress(const QUrl& url);

signals:
    void saveFinished(quorvane::EditedImageSaver::Outcome outcome);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildContent();
    void showThumbnailStandIn();
    void refreshContentBackground();
    // What this panel paints under its content, faded with it.
    QColor panelFill() const;
    QColor contentFill() const;
    // Tells the content what lies under it: the window's own background and
    // the fills above.
    void syncContentBackdrop();
    void buildProvidedContent();
    void observePreviewState();
    void syncTextZoomIndicator();
    void syncWindowState();
    void updateTextInputActive();
    void setHovered(bool hovered);
    void syncSaveShortcut();
    void pauseAnimation();
    // Annotation on or off for an image card; edit mode stops an animated
    // image on its frame, the toolbar's Annotate lets it play.
    void toggleAnnotation(bool stopsAnimation);
    // The one way out of annotating: key, button, another card, closing.
    void endAnnotation();
    void syncHoverPeek(bool force);
    void loadHoverVideoImageIfNeeded();
    void setHoverVideoImage(const QImage& image);
    void endVideoPeek();
    QSizeF videoContentSize() const;
    void buildControls();
    void layoutChildren();
    void observeNotifications();
    void syncZoom();
    void syncAnnotationVisibility();
    // What the zoom-and-pan surface does with the pointer: draw while
    // annotating, move and expand the window while collapsed.
    void syncSurfaceMode();
    void routeStroke(int action, QPointF viewPoint);
    void onToolbarItem(int item);
    void syncPreviewToolbar();
    void continuePendingSave();
    // The picture a pending save waits for cannot be read.
    void pendingSaveUnreadable();
    void onSaveFinished(EditedImageSaver::Outcome outcome, const QImage& image,
                        const std::shared_ptr<const DisplayPyramid>& levels);
    bool matchesCard(const Notification& notification) const;
    bool isImageCard() const;
    // A field of the card written elsewhere (another preview, the grid, an
    // undo): what this panel shows follows it.
    void cardFieldChanged(const QString& field);
    // The card's picture is read again on the next turn; the shapes drawn
    // stay over it.
    void schedulePictureReload();
    void reloadPicture();
    // The stored text of a text card changed elsewhere.
    void syncStoredText();
    // A widget of a text card's shown text: the editor, the read-only text
    // or the rendered page.
    bool isInCardText(const QObject* object) const;
    // The card's rotation, where the panel is not annotating.
    void syncRotation();

    std::shared_ptr<QorCard> m_card;
    PreviewPanelHost& m_host;
    PreviewPanelServices m_services;
    AnnotationState m_annotation;
    EditedImageSaver m_saver;

    double m_scale = 1;
    QPointF m_offset;
    double m_rotation = 0;
    double m_opacity = 1;
    QColor m_contentBackground;
    bool m_hovered = false;
    bool m_savePending = false;
    bool m_refreshScheduled = false;
    // Counts the card's picture changes made elsewhere; the picture shown
    // is the one read at m_shownPicture. A save works only from the current one.
    quint64 m_pictureRevision = 0;
    quint64 m_shownPicture = 0;
    bool m_pictureReloadScheduled = false;
    bool m_writingText = false;

    QWidget* m_content = nullptr;
    PreviewImageView* m_imageView = nullptr;
    AnnotationOverlay* m_overlay = nullptr;
    ZoomPanView* m_zoomPan = nullptr;
    QWidget* m_controls = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QAbstractButton* m_maximizeButton = nullptr;
    QAbstractButton* m_infoButton = nullptr;
    QPushButton* m_pageLink = nullptr;
    OpacitySlider* m_slider = nullptr;
    AnnotationToolbar* m_toolbar = nullptr;
    PreviewInfoOverlay* m_info = nullptr;
    PaletteValueOverlay* m_paletteOverlay = nullptr;
    ExtractedPaletteTray* m_tray = nullptr;
    PreviewToolbar* m_previewToolbar = nullptr;
    bool m_pixelPerfect = false;
    QShortcut* m_saveShortcut = nullptr;
    std::vector<ObserverToken> m_tokens;

    std::unique_ptr<PerWindowPreviewState> m_ownState;
    // The window layer may drop a card window's state just before the panel.
    QPointer<PerWindowPreviewState> m_state;
    Scheduler* m_scheduler = nullptr;
    QPointer<PreviewContentView> m_provided;
    QPointer<QWidget> m_transport;
    GifEngine* m_gifEngine = nullptr;
    TextZoomIndicator* m_textZoomIndicator = nullptr;
    GhostModeIndicator* m_ghostIndicator = nullptr;
    std::optional<QUuid> m_zoomIndicatorRequest;
    quint64 m_zoomIndicatorTimer = 0;
    // The spring back to the fitted view after a hover peek.
    void startSpringBack();
    void springBackTick();
    void stopSpringBack();
    quint64 m_springTimer = 0;
    double m_springStart = 0;
    double m_springFromScale = 1;
    QPointF m_springFromOffset;
    bool m_infoTextActive = false;
    bool m_contentTextActive = false;
    // A text field of this panel has the keyboard: Return is its own.
    bool m_textFieldFocused = false;
    bool m_appeared = false;
    bool m_windowStateSeen = false;
    bool m_seenGhostMode = false;
    bool m_seenGhostIndicator = false;
    bool m_hoverSeen = false;
    std::optional<QPointF> m_seenHoverPoint;
    std::optional<QUuid> m_seenHoverCard;
    double m_seenHoverLevel = 0;
    QImage m_hoverVideoImage;
    PreviewImageView* m_hoverVideoView = nullptr;

    bool m_collapsed = false;
    std::optional<QRectF> m_preCollapseFrame; // bottom-left screen space
    std::optional<QRectF> m_savedCollapsedFrame;
    PreviewFitMode m_preCollapseFitMode = PreviewFitMode::fit;
    double m_preCollapseScale = 1;
    QPointF m_preCollapseOffset;
    int m_frameAnimationMs = 300;
    // The frame change of a collapse or expand, and whether the press that
    // asked for it (a double click) is still down.
    QPointer<QPropertyAnimation> m_frameAnimation;
    bool m_pressOwnsFrameChange = false;
    // A popup of the toolbar that keeps the hover controls while it is open.
    QPointer<QWidget> m_heldByPopup;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace quorvane
