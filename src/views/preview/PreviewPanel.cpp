#include "views/preview/PreviewPanel.h"

#include "media/color/ColorHex.h"
#include "media/images/ImageCache.h"
#include "media/palette/ImagePaletteExtractor.h"
#include "media/preview/DisplayPyramid.h"
#include "media/preview/ExifSummary.h"
#include "media/preview/PreviewGeometry.h"
#include "import/CardCopy.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/preview/HoverPeek.h"
#include "viewmodels/preview/PaletteCardFactory.h"
#include "viewmodels/preview/PreviewCollapse.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "media/animated/GifEngine.h"
#include "media/textpreview/TextPreviewCache.h"
#include "media/textpreview/TextPreviewRequest.h"
#include "platform/time/Clock.h"
#include "platform/time/Scheduler.h"
#include "views/cards/CardContentVariants.h"
#include "views/cards/CardSnapshot.h"
#include "views/chrome/SpringCurve.h"
#include "media/video/VideoFrameProvider.h"
#include "media/video/VideoPlaybackRegistry.h"
#include "media/video/VideoThumbnailCache.h"
#include "views/players/GifPlayerView.h"
#include "windows/PerWindowPreviewState.h"
#include "views/preview/AnnotationOverlay.h"
#include "views/preview/AnnotationToolbar.h"
#include "views/preview/BackgroundColorPopup.h"
#include "views/preview/ExtractedPaletteTray.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/PaletteValueOverlay.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewIndicators.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/PreviewToolbar.h"
#include "views/preview/ZoomPanView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace quorvane {

namespace {

enum class WindowGlyph { close, maximize, restore, info };

// A round window button: red close, green maximize, white information.
class WindowButton final : public QAbstractButton {
public:
    WindowButton(QColor face, WindowGlyph glyph, bool glyphAlways, QWidget* parent)
        : QAbstractButton(parent), m_face(face), m_glyph(glyph), m_glyphAlways(glyphAlways)
    {
        setFixedSize(17, 17);
        setFocusPolicy(Qt::NoFocus);
    }
    void setGlyph(WindowGlyph glyph)
    {
        m_glyph = glyph;
        update();
    }
    void setShowsGlyph(bool shows)
    {
        m_showsGlyph = shows;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A faint ring keeps the white button visible over white content (a text page).
        p.setPen(m_face == Qt::white ? QPen(QColor(0, 0, 0, 46), 1) : QPen(Qt::NoPen));
        p.setBrush(m_face);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (!m_glyphAlways && !m_showsGlyph)
            return;
        const QColor ink = m_glyph == WindowGlyph::info ? QColor(Qt::black) : QColor(0, 0, 0, 153);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = QRectF(rect()).center();
        switch (m_glyph) {
        case WindowGlyph::close:
            p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
            p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
            break;
        case WindowGlyph::maximize:
            p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
            p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
            break;
        case WindowGlyph::restore:
            p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(-0.5, 0.5));
            p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(0.5, -0.5));
            break;
        case WindowGlyph::info:
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(c + QPointF(0, -3.5));
            p.drawLine(c + QPointF(0, -0.5), c + QPointF(0, 4));
            break;
        }
    }

private:
    QColor m_face;
    WindowGlyph m_glyph;
    bool m_glyphAlways;
    bool m_showsGlyph = false;
};

// The palette's colours in the grid the value badges sit on, zoomed and
// panned with the panel.
class PaletteSwatchView final : public PreviewContentView {
public:
    PaletteSwatchView(QStringList colors, QWidget* parent) : PreviewContentView(parent), m_colors(std::move(colors))
    {
    }
    void setZoom(double scale, QPointF offset) override
    {
        m_scale = scale;
        m_offset = offset;
        update();
    }
    void setContentOpacity(double opacity) override
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const PaletteSmartViewLayout layout(int(m_colors.size()));
        if (layout.columnCount == 0)
            return;
        QPainter p(this);
        p.setOpacity(m_opacity);
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre + m_offset);
        p.scale(m_scale, m_scale);
        p.translate(-centre);
        const double rowHeight = double(height()) / layout.rowCount;
        const double cellWidth = double(width()) / layout.columnCount;
        for (int r = 0; r < layout.rowCount; ++r)
            for (int c = 0; c < layout.columnCount; ++c)
                if (const auto index = layout.rows[size_t(r)][size_t(c)])
                    p.fillRect(QRectF(c * cellWidth, r * rowHeight, cellWidth + 0.5, rowHeight + 0.5),
                               colorFromHex(m_colors[*index]).value_or(QColor(Qt::transparent)));
    }

private:
    QStringList m_colors;
    double m_scale = 1;
    QPointF m_offset;
    double m_opacity = 1;
};

void initializeExifOnce()
{
    static bool initialized = false;
    if (!initialized) {
        ExifSummaryReader::initialize();
        initialized = true;
    }
}

} // namespace

PreviewPanel::PreviewPanel(std::shared_ptr<QorCard> card, PreviewPanelHost& host, PreviewPanelServices services,
                           QWidget* parent)
    : QWidget(parent), m_card(std::move(card)), m_host(host), m_services(std::move(services)),
      m_annotation(m_services.defaults), m_saver(*m_services.viewModel, m_services.saving)
{
    if (!m_services.previewState)
        m_ownState = std::make_unique<PerWindowPreviewState>();
    m_state = m_services.previewState ? m_services.previewState : m_ownState.get();
    m_scheduler = m_services.scheduler ? m_services.scheduler : &Scheduler::shared();
    initializeExifOnce();
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setMinimumSize(120, 120);
    buildContent();
    buildControls();
    observeNotifications();
    connect(&m_annotation, &AnnotationState::changed, this, [this] {
        if (m_services.viewModel && m_services.viewModel->isAnnotating() != m_annotation.isActive())
            m_services.viewModel->setIsAnnotating(m_annotation.isActive());
        if (m_zoomPan) {
            m_zoomPan->setAnnotationActive(m_annotation.isActive());
            m_zoomPan->setTyping(m_annotation.isTyping());
        }
        syncAnnotationVisibility();
        syncPreviewToolbar();
    });
    connect(&m_saver, &EditedImageSaver::finished, this,
            [this](EditedImageSaver::Outcome outcome, const QImage& image) { onSaveFinished(outcome, image); });
    observePreviewState();
    m_host.observeWindowState(this, [this] { syncWindowState(); });
    // The text editor of a text card appears once its text is prepared; the
    // keyboard is tracked wherever it goes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool active = m_provided && now && m_provided->textInput() == now;
        if (active != m_contentTextActive) {
            m_contentTextActive = active;
            updateTextInputActive();
        }
    });
    syncInfoVisibility();
    syncWindowState();
    layoutChildren();
}

