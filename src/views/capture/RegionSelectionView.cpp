/*
 * Draws a dimmed overlay with a loupe and turns a left-button drag into one signal, either a
 * rectangle or a cancel. Mouse events and pointerMoved all end in moveTo, which stores the
 * location and schedules a repaint of the old and new decoration areas. decorationRect and
 * paintEvent work from the same state (location, drag points, loupe callbacks), so a change to
 * what is drawn has to be matched in the area that is repainted. The drag points exist from press
 * to release, and selection is derived from them.
 */
#include "views/capture/RegionSelectionView.h"

#include "platform/capture/CaptureGeometry.h"
#include "views/capture/ColorPickerModel.h"
#include "views/capture/OverlayBackdrop.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvane {

namespace {

const QColor regionSelectionBlue(0, 122, 255);
// As an 8-bit alpha this is 255 * 0.3 = 76.5, which paintEvent rounds to 77.
constexpr double regionVeilAlpha = 0.3;
// The loupe's shadow and border reach a few points past its square.
constexpr int regionLoupeMargin = 8;

} // namespace

RegionSelectionView::RegionSelectionView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the loupe would
    // stand still between drags.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    // The veil is translucent, so Qt must not assume that this widget fills its pixels opaquely.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void RegionSelectionView::setFrozenPicture(const QImage& picture, const QSizeF& pointSize)
{
    m_frozen = picture;
    // A null picture makes the next paint build the veiled copy again; the old one would still
    // show the previous screen.
    m_veiled = QImage();
    m_frozenPoints = pointSize;
    update();
}

void RegionSelectionView::setPaintsFrozenPicture(bool paints)
{
    m_paintsFrozen = paints;
    update();
}

void RegionSelectionView::setPrecisionModeActive(bool active)
{
    if (m_precision != active) {
        m_precision = active;
        update(decorationRect());
    }
}

// Normalized, so the drag may run in any direction: from (300, 200) to (100, 50) gives a 200 x 150
// rectangle at (100, 50). A press without a move gives an empty rectangle, not nullopt.
std::optional<QRectF> RegionSelectionView::selection() const
{
    if (!m_dragStart || !m_dragCurrent)
        return std::nullopt;
    return QRectF(*m_dragStart, *m_dragCurrent).normalized();
}

QPointF RegionSelectionView::pointerFor(QPointF eventPosition) const
{
    return m_pointer ? m_pointer() : eventPosition;
}

// The label sits centred 5 points below the selection. Fractions are cut off, not rounded: a width
// of 120.9 reads 120. The font must stay the one paintEvent sets, or the text no longer fits the
// measured rectangle.
QRectF RegionSelectionView::labelRect(const QRectF& r, QString* text) const
{
    const QString label = QStringLiteral("%1 x %2").arg(qint64(r.width())).arg(qint64(r.height()));
    QFont bold = font();
    bold.setPointSizeF(11);
    bold.setBold(true);
    const QSizeF size = QFontMetricsF(bold).size(Qt::TextSingleLine, label);
    if (text)
        *text = label;
    return QRectF(r.center().x() - size.width() / 2, r.bottom() + 5, size.width(), size.height());
}

// The fallback of 200 and the limit of 20000 match those in paintEvent; if they differed, parts of
// the loupe would be left unpainted or stale.
QRect RegionSelectionView::decorationRect() const
{
    QRectF dirty;
    if (m_inside || m_dragStart) {
        const double side = m_loupe.size ? m_loupe.size() : 200;
        if (std::isfinite(side) && side > 0)
            dirty = CursorMagnifierRenderer::magnifierRect(m_location, size(), std::min(side, 20000.0));
    }
    if (const auto r = selection()) {
        // Both margins exceed what is painted: the 2-point border reaches 1 point outwards, and
        // the label's plate grows by 4 and 2 against the 5 and 3 here.
        dirty = dirty.united(r->adjusted(-2, -2, 2, 2));
        dirty = dirty.united(labelRect(*r).adjusted(-5, -3, 5, 3));
    }
    return dirty.toAlignedRect().adjusted(-regionLoupeMargin, -regionLoupeMargin, regionLoupeMargin, regionLoupeMargin).intersected(rect());
}

// Fits only while the drag points are unchanged since the last move, as the old area is computed
// here. mouseMoveEvent changes them first and so passes its own.
void RegionSelectionView::moveTo(QPointF location)
{
    moveTo(location, decorationRect());
}

void RegionSelectionView::moveTo(QPointF location, const QRect& before)
{
    m_location = location;
    m_inside = rect().contains(location.toPoint());
    const QRect after = decorationRect();
    m_lastDirty = before.united(after);
    // Only the old and the new loupe and selection: a full repaint of a
    // large screen costs many times more.
    OverlayBackdrop::updateMoved(*this, before, after);
}

void RegionSelectionView::pointerMoved()
{
    moveTo(pointerFor(m_location));
}

void RegionSelectionView::enterEvent(QEnterEvent* event)
{
    m_inside = true;
    moveTo(pointerFor(event->position()));
}

