/*
 * Edits one image card's crop on top of the canvas, from the moment the board names a cropping
 * card until it names none. refresh() follows that id, loads the full image and takes the card's
 * stored crop as the working crop. Mouse events are mapped into the card's own unrotated
 * coordinates, change only the working crop while a drag runs, and write it to the card on
 * release. Each way of ending goes through finish(), which clears the board's id and calls
 * refresh() again to hide the editor and drop the image.
 */
#include "views/canvas/CanvasCropEditor.h"

#include "models/CardType.h"
#include "models/QorCard.h"
#include "viewmodels/QuorvaneViewModel.h"
#include "viewmodels/canvas/CanvasState.h"
#include "views/canvas/CanvasImageProvider.h"
#include "views/canvas/CanvasSelectionHandleView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <utility>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// Turns a crop given in fractions of the image into a rectangle in the image's coordinates. With
// an image at (10, 0) sized 200 by 100, the crop (0.25, 0, 0.5, 1) becomes (60, 0) sized 100 by
// 100.
QRectF unitToImage(const QRectF& image, const QRectF& crop)
{
    return CropEditModel::screenRect(image, crop);
}

} // namespace

CanvasCropEditor::CanvasCropEditor(QuorvaneViewModel& board, CanvasState& state, CanvasImageProvider* images,
                                   QWidget* parent)
    : QWidget(parent), m_board(board), m_state(state), m_images(images)
{
    // Hovering a corner handle shows its resize cursor.
    setMouseTracking(true);
    m_controls = new QWidget(this);
    // The style sheet's #cropControls selectors match this object name, so the two must change
    // together.
    m_controls->setObjectName(QStringLiteral("cropControls"));
    m_controls->setStyleSheet(QStringLiteral(
        "#cropControls { background: rgba(0,0,0,166); border-radius: 12px; border: 1px solid rgba(255,255,255,40); }"
        "#cropControls QPushButton { color: white; background: transparent; border: none; padding: 4px 10px;"
        " font-weight: 600; }"
        "#cropControls QPushButton:hover { background: rgba(255,255,255,30); border-radius: 6px; }"
        "#cropControls QPushButton:pressed { background: rgba(255,255,255,60); border-radius: 6px; }"));
    auto* layout = new QHBoxLayout(m_controls);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    m_doneButton = new QPushButton(tr("Done"), m_controls);
    m_resetButton = new QPushButton(tr("Reset"), m_controls);
    layout->addWidget(m_doneButton);
    layout->addWidget(m_resetButton);
    connect(m_doneButton, &QPushButton::clicked, this, [this] { done(); });
    connect(m_resetButton, &QPushButton::clicked, this, [this] { reset(); });
    // Stays hidden until refresh() finds a cropping card.
    hide();
}

// Looks the card up by id on each call instead of keeping a pointer, so a card that has left the
// canvas gives null. Callers must handle null even while m_cardID is set.
std::shared_ptr<QorCard> CanvasCropEditor::card() const
{
    if (!m_cardID)
        return nullptr;
    for (const auto& card : m_board.canvasCards()) {
        if (card->id() == *m_cardID)
            return card;
    }
    return nullptr;
}

void CanvasCropEditor::refresh()
{
    const std::optional<QUuid> next = m_board.croppingCardID();
    // Only Done fits the card to its crop; Return or a double click keep its
    // size, and the canvas fills it with the cropped picture's middle.
    m_cardID = next;
    if (!m_cardID) {
        m_image = QImage();
        m_loadKey.clear();
        hide();
        return;
    }
    // Covering the whole parent makes this widget's coordinates equal the parent's view points,
    // which cardScreenRect() relies on.
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    const auto c = card();
    if (c && c->type() == CardType::image) {
        // During a drag the working crop is newer than the card's fields, so a refresh must not
        // overwrite it.
        if (m_mode == DragMode::none)
            m_crop = CropEditModel::loadedRect(c->cropX(), c->cropY(), c->cropWidth(), c->cropHeight());
        // A new update time loads the image again.
        const QString key = c->id().toString() + QLatin1Char('-')
            + QString::number(c->updatedAt().toSecsSinceEpoch());
        if (key != m_loadKey && m_images) {
            m_loadKey = key;
            // The old picture goes at once, so the placeholder is painted until the new one
            // arrives.
            m_image = QImage();
            QPointer<CanvasCropEditor> self(this);
            m_images->loadFullImage(*c, [self, key](QImage image) {
                // The load may finish after the editor is destroyed or has moved on to another
                // key; such a result is dropped.
                if (!self || self->m_loadKey != key)
                    return;
                self->m_image = std::move(image);
                self->update();
            });
        }
    }
    update();
}

