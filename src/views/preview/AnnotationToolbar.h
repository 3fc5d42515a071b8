#pragma once

#include "models/annotation/AnnotationItem.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;
class QSlider;

class QHBoxLayout;

namespace quorvane {

class AnnotationState;

// The floating bar of annotation mode: the seven tools, nine colours, the
// stroke width (1 to 15) and undo and redo. It writes only to the document
// and mirrors it on every change.
class AnnotationToolbar : public QWidget {
    Q_OBJECT
public:
    // Red, orange, yellow, green, blue, purple, gray, white, black.
    static QList<QColor> swatchColors();

    explicit AnnotationToolbar(AnnotationState& state, QWidget* parent = nullptr);

    QAbstractButton* toolButton(AnnotationType type) const;
    QAbstractButton* swatch(int index) const { return m_swatches.value(index); }
    QSlider* widthSlider() const { return m_slider; }
    QLabel* widthLabel() const { return m_widthLabel; }
    QAbstractButton* undoButton() const { return m_undo; }
    QAbstractButton* redoButton() const { return m_redo; }
    // Two lines (tools and colours, then width and history) for a narrow window.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The width of the bar on one line.
    int wideWidth() const { return m_wideWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void arrange();

    AnnotationState& m_state;
    QList<QAbstractButton*> m_tools;
    QList<QAbstractButton*> m_swatches;
    QSlider* m_slider = nullptr;
    QLabel* m_widthLabel = nullptr;
    QAbstractButton* m_undo = nullptr;
    QAbstractButton* m_redo = nullptr;
    QList<QWidget*> m_groups;
    QList<QWidget*> m_dividers;
    QHBoxLayout* m_firstLine = nullptr;
    QHBoxLayout* m_secondLine = nullptr;
    bool m_compact = false;
    int m_wideWidth = 0;
};

} // namespace quorvane
