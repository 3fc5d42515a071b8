/*
 * Assembles and runs the preview of one card: it makes the controls around the content, listens
 * for changes from several sides and paints the panel behind it all. Signals from the annotation
 * state, the preview state and the host window, broadcast notifications and the model context's
 * field changes lead to small sync, refresh and layout methods. Construction goes from content to
 * controls to observers, so that the handlers find the widgets they touch already made. The
 * destructor takes back what would outlast the panel: timers, observer tokens and the flags raised
 * on the host, the preview state and the view model.
 */
#include "views/preview/PreviewPanel.h"

#include "media/color/ColorHex.h"
#include "media/color/ColorOver.h"
#include "media/preview/ExifSummary.h"
#include "models/QorCard.h"
#include "platform/Log.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/store/ModelContext.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "platform/time/Scheduler.h"
#include "views/cards/CardContentVariants.h"
#include "views/cards/CardSnapshot.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "views/preview/AnnotationOverlay.h"
#include "views/preview/AnnotationToolbar.h"
#include "views/preview/OpacitySlider.h"
#include "views/preview/PreviewIndicators.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/PreviewToolbar.h"
#include "views/preview/PreviewWindowButton.h"
#include "views/preview/ZoomPanView.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

namespace quorvane {

namespace {

// Runs the reader's set-up before the first panel goes on and skips it for every later one. The
// flag has no lock, which is enough because widgets are created on the GUI thread alone.
void initializeExifOnce()
{
    static bool initialized = false;
    if (!initialized) {
        ExifSummaryReader::initialize();
        initialized = true;
    }
}

} // namespace

// The annotation state and the saver are built from m_services, so m_services has to stay declared
// before them in the class: members are initialised in declaration order, whatever this list says.
// The view model is dereferenced here and must exist at this point, even though later code checks
// it again.
PreviewPanel::PreviewPanel(std::shared_ptr<QorCard> card, PreviewPanelHost& host, PreviewPanelServices services,
                           QWidget* parent)
    : QWidget(parent), m_card(std::move(card)), m_host(host), m_services(std::move(services)),
      m_annotation(m_services.defaults), m_saver(*m_services.viewModel, m_services.saving)
{
    // A window may lend its preview state; without one the panel makes and owns its own. The rest
    // of the code goes through m_state and need not know which it got.
    if (!m_services.previewState)
        m_ownState = std::make_unique<PerWindowPreviewState>();
    m_state = m_services.previewState ? m_services.previewState : m_ownState.get();
    m_scheduler = m_services.scheduler ? m_services.scheduler : &Scheduler::shared();
    initializeExifOnce();
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setMinimumSize(expandedMinimum, expandedMinimum);
    // Qt stacks a later child above its earlier siblings, so controls made after the content start
    // out on top of it.
    buildContent();
    buildControls();
    observeNotifications();
    // The signal comes for any change to the annotation, not just for entering or leaving it, so
    // the view model is written to only when its flag really differs.
    connect(&m_annotation, &AnnotationState::changed, this, [this] {
        if (m_services.viewModel && m_services.viewModel->isAnnotating() != m_annotation.isActive())
            m_services.viewModel->setIsAnnotating(m_annotation.isActive());
        syncSurfaceMode();
        syncSaveShortcut();
        syncAnnotationVisibility();
        syncPreviewToolbar();
    });
    connect(&m_saver, &EditedImageSaver::finished, this,
            [this](EditedImageSaver::Outcome outcome, const QImage& image, const std::shared_ptr<QorCard>&,
                   const std::shared_ptr<const DisplayPyramid>& levels) { onSaveFinished(outcome, image, levels); });
    observePreviewState();
    m_host.observeWindowState(this, [this] { syncWindowState(); });
    // The text editor of a text card appears once its text is prepared; the
    // keyboard is tracked wherever it goes.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // A null widget, as when the application loses the focus, makes both focus flags false.
        // Installing the same event filter again on a widget does not stack it, so coming back to
        // the text does not handle a key twice.
        const bool active = m_provided && now && m_provided->textInput() == now;
        // Ctrl+E with the caret in a text card's text, read or edited,
        // switches editing as it does elsewhere in the window.
        if (active || isInCardText(now))
            now->installEventFilter(this);
        // Only a real change is passed on; moving the focus between two widgets outside the
        // content's text input leaves the host alone.
        if (active != m_contentTextActive) {
            m_contentTextActive = active;
            updateTextInputActive();
        }
        // Covers any descendant that accepts text input, not just the content's editor. It is set
        // before syncSaveShortcut so that the shortcut is judged by the new focus.
        m_textFieldFocused = now && isAncestorOf(now) && now->testAttribute(Qt::WA_InputMethodEnabled);
        syncSaveShortcut();
    });
    // Brings the panel in line with what the host already holds, since the handlers above report
    // later changes only. The layout comes last, once visibility and window state are settled.
    syncInfoVisibility();
    syncWindowState();
    layoutChildren();
}

