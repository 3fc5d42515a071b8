/*
 * Two small see-through badges painted over a preview: a capsule with the text zoom percent and an
 * eye plate for ghost mode. Both let the mouse through and paint from one stored value that their
 * setter changes before asking for a repaint. The zoom capsule also resizes itself on each change,
 * because its width follows its text, while the eye plate keeps one size.
 */
#include "views/preview/PreviewIndicators.h"

#include "views/chrome/SymbolIcons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvane {

namespace {

constexpr int zoomPadX = 20;
constexpr int zoomPadY = 10;
constexpr int zoomShadow = 12; // room for the soft shadow below the capsule

QFont zoomFont()
{
    QFont font;
    font.setPixelSize(26);
    font.setWeight(QFont::Black);
    return font;
}

} // namespace

TextZoomIndicator::TextZoomIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString TextZoomIndicator::text(double scale)
{
    // Zoom steps add tenths, so 1.1 may arrive as 1.0999999999999999; the
    // nudge keeps it at 110% while 0.999 still reads 99%.
    const double percent = std::trunc(scale * 100.0 + 1e-9);
    return QString::number(qint64(percent)) + QLatin1Char('%');
}

void TextZoomIndicator::setScale(double scale)
{
    // The text is stored before the resize because sizeHint() measures it: going from "90%" to
    // "110%" needs a wider capsule.
    m_text = text(scale);
    resize(sizeHint());
    update();
}

QSize TextZoomIndicator::sizeHint() const
{
    const QFontMetrics metrics(zoomFont());
    return {metrics.horizontalAdvance(m_text) + 2 * zoomPadX + 2 * zoomShadow,
            metrics.height() + 2 * zoomPadY + 2 * zoomShadow};
}

void TextZoomIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The capsule sits 4 above the middle, leaving 8 free above and 16 below. The widest ring
    // reaches 8 out and 4 down, so it still ends 4 inside the widget on every side; a larger
    // offset or ring needs a larger zoomShadow or the shadow is cut off.
    const QRectF capsule = QRectF(rect()).adjusted(zoomShadow, zoomShadow - 4, -zoomShadow, -zoomShadow - 4);
    const double radius = capsule.height() / 2;
    // A few widening rings stand in for the blurred shadow.
    for (int i = 4; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        const QRectF ring = capsule.translated(0, 4).adjusted(-i * 2, -i * 2, i * 2, i * 2);
        p.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.74));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18), 1));
    p.drawRoundedRect(capsule.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setFont(zoomFont());
    p.setPen(Qt::white);
    p.drawText(capsule, Qt::AlignCenter, m_text);
}

GhostModeIndicator::GhostModeIndicator(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

void GhostModeIndicator::setGhostMode(bool ghost)
{
    m_ghost = ghost;
    update();
}

void GhostModeIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Soft edge: a faint wider plate under the plate itself.
    p.setBrush(QColor(0, 0, 0, 40));
    // The outer plate fills the whole widget and the inner one lies 2 inside it with a radius
    // smaller by the same 2, which keeps the two curves parallel.
    p.drawRoundedRect(QRectF(rect()), 17, 17);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.5));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 15, 15);
    SymbolIcons::paint(p, QRectF(rect()), m_ghost ? QStringLiteral("eye.slash") : QStringLiteral("eye"), 30,
                       m_ghost ? QColor(255, 59, 48) : QColor(Qt::white));
}

} // namespace quorvane