// Leaving does not hide the loupe by itself: moveTo decides from the location, and a running drag
// keeps the loupe shown outside the view.
void RegionSelectionView::leaveEvent(QEvent*)
{
    moveTo(pointerFor(m_location));
}

void RegionSelectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF p = pointerFor(event->position());
    m_dragStart = p;
    m_dragCurrent = p;
    moveTo(p);
}

void RegionSelectionView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = pointerFor(event->position());
    // What the selection covered before it changes: a shrinking selection
    // leaves its old border and label behind otherwise.
    const QRect before = decorationRect();
    if (m_dragStart)
        m_dragCurrent = p;
    moveTo(p, before);
}

void RegionSelectionView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragStart)
        return; // a release without a press here reports nothing
    const QPointF p = pointerFor(event->position());
    m_dragCurrent = p;
    const QPointF start = *m_dragStart;
    const QRect before = decorationRect();
    m_dragStart.reset();
    m_dragCurrent.reset();
    // With the drag points reset, the decorationRect that moveTo computes no longer counts the
    // selection, so its area is scheduled here.
    update(before);
    moveTo(p);
    // The signals come last, when the drag is already cleared: a slot that asks for selection gets
    // nullopt.
    if (const auto region = CaptureGeometry::regionFromDrag(start, p, size()))
        emit regionSelected(*region);
    else
        emit cancelled();
}

void RegionSelectionView::wheelEvent(QWheelEvent* event)
{
    // One notch of a common wheel is 120 units, hence 1.0. Movements of up to 12 units (0.1) are
    // ignored.
    const double delta = event->angleDelta().y() / 120.0;
    if (std::abs(delta) <= 0.1)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        if (m_loupe.size && m_loupe.setSize)
            m_loupe.setSize(ColorPickerModel::nextSize(m_loupe.size(), delta));
    } else if (m_loupe.zoom && m_loupe.setZoom) {
        m_loupe.setZoom(ColorPickerModel::nextZoom(m_loupe.zoom(), delta));
    }
    update(decorationRect());
    event->accept();
}

void RegionSelectionView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const bool showsLoupe = m_inside || m_dragStart;
    CursorMagnifierRenderer::Frame frame;
    if (showsLoupe) {
        frame.cursor = m_location;
        frame.bounds = bounds.size();
        const QImage& magnified = m_loupePicture.isNull() ? m_frozen : m_loupePicture;
        frame.frozen = magnified.isNull() ? nullptr : &magnified;
        frame.imagePointSize = magnified.isNull() ? QSizeF() : m_frozenPoints;
        frame.zoomLevel = m_loupe.zoom ? m_loupe.zoom() : 10;
        // A stored size far past any screen is drawn as one that just covers
        // it: the same picture, without geometry of absurd magnitude.
        frame.side = std::min(m_loupe.size ? m_loupe.size() : 200, 20000.0);
        frame.showsPrecisionBadge = m_precision;
    }
    // What the loupe covers opaquely is not painted twice: most of a
    // pointer move's repaint lies under it.
    const QRegion under =
        event->region().subtracted(showsLoupe ? CursorMagnifierRenderer::opaqueRegion(frame) : QRegion());
    const bool frozenShown = m_paintsFrozen && !m_frozen.isNull();
    const QColor veil(0, 0, 0, int(std::lround(255 * regionVeilAlpha)));
    if (frozenShown && m_veiled.isNull())
        m_veiled = OverlayBackdrop::veiled(m_frozen, veil);
    const std::optional<QRectF> chosen = selection();
    OverlayBackdrop::forEachPart(painter, under, [&](const QRect& part) {
        OverlayBackdrop::paintVeiled(painter, part, frozenShown ? &m_veiled : nullptr, bounds.size(), veil);
        if (!chosen || !chosen->intersects(part))
            return;
        // The selection shows the screen unveiled.
        if (frozenShown) {
            OverlayBackdrop::paintFrozen(painter, *chosen, m_frozen, bounds.size());
        } else {
            // Clearing removes the veil just laid on this part, so the live screen shows through.
            // SourceOver must return before the next part, whose veil would otherwise be erased
            // too.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.fillRect(*chosen, Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    });

    if (const auto r = chosen) {
        painter.setClipRegion(under);
        painter.setPen(QPen(regionSelectionBlue, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(*r);

        QString text;
        const QRectF label = labelRect(*r, &text);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(regionSelectionBlue);
        painter.drawRoundedRect(label.adjusted(-4, -2, 4, 2), 4, 4);
        QFont bold = font();
        bold.setPointSizeF(11);
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, text);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    if (showsLoupe) {
        // The clip so far leaves out the area the loupe covers opaquely, so it has to be widened
        // before the loupe is drawn.
        painter.setClipRegion(event->region());
        CursorMagnifierRenderer::drawMagnifier(painter, frame, CursorMagnifierStyle(), m_symbols);
    }
}

} // namespace quorvane
