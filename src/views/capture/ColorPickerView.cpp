/*
 * Shows a veiled still picture with a loupe, a value badge and a batch strip at the pointer, and
 * turns clicks and Return into signals. Pointer events end in moveTo, which stores the location
 * that sampling, layout and painting all start from. ColorPickerModel makes the decisions and the
 * geometry; this widget supplies its state and repaints. Repaints are mostly limited to
 * decorationRect, which depends on the current location, loupe size, badge text and batch, so a
 * change that moves or shrinks something needs the rectangle from before it as well as after. The
 * loupe's size and zoom are reached through callbacks that may be unset.
 */
#include "views/capture/ColorPickerView.h"

#include "media/color/ColorHex.h"
#include "views/capture/OverlayBackdrop.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvane {

namespace {

constexpr double pickerVeilAlpha = 0.18;
constexpr int pickerDecorationMargin = 10;

} // namespace

ColorPickerView::ColorPickerView(QWidget* parent)
    : QWidget(parent), m_badgeFont(badgeFont()), m_badgeMetrics(m_badgeFont)
{
    // Without tracking, Qt sends move events only while a button is held, and the loupe would not
    // follow a plain hover.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ColorPickerView::setFrozenPicture(const QImage& picture, const QSizeF& pointSize)
{
    m_frozen = picture;
    // Dropping the cached veiled copy makes paintEvent build a new one from the new picture;
    // otherwise the old backdrop would stay.
    m_veiled = QImage();
    m_frozenPoints = pointSize;
    update();
}

void ColorPickerView::setPaintsFrozenPicture(bool paints)
{
    m_paintsFrozen = paints;
    update();
}

void ColorPickerView::setPendingHexes(const QStringList& hexes)
{
    if (m_pending != hexes) {
        m_pending = hexes;
        update(decorationRect());
    }
}

void ColorPickerView::setPrecisionModeActive(bool active)
{
    if (m_precision != active) {
        m_precision = active;
        update(decorationRect());
    }
}

// The theme affects the badge's fill and text and the strip's outline, so the backdrop needs no
// repaint.
void ColorPickerView::setDarkTheme(bool dark)
{
    m_dark = dark;
    update(decorationRect());
}

// Does not look at m_inside: sampledColor clamps to the picture, so a location outside still
// yields the nearest edge pixel.
std::optional<QColor> ColorPickerView::colorUnderPointer() const
{
    return ColorPickerModel::sampledColor(m_frozen, m_frozenPoints, m_location);
}

QString ColorPickerView::currentBadgeText() const
{
    const auto color = colorUnderPointer();
    return color ? m_model.badgeText(*color) : QString();
}

QFont ColorPickerView::badgeFont()
{
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(11);
    mono.setWeight(QFont::DemiBold);
    return mono;
}

QRectF ColorPickerView::badgeRect(const QColor& color) const
{
    // 200 points stand in when no size callback is set. paintEvent and decorationRect use the same
    // default and cap, which keeps the badge placed against the loupe as drawn.
    const double side = std::min(m_loupe.size ? m_loupe.size() : 200, 20000.0);
    const QRectF loupe = CursorMagnifierRenderer::magnifierRect(m_location, size(), side);
    const QSizeF text = m_badgeMetrics.size(Qt::TextSingleLine, m_model.badgeText(color));
    return ColorPickerModel::badgeRect(loupe, text, size(), !m_pending.isEmpty());
}

QRect ColorPickerView::decorationRect() const
{
    // paintEvent draws no loupe, badge or strip while the pointer is outside, so there is no area
    // to refresh.
    if (!m_inside)
        return {};
    const double side = m_loupe.size ? m_loupe.size() : 200;
    QRectF dirty;
    if (std::isfinite(side) && side > 0)
        dirty = CursorMagnifierRenderer::magnifierRect(m_location, size(), std::min(side, 20000.0));
    if (const auto color = colorUnderPointer()) {
        const QRectF badge = badgeRect(*color);
        dirty = dirty.united(badge);
        if (!m_pending.isEmpty())
            dirty = dirty.united(ColorPickerModel::stripRect(badge, int(m_pending.size()), size()));
    }
    // Rounded outwards to whole points, then widened so that drawing slightly past the computed
    // shapes is still repainted.
    return dirty.toAlignedRect()
        .adjusted(-pickerDecorationMargin, -pickerDecorationMargin, pickerDecorationMargin, pickerDecorationMargin)
        .intersected(rect());
}

void ColorPickerView::moveTo(QPointF location)
{
    // Must be taken before m_location and m_inside change, since it is the area the old
    // decorations have to be cleared from.
    const QRect before = decorationRect();
    m_location = location;
    // toPoint rounds to the nearest point: in a widget 800 wide, x 799.6 becomes 800 and counts as
    // outside, because the last column is 799.
    m_inside = rect().contains(location.toPoint());
    m_lastDirty = before.united(decorationRect());
    // Only the old and the new loupe, badge and strip.
    OverlayBackdrop::updateMoved(*this, before, decorationRect());
}

void ColorPickerView::pointerMoved()
{
    moveTo(m_pointer ? m_pointer() : m_location);
}

void ColorPickerView::enterEvent(QEnterEvent* event)
{
    modifiersChanged(event->modifiers());
    setFocus(Qt::MouseFocusReason); // Return and the modifier keys come here
    moveTo(m_pointer ? m_pointer() : event->position());
}

// A leave event carries no position, so the pointer is read again through m_pointer; a location
// outside then clears m_inside and hides the decorations.
void ColorPickerView::leaveEvent(QEvent*)
{
    pointerMoved();
}

void ColorPickerView::mouseMoveEvent(QMouseEvent* event)
{
    moveTo(m_pointer ? m_pointer() : event->position());
}

void ColorPickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    modifiersChanged(event->modifiers());
    // Moving first makes the click sample the pixel at the press, not the one from the last move
    // event.
    moveTo(m_pointer ? m_pointer() : event->position());
    const auto outcome = ColorPickerModel::click(colorUnderPointer(), event->modifiers() & Qt::ControlModifier,
                                                 m_pending.isEmpty());
    switch (outcome.report) {
    case ColorPickerModel::Report::cancel:
        emit cancelled();
        break;
    case ColorPickerModel::Report::addedToBatch:
        // click fills in the colour for each report it returns except cancel, so the dereferences
        // here and below always have a value.
        emit batchColorPicked(*outcome.color);
        break;
    case ColorPickerModel::Report::commitBatch:
        emit batchCommitRequested(*outcome.color);
        break;
    case ColorPickerModel::Report::picked:
        emit colorPicked(*outcome.color);
        break;
    case ColorPickerModel::Report::none:
        break;
    }
}