// The order matters: the focus signal is cut first, then the drafts are written while the editors
// still exist, and only then is the outside state taken back. The child widgets go after this
// body, in the base class destructor.
PreviewPanel::~PreviewPanel()
{
    // Children that hold the focus are destroyed after this body; the focus
    // they give up must not reach a panel that is half gone.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    persistDrafts();
    // The scheduler can be the shared one, which lives on after the panel, so nothing may stay
    // queued for it.
    m_scheduler->cancel(m_zoomIndicatorTimer);
    m_scheduler->cancel(m_springTimer);
    // The state can belong to the window and stay in use. The timer that would have hidden the
    // indicator has just been cancelled, so the flag must be lowered here or it would stay up.
    if (m_state && m_state->isTextZoomIndicatorVisible())
        m_state->setTextZoomIndicatorVisible(false);
    if (m_infoTextActive || m_contentTextActive)
        m_host.setPreviewTextInputActive(false);
    // The handlers hold a bare pointer to this panel, so each one must be removed before the panel
    // is gone.
    if (m_services.notifications) {
        for (ObserverToken token : m_tokens)
            m_services.notifications->removeObserver(token);
    }
    // Read before endAnnotation, which may change the answer. With the signals blocked, the
    // handler that normally tells the view model does not run, so the view model is told by hand
    // below.
    const bool wasAnnotating = m_annotation.isActive();
    {
        // The views the document's change would reach are going too.
        const QSignalBlocker quiet(&m_annotation);
        endAnnotation();
    }
    if (wasAnnotating && m_services.viewModel)
        m_services.viewModel->setIsAnnotating(false);
}

bool PreviewPanel::isImageCard() const
{
    return m_card->type() == CardType::image;
}

