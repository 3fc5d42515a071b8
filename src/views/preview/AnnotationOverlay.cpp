#include "views/preview/AnnotationOverlay.h"

#include "media/preview/AnnotationPainter.h"
#include "media/preview/DisplayPyramid.h"
#include "media/preview/PreviewGeometry.h"
#include "models/annotation/AnnotationState.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace quorvane {

namespace {
// QLineEdit's fixed insets of its text inside the contents rectangle.
constexpr int lineEditHorizontalMargin = 2;
constexpr int lineEditVerticalMargin = 1;

// The picture's gray (its display levels'), alpha kept.
QColor grayOf(const QColor& color)
{
    return QColor::fromRgba(previewGray(color.rgba()));
}
} // namespace

AnnotationOverlay::AnnotationOverlay(AnnotationState& state, QWidget* parent) : QWidget(parent), m_state(state)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_textField = new QLineEdit(parent ? parent : this);
    m_textField->setFrame(false);
    m_textField->setPlaceholderText(QStringLiteral("Type here..."));
    m_textField->setAttribute(Qt::WA_TranslucentBackground);
    m_textField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
    m_textField->setTextMargins(0, 0, 0, 0);
    m_textField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textField->hide();
    connect(m_textField, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.setCurrentText(text); });
    // Return ends typing; it never reaches a window's save shortcut.
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { m_state.commitText(); });
    connect(&m_state, &AnnotationState::changed, this, [this] {
        syncTextField();
        update();
    });
}

AnnotationOverlay::~AnnotationOverlay()
{
    if (m_textField && m_textField->parent() != this)
        delete m_textField;
}

void AnnotationOverlay::setView(double scale, QPointF offset, double currentFitScale)
{
    m_scale = scale;
    m_offset = offset;
    m_currentFitScale = currentFitScale;
    syncTextField();
    update();
}

void AnnotationOverlay::setMosaicSource(const QImage& displayedImage, const QRectF& imageRectAtZoomOne)
{
    m_imageRectAtZoomOne = imageRectAtZoomOne;
    if (displayedImage.isNull() || imageRectAtZoomOne.isEmpty()) {
        m_blurred = {};
        return;
    }
    // A blur made once, from a copy at a twelfth of the shown size; each
    // paint only stretches it, so a 100-megapixel image costs nothing extra.
    const QSize small = (imageRectAtZoomOne.size() / mosaicPreviewReduction).toSize().expandedTo(QSize(1, 1));
    m_blurred = displayedImage.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    update();
}

void AnnotationOverlay::setGrayscale(bool grayscale)
{
    if (m_grayscale == grayscale)
        return;
    m_grayscale = grayscale;
    syncTextField();
    update();
}

QTransform AnnotationOverlay::annotationTransform() const
{
    return PreviewGeometry::annotationToView(size(), m_scale, m_offset, m_currentFitScale,
                                             m_state.referenceFitScale().value_or(0));
}

bool AnnotationOverlay::drawMosaicPreview(QPainter& painter, const QRectF& rect) const
{
    if (m_blurred.isNull())
        return true; // nothing to show it with; the shape is still in the document
    // The image rectangle at zoom 1 in annotation space: centred on the origin.
    const double follow = m_state.referenceFitScale() && m_currentFitScale > 0
                              ? *m_state.referenceFitScale() / m_currentFitScale
                              : 1.0;
    const QRectF imageRect(m_imageRectAtZoomOne.topLeft() - QPointF(width() / 2.0, height() / 2.0),
                           m_imageRectAtZoomOne.size());
    const QRectF imageInAnnotationSpace(imageRect.topLeft() * follow, imageRect.size() * follow);
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageInAnnotationSpace, m_blurred);
    painter.restore();
    painter.save();
    painter.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
    painter.restore();
    return true;
}

void AnnotationOverlay::paintShapes(QPainter& painter) const
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setTransform(annotationTransform(), true);
    const auto mosaic = [this](QPainter& p, const QRectF& rect, const AnnotationItem&) {
        return drawMosaicPreview(p, rect);
    };
    AnnotationPainter::paint(painter, m_state.annotations(), mosaic);
    if (const auto& current = m_state.currentAnnotation(); current && current->type != AnnotationType::text)
        AnnotationPainter::paint(painter, {*current}, mosaic);
    painter.restore();
}

void AnnotationOverlay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!m_grayscale) {
        paintShapes(painter);
        return;
    }
    // Drawn aside and turned gray as the picture's levels are, so that a
    // shape looks while it is drawn as it will once saved into the picture.
    const QRect area = event->rect();
    const qreal ratio = devicePixelRatioF();
    QImage shapes(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (shapes.isNull())
        return;
    shapes.setDevicePixelRatio(ratio);
    shapes.fill(Qt::transparent);
    {
        QPainter aside(&shapes);
        aside.translate(-area.topLeft());
        paintShapes(aside);
    }
    makePreviewGray(shapes);
    painter.drawImage(area.topLeft(), shapes);
}

void AnnotationOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncTextField();
}

void AnnotationOverlay::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    syncTextField();
}

void AnnotationOverlay::syncTextField()
{
    if (!m_textField || m_syncing)
        return;
    const auto& current = m_state.currentAnnotation();
    const bool typing = m_state.isTyping() && current && current->type == AnnotationType::text;
    if (!typing) {
        m_textField->hide();
        return;
    }
    m_syncing = true;
    const QTransform t = annotationTransform();
    const double zoom = std::sqrt(std::abs(t.determinant()));
    QFont font = AnnotationPainter::textFont(m_state.fontSize() * zoom);
    m_textField->setFont(font);
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::Text, m_grayscale ? grayOf(m_state.selectedColor()) : m_state.selectedColor());
    m_textField->setPalette(palette);
    if (m_textField->text() != current->text)
        m_textField->setText(current->text);
    // The field's text sits where the committed text will be painted: on
    // the same baseline, from the same left edge. A line edit draws its text
    // inset by its own margins (2 px across, 1 px down with top alignment).
    const QFont committed = AnnotationPainter::textFont(m_state.fontSize());
    const double baseline = m_state.fontSize() - QFontMetricsF(committed).descent();
    const QPointF start = t.map(current->startPoint);
    QPointF topLeft(start.x() - lineEditHorizontalMargin,
                    t.map(current->startPoint + QPointF(0, baseline)).y() - lineEditVerticalMargin -
                        QFontMetrics(font).ascent());
    if (m_textField->parentWidget() != this)
        topLeft += pos();
    const int height = QFontMetrics(font).height() + 2 * lineEditVerticalMargin;
    m_textField->setGeometry(QRect(topLeft.toPoint(), QSize(int(std::lround(400 * zoom)), height)));
    const bool wasHidden = m_textField->isHidden();
    m_textField->show();
    m_textField->raise();
    if (wasHidden) {
        // Focus on the next turn, once the field is in place; the field is
        // the context, so a closed panel drops the call.
        QTimer::singleShot(0, m_textField, [field = m_textField] {
            if (field)
                field->setFocus();
        });
    }
    m_syncing = false;
}

} // namespace quorvane
