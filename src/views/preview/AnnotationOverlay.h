#pragma once

#include "models/annotation/AnnotationItem.h"

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <QLineEdit>

namespace quorvane {

class AnnotationState;

// Shows an annotation document over the image while annotation mode is on:
// the committed shapes, the shape being drawn and, for a text shape being
// typed, a text field at its place. It follows the preview's zoom and pan,
// and the image's fit scale when the content area is resized. Mouse strokes
// reach the document through the zoom-and-pan surface, not through here.
class AnnotationOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int mosaicPreviewReduction = 12;

    explicit AnnotationOverlay(AnnotationState& state, QWidget* parent = nullptr);
    ~AnnotationOverlay() override;

    // The preview's zoom and pan, and the image's fit scale now.
    void setView(double scale, QPointF offset, double currentFitScale);
    // The image as displayed (flips applied) and where it lies at zoom 1,
    // without pan, in view points: the mosaic preview blurs it there.
    void setMosaicSource(const QImage& displayedImage, const QRectF& imageRectAtZoomOne);
    // Shapes show in gray, as the picture under them does, while they are drawn.
    void setGrayscale(bool grayscale);
    bool isGrayscale() const { return m_grayscale; }

    // The transform from annotation space to this view.
    QTransform annotationTransform() const;
    QLineEdit* textField() const { return m_textField; }

    // Draws shapes as the overlay does (for pictures and comparisons).
    void paintShapes(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void syncTextField();
    bool drawMosaicPreview(QPainter& painter, const QRectF& rect) const;

    AnnotationState& m_state;
    double m_scale = 1;
    QPointF m_offset;
    double m_currentFitScale = 0;
    QImage m_blurred;
    QRectF m_imageRectAtZoomOne;
    // A sibling, so that this view can let every click through.
    QPointer<QLineEdit> m_textField;
    bool m_syncing = false;
    bool m_grayscale = false;
};

} // namespace quorvane