// Makes the controls once, hidden except for the page link; the sync methods and the layout decide
// later what shows.
void PreviewPanel::buildControls()
{
    m_controls = new QWidget(this);
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(8);
    m_closeButton = new WindowButton(QColor(255, 95, 87), WindowGlyph::close, false, m_controls);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { m_host.closePreview(); });
    row->addWidget(m_closeButton);
    // A per-card preview has no maximize button; there a double click collapses the panel instead,
    // as observeNotifications sets up.
    if (!m_host.isPerCard()) {
        m_maximizeButton = new WindowButton(QColor(40, 200, 64), WindowGlyph::maximize, false, m_controls);
        connect(m_maximizeButton, &QAbstractButton::clicked, this, [this] {
            m_host.togglePreviewMaximize();
            // The glyph is taken from the host's answer after the toggle rather than assumed, so a
            // request the host did not carry out leaves the right symbol.
            static_cast<WindowButton*>(m_maximizeButton)
                ->setGlyph(m_host.isPreviewMaximized() ? WindowGlyph::restore : WindowGlyph::maximize);
        });
        row->addWidget(m_maximizeButton);
    }
    m_infoButton = new WindowButton(Qt::white, WindowGlyph::info, true, m_controls);
    // The host keeps the choice and the panel just applies it, so the flag is written first and
    // then read back by the sync.
    connect(m_infoButton, &QAbstractButton::clicked, this, [this] {
        m_host.setShowsPreviewInfo(!m_host.showsPreviewInfo());
        syncInfoVisibility();
    });
    row->addWidget(m_infoButton);
    m_controls->adjustSize();
    m_controls->hide();

    // The link exists only for a card with a page address. It takes no focus, so a click leaves
    // the keyboard where it was.
    if (const auto page = m_card->capturedPageURL()) {
        m_pageLink = new QPushButton(QStringLiteral("\u2197 Open"), this);
        m_pageLink->setFocusPolicy(Qt::NoFocus);
        m_pageLink->setCursor(Qt::PointingHandCursor);
        m_pageLink->setStyleSheet(QStringLiteral(
            "QPushButton { color: white; font-size: 12px; font-weight: 600; padding: 8px 12px;"
            " background: rgba(0, 0, 0, 166); border: 2px solid white; border-radius: 16px; }"));
        // Copied because the handler runs long after the local optional has gone. The address
        // stays the one the card had when the panel was built.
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

    // The value is set before the signal is connected, so loading the slider does not call
    // setPanelOpacity in the middle of construction.
    m_slider = new OpacitySlider(this);
    m_slider->setValue(m_opacity);
    m_slider->hide();
    connect(m_slider, &OpacitySlider::valueChanged, this, &PreviewPanel::setPanelOpacity);

    // The annotation toolbar and the save shortcut are made for image cards alone; code that runs
    // for any card must allow for their absence.
    if (isImageCard()) {
        m_toolbar = new AnnotationToolbar(m_annotation, this);
        m_toolbar->adjustSize();
        m_toolbar->hide();
        m_saveShortcut = new QShortcut(QKeySequence(Qt::Key_Return), this);
        // The shortcut answers wherever the focus is in the window, so it would also take Return
        // from a text field. That is why syncSaveShortcut runs again on every focus change and
        // every annotation change.
        m_saveShortcut->setContext(Qt::WindowShortcut);
        connect(m_saveShortcut, &QShortcut::activated, this, [this] { saveEdits(); });
        syncSaveShortcut();
    }

    m_previewToolbar = new PreviewToolbar(m_card->type(), m_card->modelContext() != nullptr, this);
    m_previewToolbar->hide();
    connect(m_previewToolbar, &PreviewToolbar::triggered, this,
            [this](PreviewToolbar::Item item) { onToolbarItem(int(item)); });
    // Loaded before the chosen signal is connected, so that showing the current format does not
    // count as a choice by the person.
    m_previewToolbar->setPaletteFormat(paletteFormat());
    connect(m_previewToolbar, &PreviewToolbar::paletteFormatChosen, this, &PreviewPanel::setPaletteFormat);
    connect(m_previewToolbar, &PreviewToolbar::reflowed, this, &PreviewPanel::layoutChildren);

    m_info = new PreviewInfoOverlay(m_card, m_services.viewModel, *m_services.notifications, this);
    // The overlay's editors and the content's text input each keep their own flag, and
    // updateTextInputActive works from both; one letting go must not hide that the other still has
    // the keyboard.
    connect(m_info, &PreviewInfoOverlay::textInputActiveChanged, this, [this](bool active) {
        m_infoTextActive = active;
        updateTextInputActive();
    });

    m_textZoomIndicator = new TextZoomIndicator(this);
    m_textZoomIndicator->hide();
    m_ghostIndicator = new GhostModeIndicator(this);
    m_ghostIndicator->hide();
    // The camera data comes from a worker after the first layout and can change the overlay's
    // height, so the children are placed again.
    connect(m_info, &PreviewInfoOverlay::exifLoaded, this, &PreviewPanel::layoutChildren);
    // The keyboard goes to the zoom view when there is one, otherwise to the panel itself, so that
    // keys work again after the name is entered.
    connect(m_info, &PreviewInfoOverlay::editingReturned, this, [this] {
        QWidget* keys = m_zoomPan ? static_cast<QWidget*>(m_zoomPan) : this;
        keys->setFocus(Qt::OtherFocusReason);
    });
    m_info->hide();
}