// At scale 2 and offset (10, 20), a card at (5, 5) sized 100 by 50 gives (20, 30) sized 200 by
// 100. The scale has a floor and each side is at least 1, so the rectangle doesn't collapse when
// zoomed far out.
QRectF CanvasCropEditor::cardScreenRect() const
{
    const auto c = card();
    if (!c)
        return {};
    const double s = m_state.canvasScale() <= 0.0001 ? 0.0001 : m_state.canvasScale();
    return QRectF(m_state.canvasOffset().width() + s * c->positionX(), m_state.canvasOffset().height() + s * c->positionY(),
                  std::max(s * c->width(), 1.0), std::max(s * c->height(), 1.0));
}

// QTransform applies the last call first: the card's middle moves to the origin, is turned there,
// then goes to its place in the view. The card's local origin is therefore its unrotated top-left
// corner.
QTransform CanvasCropEditor::cardToView() const
{
    const auto c = card();
    const QRectF r = cardScreenRect();
    QTransform t;
    t.translate(r.center().x(), r.center().y());
    if (c && std::isfinite(c->rotation()))
        t.rotateRadians(c->rotation());
    t.translate(-r.width() / 2, -r.height() / 2);
    return t;
}

QRectF CanvasCropEditor::imageRectInCard() const
{
    return CropEditModel::imageRect(cardScreenRect().size(), m_image.isNull() ? QSizeF() : QSizeF(m_image.size()));
}

// The map holds only a turn and a shift, so lengths in card coordinates equal view lengths at any
// zoom.
QPointF CanvasCropEditor::toCard(QPointF viewPoint) const
{
    return cardToView().inverted().map(viewPoint);
}

void CanvasCropEditor::paintEvent(QPaintEvent*)
{
    const auto c = card();
    if (!c || c->type() != CardType::image)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setTransform(cardToView());
    const QRectF local(QPointF(0, 0), cardScreenRect().size());
    if (m_image.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 178));
        p.drawRoundedRect(local, 5, 5);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawText(local, Qt::AlignCenter, QStringLiteral("…"));
        return;
    }
    p.fillRect(local, QColor(0, 0, 0, 204));
    const QRectF image = imageRectInCard();
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_state.imageInterpolation() != ImageInterpolation::none);
    p.drawImage(image, m_image);
    const QRectF crop = unitToImage(image, m_crop);
    // The bands are computed relative to the image's own corner, hence the shift there and back.
    for (const QRectF& band : CropEditModel::dimmingBands(image.size(), crop.translated(-image.topLeft())))
        p.fillRect(band.translated(image.topLeft()), QColor(0, 0, 0, 128));
    QPen outline(Qt::white, 1.5);
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(crop);
    for (auto corner : CropEditModel::corners)
        handleView(corner).paint(p, CropEditModel::handleCentre(crop, corner));
}