PreviewPanel::~PreviewPanel()
{
    persistDrafts();
    m_scheduler->cancel(m_zoomIndicatorTimer);
    m_scheduler->cancel(m_springTimer);
    if (m_state && m_state->isTextZoomIndicatorVisible())
        m_state->setTextZoomIndicatorVisible(false);
    if (m_infoTextActive || m_contentTextActive)
        m_host.setPreviewTextInputActive(false);
    if (m_services.notifications) {
        for (ObserverToken token : m_tokens)
            m_services.notifications->removeObserver(token);
    }
    if (m_annotation.isActive() && m_services.viewModel)
        m_services.viewModel->setIsAnnotating(false);
}

bool PreviewPanel::isImageCard() const
{
    return m_card->type() == CardType::image;
}

void PreviewPanel::buildContent()
{
    refreshContentBackground();
    if (isImageCard()) {
        m_imageView = new PreviewImageView(this);
        m_imageView->setCornerRadius(cornerRadius);
        m_imageView->setSource(imageCardSource(*m_card));
        m_imageView->setFitMode(PreviewFitMode::fit);
        m_imageView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
        m_imageView->setGrayscale(m_card->isGrayscale());
        m_rotation = m_card->rotation();
        m_imageView->setRotation(m_rotation);
        connect(m_imageView, &PreviewImageView::fullImageLoaded, this, &PreviewPanel::continuePendingSave);
        // A peek that began before the image was there centres on it now.
        connect(m_imageView, &PreviewImageView::firstImageShown, this, [this] { syncHoverPeek(true); });
        connect(m_imageView, &PreviewImageView::pyramidReady, this, [this] {
            if (m_overlay)
                m_overlay->setMosaicSource(m_imageView->fullImage().mirrored(m_card->isFlippedHorizontal(),
                                                                           m_card->isFlippedVertical()),
                                           PreviewGeometry::displayedImageRect(m_imageView->imageSize(),
                                                                               m_imageView->size(),
                                                                               m_imageView->fitMode(), 1, {}));
        });
        m_content = m_imageView;
        m_overlay = new AnnotationOverlay(m_annotation, this);
        m_overlay->hide();
        const auto file = m_card->isAnimatedImage() ? m_card->imageURL() : std::nullopt;
        if (file && file->isLocalFile()) {
            // The frames play over the still image, which stays underneath for
            // the annotation overlay's geometry and as the frame of a save.
            m_gifEngine = new GifEngine(file->toLocalFile(), m_scheduler, this);
            connect(m_gifEngine, &GifEngine::changed, this, [this] {
                m_imageView->setAnimationFrame(m_gifEngine->currentFrame());
            });
            m_gifEngine->play();
            m_transport = new GifPlaybackControls(m_gifEngine, this);
        }
    } else {
        if (m_card->type() == CardType::video)
            m_rotation = m_card->rotation();
        buildProvidedContent();
        if (m_card->type() == CardType::palette) {
            m_paletteOverlay = new PaletteValueOverlay(m_services.saving.sounds, this);
            m_paletteOverlay->setFormat(paletteFormat());
            m_paletteOverlay->setColors(m_card->paletteColors());
        }
    }

    m_zoomPan = new ZoomPanView(*m_services.notifications, *m_services.defaults, this);
    m_zoomPan->setCardID(m_card->id());
    m_zoomPan->setTextMode(m_card->type() == CardType::text);
    m_zoomPan->setAllowsWindowChanges(m_host.allowsWindowChanges());
    m_zoomPan->setTextInputActiveCheck([this] { return m_host.isPreviewTextInputActive(); });
    m_zoomPan->setWindowLockedCheck([this] { return !m_host.isPerCard() && m_host.isPreviewMaximized(); });
    m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    m_zoomPan->setVisible(!(m_card->type() == CardType::text && m_state->isEditable()));
    connect(m_zoomPan, &ZoomPanView::zoomChanged, this, [this](double scale, QPointF offset) {
        stopSpringBack();
        m_scale = scale;
        m_offset = offset;
        syncZoom();
    });
    connect(m_zoomPan, &ZoomPanView::rotationChanged, this, [this](double radians) {
        m_rotation = radians;
        if (m_imageView)
            m_imageView->setRotation(radians);
        if (m_provided)
            m_provided->setRotation(radians);
    });
    connect(m_zoomPan, &ZoomPanView::opacityChanged, this, &PreviewPanel::setPanelOpacity);
    connect(m_zoomPan, &ZoomPanView::fitModeToggleRequested, this, [this] {
        if (!m_imageView)
            return;
        m_imageView->setFitMode(m_imageView->fitMode() == PreviewFitMode::fit ? PreviewFitMode::fill
                                                                              : PreviewFitMode::fit);
        stopSpringBack();
        m_scale = 1;
        m_offset = {};
        syncZoom();
    });
    connect(m_zoomPan, &ZoomPanView::strokeAction, this,
            [this](ZoomPanView::StrokeAction action, QPointF p) { routeStroke(int(action), p); });
    connect(m_zoomPan, &ZoomPanView::windowFrameResized, this,
            [this](const QRect& frame) { m_host.storePreviewWindowFrame(frame); });
}

void PreviewPanel::buildProvidedContent()
{
    if (m_provided) {
        m_provided->hide();
        m_provided->deleteLater();
    }
    if (m_transport) {
        m_transport->hide();
        m_transport->deleteLater();
    }
    m_contentTextActive = false;
    PreviewContentInputs inputs;
    inputs.card = m_card;
    inputs.previewState = m_state;
    inputs.isEditable = m_card->type() == CardType::text && m_state->isEditable();
    PreviewContentView* provided = m_services.content ? m_services.content->createContent(inputs, this) : nullptr;
    if (!provided && m_card->type() == CardType::palette)
        provided = new PaletteSwatchView(m_card->paletteColors(), this);
    m_provided = provided;
    m_content = provided;
    m_transport = provided ? provided->transportControls() : nullptr;
    if (provided) {
        provided->setZoom(m_scale, m_offset);
        provided->setRotation(m_rotation);
        provided->setContentOpacity(m_opacity);
        provided->show();
        provided->lower();
    }
    // A text being edited gets the pointer itself: no zoom, pan or fade.
    if (m_zoomPan)
        m_zoomPan->setVisible(!inputs.isEditable);
    updateTextInputActive();
    layoutChildren();
}

