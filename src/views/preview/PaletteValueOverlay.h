#pragma once

#include "media/color/PaletteColorValueFormatter.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace quorvane {

class SoundEffectsService;

// The value badges over a palette card in a preview: one per colour, at the
// bottom of its cell of the palette grid, showing the value in the window's
// format and copying it when clicked.
class PaletteValueOverlay : public QWidget {
    Q_OBJECT
public:
    // "HEX", "RGB", "HSL".
    static QString formatLabel(PaletteColorValueFormat format);

    PaletteValueOverlay(SoundEffectsService* sounds, QWidget* parent = nullptr);

    void setColors(const QStringList& colors);
    void setFormat(PaletteColorValueFormat format);
    PaletteColorValueFormat format() const { return m_format; }

    // Extra room above the last row's badges while the toolbar shows.
    void setBottomLift(int points);
    // The rounding of the panel the overlay fills: the corner badges keep inside it.
    void setCornerRadius(double radius);
    double cornerRadius() const { return m_cornerRadius; }

    QList<QAbstractButton*> badges() const { return m_badges; }
    // Copies the colour's value in the current format as plain text.
    void copyValue(const QString& colorText);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void layoutBadges();

    SoundEffectsService* m_sounds;
    QStringList m_colors;
    PaletteColorValueFormat m_format = PaletteColorValueFormat::hex;
    int m_lift = 0;
    double m_cornerRadius = 0;
    QList<QAbstractButton*> m_badges;
};

} // namespace quorvane
