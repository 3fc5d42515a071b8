// The card actions under the preview, and the colours pulled out of an image.
#include "views/preview/PreviewPanel.h"

#include "media/palette/ImagePaletteExtractor.h"
#include "media/preview/DisplayPyramid.h"
#include "import/CardCopy.h"
#include "models/QorCard.h"
#include "platform/notifications/NotificationNames.h"
#include "platform/system/SoundEffects.h"
#include "viewmodels/actions/CardActions.h"
#include "viewmodels/preview/PaletteCardFactory.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "views/preview/BackgroundColorPopup.h"
#include "views/preview/ExtractedPaletteTray.h"
#include "views/preview/PaletteValueOverlay.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewToolbar.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace quorvane {

// Pushes the panel's state into the toolbar in one pass. Both onToolbarItem() and the window code
// end their changes here, so the toolbar keeps no truth of its own beyond what it was last told. A
// panel without a toolbar has nothing to sync.
void PreviewPanel::syncPreviewToolbar()
{
    if (!m_previewToolbar)
        return;
    m_previewToolbar->sync(m_annotation.isActive(), !m_annotation.annotations().isEmpty(), m_card->isGrayscale(),
                           m_pixelPerfect, m_tray && m_tray->isShown(), m_card->backgroundColorHex(),
                           m_card->type() == CardType::text && m_state->isEditable(), m_host.isGhostMode());
    // After sync(), which may have rebuilt the row with or without Save and so changed its width.
    // Only then can layoutChildren() at the end place the bar by its real size.
    m_previewToolbar->adjustSize();
    // Shown while hovered, and all through annotating: Save lives there.
    m_previewToolbar->setVisible(!m_collapsed && !m_host.isGhostMode() && (m_hovered || m_annotation.isActive()));
    layoutChildren();
}

// Carries out one toolbar click. The cases end in a break rather than a return, so the closing
// syncPreviewToolbar() runs after each of them and shows the new tints, enabled states and
// visibility.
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
        // Pixel-perfect view is the panel's own flag and is not written to the card. The sync at
        // the end passes it on as the button's tint.
        m_pixelPerfect = !m_pixelPerfect;
        if (m_imageView)
            m_imageView->setPixelPerfect(m_pixelPerfect);
        break;
    case Item::annotate:
        toggleAnnotation(false);
        break;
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
            // This runs when a colour is picked, long after the click's own sync at the end of
            // onToolbarItem(), so the button's dot has to be brought up to date here.
            syncPreviewToolbar();
            update();
        });
        if (QAbstractButton* anchor = m_previewToolbar->button(Item::backgroundColor)) {
            // Despite its name, the point is the middle of the button's top edge, and the popup
            // goes centred above it with a gap of 8. A button 30 wide at x 400, y 600 gives the
            // point (415, 600), and a popup of 200 by 120 then lands at (315, 472).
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
            // A copy function supplied through the services takes precedence. The clipboard is
            // written directly only without one, and a card that yields no data leaves the
            // clipboard as it was.
            m_services.copyCard(m_card);
        } else if (auto data = CardCopy::mimeData({m_card})) {
            // The clipboard takes ownership of the mime data, so the smart pointer must let go of
            // it or it would be deleted twice.
            QGuiApplication::clipboard()->setMimeData(data.release());
        }
        break;
    case Item::saveAs:
        // The view model asks where and reports a failure itself.
        if (m_services.viewModel)
            m_services.viewModel->saveCardContent(m_card);
        break;
    case Item::resetView:
        // The card's look comes back too (flips, grayscale, rotation) and the
        // window's fade; the fit mode is the user's choice and stays.
        stopSpringBack();
        // The panel holds scale, offset and rotation itself, apart from the card's stored state.
        // They are set back here, and syncZoom() below passes the zoom on once everything is
        // neutral.
        m_scale = 1;
        m_offset = {};
        m_rotation = 0;
        if (m_services.viewModel)
            m_services.viewModel->resetCardState(m_card);
        if (m_imageView)
            m_imageView->setRotation(0);
        if (m_provided)
            m_provided->setRotation(0);
        setPanelOpacity(1);
        markPreviewNeedsRefresh();
        syncZoom();
        break;
    case Item::deleteCard: {
        // A card without a model context was never stored, so there is nothing to ask the store to
        // delete. No notification goes out, and the deferred check below finds the context still
        // null and closes the preview.
        const bool stored = m_card->modelContext() != nullptr;
        if (stored)
            m_services.notifications->postObject(NotificationNames::deleteCard, QVariant::fromValue(m_card->id()));
        // The trash may already have closed this window: only a panel still
        // here, whose card left the store (or never was in it), closes.
        QPointer<PreviewPanel> guard(this);
        // Waits for the event loop, so the deletion has had its turn and the toolbar's click
        // handler has returned before the window closes. If the card still has its context by
        // then, it was not removed and the panel stays open.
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

// Fills the tray with colours from the shown image, creating the tray on first use. Each further
// click replaces the colours in the same tray.
void PreviewPanel::extractPalette()
{
    if (!m_imageView)
        return;
    // From the pyramid's smallest level: already decoded, sRGB and gray when
    // the card is, so even a 100-megapixel image costs a few milliseconds.
    QStringList hexes;
    // Levels run from large to small, so the last index is the smallest: with 5 levels it is level
    // 4. Without a pyramid the list stays empty, and the tray is hidden further down.
    if (const DisplayPyramid* pyramid = m_imageView->pyramid())
        hexes = ImagePaletteExtractor::extractHexPalette(pyramid->level(pyramid->levelCount() - 1), 6, 96, false);
    // The connections belong to this first-time block. Made on every extraction, they would pile
    // up, and one copy or save request would then be handled several times.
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
    // An image that yields no colours also closes a tray left open by an earlier extraction,
    // instead of showing an empty one.
    m_tray->setShown(!hexes.isEmpty());
    layoutChildren();
}

// Turns the tray's colours into a new palette card, inserts and saves it, then closes the tray.
// Without a view model there is nowhere to put the card, so the request is dropped.
void PreviewPanel::saveExtractedPalette()
{
    // A tray on its way out takes no second save.
    if (!m_tray || !m_tray->isShown() || m_tray->hexes().isEmpty() || !m_services.viewModel)
        return;
    auto card = PaletteCardFactory::makePaletteCard(m_tray->hexes());
    QuorvaneViewModel& viewModel = *m_services.viewModel;
    viewModel.stackInFront(card);
    viewModel.insertCards({card}, QStringLiteral("color_picker"));
    viewModel.localThumbnailCardIDs().insert(card->id());
    viewModel.saveChanges();
    viewModel.rebuildVisibleCardCaches();
    if (m_services.saving.sounds)
        m_services.saving.sounds->play(SoundEffect::cardCreated);
    viewModel.generateTextPreviewsIfNeeded({card});
    m_tray->setShown(false);
    // The tray's shown state drives the tint of the Extract Palette button, so the toolbar is
    // synced after the tray has been told to close.
    syncPreviewToolbar();
}

// The format is kept by name in the window's state. A missing state, an empty name or an unknown
// one all fall through to hex.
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

// Writes the choice to the window's state, then lets syncPaletteFormat() read it back for the
// overlay and the picker, so both follow one source. The names must match those tested in
// paletteFormat(), or the choice would come back as hex. Without a state the choice is dropped.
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
    // No loop arises when the choice came from the picker itself: the toolbar blocks the picker's
    // signals while it sets the index.
    if (m_previewToolbar)
        m_previewToolbar->setPaletteFormat(format);
}

} // namespace quorvane