void PreviewPanel::buildControls()
{
    m_controls = new QWidget(this);
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    m_closeButton = new WindowButton(QColor(255, 95, 87), WindowGlyph::close, false, m_controls);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_host.closePreview(); });
    row->addWidget(m_closeButton);
    if (!m_host.isPerCard()) {
        m_maximizeButton = new WindowButton(QColor(40, 200, 64), WindowGlyph::maximize, false, m_controls);
        connect(m_maximizeButton, &QAbstractButton::clicked, this, [this] {
            m_host.togglePreviewMaximize();
            static_cast<WindowButton*>(m_maximizeButton)
                ->setGlyph(m_host.isPreviewMaximized() ? WindowGlyph::restore : WindowGlyph::maximize);
        });
        row->addWidget(m_maximizeButton);
    }
    m_infoButton = new WindowButton(Qt::white, WindowGlyph::info, true, m_controls);
    connect(m_infoButton, &QAbstractButton::clicked, this, [this] {
        m_host.setShowsPreviewInfo(!m_host.showsPreviewInfo());
        syncInfoVisibility();
    });
    row->addWidget(m_infoButton);
    m_controls->adjustSize();
    m_controls->hide();

    if (const auto page = m_card->capturedPageURL()) {
        m_pageLink = new QPushButton(QStringLiteral("\u2197 Open"), this);
        m_pageLink->setFocusPolicy(Qt::NoFocus);
        m_pageLink->setCursor(Qt::PointingHandCursor);
        m_pageLink->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; font-size: 12px; font-weight: 600; padding: 8px 12px;"
            " background: rgba(0, 0, 0, 166); border: 2px solid white; border-radius: 16px; }"));
        const QUrl url = *page;
        connect(m_pageLink, &QPushButton::clicked, this, [this, url] {
            // Board files come from others: file: and custom schemes would
            // reach whatever handler the desktop has for them.
            if (!isOpenableAddress(url)) {
                logInfo(QStringLiteral("Not opening the page address %1: only web addresses open")
                            .arg(url.toDisplayString()));
                return;
            }
            if (m_services.openUrl)
                m_services.openUrl(url);
            else
                QDesktopServices::openUrl(url);
        });
        m_pageLink->adjustSize();
    }

    m_slider = new OpacitySlider(this);
    m_slider->setValue(m_opacity);
    m_slider->hide();
    connect(m_slider, &OpacitySlider::valueChanged, this, &PreviewPanel::setPanelOpacity);

    if (isImageCard()) {
        m_toolbar = new AnnotationToolbar(m_annotation, this);
        m_toolbar->adjustSize();
        m_toolbar->hide();
        m_saveShortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
        m_saveShortcut->setContext(Qt::WindowShortcut);
        connect(m_saveShortcut, &QShortcut::activated, this, [this] { saveEdits(); });
        m_overlay->setSaveShortcut(m_saveShortcut);
    }

    m_previewToolbar = new PreviewToolbar(m_card->type(), m_card->modelContext() != nullptr, this);
    m_previewToolbar->hide();
    connect(m_previewToolbar, &PreviewToolbar::triggered, this,
            [this](PreviewToolbar::Item item) { onToolbarItem(int(item)); });
    m_previewToolbar->setPaletteFormat(paletteFormat());
    connect(m_previewToolbar, &PreviewToolbar::paletteFormatChosen, this, &PreviewPanel::setPaletteFormat);

    m_info = new PreviewInfoOverlay(m_card, m_services.viewModel, *m_services.notifications, this);
    connect(m_info, &PreviewInfoOverlay::textInputActiveChanged, this, [this](bool active) {
        m_infoTextActive = active;
        updateTextInputActive();
    });

    m_textZoomIndicator = new TextZoomIndicator(this);
    m_textZoomIndicator->hide();
    m_ghostIndicator = new GhostModeIndicator(this);
    m_ghostIndicator->hide();
    connect(m_info, &PreviewInfoOverlay::exifLoaded, this, &PreviewPanel::layoutChildren);
    m_info->hide();
}

void PreviewPanel::observeNotifications()
{
    NotificationCenter& center = *m_services.notifications;
    // Every handler runs on this panel while it exists: the tokens go in the destructor.
    m_tokens.push_back(center.addObserver(NotificationNames::undoAnnotation, nullptr, [this](const Notification&) {
        if (m_annotation.isActive())
            m_annotation.undo();
    }));
    m_tokens.push_back(center.addObserver(NotificationNames::redoAnnotation, nullptr, [this](const Notification&) {
        if (m_annotation.isActive())
            m_annotation.redo();
    }));
    m_tokens.push_back(center.addObserver(NotificationNames::toggleFlipHorizontal, nullptr,
                                          [this](const Notification& n) {
                                              if (!matchesCard(n) || !m_services.viewModel)
                                                  return;
                                              m_services.viewModel->toggleFlipHorizontal(m_card);
                                              markPreviewNeedsRefresh();
                                          }));
    m_tokens.push_back(center.addObserver(NotificationNames::toggleFlipVertical, nullptr,
                                          [this](const Notification& n) {
                                              if (!matchesCard(n) || !m_services.viewModel)
                                                  return;
                                              m_services.viewModel->toggleFlipVertical(m_card);
                                              markPreviewNeedsRefresh();
                                          }));
    m_tokens.push_back(center.addObserver(NotificationNames::toggleGrayscale, nullptr, [this](const Notification& n) {
        if (matchesCard(n))
            markPreviewNeedsRefresh();
    }));
    m_tokens.push_back(center.addObserver(NotificationNames::toggleEditMode, nullptr, [this](const Notification& n) {
        if (n.sender == window())
            toggleEditMode();
    }));
    m_tokens.push_back(center.addObserver(NotificationNames::previewDoubleClick, nullptr,
                                          [this](const Notification& n) {
                                              if (n.sender != window())
                                                  return;
                                              if (m_host.isPerCard())
                                                  toggleCollapse();
                                              else
                                                  m_host.togglePreviewMaximize();
                                          }));
    m_tokens.push_back(center.addObserver(NotificationNames::collapseAllPerCardSmartViews, nullptr,
                                          [this](const Notification&) {
                                              if (m_host.isPerCard() && !m_collapsed)
                                                  toggleCollapse();
                                          }));
    m_tokens.push_back(center.addObserver(NotificationNames::expandAllPerCardSmartViews, nullptr,
                                          [this](const Notification&) {
                                              if (m_host.isPerCard() && m_collapsed)
                                                  toggleCollapse();
                                          }));
    m_tokens.push_back(center.addObserver(NotificationNames::cardNameDidChange, nullptr,
                                          [this](const Notification& n) {
                                              if (matchesCard(n) && m_info && !m_info->nameEditor()->hasFocus())
                                                  m_info->syncDrafts();
                                          }));
}

