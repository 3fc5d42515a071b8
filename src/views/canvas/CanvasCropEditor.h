#pragma once

#include "canvas/CropEditModel.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;

namespace quorvane {

class CanvasImageProvider;
class CanvasSelectionHandleView;
class CanvasState;
class QorCard;
class QuorvaneViewModel;

// The crop editor over the canvas while the board's croppingCardID is set:
// the card's whole image where the card lies (turned with it, so the canvas
// paints it rather than hosting a rotated widget), the crop rectangle with
// its corner handles and dimmed surroundings, and "Done" and "Reset".
// A drag writes the card's crop fields when it ends.
class CanvasCropEditor final : public QWidget {
    Q_OBJECT

public:
    CanvasCropEditor(QuorvaneViewModel& board, CanvasState& state, CanvasImageProvider* images,
                     QWidget* parent = nullptr);

    // Follows the board's cropping card: shows, loads and hides itself.
    void refresh();
    bool hasImage() const { return !m_image.isNull(); }
    // The working crop (unit rectangle of the whole image).
    QRectF workingCrop() const { return m_crop; }
    // The card's rectangle as shown (view points, unrotated) and the map from
    // its own coordinates to the view.
    QRectF cardScreenRect() const;
    QTransform cardToView() const;
    // The fitted image inside the card's rectangle, in the card's coordinates.
    QRectF imageRectInCard() const;

    // "Done": the card takes the cropped image's proportions (width kept);
    // no other ending changes its size.
    void done();
    // "Reset": the whole image again in its own proportions, as one undo entry.
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::shared_ptr<QorCard> card() const;
    void finish(bool save);
    // The card's height from its cropped image's proportions (width kept).
    void fitToCrop(const std::shared_ptr<QorCard>& card, QSizeF imageSize);
    void writeCrop();
    QPointF toCard(QPointF viewPoint) const;
    static CanvasSelectionHandleView handleView(CropEditModel::Corner corner);
    // The corner handle whose hit square holds a point (card coordinates).
    std::optional<CropEditModel::Corner> cornerAt(QPointF local) const;

    QuorvaneViewModel& m_board;
    CanvasState& m_state;
    CanvasImageProvider* m_images = nullptr;
    std::optional<QUuid> m_cardID;
    QString m_loadKey;
    QImage m_image;
    QRectF m_crop{0, 0, 1, 1};
    // The drag in progress.
    enum class DragMode { none, move, corner };
    DragMode m_mode = DragMode::none;
    CropEditModel::Corner m_corner = CropEditModel::Corner::topLeft;
    QPointF m_pressPoint; // card coordinates
    QRectF m_startCrop;
    bool m_dragging = false;
    // A press on the empty canvas around the card: its release ends cropping.
    bool m_pressedOutside = false;
    QWidget* m_controls = nullptr;
    QPushButton* m_doneButton = nullptr;
    QPushButton* m_resetButton = nullptr;
};

} // namespace quorvane
