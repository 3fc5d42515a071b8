#include "views/preview/BackgroundColorPopup.h"

#include "media/color/ColorHex.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvane {

namespace {

const QString clearChip = QStringLiteral("__clear__");

class ColorChip final : public QAbstractButton {
public:
    ColorChip(const QString& hex, bool selected, QWidget* parent) : QAbstractButton(parent), m_selected(selected)
    {
        setText(hex);
        setFixedSize(16, 16);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(hex);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (text() == clearChip) {
            // The transparent chip: a light square crossed by a red line.
            p.setPen(QPen(QColor(255, 255, 255, 120), 1));
            p.setBrush(QColor(255, 255, 255, 30));
            p.drawRoundedRect(box, 4, 4);
            p.setPen(QPen(QColor(239, 68, 68), 1.5));
            p.drawLine(box.bottomLeft() + QPointF(2, -2), box.topRight() + QPointF(-2, 2));
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 50), 1));
            p.setBrush(colorFromHex(text()).value_or(QColor(Qt::transparent)));
            p.drawRoundedRect(box, 4, 4);
        }
        if (m_selected) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        }
    }

private:
    bool m_selected;
};

} // namespace

QStringList BackgroundColorPopup::colors()
{
    return {QStringLiteral("#EF4444"), QStringLiteral("#F97316"), QStringLiteral("#FACC15"),
            QStringLiteral("#22C55E"), QStringLiteral("#14B8A6"), QStringLiteral("#3B82F6"),
            QStringLiteral("#8B5CF6"), QStringLiteral("#EC4899"), QStringLiteral("#0EA5E9"),
            QStringLiteral("#A3E635"), QStringLiteral("#F59E0B"), QStringLiteral("#6B7280"),
            QStringLiteral("#808080"), QStringLiteral("#FFFFFF"), QStringLiteral("#000000"), clearChip};
}

BackgroundColorPopup::BackgroundColorPopup(const std::optional<QString>& selectedHex, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 10, 8, 8);
    stack->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Background Color"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("QLabel { color: rgba(255, 255, 255, 158); font-size: 11px; }"));
    stack->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    const QStringList hexes = colors();
    for (int i = 0; i < hexes.size(); ++i) {
        const QString hex = hexes[i];
        auto* chip = new ColorChip(hex, selectedHex && selectedHex->compare(hex, Qt::CaseInsensitive) == 0, this);
        connect(chip, &QAbstractButton::clicked, this, [this, hex] {
            emit colorChosen(hex == clearChip ? std::nullopt : std::optional<QString>(hex));
            close();
        });
        grid->addWidget(chip, i / 8, i % 8);
        m_chips.append(chip);
    }
    stack->addLayout(grid);
    adjustSize();
}

void BackgroundColorPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 31), 1));
    p.setBrush(QColor(0, 0, 0, 240));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

} // namespace quorvane