void PreviewPanel::observePreviewState()
{
    m_zoomIndicatorRequest = m_state->textZoomIndicatorRequestID();
    connect(m_state, &PerWindowPreviewState::changed, this, [this] {
        syncPaletteFormat();
        // A new request restarts the one-second wait; only the newest hides.
        const auto request = m_state->textZoomIndicatorRequestID();
        if (request != m_zoomIndicatorRequest) {
            m_zoomIndicatorRequest = request;
            m_scheduler->cancel(m_zoomIndicatorTimer);
            m_zoomIndicatorTimer = 0;
            if (request) {
                QPointer<PreviewPanel> guard(this);
                const QUuid id = *request;
                m_zoomIndicatorTimer = m_scheduler->scheduleOnce(1.0, [guard, id] {
                    if (guard && guard->m_state->textZoomIndicatorRequestID() == id)
                        guard->m_state->setTextZoomIndicatorVisible(false);
                });
            }
        }
        syncTextZoomIndicator();
        if (m_appeared && m_state->autoEnterImageEditMode())
            applyInitialEditModeIfNeeded();
    });
}

void PreviewPanel::syncTextZoomIndicator()
{
    if (!m_textZoomIndicator)
        return;
    const bool shows = !m_collapsed && m_card->type() == CardType::text && m_state->isTextZoomIndicatorVisible() &&
                       m_state->textZoomIndicatorCardID() == m_card->id();
    if (shows)
        m_textZoomIndicator->setScale(m_state->textZoomIndicatorScale());
    if (shows != m_textZoomIndicator->isVisible()) {
        m_textZoomIndicator->setVisible(shows);
        layoutChildren();
    }
}

void PreviewPanel::syncWindowState()
{
    syncHoverPeek(false);
    const bool ghost = m_host.isGhostMode();
    const bool indicator = m_host.showsGhostIndicator();
    // The window layer reports every change of its own: act on these two only.
    if (m_windowStateSeen && ghost == m_seenGhostMode && indicator == m_seenGhostIndicator)
        return;
    m_windowStateSeen = true;
    m_seenGhostMode = ghost;
    m_seenGhostIndicator = indicator;
    if (m_ghostIndicator) {
        m_ghostIndicator->setGhostMode(ghost);
        m_ghostIndicator->setVisible(!m_collapsed && indicator);
    }
    // Ghost mode hides the window buttons, the slider and the card actions
    // even under the pointer.
    if (ghost) {
        if (m_controls)
            m_controls->hide();
        if (m_slider)
            m_slider->hide();
    } else if (m_hovered) {
        if (m_controls)
            m_controls->show();
        if (m_slider)
            m_slider->setVisible(!m_collapsed);
    }
    syncPreviewToolbar();
    layoutChildren();
}

void PreviewPanel::updateTextInputActive()
{
    m_host.setPreviewTextInputActive(m_infoTextActive || m_contentTextActive);
}

bool PreviewPanel::matchesCard(const Notification& notification) const
{
    return notification.object.canConvert<QUuid>() && notification.object.toUuid() == m_card->id();
}

bool PreviewPanel::isOpenableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void PreviewPanel::markPreviewNeedsRefresh()
{
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    // Next turn, with this panel as the context: a closed panel drops it.
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        if (m_imageView) {
            m_imageView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
            m_imageView->setGrayscale(m_card->isGrayscale());
            // A held animation frame takes the new look at once too.
            if (m_gifEngine && m_imageView->showsAnimationFrame())
                m_imageView->setAnimationFrame(m_gifEngine->currentFrame());
        }
    });
}

void PreviewPanel::setPanelOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.1, 1.0);
    if (m_imageView)
        m_imageView->setContentOpacity(m_opacity);
    if (m_provided)
        m_provided->setContentOpacity(m_opacity);
    if (m_hoverVideoView)
        m_hoverVideoView->setContentOpacity(m_opacity);
    if (m_slider && m_slider->value() != m_opacity)
        m_slider->setValue(m_opacity);
    if (m_zoomPan)
        m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    update();
}

void PreviewPanel::syncZoom()
{
    if (m_imageView)
        m_imageView->setZoom(m_scale, m_offset);
    if (m_provided)
        m_provided->setZoom(m_scale, m_offset);
    if (m_hoverVideoView)
        m_hoverVideoView->setZoom(m_scale, m_offset);
    if (m_zoomPan)
        m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    if (m_overlay && m_imageView)
        m_overlay->setView(m_scale, m_offset, m_imageView->currentFitScale());
}

void PreviewPanel::routeStroke(int action, QPointF viewPoint)
{
    if (!m_imageView || !m_annotation.isActive())
        return;
    const double fit = m_imageView->currentFitScale();
    switch (ZoomPanView::StrokeAction(action)) {
    case ZoomPanView::StrokeAction::start:
        m_annotation.noteFitScale(fit);
        m_annotation.startAnnotation(PreviewGeometry::viewToAnnotation(
            viewPoint, m_imageView->size(), m_scale, m_offset, fit, m_annotation.referenceFitScale().value_or(0)));
        break;
    case ZoomPanView::StrokeAction::update:
        m_annotation.updateAnnotation(PreviewGeometry::viewToAnnotation(
            viewPoint, m_imageView->size(), m_scale, m_offset, fit, m_annotation.referenceFitScale().value_or(0)));
        break;
    case ZoomPanView::StrokeAction::end:
        m_annotation.finishAnnotation();
        break;
    }
}

void PreviewPanel::toggleEditMode()
{
    if (m_card->type() == CardType::text) {
        QuorvaneViewModel* board = m_services.viewModel;
        if (m_state->isEditable()) {
            // Leaving always stores, saves and regenerates, changed or not.
            m_card->setStringContent(m_state->editingText());
            if (board) {
                board->saveChanges();
                board->saveNow();
            }
            m_state->setEditable(false);
            if (board)
                board->setIsPreviewEditable(false);
            m_state->setHasUnsavedEdits(false);
            if (m_services.regenerateTextPreview)
                m_services.regenerateTextPreview(m_card);
            else
                TextPreviewCache::shared().regeneratePreview(TextPreviewRequest::fromCard(*m_card));
        } else {
            const QString text = m_card->stringContent().value_or(QString());
            m_state->setOriginalContent(text);
            m_state->setEditingText(text);
            m_state->setEditable(true);
            if (board)
                board->setIsPreviewEditable(true);
        }
        buildProvidedContent();
        syncPreviewToolbar();
        return;
    }
    if (!isImageCard() || m_saver.isSaving())
        return;
    const bool entering = !m_annotation.isActive();
    if (entering) {
        pauseAnimation();
        // Shapes are drawn on the upright image: the rotation is reset.
        m_rotation = 0;
        m_imageView->setRotation(0);
        if (m_card->rotation() != 0)
            m_card->setRotation(0);
        m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    } else if (m_annotation.isTyping()) {
        m_annotation.commitText();
    }
    m_annotation.setActive(entering);
}

