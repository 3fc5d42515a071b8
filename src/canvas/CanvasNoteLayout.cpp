/*
 * Turns a note's stored style into values for drawing, and finds a place for the style bar of a
 * selected note. For the text, font relies on resolvedFamily to get a family that can be drawn,
 * while plainFamilies builds a list of names through plainFamily. For the bar, displayBounds
 * yields a rectangle in view points, the form toolbarCentre takes. Bad stored values mostly fall
 * back to a default instead of failing.
 */
#include "canvas/CanvasNoteLayout.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::CanvasNoteLayout {

double cornerRadius(int cornerStyle, QSizeF size)
{
    const double w = std::isfinite(size.width()) ? size.width() : 0.0;
    const double h = std::isfinite(size.height()) ? size.height() : 0.0;
    // A side that is not finite has become 0 by now, and the floor of 1 then keeps the rounded
    // styles above a zero radius. A 200 x 80 note in style 1 gets 20.
    const double m = std::max(std::min(w, h), 1.0);
    switch (cornerStyle) {
    case 1:
        return 0.25 * m;
    case 2:
        return 0.5 * m;
    case 3:
        return 0.0;
    default:
        return 0.1 * m;
    }
}

Qt::Alignment alignment(const QString& stored)
{
    // The comparison is exact, so "Center" with a capital aligns left.
    if (stored == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (stored == QLatin1String("trailing"))
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QRectF textRect(QSizeF size)
{
    // A note 10 wide would leave -6, so the width stops at 0 while the origin stays at the inset.
    const double w = std::max(size.width() - 2 * textInset, 0.0);
    const double h = std::max(size.height() - 2 * textInset, 0.0);
    return QRectF(textInset, textInset, w, h);
}

QString resolvedFamily(const QString& name)
{
    if (name.isEmpty())
        return {};
    // Asked before the generic names, so an installed family that happens to carry one of them is
    // used as it is.
    if (QFontDatabase::hasFamily(name))
        return name;
    // The font list names fontconfig's generic families, which no font
    // carries as its own: the matcher says which installed family they mean.
    static const std::pair<const char*, QFont::StyleHint> generic[] = {
        {"serif", QFont::Serif},         {"sans serif", QFont::SansSerif}, {"sans-serif", QFont::SansSerif},
        {"sans", QFont::SansSerif},      {"monospace", QFont::Monospace},  {"mono", QFont::Monospace},
    };
    for (const auto& [alias, hint] : generic) {
        if (name.compare(QLatin1String(alias), Qt::CaseInsensitive) != 0)
            continue;
        QFont probe(name);
        probe.setStyleHint(hint);
        const QString family = QFontInfo(probe).family();
        // The matcher's answer is checked as well, so a non-empty result names a family the font
        // database knows.
        return QFontDatabase::hasFamily(family) ? family : QString();
    }
    return {};
}

QString plainFamily(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.endsWith(QLatin1Char(']')))
        return trimmed;
    // The last bracket counts, so earlier ones stay part of the name. A name such as "[urw]", with
    // nothing before the bracket, is kept whole.
    const qsizetype open = trimmed.lastIndexOf(QLatin1String(" ["));
    return open > 0 ? trimmed.left(open).trimmed() : trimmed;
}

QStringList plainFamilies(const QStringList& installed)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString& family : installed) {
        const QString name = plainFamily(family);
        // Case is ignored and the first spelling wins: "C059 [urw]" followed by "c059" yields just
        // "C059".
        if (name.isEmpty() || seen.contains(name.toCaseFolded()))
            continue;
        seen.insert(name.toCaseFolded());
        names << name;
    }
    return names;
}

