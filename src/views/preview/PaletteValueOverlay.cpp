/*
 * Keeps one clickable badge per palette colour and places it at the bottom of that colour's grid
 * cell. A change of colours or format goes through rebuild, which replaces all badges and then
 * calls layoutBadges; a resize or a new lift only runs layoutBadges. Badges and colours share
 * their order, so an index from the grid layout finds the right badge. Each badge paints itself
 * and reads the corner radius back from the overlay, while a click returns to the overlay, which
 * formats the colour and puts it on the clipboard.
 */
#include "views/preview/PaletteValueOverlay.h"

#include "platform/system/SoundEffects.h"
#include "views/chrome/ChromeTooltip.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// One cell's value: the badges of a row stand edge to edge as one band of
// plain dark rectangles, each with a hairline over its top.
class PaletteValueBadge final : public QAbstractButton {
public:
    PaletteValueBadge(QString value, QString label, QWidget* parent)
        : QAbstractButton(parent), m_value(std::move(value)), m_label(std::move(label))
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setText(m_value);
        ChromeTooltip::set(this, QStringLiteral("Copy ") + m_label);
    }
    // Neither resizes nor repaints: layoutBadges sets the geometry right after, from a height that
    // includes the new lift.
    void setLift(int lift) { m_lift = lift; }
    QSize sizeHint() const override { return {120, heightForWidth(120)}; }
    // 64 points, more for a value on two lines, plus the lift.
    int heightForWidth(int width) const override
    {
        const QFontMetrics metrics(valueFont());
        // paintEvent keeps 12 free on either side of the text, so a value wider than what remains
        // counts as two lines.
        const int lines = metrics.horizontalAdvance(m_value) > width - 24 ? 2 : 1;
        // The sum mirrors paintEvent: margin, label, gap, value lines, margin. With a line spacing
        // of 16, one line needs 54 and is raised to 64, two lines need 70, and a lift of 40 makes
        // that 110.
        return std::max(64, 10 + 14 + 4 + lines * metrics.lineSpacing() + 10) + m_lift;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A badge in a corner of the panel stops at its rounding: with a
        // compositor nothing else cuts it there.
        QPainterPath face;
        face.addRect(QRectF(rect()));
        // The cast relies on the overlay being the parent of every badge, as rebuild makes it.
        const auto* overlay = static_cast<const PaletteValueOverlay*>(parentWidget());
        if (const double radius = overlay->cornerRadius(); radius > 0) {
            QPainterPath panel;
            // The panel's outline is moved into the badge's coordinates: for a badge at (200, 300)
            // it starts at (-200, -300), so the intersection trims only what lies outside the
            // panel's rounding.
            panel.addRoundedRect(QRectF(overlay->rect()).translated(-QPointF(pos())), radius, radius);
            face = face.intersected(panel);
            p.setRenderHint(QPainter::Antialiasing);
        }
        p.fillPath(face, QColor(0, 0, 0, 107));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 31));
        // Texts hang from the top: the lift is room under them for the toolbar.
        const QRectF content = QRectF(rect()).adjusted(12, 10, -12, -10 - m_lift);
        QFont labelFont = font();
        labelFont.setPixelSize(11);
        labelFont.setWeight(QFont::DemiBold);
        p.setFont(labelFont);
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(QRectF(content.left(), content.top(), content.width(), 14), Qt::AlignCenter, m_label);
        p.setFont(valueFont());
        p.setPen(Qt::white);
        p.drawText(QRectF(content.left(), content.top() + 18, content.width(), content.height() - 18),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_value);
    }

private:
    static QFont valueFont()
    {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        return font;
    }

    QString m_value;
    QString m_label;
    int m_lift = 0;
};

} // namespace

QString PaletteValueOverlay::formatLabel(PaletteColorValueFormat format)
{
    return rawValue(format);
}

PaletteValueOverlay::PaletteValueOverlay(SoundEffectsService* sounds, QWidget* parent)
    : QWidget(parent), m_sounds(sounds)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PaletteValueOverlay::setColors(const QStringList& colors)
{
    m_colors = colors;
    rebuild();
}

void PaletteValueOverlay::setFormat(PaletteColorValueFormat format)
{
    m_format = format;
    rebuild();
}

void PaletteValueOverlay::setCornerRadius(double radius)
{
    // Badges read the radius while painting, so a repaint is enough and no layout is needed.
    m_cornerRadius = radius;
    update();
}

void PaletteValueOverlay::setBottomLift(int points)
{
    m_lift = points;
    layoutBadges();
}

void PaletteValueOverlay::copyValue(const QString& colorText)
{
    // The format now, so the copy always equals what the badge shows.
    QGuiApplication::clipboard()->setText(PaletteColorValueFormatter::string(colorText, m_format));
    // A null service just means a silent copy.
    if (m_sounds)
        m_sounds->play(SoundEffect::clipboardCopy);
}

void PaletteValueOverlay::rebuild()
{
    // The badges are deleted at once, so pointers taken from badges() are no longer valid after
    // setColors or setFormat.
    qDeleteAll(m_badges);
    m_badges.clear();
    for (const QString& color : m_colors) {
        auto* badge = new PaletteValueBadge(PaletteColorValueFormatter::string(color, m_format), formatLabel(m_format),
                                            this);
        // The colour is captured by value, because the loop's reference does not last until the
        // click.
        connect(badge, &QAbstractButton::clicked, this, [this, color] { copyValue(color); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        badge->show();
        m_badges.append(badge);
    }
    layoutBadges();
}

void PaletteValueOverlay::layoutBadges()
{
    const PaletteSmartViewLayout layout(int(m_colors.size()));
    if (layout.columnCount == 0)
        return;
    const double rowHeight = double(height()) / std::max(1, layout.rowCount);
    const double cellWidth = double(width()) / std::max(1, layout.columnCount);
    for (int r = 0; r < layout.rowCount; ++r) {
        for (int c = 0; c < layout.columnCount; ++c) {
            const std::optional<int> index = layout.rows[size_t(r)][size_t(c)];
            if (!index)
                continue;
            auto* badge = static_cast<PaletteValueBadge*>(m_badges.value(*index));
            if (!badge)
                continue;
            // The lift has to be set before heightForWidth is asked, since the height includes it.
            // Only the last row gets it; a reused badge elsewhere goes back to 0.
            badge->setLift(r + 1 == layout.rowCount ? m_lift : 0);
            // Whole cells, edges rounded alike on both sides, so neighbours meet without a gap.
            const int left = int(std::lround(c * cellWidth));
            // Both edges come from the cell's index rather than from a rounded width. At a width
            // of 500 with three columns the edges are 0, 167, 333 and 500, so the badges are 167,
            // 166 and 167 wide and fill the row.
            const int right = int(std::lround((c + 1) * cellWidth));
            const int bottom = int(std::lround((r + 1) * rowHeight));
            const int badgeHeight = badge->heightForWidth(right - left);
            // The bottom edge is fixed, so a taller badge grows upwards into its cell.
            badge->setGeometry(left, bottom - badgeHeight, right - left, badgeHeight);
        }
    }
}

void PaletteValueOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBadges();
}

} // namespace quorvane
