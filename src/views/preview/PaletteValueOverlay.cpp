#include "views/preview/PaletteValueOverlay.h"

#include "platform/system/SoundEffects.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

namespace quorvane {

namespace {

class PaletteValueBadge final : public QAbstractButton {
public:
    PaletteValueBadge(QString value, QString label, QWidget* parent)
        : QAbstractButton(parent), m_value(std::move(value)), m_label(std::move(label))
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setText(m_value);
    }
    void setLift(int lift) { m_lift = lift; }
    QSize sizeHint() const override { return {120, heightForWidth(120)}; }
    // One or two lines of value under the label, plus the lift.
    int heightForWidth(int width) const override
    {
        QFont valueFont(QStringLiteral("DejaVu Sans Mono"));
        valueFont.setPixelSize(13);
        const QFontMetrics metrics(valueFont);
        const int lines = metrics.horizontalAdvance(m_value) > width - 24 ? 2 : 1;
        return 10 + 14 + 4 + lines * metrics.lineSpacing() + 10 + m_lift;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 38), 1));
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The lift is room under the text for the toolbar over it: the text stays above.
        const QRectF content = QRectF(rect()).adjusted(12, 10, -12, -10 - m_lift);
        QFont labelFont = font();
        labelFont.setPixelSize(11);
        labelFont.setWeight(QFont::DemiBold);
        p.setFont(labelFont);
        p.setPen(QColor(255, 255, 255, 178));
        p.drawText(QRectF(content.left(), content.top(), content.width(), 14), Qt::AlignCenter, m_label);
        QFont valueFont(QStringLiteral("DejaVu Sans Mono"));
        valueFont.setPixelSize(13);
        valueFont.setWeight(QFont::Medium);
        p.setFont(valueFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(content.left(), content.top() + 18, content.width(), content.height() - 18),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_value);
    }

private:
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

void PaletteValueOverlay::setBottomLift(int points)
{
    m_lift = points;
    layoutBadges();
}

void PaletteValueOverlay::copyValue(const QString& colorText)
{
    // The format now, so the copy always equals what the badge shows.
    QGuiApplication::clipboard()->setText(PaletteColorValueFormatter::string(colorText, m_format));
    if (m_sounds)
        m_sounds->play(SoundEffect::clipboardCopy);
}

void PaletteValueOverlay::rebuild()
{
    qDeleteAll(m_badges);
    m_badges.clear();
    for (const QString& color : m_colors) {
        auto* badge = new PaletteValueBadge(PaletteColorValueFormatter::string(color, m_format), formatLabel(m_format),
                                            this);
        connect(badge, &QAbstractButton::clicked, this, [this, color] { copyValue(color); });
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
            badge->setLift(r + 1 == layout.rowCount ? m_lift : 0);
            const int badgeWidth = std::min(int(cellWidth) - 8, 150);
            const QSize size(badgeWidth, badge->heightForWidth(badgeWidth));
            badge->setGeometry(int(c * cellWidth + (cellWidth - size.width()) / 2),
                               int((r + 1) * rowHeight - size.height() - badgeBottomMargin), size.width(), size.height());
        }
    }
}

void PaletteValueOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBadges();
}

} // namespace quorvane
