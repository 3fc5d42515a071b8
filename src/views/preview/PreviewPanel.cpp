#include "views/preview/PreviewPanel.h"

#include "media/color/ColorHex.h"
#include "media/images/ImageCache.h"
#include "media/palette/ImagePaletteExtractor.h"
#include "media/preview/DisplayPyramid.h"
#include "media/preview/ExifSummary.h"
#include "media/preview/PreviewGeometry.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationNames.h"
#include "viewmodels/preview/PaletteCardFactory.h"
#include "viewmodels/preview/PreviewCollapse.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "views/preview/AnnotationOverlay.h"
#include "views/preview/AnnotationToolbar.h"
#include "views/preview/ExtractedPaletteTray.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/PaletteValueOverlay.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/ZoomPanView.h"

#include <QAbstractButton>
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
        p.setPen(Qt::NoPen);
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

// The palette's colours in the grid the badges sit on, until the card
// renderer draws palettes here.
class PaletteSwatchStandIn final : public QWidget {
public:
    PaletteSwatchStandIn(QStringList colors, QWidget* parent) : QWidget(parent), m_colors(std::move(colors)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const PaletteSmartViewLayout layout(int(m_colors.size()));
        if (layout.columnCount == 0)
            return;
        QPainter p(this);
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
    });
    connect(&m_saver, &EditedImageSaver::finished, this,
            [this](EditedImageSaver::Outcome outcome, const QImage& image) { onSaveFinished(outcome, image); });
    syncInfoVisibility();
    layoutChildren();
}

PreviewPanel::~PreviewPanel()
{
    persistDrafts();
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
    if (isImageCard()) {
        m_imageView = new PreviewImageView(this);
        m_imageView->setSource(imageCardSource(*m_card));
        m_imageView->setFitMode(PreviewFitMode::fit);
        m_imageView->setFlips(m_card->isFlippedHorizontal(), m_card->isFlippedVertical());
        m_imageView->setGrayscale(m_card->isGrayscale());
        m_rotation = m_card->rotation();
        m_imageView->setRotation(m_rotation);
        connect(m_imageView, &PreviewImageView::fullImageLoaded, this, &PreviewPanel::continuePendingSave);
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
    } else {
        QWidget* provided = m_services.content ? m_services.content->createContent(m_card, this) : nullptr;
        if (!provided && m_card->type() == CardType::palette)
            provided = new PaletteSwatchStandIn(m_card->paletteColors(), this);
        if (!provided) {
            auto* standIn = new QLabel(m_card->resolvedName(), this);
            standIn->setAlignment(Qt::AlignCenter);
            standIn->setWordWrap(true);
            standIn->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 178); font-size: 15px; }"));
            provided = standIn;
        }
        m_content = provided;
        if (m_card->type() == CardType::palette) {
            m_paletteOverlay = new PaletteValueOverlay(m_services.saving.sounds, this);
            m_paletteOverlay->setFormat(m_host.paletteValueFormat());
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
    connect(m_zoomPan, &ZoomPanView::zoomChanged, this, [this](double scale, QPointF offset) {
        m_scale = scale;
        m_offset = offset;
        syncZoom();
    });
    connect(m_zoomPan, &ZoomPanView::rotationChanged, this, [this](double radians) {
        m_rotation = radians;
        if (m_imageView)
            m_imageView->setRotation(radians);
    });
    connect(m_zoomPan, &ZoomPanView::opacityChanged, this, &PreviewPanel::setPanelOpacity);
    connect(m_zoomPan, &ZoomPanView::fitModeToggleRequested, this, [this] {
        if (!m_imageView)
            return;
        m_imageView->setFitMode(m_imageView->fitMode() == PreviewFitMode::fit ? PreviewFitMode::fill
                                                                              : PreviewFitMode::fit);
        m_scale = 1;
        m_offset = {};
        syncZoom();
    });
    connect(m_zoomPan, &ZoomPanView::strokeAction, this,
            [this](ZoomPanView::StrokeAction action, QPointF p) { routeStroke(int(action), p); });
    connect(m_zoomPan, &ZoomPanView::windowFrameResized, this,
            [this](const QRect& frame) { m_host.storePreviewWindowFrame(frame); });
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

    m_info = new PreviewInfoOverlay(m_card, m_services.viewModel, *m_services.notifications, this);
    connect(m_info, &PreviewInfoOverlay::textInputActiveChanged, this,
            [this](bool active) { m_host.setPreviewTextInputActive(active); });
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
        }
    });
}

void PreviewPanel::setPanelOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.1, 1.0);
    if (m_imageView)
        m_imageView->setContentOpacity(m_opacity);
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
    if (!isImageCard() || m_saver.isSaving())
        return;
    const bool entering = !m_annotation.isActive();
    if (entering) {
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
    request.image = m_imageView->fullImage();
    if (m_card->isAnimatedImage())
        request.animatedFrame = m_imageView->fullImage();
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
        m_tray = new ExtractedPaletteTray(this);
        connect(m_tray, &ExtractedPaletteTray::copyRequested, this, [this](const QString& hex) {
            QGuiApplication::clipboard()->setText(hex);
            if (m_services.saving.sounds)
                m_services.saving.sounds->play(SoundEffect::clipboardCopy);
        });
        connect(m_tray, &ExtractedPaletteTray::saveRequested, this, &PreviewPanel::saveExtractedPalette);
    }
    m_tray->setHexes(hexes);
    m_tray->setVisible(!hexes.isEmpty());
    layoutChildren();
}

void PreviewPanel::saveExtractedPalette()
{
    if (!m_tray || m_tray->hexes().isEmpty() || !m_services.viewModel)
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
    m_tray->hide();
}

void PreviewPanel::syncPaletteFormat()
{
    if (m_paletteOverlay)
        m_paletteOverlay->setFormat(m_host.paletteValueFormat());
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
        m_slider->move(width() - m_slider->width() - 12, (height() - m_slider->height()) / 2);
        m_slider->raise();
    }
    if (m_toolbar && m_toolbar->isVisible()) {
        m_toolbar->move((width() - m_toolbar->width()) / 2, height() - m_toolbar->height() - 16);
        m_toolbar->raise();
    }
    if (m_tray && m_tray->isVisible()) {
        m_tray->adjustSize();
        m_tray->move((width() - m_tray->width()) / 2, height() - m_tray->height() - 16 -
                                                           (m_toolbar && m_toolbar->isVisible() ? m_toolbar->height() + 12 : 0));
        m_tray->raise();
    }
    if (m_info && m_info->isVisible()) {
        m_info->adjustSize();
        m_info->move(width() - m_info->width() - 10, 10);
        m_info->raise();
    }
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
}

void PreviewPanel::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    m_controls->show();
    for (QAbstractButton* button : {m_closeButton, m_maximizeButton})
        if (button)
            static_cast<WindowButton*>(button)->setShowsGlyph(true);
    m_slider->setVisible(!m_collapsed);
    layoutChildren();
}

void PreviewPanel::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    m_controls->hide();
    m_slider->hide();
}

void PreviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, QColor::fromRgbF(0, 0, 0, 0.82 * m_opacity));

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