void PreviewPanel::applyInitialEditModeIfNeeded()
{
    if (!m_services.opensInEditMode || !m_state->autoEnterImageEditMode() || !isImageCard())
        return;
    m_state->setAutoEnterImageEditMode(false);
    if (!m_annotation.isActive())
        toggleEditMode();
}

void PreviewPanel::pauseAnimation()
{
    // Shapes are drawn on the frame shown: the animation holds it.
    if (m_gifEngine)
        m_gifEngine->pause();
}

bool PreviewPanel::saveEdits()
{
    if (!isImageCard() || m_saver.isSaving() || m_savePending)
        return false;
    if (m_annotation.isTyping()) {
        const auto& current = m_annotation.currentAnnotation();
        if (current && !current->text.isEmpty())
            m_annotation.commitText();
    }
    if (m_imageView->fullImage().isNull()) {
        // Never from the quick screen-size image: wait for the full decode.
        m_savePending = true;
        return true;
    }
    m_savePending = true;
    continuePendingSave();
    return true;
}

void PreviewPanel::continuePendingSave()
{
    if (!m_savePending || m_imageView->fullImage().isNull())
        return;
    m_savePending = false;
    EditedImageRequest request;
    request.card = m_card;
    if (m_card->isAnimatedImage()) {
        request.animatedFrame = m_gifEngine && !m_gifEngine->currentFrame().isNull() ? m_gifEngine->currentFrame()
                                                                                     : m_imageView->fullImage();
        request.image = m_imageView->fullImage();
    } else {
        // Drawn into on the worker: the only reference goes with the save.
        request.image = m_imageView->takeFullImage();
    }
    request.annotations = m_annotation.annotations();
    request.viewSize = m_imageView->size();
    request.fitMode = m_imageView->fitMode();
    request.referenceFitScale = m_annotation.referenceFitScale().value_or(0);
    m_saver.start(std::move(request));
}

void PreviewPanel::onSaveFinished(EditedImageSaver::Outcome outcome, const QImage& image)
{
    switch (outcome) {
    case EditedImageSaver::Outcome::savedInPlace:
        m_annotation.clear();
        m_annotation.setActive(false);
        m_imageView->setImage(image);
        if (m_info)
            m_info->reloadExif();
        break;
    case EditedImageSaver::Outcome::createdCard:
        m_annotation.clear();
        m_annotation.setActive(false);
        if (!m_card->modelContext())
            m_host.closePreview();
        break;
    case EditedImageSaver::Outcome::deliveredCapture:
        m_host.closePreview();
        break;
    case EditedImageSaver::Outcome::failed:
    case EditedImageSaver::Outcome::nothingToSave:
        // The decode handed to the save may carry the shapes now: the card's
        // file is unchanged, so the clean image is read again.
        if (m_imageView && m_imageView->fullImage().isNull())
            m_imageView->setSource(imageCardSource(*m_card));
        break;
    }
    emit saveFinished(outcome);
}

void PreviewPanel::syncAnnotationVisibility()
{
    const bool active = m_annotation.isActive();
    if (m_overlay)
        m_overlay->setVisible(active);
    if (m_toolbar)
        m_toolbar->setVisible(active);
    if (m_overlay && m_imageView)
        m_overlay->setView(m_scale, m_offset, m_imageView->currentFitScale());
    layoutChildren();
}

void PreviewPanel::extractPalette()
{
    if (!m_imageView)
        return;
    // From the pyramid's smallest level: already decoded, sRGB and gray when
    // the card is, so even a 100-megapixel image costs a few milliseconds.
    QStringList hexes;
    if (const DisplayPyramid* pyramid = m_imageView->pyramid())
        hexes = ImagePaletteExtractor::extractHexPalette(pyramid->level(pyramid->levelCount() - 1), 6, 96, false);
    if (!m_tray) {
        m_tray = new ExtractedPaletteTray(m_scheduler, m_services.clock, this);
        m_tray->hide();
        connect(m_tray, &ExtractedPaletteTray::presenceChanged, this, &PreviewPanel::layoutChildren);
        connect(m_tray, &ExtractedPaletteTray::copyRequested, this, [this](const QString& hex) {
            QGuiApplication::clipboard()->setText(hex);
            if (m_services.saving.sounds)
                m_services.saving.sounds->play(SoundEffect::clipboardCopy);
        });
        connect(m_tray, &ExtractedPaletteTray::saveRequested, this, &PreviewPanel::saveExtractedPalette);
    }
    m_tray->setHexes(hexes);
    m_tray->setShown(!hexes.isEmpty());
    layoutChildren();
}

void PreviewPanel::saveExtractedPalette()
{
    // A tray on its way out takes no second save.
    if (!m_tray || !m_tray->isShown() || m_tray->hexes().isEmpty() || !m_services.viewModel)
        return;
    auto card = PaletteCardFactory::makePaletteCard(m_tray->hexes());
    QuorvaneViewModel& viewModel = *m_services.viewModel;
    viewModel.insertCards({card}, QStringLiteral("color_picker"));
    viewModel.localThumbnailCardIDs().insert(card->id());
    viewModel.saveChanges();
    viewModel.rebuildVisibleCardCaches();
    if (m_services.saving.sounds)
        m_services.saving.sounds->play(SoundEffect::cardCreated);
    viewModel.generateTextPreviewsIfNeeded({card});
    m_tray->setShown(false);
    syncPreviewToolbar();
}

void PreviewPanel::syncPreviewToolbar()
{
    if (!m_previewToolbar)
        return;
    m_previewToolbar->sync(m_annotation.isActive(), !m_annotation.annotations().isEmpty(), m_card->isGrayscale(),
                           m_pixelPerfect, m_tray && m_tray->isShown(), m_card->backgroundColorHex(),
                           m_card->type() == CardType::text && m_state->isEditable(), m_host.isGhostMode());
    m_previewToolbar->adjustSize();
    // Shown while hovered, and all through annotating: Save lives there.
    m_previewToolbar->setVisible(!m_collapsed && !m_host.isGhostMode() && (m_hovered || m_annotation.isActive()));
    layoutChildren();
}

