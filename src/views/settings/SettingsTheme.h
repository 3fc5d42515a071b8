#pragma once

#include <QColor>
#include <QPalette>

namespace quorvane {

// The colours of the settings window for one panel theme. The window sets
// them as its palette, so every row and control below it follows a theme
// change at the next repaint.
struct SettingsTheme {
    bool dark = false;
    QColor windowBackground;
    QColor windowOutline;
    QColor topBarBackground;
    QColor contentBackground;
    QColor primaryText;
    QColor secondaryText;
    QColor controlFill;
    QColor controlBorder;
    QColor selectedTabFill;
    QColor selectedTabBorder;
    QColor cardFill;
    QColor cardBorder;
    QColor destructiveText;

    static SettingsTheme forDarkPanels(bool dark);
    // Primary text as WindowText, secondary as PlaceholderText, control fill
    // as Button, control border as Mid, card fill as Base, card border as Dark.
    QPalette palette() const;
    // The theme a palette made by palette() stands for.
    static SettingsTheme fromPalette(const QPalette& palette);
};

} // namespace quorvane