// Painting, hit testing and the hover cursor all build their handle here, so what is drawn and
// what can be grabbed agree.
CanvasSelectionHandleView CanvasCropEditor::handleView(CropEditModel::Corner corner)
{
    return CanvasSelectionHandleView(CropEditModel::handleDirection(corner), CropEditModel::handleSize,
                                     QApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

std::optional<CropEditModel::Corner> CanvasCropEditor::cornerAt(QPointF local) const
{
    const QRectF crop = unitToImage(imageRectInCard(), m_crop);
    // Later handles lie on top where their squares overlap.
    std::optional<CropEditModel::Corner> hit;
    for (auto corner : CropEditModel::corners) {
        if (handleView(corner).hitRect(CropEditModel::handleCentre(crop, corner)).contains(local))
            hit = corner;
    }
    return hit;
}

void CanvasCropEditor::mousePressEvent(QMouseEvent* event)
{
    const auto c = card();
    const QPointF local = toCard(event->position());
    const QRectF image = imageRectInCard();
    m_pressedOutside = false;
    if (!c || !QRectF(QPointF(0, 0), cardScreenRect().size()).contains(local)) {
        // A click on the empty canvas ends cropping without a save; the card
        // keeps its size and crop, and shows the cropped picture's middle.
        m_pressedOutside = event->button() == Qt::LeftButton;
        return;
    }
    if (m_image.isNull())
        return;
    const QRectF crop = unitToImage(image, m_crop);
    m_mode = DragMode::none;
    // Corners are tested before the inside of the crop, because their squares overlap it. A press
    // on the card that hits neither leaves the mode at none, and dragging from there does nothing.
    if (const auto corner = cornerAt(local)) {
        m_mode = DragMode::corner;
        m_corner = *corner;
    }
    if (m_mode == DragMode::none && crop.contains(local))
        m_mode = DragMode::move;
    m_pressPoint = local;
    m_startCrop = m_crop;
    m_dragging = false;
}

void CanvasCropEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (m_mode == DragMode::none) {
        const auto corner = m_image.isNull() ? std::nullopt : cornerAt(toCard(event->position()));
        if (corner)
            setCursor(handleView(*corner).cursor());
        else
            unsetCursor();
        return;
    }
    const QPointF local = toCard(event->position());
    const QPointF translation = local - m_pressPoint;
    // Small movements are ignored until the first real drag; after that m_dragging stays set, so
    // moving back near the press point still updates the crop.
    if (!m_dragging && !CropEditModel::isDrag(translation))
        return;
    m_dragging = true;
    const QRectF image = imageRectInCard();
    // A move applies the whole distance since the press to the crop at the press, so no rounding
    // builds up. A corner instead follows the pointer's current position.
    if (m_mode == DragMode::move)
        m_crop = CropEditModel::moved(m_startCrop, translation, image);
    else
        m_crop = CropEditModel::reshaped(m_crop, m_corner, local, image);
    update();
}

void CanvasCropEditor::mouseReleaseEvent(QMouseEvent*)
{
    if (std::exchange(m_pressedOutside, false)) {
        finish(false);
        return;
    }
    // A plain click never sets m_dragging, so it writes nothing to the card.
    if (m_dragging)
        writeCrop();
    m_mode = DragMode::none;
    m_dragging = false;
}

void CanvasCropEditor::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QRectF crop = unitToImage(imageRectInCard(), m_crop);
    // The crop needs no writing here, since the release that ended the last drag already stored
    // it.
    if (crop.contains(toCard(event->position())))
        finish(true);
}

void CanvasCropEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel must have its final size before it is centred. In a view 800 wide, a panel 160
    // wide starts at x = 320, with 24 left below it.
    m_controls->adjustSize();
    m_controls->move((width() - m_controls->width()) / 2, height() - m_controls->height() - 24);
}

void CanvasCropEditor::writeCrop()
{
    const auto c = card();
    if (!c)
        return;
    const QRectF r = m_crop;
    // The negated comparisons also reject NaN, which a test for <= 0 would let through.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !(r.width() > 0) || !(r.height() > 0))
        return;
    c->setCropX(r.x());
    c->setCropY(r.y());
    c->setCropWidth(r.width());
    c->setCropHeight(r.height());
    m_board.saveChanges();
}

void CanvasCropEditor::fitToCrop(const std::shared_ptr<QorCard>& card, QSizeF imageSize)
{
    if (!card || card->type() != CardType::image)
        return;
    // The cropped image's proportions from the loaded image's size and the
    // crop fractions: nothing is cut on the main thread.
    const QRectF crop = CropEditModel::loadedRect(card->cropX(), card->cropY(), card->cropWidth(), card->cropHeight());
    const auto height = CropEditModel::fittedHeight(card->width(), imageSize, crop);
    // No height, or one the card already has, leaves the card untouched and saves nothing. For a
    // 200 wide card, a cropped picture twice as wide as tall calls for a height of 100.
    if (!height || std::abs(*height - card->height()) < 1e-6)
        return;
    card->setHeight(*height);
    m_board.saveChanges();
}

void CanvasCropEditor::done()
{
    // Must come before finish(), which clears both the card id and the image used here.
    fitToCrop(card(), m_image.isNull() ? QSizeF() : QSizeF(m_image.size()));
    finish(true);
}

void CanvasCropEditor::reset()
{
    // The whole image again; the card keeps its size and fills it with the
    // picture's middle, as any card whose proportions differ from its picture.
    if (const auto c = card())
        m_board.resetCrop(c);
    finish(true);
}

// Without save, only the saving call is skipped: crops written by earlier drags stay on the card.
void CanvasCropEditor::finish(bool save)
{
    m_mode = DragMode::none;
    m_board.setCroppingCardID(std::nullopt);
    if (save)
        m_board.saveChanges();
    refresh();
}

} // namespace quorvane