void PreviewPanel::onToolbarItem(int value)
{
    using Item = PreviewToolbar::Item;
    // First, so an action that opens a window finds the toolbar gone.
    if (PreviewToolbar::dismissesToolbarOnClick(Item(value)))
        m_host.dismissToolbarImmediately();
    switch (Item(value)) {
    case Item::flipHorizontal:
        CardActions::perform(CardActions::FlipOption::horizontal, m_card->id(), *m_services.notifications);
        break;
    case Item::flipVertical:
        CardActions::perform(CardActions::FlipOption::vertical, m_card->id(), *m_services.notifications);
        break;
    case Item::grayscale:
        if (m_services.viewModel) {
            CardActions::toggleGrayscale({m_card}, *m_services.viewModel, false);
            markPreviewNeedsRefresh();
        }
        break;
    case Item::pixelPerfect:
        m_pixelPerfect = !m_pixelPerfect;
        if (m_imageView)
            m_imageView->setPixelPerfect(m_pixelPerfect);
        break;
    case Item::annotate: {
        const bool wasActive = m_annotation.isActive();
        toggleEditMode();
        // Leaving with the Annotate button drops the shapes not saved.
        if (wasActive && !m_annotation.isActive())
            m_annotation.clear();
        break;
    }
    case Item::extractPalette:
        extractPalette();
        break;
    case Item::backgroundColor: {
        auto* popup = new BackgroundColorPopup(m_card->backgroundColorHex(), this);
        connect(popup, &BackgroundColorPopup::colorChosen, this, [this](const std::optional<QString>& hex) {
            // The transparent chip stores "__clear__", never none.
            m_card->setBackgroundColorHex(hex.value_or(QStringLiteral("__clear__")));
            refreshContentBackground();
            if (m_services.viewModel) {
                m_services.viewModel->saveChanges();
                m_services.viewModel->refreshAllCards(false);
            }
            syncPreviewToolbar();
            update();
        });
        if (QAbstractButton* anchor = m_previewToolbar->button(Item::backgroundColor)) {
            const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
            popup->move(below.x() - popup->width() / 2, below.y() - popup->height() - 8);
        }
        popup->show();
        break;
    }
    case Item::ghostMode:
        m_host.toggleGhostMode();
        break;
    case Item::copy:
        if (m_services.copyCard) {
            m_services.copyCard(m_card);
        } else if (auto data = CardCopy::mimeData({m_card})) {
            QGuiApplication::clipboard()->setMimeData(data.release());
        }
        break;
    case Item::saveAs:
        // The view model asks where and reports a failure itself.
        if (m_services.viewModel)
            m_services.viewModel->saveCardContent(m_card);
        break;
    case Item::resetView:
        stopSpringBack();
        m_scale = 1;
        m_offset = {};
        m_rotation = 0;
        if (m_imageView) {
            m_imageView->setFitMode(PreviewFitMode::fit);
            m_imageView->setRotation(0);
        }
        syncZoom();
        break;
    case Item::deleteCard: {
        const bool stored = m_card->modelContext() != nullptr;
        if (stored)
            m_services.notifications->postObject(NotificationNames::deleteCard, QVariant::fromValue(m_card->id()));
        // The trash may already have closed this window: only a panel still
        // here, whose card left the store (or never was in it), closes.
        QPointer<PreviewPanel> guard(this);
        QTimer::singleShot(0, this, [guard] {
            if (guard && !guard->m_card->modelContext())
                guard->m_host.closePreview();
        });
        break;
    }
    case Item::save:
        saveEdits();
        break;
    case Item::editText:
        toggleEditMode();
        break;
    case Item::paletteFormat: // reports through its own signal
    case Item::divider:
        break;
    }
    syncPreviewToolbar();
}

PaletteColorValueFormat PreviewPanel::paletteFormat() const
{
    // The window's own choice; every new window starts with hex.
    const QString name = m_state ? m_state->paletteValueFormat() : QString();
    if (name == u"rgb")
        return PaletteColorValueFormat::rgb;
    if (name == u"hsl")
        return PaletteColorValueFormat::hsl;
    return PaletteColorValueFormat::hex;
}

void PreviewPanel::setPaletteFormat(PaletteColorValueFormat format)
{
    if (!m_state)
        return;
    switch (format) {
    case PaletteColorValueFormat::hex: m_state->setPaletteValueFormat(QStringLiteral("hex")); break;
    case PaletteColorValueFormat::rgb: m_state->setPaletteValueFormat(QStringLiteral("rgb")); break;
    case PaletteColorValueFormat::hsl: m_state->setPaletteValueFormat(QStringLiteral("hsl")); break;
    }
    syncPaletteFormat();
}

void PreviewPanel::syncPaletteFormat()
{
    const PaletteColorValueFormat format = paletteFormat();
    if (m_paletteOverlay && m_paletteOverlay->format() != format)
        m_paletteOverlay->setFormat(format);
    if (m_previewToolbar)
        m_previewToolbar->setPaletteFormat(format);
}

void PreviewPanel::syncInfoVisibility()
{
    if (!m_info)
        return;
    m_info->setVisible(m_host.showsPreviewInfo());
    layoutChildren();
}

void PreviewPanel::persistDrafts()
{
    if (m_info)
        m_info->persistDrafts();
}

void PreviewPanel::layoutChildren()
{
    const QRect area = rect();
    if (m_content)
        m_content->setGeometry(area);
    if (m_hoverVideoView)
        m_hoverVideoView->setGeometry(area);
    if (m_overlay)
        m_overlay->setGeometry(area);
    if (m_zoomPan)
        m_zoomPan->setGeometry(area);
    if (m_paletteOverlay) {
        m_paletteOverlay->setGeometry(area);
        m_paletteOverlay->setVisible(!m_collapsed);
        m_paletteOverlay->raise();
    }
    if (m_overlay && m_imageView && m_overlay->isVisible())
        m_overlay->setView(m_scale, m_offset, m_imageView->currentFitScale());
    if (m_controls) {
        m_controls->move(0, 0);
        m_controls->raise();
    }
    if (m_pageLink) {
        m_pageLink->move(width() - m_pageLink->width() - 20, 18);
        m_pageLink->raise();
    }
    if (m_slider) {
        // At the leading edge, centred on the window's height.
        m_slider->move(12, (height() - m_slider->height()) / 2);
        m_slider->raise();
    }
    // From the bottom: the card actions (while hovered), the annotation
    // toolbar, then the extracted colours.
    int bottom = height() - 16;
    if (m_transport && !m_collapsed) {
        m_transport->setFixedWidth(std::min(600, width() - 40));
        m_transport->adjustSize();
        m_transport->move((width() - m_transport->width()) / 2, bottom - m_transport->height());
        m_transport->show();
        m_transport->raise();
        bottom -= m_transport->height() + 6;
    } else if (m_transport) {
        m_transport->hide();
    }
    if (m_previewToolbar && m_previewToolbar->isVisible()) {
        m_previewToolbar->move((width() - m_previewToolbar->width()) / 2, bottom - m_previewToolbar->height());
        m_previewToolbar->raise();
        bottom -= m_previewToolbar->height() + 12;
    }
    if (m_toolbar && m_toolbar->isVisible()) {
        m_toolbar->setCompact(m_toolbar->wideWidth() > width() - 24);
        m_toolbar->move((width() - m_toolbar->width()) / 2, bottom - m_toolbar->height());
        m_toolbar->raise();
        bottom -= m_toolbar->height() + 12;
    }
    if (m_tray) {
        // It floats over the card actions and goes when they go.
        const bool present = m_tray->isPresent() && m_previewToolbar && m_previewToolbar->isVisible();
        m_tray->setVisible(present);
        if (present) {
            m_tray->adjustSize();
            m_tray->placeAt(QPoint((width() - m_tray->width()) / 2, bottom - m_tray->height()));
            m_tray->raise();
        }
    }
    if (m_ghostIndicator && m_ghostIndicator->isVisible()) {
        m_ghostIndicator->move((width() - m_ghostIndicator->width()) / 2, (height() - m_ghostIndicator->height()) / 2);
        m_ghostIndicator->raise();
    }
    if (m_info && m_info->isVisible()) {
        m_info->adjustSize();
        m_info->move(width() - m_info->width() - 10, 10);
        m_info->raise();
    }
    if (m_textZoomIndicator && m_textZoomIndicator->isVisible()) {
        // The capsule's shadow margin is part of the widget: 24 to the capsule.
        m_textZoomIndicator->move((width() - m_textZoomIndicator->width()) / 2, 24 - 12);
        m_textZoomIndicator->raise();
    }
}

