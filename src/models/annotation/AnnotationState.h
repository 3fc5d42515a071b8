#pragma once

#include "models/annotation/AnnotationItem.h"

#include <QObject>

#include <optional>

namespace quorvane {

class Defaults;

// The annotation document of one preview panel: committed shapes, the shape
// being drawn or typed, the tool settings for the next shape and an undo
// history of the shape list (50 steps). Knows nothing of windows or images.
// Main thread only; every change emits changed().
class AnnotationState : public QObject {
    Q_OBJECT
public:
    static constexpr int maxHistory = 50;
    static constexpr double defaultLineWidth = 3;
    static constexpr double defaultFontSize = 16;
    static constexpr double mosaicCellSize = 10;

    // Reads the shared stroke width from `defaults` (the standard store when
    // nullptr).
    explicit AnnotationState(Defaults* defaults = nullptr, QObject* parent = nullptr);

    const AnnotationList& annotations() const { return m_annotations; }
    const std::optional<AnnotationItem>& currentAnnotation() const { return m_current; }

    AnnotationType selectedTool() const { return m_selectedTool; }
    void setSelectedTool(AnnotationType tool);
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    double lineWidth() const { return m_lineWidth; }
    // Also stored as the width every new panel starts with; the toolbar's
    // slider keeps it within 1 to 15.
    void setLineWidth(double width);
    double fontSize() const { return m_fontSize; }

    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    bool isTyping() const { return m_isTyping; }

    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }
    int undoCount() const { return int(m_undoStack.size()); }
    int redoCount() const { return int(m_redoStack.size()); }

    // The image's fit scale when the first shape was drawn. Shapes stay in
    // that space, so that a later resize of the content area moves them with
    // the image instead of leaving them where they were on screen.
    std::optional<double> referenceFitScale() const { return m_referenceFitScale; }
    void noteFitScale(double fitScale);

    // One shape: start at mouse-down, update for every drag position, finish
    // at mouse-up. Points are in annotation space.
    void startAnnotation(QPointF point);
    void updateAnnotation(QPointF point);
    void finishAnnotation();
    // Ends typing; a text shape with at least one character is kept.
    void commitText();
    // Sets the text of the text shape being typed.
    void setCurrentText(const QString& text);

    void undo();
    void redo();
    // Removes every shape as one undo step; drops a shape being drawn or typed.
    void clear();
    // Ends annotating and throws the document away with its history: what
    // was not saved cannot come back, not even by Undo or Redo.
    void discard();

signals:
    void changed();

private:
    void saveToUndoStack();

    Defaults* m_defaults;
    AnnotationList m_annotations;
    std::optional<AnnotationItem> m_current;
    AnnotationType m_selectedTool = AnnotationType::rectangle;
    QColor m_selectedColor = QColor(255, 59, 48);
    double m_lineWidth = defaultLineWidth;
    double m_fontSize = defaultFontSize;
    bool m_isActive = false;
    bool m_isTyping = false;
    QList<AnnotationList> m_undoStack;
    QList<AnnotationList> m_redoStack;
    std::optional<double> m_referenceFitScale;
};

} // namespace quorvane
