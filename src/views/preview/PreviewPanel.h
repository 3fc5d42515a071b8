#pragma once

#include "models/annotation/AnnotationState.h"
#include "models/preview/PreviewFitMode.h"
#include "platform/notifications/NotificationCenter.h"
#include "views/preview/EditedImageSaver.h"
#include "views/preview/PreviewPanelHost.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QAbstractButton;
class QPushButton;
class QShortcut;

namespace quorvane {

class AnnotationOverlay;
class AnnotationToolbar;
class ExtractedPaletteTray;
class Defaults;
class OpacitySlider;
class PaletteValueOverlay;
class PreviewImageView;
class PreviewInfoOverlay;
class QorCard;
class QuorvaneViewModel;
class ZoomPanView;

struct PreviewPanelServices {
    QuorvaneViewModel* viewModel = nullptr;
    NotificationCenter* notifications = nullptr;
    Defaults* defaults = nullptr;
    EditedImageSaver::Services saving;
    PreviewContentProvider* content = nullptr; // nullptr: stand-ins for other kinds
    // Opens a web address in the browser (QDesktopServices by default).
    std::function<void(const QUrl&)> openUrl;
};

// The content of a preview window: one card on a dark rounded panel, with
// zoom, pan, rotation and fade, the window buttons, the opacity slider,
// annotation (overlay, toolbar, save) and the information overlay. A panel
// shows one card for its whole life; another card gets a new panel.
class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int cornerRadius = 20;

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
    // Pulls up to six main colours out of the image shown into the tray.
    void extractPalette();
    // Adds the tray's colours to the board as a new palette card.
    void saveExtractedPalette();
    // The host's palette value format changed.
    void syncPaletteFormat();
    QAbstractButton* closeButton() const { return m_closeButton; }
    QAbstractButton* infoButton() const { return m_infoButton; }
    QPushButton* pageLinkButton() const { return m_pageLink; }
    QShortcut* saveShortcut() const { return m_saveShortcut; }

    double windowOpacity() const { return m_opacity; }
    void setPanelOpacity(double opacity);
    bool isHovered() const { return m_hovered; }

    // Annotation mode for image cards (Ctrl+E, the toolbar's edit button).
    void toggleEditMode();
    // Burns the annotations into the image and writes it into the card.
    // A text being typed is committed first. False when a save runs already
    // or there is nothing to save.
    bool saveEdits();
    // Rebuilds the content on the next turn (flips and grayscale changed).
    void markPreviewNeedsRefresh();
    // The host's information flag changed.
    void syncInfoVisibility();
    // Writes the name and note drafts into the card now.
    void persistDrafts();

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
    void buildControls();
    void layoutChildren();
    void observeNotifications();
    void syncZoom();
    void syncAnnotationVisibility();
    void routeStroke(int action, QPointF viewPoint);
    void continuePendingSave();
    void onSaveFinished(EditedImageSaver::Outcome outcome, const QImage& image);
    bool matchesCard(const Notification& notification) const;
    bool isImageCard() const;

    std::shared_ptr<QorCard> m_card;
    PreviewPanelHost& m_host;
    PreviewPanelServices m_services;
    AnnotationState m_annotation;
    EditedImageSaver m_saver;

    double m_scale = 1;
    QPointF m_offset;
    double m_rotation = 0;
    double m_opacity = 1;
    bool m_hovered = false;
    bool m_savePending = false;
    bool m_refreshScheduled = false;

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
    QShortcut* m_saveShortcut = nullptr;
    std::vector<ObserverToken> m_tokens;

    bool m_collapsed = false;
    std::optional<QRectF> m_preCollapseFrame; // bottom-left screen space
    std::optional<QRectF> m_savedCollapsedFrame;
    PreviewFitMode m_preCollapseFitMode = PreviewFitMode::fit;
    double m_preCollapseScale = 1;
    QPointF m_preCollapseOffset;
    int m_frameAnimationMs = 300;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace quorvane