void PreviewPanel::handleHoverZoom(std::optional<QPointF> focusFraction, double zoomLevel)
{
    const bool video = m_card->type() == CardType::video;
    if (m_host.isPerCard() || (!m_imageView && !video))
        return;
    if (!focusFraction) {
        startSpringBack();
        return;
    }
    stopSpringBack();
    // A video is fitted into the panel like its still frame.
    const auto zoom = HoverPeek::focusZoom(*focusFraction, size(), video ? videoContentSize() : m_imageView->imageSize(),
                                           video ? PreviewFitMode::fit : m_imageView->fitMode(),
                                           m_card->isFlippedHorizontal(), m_card->isFlippedVertical(), zoomLevel);
    if (!zoom)
        return;
    m_scale = zoom->scale;
    m_offset = zoom->offset;
    syncZoom();
}

namespace {
constexpr SpringCurve kPeekSpringBack(0.35, 1.0);
} // namespace

void PreviewPanel::startSpringBack()
{
    stopSpringBack();
    if (m_scale == 1 && m_offset.isNull()) {
        syncZoom();
        return;
    }
    m_springFromScale = m_scale;
    m_springFromOffset = m_offset;
    m_springStart = (m_services.clock ? *m_services.clock : Clock::shared()).monotonicSeconds();
    // Each step reads the clock, so a late frame lands where the spring is.
    QPointer<PreviewPanel> guard(this);
    m_springTimer = m_scheduler->scheduleRepeating(1.0 / 60.0, [guard] {
        if (guard)
            guard->springBackTick();
    });
}

void PreviewPanel::springBackTick()
{
    const double elapsed = (m_services.clock ? *m_services.clock : Clock::shared()).monotonicSeconds() - m_springStart;
    if (elapsed >= kPeekSpringBack.settleTime()) {
        stopSpringBack();
        m_scale = 1;
        m_offset = {};
    } else {
        const double v = kPeekSpringBack.value(elapsed);
        m_scale = m_springFromScale + (1 - m_springFromScale) * v;
        m_offset = m_springFromOffset * (1 - v);
    }
    syncZoom();
}

void PreviewPanel::stopSpringBack()
{
    if (!m_springTimer)
        return;
    m_scheduler->cancel(m_springTimer);
    m_springTimer = 0;
}

QSizeF PreviewPanel::videoContentSize() const
{
    if (!m_hoverVideoImage.isNull())
        return m_hoverVideoImage.size();
    VideoThumbnailCache& thumbnails = m_services.videoThumbnails ? *m_services.videoThumbnails
                                                                 : VideoThumbnailCache::shared();
    if (const auto poster = thumbnails.cachedThumbnail(VideoCardRef::fromCard(m_card)); poster && !poster->isNull())
        return poster->size();
    const double width = m_card->originalWidth() > 0 ? m_card->originalWidth() : m_card->width();
    const double height = m_card->originalHeight() > 0 ? m_card->originalHeight() : m_card->height();
    return {width, height};
}

void PreviewPanel::syncHoverPeek(bool force)
{
    if (m_host.isPerCard())
        return;
    const auto point = m_host.hoverFocusPoint();
    const auto peeked = m_host.hoverPreviewCardID();
    const double level = m_host.hoverZoomLevel();
    if (!force && m_hoverSeen && point == m_seenHoverPoint && peeked == m_seenHoverCard && level == m_seenHoverLevel)
        return;
    // A panel that opens without a peek has nothing to end.
    const bool pointChanged = m_hoverSeen ? point != m_seenHoverPoint : point.has_value();
    m_hoverSeen = true;
    m_seenHoverPoint = point;
    m_seenHoverCard = peeked;
    m_seenHoverLevel = level;
    if (!point) {
        if (pointChanged) {
            handleHoverZoom(std::nullopt, level);
            endVideoPeek();
        }
        return;
    }
    // A point for another card's peek does not move this preview.
    if (peeked != m_card->id())
        return;
    handleHoverZoom(point, level);
    if (pointChanged)
        loadHoverVideoImageIfNeeded();
}

void PreviewPanel::loadHoverVideoImageIfNeeded()
{
    if (m_card->type() != CardType::video || !m_hoverVideoImage.isNull())
        return;
    const VideoCardRef ref = VideoCardRef::fromCard(m_card);
    VideoFrameProvider& frames = m_services.videoFrames ? *m_services.videoFrames : VideoFrameProvider::shared();
    VideoThumbnailCache* thumbnails =
        m_services.videoThumbnails ? m_services.videoThumbnails : &VideoThumbnailCache::shared();
    // The frame the player shows now, else the poster. A late frame is kept
    // even after the peek ended: the next peek starts from it.
    frames.currentFrameImage(ref, this, [this, ref, thumbnails](const std::optional<QImage>& frame) {
        if (frame && !frame->isNull()) {
            setHoverVideoImage(*frame);
            return;
        }
        thumbnails->thumbnailAsync(ref, this, [this](const std::optional<QImage>& poster) {
            if (poster && !poster->isNull())
                setHoverVideoImage(*poster);
        });
    });
}