void PreviewPanel::observeNotifications()
{
    NotificationCenter& center = *m_services.notifications;
    // Every handler runs on this panel while it exists: the tokens go in the destructor.
    // Sent for one window (the sender), or for every preview when no window
    // of ours that annotates has the keys.
    const auto forThisWindow = [this](const Notification& n) { return !n.sender || n.sender == window(); };
    // With two windows annotating, a sender of the first undoes there alone, while no sender
    // undoes in both. A panel that is not annotating ignores either.
    m_tokens.push_back(center.addObserver(NotificationNames::undoAnnotation, nullptr,
                                          [this, forThisWindow](const Notification& n) {
                                              if (m_annotation.isActive() && forThisWindow(n))
                                                  m_annotation.undo();
                                          }));
    m_tokens.push_back(center.addObserver(NotificationNames::redoAnnotation, nullptr,
                                          [this, forThisWindow](const Notification& n) {
                                              if (m_annotation.isActive() && forThisWindow(n))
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
    // The card's own fields are what the preview shows: a flip, a turn, a
    // new picture or text, a name or note from a key, a menu, an undo or
    // another preview of the same card reaches it the same way as its own.
    if (ModelContext* context = m_card->modelContext()) {
        // A card outside any model context has no such signals, and its preview then follows
        // notifications alone. Changes arrive for one record or for a list, and both forms meet in
        // cardFieldChanged.
        connect(context, &ModelContext::recordFieldChanged, this,
                [this](const QUuid& id, const QString&, const QString& field) {
                    if (id == m_card->id())
                        cardFieldChanged(field);
                });
        connect(context, &ModelContext::recordsFieldChanged, this,
                [this](const QList<QUuid>& ids, const QString&, const QString& field) {
                    if (ids.contains(m_card->id()))
                        cardFieldChanged(field);
                });
    }
    // Asks for a refresh without touching the card, unlike the two flip handlers above.
    m_tokens.push_back(center.addObserver(NotificationNames::toggleGrayscale, nullptr, [this](const Notification& n) {
        if (matchesCard(n))
            markPreviewNeedsRefresh();
    }));
    // Needs this very window as the sender; a notification with no sender does nothing here,
    // unlike undo and redo.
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
    // toggleCollapse goes either way, so the test of m_collapsed is what keeps an already
    // collapsed panel from opening. The expand handler below mirrors it.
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
                                              // While the name field has the focus the draft is
                                              // left as typed; otherwise it takes the card's new
                                              // name.
                                              if (matchesCard(n) && m_info && !m_info->nameEditor()->hasFocus())
                                                  m_info->syncNameDraft();
                                          }));
}

void PreviewPanel::observePreviewState()
{
    // Remembers the request already present, so that an old one is not taken for new at the first
    // change signal.
    m_zoomIndicatorRequest = m_state->textZoomIndicatorRequestID();
    connect(m_state, &PerWindowPreviewState::changed, this, [this] {
        syncPaletteFormat();
        // A new request restarts the one-second wait; only the newest hides.
        const auto request = m_state->textZoomIndicatorRequestID();
        // The state sends one signal for all its changes, so comparing the identifiers is what
        // tells a new request from, say, a new palette format. An empty request just cancels the
        // running wait.
        if (request != m_zoomIndicatorRequest) {
            m_zoomIndicatorRequest = request;
            m_scheduler->cancel(m_zoomIndicatorTimer);
            m_zoomIndicatorTimer = 0;
            if (request) {
                QPointer<PreviewPanel> guard(this);
                const QUuid id = *request;
                // A request at 0 s followed by another at 0.4 s hides the indicator at 1.4 s,
                // because the first timer is cancelled. The guard covers a panel that has gone,
                // and the identifier check a request that is no longer the newest.
                m_zoomIndicatorTimer = m_scheduler->scheduleOnce(1.0, [guard, id] {
                    if (guard && guard->m_state->textZoomIndicatorRequestID() == id)
                        guard->m_state->setTextZoomIndicatorVisible(false);
                });
            }
        }
        syncTextZoomIndicator();
        // The automatic start of editing waits until the panel has appeared, even if the state
        // asks for it sooner.
        if (m_appeared && m_state->autoEnterImageEditMode())
            applyInitialEditModeIfNeeded();
    });
}