QFont font(const CanvasNoteStyle& style)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (const QString family = resolvedFamily(style.fontFamily); !family.isEmpty())
        font.setFamily(family);
    // Zero, negative and non-finite sizes become 16, since a font needs a positive size. The
    // factor below turns 16 into 12 points, which is 16 pixels at 96 dots per inch.
    const double size = std::isfinite(style.fontSize) && style.fontSize > 0 ? style.fontSize : 16.0;
    // Points of the canvas are pixels at zoom 1; a point size keeps the
    // fraction, which a pixel size would round away.
    font.setPointSizeF(size * 72.0 / 96.0);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    return font;
}

QRectF displayBounds(const QRectF& frame, double rotation, double scale, QPointF offset)
{
    const double s = std::max(scale, 0.0001);
    const QRectF r(offset.x() + s * frame.x(), offset.y() + s * frame.y(), std::max(s * frame.width(), 1.0),
                   std::max(s * frame.height(), 1.0));
    // An angle that is not finite counts as no turn, and a negligible one skips the trigonometry.
    // Angles are in radians.
    if (!std::isfinite(rotation) || std::abs(rotation) < 0.0001)
        return r;
    const QPointF c = r.center();
    const double cs = std::cos(rotation), sn = std::sin(rotation);
    double left = std::numeric_limits<double>::max(), top = left;
    // The bounds start inside out so that the first corner sets all four. lowest() is needed here
    // because min() of a double is the smallest positive value.
    double right = std::numeric_limits<double>::lowest(), bottom = right;
    for (const QPointF& p : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
        const QPointF d = p - c;
        // Each corner is turned about the centre, so the centre stays put: a 100 x 40 note after a
        // quarter turn is bounded by 40 x 100 around the same point.
        const QPointF t(c.x() + cs * d.x() - sn * d.y(), c.y() + sn * d.x() + cs * d.y());
        left = std::min(left, t.x());
        right = std::max(right, t.x());
        top = std::min(top, t.y());
        bottom = std::max(bottom, t.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QPointF toolbarCentre(const QRectF& note, QSizeF viewport, QSizeF bar)
{
    const double m = toolbarSafeMargin;
    const QRectF safe(m, m, std::max(viewport.width() - 2 * m, 1.0), std::max(viewport.height() - 2 * m, 1.0));
    const QRectF grown = note.adjusted(-4, -4, 4, 4);
    // Half sizes, because candidates are centres. With the default bar hh is 22: a note whose top
    // is at 70 puts the centre above it at 34 and the bar's top at 12, just inside the margin. Any
    // higher and the place below is tried.
    const double hw = std::max(bar.width(), toolbarPlacementSize.width()) / 2;
    const double hh = std::max(bar.height(), toolbarPlacementSize.height()) / 2;
    const QPointF candidates[] = {
        {note.center().x(), note.top() - toolbarGap - hh},
        {note.center().x(), note.bottom() + toolbarGap + hh},
        {note.right() + toolbarGap + hw, note.center().y()},
        {note.left() - toolbarGap - hw, note.center().y()},
    };
    for (const QPointF& c : candidates) {
        const QRectF bar(c.x() - hw, c.y() - hh, 2 * hw, 2 * hh);
        // Containment with CG's closed edges; overlap as CG's intersects.
        const bool inside = bar.left() >= safe.left() && bar.right() <= safe.right() && bar.top() >= safe.top()
            && bar.bottom() <= safe.bottom();
        const bool overlaps = bar.left() < grown.right() && grown.left() < bar.right() && bar.top() < grown.bottom()
            && grown.top() < bar.bottom();
        if (inside && !overlaps)
            return c;
    }
    // The last bound wins when the viewport is smaller than the bar.
    const QPointF above = candidates[0];
    // Here the bar may cover the note, as staying in view matters more. A note that fills the
    // viewport gets its bar centred 34 below the top edge, 12 of margin plus half of 44.
    return QPointF(std::min(std::max(above.x(), safe.left() + hw), safe.right() - hw),
                   std::min(std::max(above.y(), safe.top() + hh), safe.bottom() - hh));
}

} // namespace quorvane::CanvasNoteLayout
