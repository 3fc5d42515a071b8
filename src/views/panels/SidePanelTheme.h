/*
 * Gives the side panels one set of colours that depends on a single flag. Each colour is worked
 * out when asked for, so changing the flag is enough for the next repaint to use the other theme.
 */
#pragma once

#include <QColor>
#include <QPalette>

namespace quorvane {

// The side panels' colours in their dark and light themes.
struct SidePanelTheme {
    bool dark = false;

    static SidePanelTheme fromPalette(const QPalette& palette)
    {
        // Lightness runs from 0 to 255: a window grey of 45 gives the dark theme, one of 240 the
        // light.
        return {palette.color(QPalette::Window).lightness() < 128};
    }

    QColor sheetBackground() const { return dark ? QColor(0, 0, 0, 240) : QColor::fromRgbF(0.965f, 0.965f, 0.965f); }
    QColor sheetBorder() const { return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 26); }
    QColor primaryText() const { return dark ? QColor(255, 255, 255, 240) : QColor(0, 0, 0, 209); }
    QColor secondaryText() const { return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128); }
    QColor controlFill() const { return dark ? QColor(255, 255, 255, 26) : QColor(255, 255, 255, 230); }
    QColor hoverFill() const { return dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 20); }
    QColor divider() const { return dark ? QColor(255, 255, 255, 31) : QColor(0, 0, 0, 26); }
    static QColor accent() { return QColor(0x0A, 0x84, 0xFF); }
};

} // namespace quorvane