void ColorPickerView::wheelEvent(QWheelEvent* event)
{
    // Qt reports 120 units for a usual wheel notch. A fine-scrolling event of 12 units gives 0.1
    // and is dropped, while 15 gives 0.125 and counts as a full step.
    const double delta = event->angleDelta().y() / 120.0;
    if (std::abs(delta) <= 0.1)
        return;
    // Taken before the size changes: after a shrink, the new rectangle alone would leave the old
    // loupe's outer rim on screen.
    const QRect before = decorationRect();
    if (event->modifiers() & Qt::ControlModifier) {
        if (m_loupe.size && m_loupe.setSize)
            m_loupe.setSize(ColorPickerModel::nextSize(m_loupe.size(), delta));
    } else if (m_loupe.zoom && m_loupe.setZoom) {
        m_loupe.setZoom(ColorPickerModel::nextZoom(m_loupe.zoom(), delta));
    }
    update(before);
    update(decorationRect());
    event->accept();
}

// Alt drives the badge format and Control the batch state. On macOS Qt reports the Command key as
// Control by default.
void ColorPickerView::modifiersChanged(Qt::KeyboardModifiers modifiers)
{
    if (m_model.handleModifiers(modifiers & Qt::AltModifier, modifiers & Qt::ControlModifier))
        update(decorationRect());
}

void ColorPickerView::keyPressEvent(QKeyEvent* event)
{
    // The modifier keys report their own press in modifiers() only after it.
    Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Alt)
        modifiers |= Qt::AltModifier;
    if (event->key() == Qt::Key_Control)
        modifiers |= Qt::ControlModifier;
    modifiersChanged(modifiers);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (ColorPickerModel::returnPressed(m_pending.isEmpty()).report == ColorPickerModel::Report::commitBatch) {
            // Return has no clicked colour to add, so the signal carries an invalid QColor,
            // whereas a committing click sends the sampled one. With an empty batch the key falls
            // through to ignore() and goes on to the parent.
            emit batchCommitRequested(QColor());
            event->accept();
            return;
        }
    }
    event->ignore(); // the overlay panel handles Escape and the rest
}

