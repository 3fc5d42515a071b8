/*
 * Writes the fields of one preview window's state and announces each write through the one
 * changed() signal, which carries no detail, so listeners read back what they need. The plain
 * setters go through publish(), which emits also for an equal value: a directly connected listener
 * that sets a field unconditionally would recurse.
 */
#include "viewmodels/PerWindowPreviewState.h"

namespace quorvane {

PerWindowPreviewState::PerWindowPreviewState(QObject* parent) : QObject(parent) {}

void PerWindowPreviewState::setOpacity(double value) { publish(m_opacity, value); }
void PerWindowPreviewState::setPixelPerfect(bool value) { publish(m_isPixelPerfect, value); }
void PerWindowPreviewState::setPaletteValueFormat(const QString& value) { publish(m_paletteValueFormat, value); }
void PerWindowPreviewState::setEditable(bool value) { publish(m_isEditable, value); }
void PerWindowPreviewState::setAutoEnterImageEditMode(bool value) { publish(m_autoEnterImageEditMode, value); }
void PerWindowPreviewState::setEditingText(const QString& value) { publish(m_editingText, value); }
void PerWindowPreviewState::setOriginalContent(const QString& value) { publish(m_originalContent, value); }
void PerWindowPreviewState::setTextAtEditStart(const QString& value) { publish(m_textAtEditStart, value); }
void PerWindowPreviewState::setHasUnsavedEdits(bool value) { publish(m_hasUnsavedEdits, value); }
void PerWindowPreviewState::setTextZoomIndicatorVisible(bool value) { publish(m_isTextZoomIndicatorVisible, value); }

// Sets all four fields before a single changed(), so no listener sees the new scale with the old
// card or request id. The fresh id makes a repeat with the same card and scale a new request too.
void PerWindowPreviewState::showTextZoomIndicator(const QUuid& cardID, double scale)
{
    m_textZoomIndicatorScale = scale;
    m_textZoomIndicatorCardID = cardID;
    m_isTextZoomIndicatorVisible = true;
    m_textZoomIndicatorRequestID = QUuid::createUuid();
    emit changed();
}

} // namespace quorvane
