// Annotating an image, editing a text card, and saving the result.
#include "views/preview/PreviewPanel.h"

#include "media/animated/GifEngine.h"
#include "media/preview/PreviewGeometry.h"
#include "media/textpreview/TextPreviewCache.h"
#include "media/textpreview/TextPreviewRequest.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/PerWindowPreviewState.h"
#include "views/preview/AnnotationOverlay.h"
#include "views/preview/AnnotationToolbar.h"
#include "views/preview/EditedText.h"
#include "views/preview/PreviewImageView.h"
#include "views/preview/PreviewInfoOverlay.h"
#include "views/preview/ZoomPanView.h"

#include <QScopedValueRollback>

namespace quorvane {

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
            const QString stored = m_card->stringContent().value_or(QString());
            const EditedText::Outcome outcome = EditedText::settle(m_state->textAtEditStart(), m_state->editingText(),
                                                                   stored, m_services.saving.alerts);
            if (outcome == EditedText::Outcome::cancel)
                return;
            if (outcome == EditedText::Outcome::keepBoth && board)
                EditedText::keepAsCopy(*board, *m_card, m_state->editingText());
            if (outcome == EditedText::Outcome::write) {
                // Leaving always stores, saves and regenerates, changed or not.
                {
                    const QScopedValueRollback own(m_writingText, true);
                    m_card->setStringContent(m_state->editingText());
                }
                if (board) {
                    board->saveChanges();
                    board->saveNow();
                }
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
            m_state->setTextAtEditStart(text);
            m_state->setEditingText(text);
            m_state->setEditable(true);
            if (board)
                board->setIsPreviewEditable(true);
        }
        buildProvidedContent();
        syncPreviewToolbar();
        return;
    }
    toggleAnnotation(true);
}

void PreviewPanel::toggleAnnotation(bool stopsAnimation)
{
    if (!isImageCard() || m_saver.isSaving())
        return;
    if (m_annotation.isActive()) {
        endAnnotation();
        return;
    }
    if (stopsAnimation)
        pauseAnimation();
    // Shapes are drawn on the upright image: the rotation is reset.
    m_rotation = 0;
    m_imageView->setRotation(0);
    if (m_card->rotation() != 0) {
        m_card->setRotation(0);
        // Stored as a turn is: the upright picture is the card's from now on.
        if (m_services.viewModel)
            m_services.viewModel->saveChanges();
    }
    m_zoomPan->setValues(m_scale, m_offset, m_rotation, m_opacity);
    m_annotation.setActive(true);
}

void PreviewPanel::endAnnotation()
{
    // Whatever way annotating ends, shapes not saved are gone: Save goes
    // with them, and nothing of them can reach the card's file.
    m_savePending = false;
    if (m_annotation.isActive() || !m_annotation.annotations().isEmpty() || m_annotation.canUndo() ||
        m_annotation.canRedo())
        m_annotation.discard();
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

bool PreviewPanel::hasUnsavedShapes() const
{
    if (!m_annotation.annotations().isEmpty())
        return true;
    const auto& current = m_annotation.currentAnnotation();
    return m_annotation.isTyping() && current && !current->text.isEmpty();
}

bool PreviewPanel::saveShapesBeforeLeaving(bool attended)
{
    m_saver.setAlertsOnFailure(attended);
    if (isSavingShapes())
        return true;
    if (!hasUnsavedShapes())
        return false;
    return saveEdits();
}

void PreviewPanel::discardShapes()
{
    if (!isSavingShapes())
        endAnnotation();
}

void PreviewPanel::pendingSaveUnreadable()
{
    // No full decode comes to draw into: the save ends here, said as any
    // failed save is, instead of waiting for ever.
    if (!m_savePending || m_saver.isSaving())
        return;
    m_savePending = false;
    m_saver.failBeforeStart(QStringLiteral("the picture of card %1 could not be read")
                                .arg(m_card->id().toString(QUuid::WithoutBraces)));
}

void PreviewPanel::continuePendingSave()
{
    if (!m_savePending)
        return;
    if (m_shownPicture != m_pictureRevision) {
        // The card holds a newer picture than the one shown: the shapes go
        // into that one, once it is read.
        reloadPicture();
        return;
    }
    if (m_imageView->fullImage().isNull())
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
        // The saved picture must be ready to show when the shapes go.
        request.displayLevels = m_imageView->levelOptions();
    }
    request.annotations = m_annotation.annotations();
    request.viewSize = m_imageView->size();
    request.fitMode = m_imageView->fitMode();
    request.referenceFitScale = m_annotation.referenceFitScale().value_or(0);
    request.pictureIsCurrent = [this, base = m_shownPicture] { return m_pictureRevision == base; };
    m_saver.start(std::move(request));
}

void PreviewPanel::onSaveFinished(EditedImageSaver::Outcome outcome, const QImage& image,
                                  const std::shared_ptr<const DisplayPyramid>& levels)
{
    switch (outcome) {
    case EditedImageSaver::Outcome::savedInPlace:
        // The picture holding the shapes shows before they leave the
        // overlay: the old picture never shows without them.
        m_imageView->setImage(image, levels);
        // The shapes are in the picture now: an undo must not bring them
        // back for the next Save to draw a second time.
        m_annotation.discard();
        if (m_info)
            m_info->reloadExif();
        break;
    case EditedImageSaver::Outcome::createdCard:
        m_annotation.discard();
        if (!m_card->modelContext())
            m_host.closePreview();
        break;
    case EditedImageSaver::Outcome::deliveredCapture:
        m_host.closePreview();
        break;
    case EditedImageSaver::Outcome::staleBase:
        // Another preview saved this card while the shapes were drawn into
        // the older picture: they go into the card's current one instead.
        m_savePending = true;
        continuePendingSave();
        break;
    case EditedImageSaver::Outcome::failed:
    case EditedImageSaver::Outcome::nothingToSave:
        // The decode handed to the save may carry the shapes now: the card's
        // file is unchanged, so the clean image is read again.
        if (m_imageView && m_imageView->fullImage().isNull())
            m_imageView->setSource(imageCardSource(*m_card));
        break;
    }
    if (!isSavingShapes())
        m_saver.setAlertsOnFailure(true);
    emit saveFinished(outcome);
}

void PreviewPanel::syncSaveShortcut()
{
    // The shortcut is window-wide and would take Return before any text
    // field: the annotation's text, the name, the note.
    if (m_saveShortcut)
        m_saveShortcut->setEnabled(m_annotation.isActive() && !m_annotation.isTyping() && !m_textFieldFocused &&
                                   !m_collapsed);
}

void PreviewPanel::syncSurfaceMode()
{
    if (!m_zoomPan)
        return;
    // A collapsed tile is moved and expanded whatever the preview was doing;
    // the shapes wait for it to grow back.
    m_zoomPan->setAnnotationActive(m_annotation.isActive() && !m_collapsed);
    m_zoomPan->setTyping(m_annotation.isTyping() && !m_collapsed);
    m_zoomPan->setWholeHitArea(m_collapsed);
}

void PreviewPanel::syncAnnotationVisibility()
{
    const bool active = m_annotation.isActive();
    if (m_overlay)
        m_overlay->setVisible(active);
    if (m_toolbar)
        m_toolbar->setVisible(active && !m_collapsed);
    if (m_overlay && m_imageView)
        m_overlay->setView(m_scale, m_offset, m_imageView->currentFitScale());
    layoutChildren();
}

} // namespace quorvane
