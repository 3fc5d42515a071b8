/*
 * Draws a flat coloured disc with a line glyph on it, while clicking and its signals come from
 * QAbstractButton. The face colour and the glyph policy are fixed at construction; the two setters
 * change the glyph or its visibility and request a repaint. The paint code reads this state afresh
 * each time, so nothing else has to be kept in step.
 */
#pragma once

#include <QAbstractButton>
#include <QPainter>

namespace quorvane {

enum class WindowGlyph { close, maximize, restore, info };

// A round window button: red close, green maximize, white information.
class WindowButton final : public QAbstractButton {
public:
    WindowButton(QColor face, WindowGlyph glyph, bool glyphAlways, QWidget* parent)
        : QAbstractButton(parent), m_face(face), m_glyph(glyph), m_glyphAlways(glyphAlways)
    {
        // The glyph offsets in paintEvent are plain pixel constants that rely on this fixed 17 px
        // side. NoFocus leaves the keyboard with the widget that had it when the button is
        // clicked.
        setFixedSize(17, 17);
        setFocusPolicy(Qt::NoFocus);
    }
    void setGlyph(WindowGlyph glyph)
    {
        m_glyph = glyph;
        update();
    }
    void setShowsGlyph(bool shows)
    {
        m_showsGlyph = shows;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A faint ring keeps the white button visible over white content (a text page).
        p.setPen(m_face == Qt::white ? QPen(QColor(0, 0, 0, 46), 1) : QPen(Qt::NoPen));
        p.setBrush(m_face);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The disc is painted by now, so a hidden glyph leaves a plain coloured dot.
        if (!m_glyphAlways && !m_showsGlyph)
            return;
        const QColor ink = m_glyph == WindowGlyph::info ? QColor(Qt::black) : QColor(0, 0, 0, 153);
        p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        // For a 17 px side the centre is (8.5, 8.5), so the close cross spans 5.5 to 11.5 on both
        // axes.
        const QPointF c = QRectF(rect()).center();
        switch (m_glyph) {
        case WindowGlyph::close:
            p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
            p.drawLine(c + QPointF(-3, 3), c + QPointF(3, -3));
            break;
        case WindowGlyph::maximize:
            p.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
            p.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
            break;
        case WindowGlyph::restore:
            p.drawLine(c + QPointF(-3.5, 3.5), c + QPointF(-0.5, 0.5));
            p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(0.5, -0.5));
            break;
        case WindowGlyph::info:
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawPoint(c + QPointF(0, -3.5));
            p.drawLine(c + QPointF(0, -0.5), c + QPointF(0, 4));
            break;
        }
    }

private:
    QColor m_face;
    WindowGlyph m_glyph;
    bool m_glyphAlways;
    bool m_showsGlyph = false;
};

} // namespace quorvane