void ColorPickerView::keyReleaseEvent(QKeyEvent* event)
{
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // Clearing the released key's own flag makes the model see it as up even if the event still
    // lists it; otherwise the next Alt press would not advance the format.
    if (event->key() == Qt::Key_Alt)
        modifiers &= ~Qt::AltModifier;
    if (event->key() == Qt::Key_Control)
        modifiers &= ~Qt::ControlModifier;
    modifiersChanged(modifiers);
    event->ignore();
}

void ColorPickerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    CursorMagnifierRenderer::Frame frame;
    frame.cursor = m_location;
    frame.bounds = size();
    // The frame borrows a pointer to m_frozen and so must not outlive this paint.
    frame.frozen = m_frozen.isNull() ? nullptr : &m_frozen;
    frame.imagePointSize = m_frozen.isNull() ? QSizeF() : m_frozenPoints;
    frame.zoomLevel = m_loupe.zoom ? m_loupe.zoom() : 10;
    frame.side = std::min(m_loupe.size ? m_loupe.size() : 200, 20000.0);
    frame.showsPrecisionBadge = m_precision;
    frame.showsBatchBadge = m_model.isCommandPressed();
    // Under the loupe's opaque inside nothing needs painting first.
    const QRegion covered = m_inside ? CursorMagnifierRenderer::opaqueRegion(frame) : QRegion();
    const bool frozenShown = m_paintsFrozen && !m_frozen.isNull();
    // 255 times 0.18 is 45.9, which gives an alpha of 46.
    const QColor veil(0, 0, 0, int(std::lround(255 * pickerVeilAlpha)));
    // Built once per picture, on the first paint that needs it, so pointer moves reuse the veiled
    // copy.
    if (frozenShown && m_veiled.isNull())
        m_veiled = OverlayBackdrop::veiled(m_frozen, veil);
    OverlayBackdrop::forEachPart(painter, event->region().subtracted(covered), [&](const QRect& part) {
        OverlayBackdrop::paintVeiled(painter, part, frozenShown ? &m_veiled : nullptr, QSizeF(size()), veil);
    });
    if (!m_inside)
        return;
    // The decorations may paint in the whole exposed region, including the part under the loupe
    // that the backdrop pass left out.
    painter.setClipRegion(event->region());
    CursorMagnifierRenderer::drawMagnifier(painter, frame, CursorMagnifierStyle(), m_symbols);

    const auto color = colorUnderPointer();
    if (!color)
        return;
    const QRectF badge = badgeRect(*color);
    const QString text = m_model.badgeText(*color);
    const QSizeF textSize = m_badgeMetrics.size(Qt::TextSingleLine, text);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_dark ? QColor(0, 0, 0, 240) : QColor(246, 246, 246));
    painter.drawRoundedRect(badge, 10, 10);
    // Repeats the swatch size from ColorPickerModel::badgeRect; the two must change together, as
    // must the 10 and 8 point gaps, or the text no longer fits the badge.
    const double swatch = textSize.height() + 2;
    const QRectF swatchRect(badge.left() + 10, badge.center().y() - swatch / 2, swatch, swatch);
    painter.setBrush(*color);
    painter.drawRoundedRect(swatchRect, 4, 4);
    painter.setFont(m_badgeFont);
    painter.setPen(m_dark ? QColor(255, 255, 255, 235) : QColor(0, 0, 0, 230));
    painter.drawText(QRectF(swatchRect.right() + 8, badge.center().y() - textSize.height() / 2, textSize.width() + 1,
                            textSize.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);

    if (m_pending.isEmpty())
        return;
    const QRectF strip = ColorPickerModel::stripRect(badge, int(m_pending.size()), size());
    const std::vector<double> widths = ColorPickerModel::stripSegmentWidths(int(m_pending.size()));
    QPainterPath rounded;
    rounded.addRoundedRect(strip, 8, 8);
    painter.save();
    // Intersecting keeps the event's clip in force while the rounded shape trims the end segments.
    // The restore below lifts it, so the outline's outer half is not cut off.
    painter.setClipPath(rounded, Qt::IntersectClip);
    double x = strip.left();
    for (int i = 0; i < m_pending.size(); ++i) {
        const auto segment = colorFromHex(m_pending[i]);
        if (segment)
            painter.fillRect(QRectF(x, strip.top(), widths[size_t(i)], strip.height()), *segment);
        // Advances even when the text did not parse as a colour: that entry leaves a gap and the
        // later ones keep their places.
        x += widths[size_t(i)];
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 31), 1));
    painter.drawPath(rounded);
}

} // namespace quorvane