// Sends each changed field to the part of the preview that shows it; a field not listed here
// changes nothing. It also hears this panel's own writes, hence the early return for content and
// file path.
void PreviewPanel::cardFieldChanged(const QString& field)
{
    if (field == u"isFlippedHorizontal" || field == u"isFlippedVertical" || field == u"isGrayscale") {
        markPreviewNeedsRefresh();
    } else if (field == u"content" || field == u"sourceFilePath") {
        // This panel's own save writes them with the picture it then shows.
        if (m_saver.isWritingCard() || m_writingText)
            return;
        if (isImageCard()) {
            // Either field can stand for a new picture, so each reported change raises the
            // revision by one before the reload is scheduled.
            ++m_pictureRevision;
            schedulePictureReload();
        } else if (m_card->type() == CardType::text && field == u"content") {
            syncStoredText();
        }
    } else if (field == u"rotation") {
        syncRotation();
    } else if (field == u"name" || field == u"note") {
        if (m_info)
            m_info->cardFieldChanged(field);
    }
}

// The notification's object must hold the card's identifier. One with no object, or with something
// that cannot be read as an identifier, matches no panel.
bool PreviewPanel::matchesCard(const Notification& notification) const
{
    return notification.object.canConvert<QUuid>() && notification.object.toUuid() == m_card->id();
}

// The scheme must be http or https in any letter case, and a host must be present. A file: address
// fails on its scheme, and a web address without a host fails as well.
bool PreviewPanel::isOpenableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// Keeps the colour so that painting need not take a snapshot of the card each time. Whatever
// changes the card's background has to call this again, and the content's backdrop follows at
// once.
void PreviewPanel::refreshContentBackground()
{
    m_contentBackground = CardContentVariants::previewBackground(*m_card, CardSnapshot::from(*m_card, false));
    syncContentBackdrop();
}

// Black whose strength follows the panel's opacity: 0.82 at full opacity, 0.41 at half. Painted
// over white at full opacity it leaves 255 × 0.18, a grey of about 46.
QColor PreviewPanel::panelFill() const
{
    return QColor::fromRgbF(0, 0, 0, float(0.82 * m_opacity));
}

// Scales the colour's own alpha instead of replacing it: an alpha of 0.5 at half opacity becomes
// 0.25, and a clear background stays clear.
QColor PreviewPanel::contentFill() const
{
    QColor fill = m_contentBackground;
    fill.setAlphaF(fill.alphaF() * float(m_opacity));
    return fill;
}

// Works out the single colour that lies behind the content by laying the same two fills over the
// window's colour as paintEvent does. The layers and their order must stay the same in both, or
// the content's backdrop would differ from the panel around it.
void PreviewPanel::syncContentBackdrop()
{
    if (!m_provided)
        return;
    // The window paints its own background first. Content that cannot be
    // seen through lies, in a see-through window, on the dark it would have
    // without a compositor.
    const QWidget* host = window();
    QColor backdrop = opaqueBackdrop;
    if (!host->testAttribute(Qt::WA_TranslucentBackground) && !host->testAttribute(Qt::WA_NoSystemBackground))
        backdrop = host->palette().color(QPalette::Window);
    m_provided->setBackdrop(colorOver(contentFill(), colorOver(panelFill(), backdrop)));
}

void PreviewPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, panelFill());
    // Behind the content: an image card's own colour shows through its
    // transparent parts, a palette gets a faint white.
    if (m_contentBackground.alpha() > 0)
        painter.fillPath(shape, contentFill());

    // The border: grey in the shared window, the card's colour or orange in
    // a per-card one.
    QColor color = QColor::fromRgbF(0.5, 0.5, 0.5, 0.3 * m_opacity);
    double width = 1;
    if (m_host.isPerCard()) {
        const auto hex = m_card->backgroundColorHex();
        // The clear marker counts as no colour. A colour that parses gives a 2-pixel border in
        // that colour, with its alpha replaced; one that does not parse gives orange at 2 pixels;
        // no colour or the marker gives orange at 1.5.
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
    // A pen is centred on its path, so half of it would fall outside the widget. A 2-pixel border
    // moves in by 1 and its radius shrinks by 1, which keeps its outer edge on the rounded shape
    // filled above.
    const double inset = width / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius - inset,
                            cornerRadius - inset);
}

} // namespace quorvane