void PreviewPanel::setHoverVideoImage(const QImage& image)
{
    m_hoverVideoImage = image;
    if (!m_host.hoverFocusPoint() || m_host.hoverPreviewCardID() != m_card->id())
        return;
    if (!m_hoverVideoView) {
        m_hoverVideoView = new PreviewImageView(this);
        m_hoverVideoView->setCornerRadius(cornerRadius);
        m_hoverVideoView->setFitMode(PreviewFitMode::fit);
        // The still shows the card's flips, not its rotation.
        m_hoverVideoView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
        m_hoverVideoView->setGeometry(rect());
        m_hoverVideoView->setZoom(m_scale, m_offset);
        m_hoverVideoView->setContentOpacity(m_opacity);
        m_hoverVideoView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_hoverVideoView->setImage(image);
    m_hoverVideoView->show();
    m_hoverVideoView->stackUnder(m_zoomPan);
    if (m_provided)
        m_provided->hide();
}

void PreviewPanel::endVideoPeek()
{
    if (m_card->type() != CardType::video)
        return;
    m_hoverVideoImage = QImage();
    if (m_hoverVideoView) {
        m_hoverVideoView->deleteLater();
        m_hoverVideoView = nullptr;
    }
    if (m_provided)
        m_provided->show();
    // The next peek asks for the frame the player shows then.
    (m_services.videoFrames ? *m_services.videoFrames : VideoFrameProvider::shared()).removeCurrentFrame(m_card->id());
    (m_services.videoPlayback ? *m_services.videoPlayback : VideoPlaybackRegistry::shared())
        .clearPlaybackSnapshot(m_card->id());
}

void PreviewPanel::toggleCollapse()
{
    QWidget* top = window();
    if (!top || !m_host.isPerCard())
        return;
    QScreen* screen = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    const QRectF screenRect = screen ? QRectF(screen->geometry()) : QRectF(0, 0, 0, 0);
    const QRectF frame = PreviewCollapse::toBottomLeftSpace(QRectF(top->geometry()), screenRect);
    QRectF target;
    if (!m_collapsed) {
        m_preCollapseFrame = frame;
        m_preCollapseFitMode = m_imageView ? m_imageView->fitMode() : PreviewFitMode::fit;
        stopSpringBack();
        m_preCollapseScale = m_scale;
        m_preCollapseOffset = m_offset;
        if (m_imageView)
            m_imageView->setFitMode(PreviewFitMode::fill);
        m_scale = 1;
        m_offset = {};
        const auto step = PreviewCollapse::collapse(frame, m_savedCollapsedFrame);
        m_savedCollapsedFrame = step.savedCollapsedFrame;
        target = step.target;
        m_collapsed = true;
    } else {
        if (m_imageView)
            m_imageView->setFitMode(m_preCollapseFitMode);
        m_scale = m_preCollapseScale;
        m_offset = m_preCollapseOffset;
        std::optional<QRectF> visible;
        if (screen)
            visible = PreviewCollapse::toBottomLeftSpace(QRectF(screen->availableGeometry()), screenRect);
        const auto step = PreviewCollapse::expand(frame, m_preCollapseFrame, visible);
        m_savedCollapsedFrame = step.savedCollapsedFrame;
        target = step.target;
        m_collapsed = false;
    }
    syncZoom();
    if (m_info)
        m_info->setVisible(!m_collapsed && m_host.showsPreviewInfo());
    if (m_ghostIndicator)
        m_ghostIndicator->setVisible(!m_collapsed && m_host.showsGhostIndicator());
    syncTextZoomIndicator();
    if (m_maximizeButton)
        m_maximizeButton->setVisible(!m_collapsed);
    if (m_infoButton)
        m_infoButton->setVisible(!m_collapsed);
    if (m_controls) {
        const int pad = m_collapsed ? 8 : 14;
        m_controls->layout()->setContentsMargins(pad, pad, pad, pad);
        m_controls->adjustSize();
    }
    const QRect topLeft = PreviewCollapse::toTopLeftSpace(target, screenRect).toRect();
    // A collapsed tile cannot be resized: its minimum and maximum are its size.
    if (m_collapsed) {
        top->setFixedSize(topLeft.size());
    } else {
        top->setMinimumSize(0, 0);
        top->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (m_frameAnimationMs <= 0) {
        top->setGeometry(topLeft);
    } else {
        auto* animation = new QPropertyAnimation(top, "geometry", this);
        animation->setDuration(m_frameAnimationMs);
        animation->setEasingCurve(QEasingCurve::InOutQuad);
        animation->setEndValue(topLeft);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
    layoutChildren();
}

void PreviewPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        applyInitialEditModeIfNeeded();
    }
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

bool PreviewPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The user drags the expanded window: forget where the tile was.
    if (watched == m_watchedWindow && event->type() == QEvent::Move && !m_collapsed &&
        QGuiApplication::mouseButtons() != Qt::NoButton)
        m_savedCollapsedFrame.reset();
    return QWidget::eventFilter(watched, event);
}

void PreviewPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
    if (m_seenHoverPoint)
        syncHoverPeek(true);
}

void PreviewPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    m_controls->setVisible(!m_host.isGhostMode());
    for (QAbstractButton* button : {m_closeButton, m_maximizeButton})
        if (button)
            static_cast<WindowButton*>(button)->setShowsGlyph(true);
    m_slider->setVisible(!m_collapsed && !m_host.isGhostMode());
    if (m_previewToolbar)
        syncPreviewToolbar();
    layoutChildren();
}

void PreviewPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_controls->hide();
    m_slider->hide();
    // The card actions stay while annotating: Save lives there.
    if (m_previewToolbar && !m_annotation.isActive())
        m_previewToolbar->hide();
    layoutChildren();
}

void PreviewPanel::refreshContentBackground()
{
    m_contentBackground = CardContentVariants::previewBackground(*m_card, CardSnapshot::from(*m_card, false));
}

void PreviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.82 * m_opacity));
    // Behind the content: an image card's own colour shows through its
    // transparent parts, a palette gets a faint white.
    if (m_contentBackground.alpha() > 0) {
        QColor background = m_contentBackground;
        background.setAlphaF(background.alphaF() * m_opacity);
        painter.fillPath(shape, background);
    }

    // The border: grey in the shared window, the card's colour or orange in
    // a per-card one.
    QColor color = QColor::fromRgbF(0.5, 0.5, 0.5, 0.3 * m_opacity);
    double width = 1;
    if (m_host.isPerCard()) {
        const auto hex = m_card->backgroundColorHex();
        const auto parsed = hex && *hex != u"__clear__" ? colorFromHex(*hex) : std::nullopt;
        if (parsed) {
            color = *parsed;
            color.setAlphaF(0.8 * m_opacity);
            width = 2;
        } else {
            color = QColor(255, 149, 0);
            color.setAlphaF(0.35 * m_opacity);
            width = hex && *hex != u"__clear__" ? 2 : 1.5;
        }
    }
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
}

} // namespace quorvane
