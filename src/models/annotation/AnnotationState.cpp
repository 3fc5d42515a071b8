/*
 * Edits a list of shapes through one shape in progress, with snapshots of the whole list for undo.
 * A press takes a snapshot and opens the shape, drags change it and the release appends it; a text
 * shape stays open past the release until commitText(). Undo and redo each push the current list
 * onto the other's stack before restoring one. A new shape copies the tool settings, so changing
 * them later leaves drawn shapes alone.
 */
#include "models/annotation/AnnotationState.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"

namespace quorvane {

AnnotationState::AnnotationState(Defaults* defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults ? defaults : &Defaults::standard())
{
    // Only a stored floating-point width counts; the registered default is
    // one, so a running application always finds a number here.
    const QVariant stored = m_defaults->object(SettingsKeys::annotationLineWidth);
    // A missing entry or one of another type, such as the integer 5, is ignored and the width
    // stays at 3.
    if (stored.typeId() == QMetaType::Double)
        setLineWidth(stored.toDouble());
}

void AnnotationState::setSelectedTool(AnnotationType tool)
{
    m_selectedTool = tool;
    emit changed();
}

void AnnotationState::setSelectedColor(const QColor& color)
{
    m_selectedColor = color;
    emit changed();
}

void AnnotationState::setLineWidth(double width)
{
    m_lineWidth = width;
    m_defaults->set(SettingsKeys::annotationLineWidth, width);
    emit changed();
}

void AnnotationState::setActive(bool active)
{
    m_isActive = active;
    emit changed();
}

void AnnotationState::noteFitScale(double fitScale)
{
    // The first positive scale holds until discard(): 0.5 followed by 0.8 leaves 0.5.
    if (!m_referenceFitScale && fitScale > 0)
        m_referenceFitScale = fitScale;
}

// Must run before the list changes. The 51st snapshot pushes out the oldest, and redo is emptied
// because its lists no longer follow from the one about to be edited.
void AnnotationState::saveToUndoStack()
{
    m_undoStack.append(m_annotations);
    if (m_undoStack.size() > maxHistory)
        m_undoStack.removeFirst();
    m_redoStack.clear();
}

void AnnotationState::startAnnotation(QPointF point)
{
    // While a text is open, a press neither starts a second shape nor takes a snapshot.
    if (m_isTyping) {
        finishAnnotation();
        return;
    }
    saveToUndoStack();
    AnnotationItem item;
    item.id = QUuid::createUuid();
    item.type = m_selectedTool;
    item.startPoint = point;
    item.endPoint = point;
    item.color = m_selectedColor;
    item.lineWidth = m_lineWidth;
    item.fontSize = m_fontSize;
    item.mosaicSize = mosaicCellSize;
    if (item.type == AnnotationType::freehand)
        item.points = {point};
    m_current = item;
    if (item.type == AnnotationType::text)
        m_isTyping = true;
    emit changed();
}

void AnnotationState::updateAnnotation(QPointF point)
{
    if (!m_current)
        return;
    // A text moves by its start point; other shapes keep their start and move the end.
    if (m_current->type == AnnotationType::text) {
        m_current->startPoint = point;
    } else {
        m_current->endPoint = point;
        if (m_current->type == AnnotationType::freehand)
            m_current->points.append(point);
    }
    emit changed();
}

void AnnotationState::finishAnnotation()
{
    if (!m_current || m_current->type == AnnotationType::text)
        return;
    m_annotations.append(*m_current);
    m_current.reset();
    emit changed();
}

void AnnotationState::setCurrentText(const QString& text)
{
    if (!m_current || m_current->type != AnnotationType::text)
        return;
    m_current->text = text;
    emit changed();
}

void AnnotationState::commitText()
{
    if (!m_current || m_current->type != AnnotationType::text)
        return;
    if (!m_current->text.isEmpty())
        m_annotations.append(*m_current);
    m_current.reset();
    m_isTyping = false;
    emit changed();
}

void AnnotationState::undo()
{
    if (m_undoStack.isEmpty())
        return;
    // After drawing A and then B the stack holds [] and [A]; undo restores [A] and leaves [A, B]
    // for redo.
    AnnotationList snapshot = m_undoStack.takeLast();
    m_redoStack.append(m_annotations);
    m_annotations = std::move(snapshot);
    emit changed();
}

void AnnotationState::redo()
{
    if (m_redoStack.isEmpty())
        return;
    AnnotationList snapshot = m_redoStack.takeLast();
    m_undoStack.append(m_annotations);
    m_annotations = std::move(snapshot);
    emit changed();
}

void AnnotationState::clear()
{
    if (!m_annotations.isEmpty())
        saveToUndoStack();
    m_annotations.clear();
    m_current.reset();
    m_isTyping = false;
    emit changed();
}

void AnnotationState::discard()
{
    m_annotations.clear();
    m_current.reset();
    m_isTyping = false;
    m_undoStack.clear();
    m_redoStack.clear();
    m_referenceFitScale.reset();
    m_isActive = false;
    emit changed();
}

} // namespace quorvane
