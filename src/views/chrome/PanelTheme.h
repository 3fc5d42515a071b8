#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace quorvane {

class Defaults;

// The one colour scheme of the window layer's panels: a light set of
// constants and a dark set of white or black at fixed opacities, chosen by
// the "Appearance" setting ("Dark" and "Light" force it; anything else
// follows the desktop). Read on every paint, so it never asks the desktop:
// the desktop's scheme is the application palette's lightness, which the
// appearance controller sets from the portal.
class PanelTheme {
public:
    enum class Role {
        panelBackground,
        auxiliaryPanelBackground,
        contentArea,
        topBar,
        controlFill,
        insetFill,
        hoverFill,
        selectedFill,
        primaryText,
        strongText,
        secondaryText,
        tertiaryText,
        border,
        selectedBorder,
        shadow,
    };

    // The light constants.
    static QColor lightPanelBaseColor();
    static QColor lightAuxiliaryPanelBaseColor();
    static QColor lightPanelContentColor();
    static QColor lightPanelTopBarColor();
    static QColor lightPanelControlFill();
    static QColor lightPanelInsetFill();
    static QColor lightPanelHoverFill();
    static QColor lightPanelSelectedFill();
    static QColor lightPanelPrimaryText();
    static QColor lightPanelStrongText();
    static QColor lightPanelSecondaryText();
    static QColor lightPanelTertiaryText();
    static QColor lightPanelBorder();
    static QColor lightPanelSelectedBorder();
    static QColor lightPanelShadow();

    static QColor color(Role role, bool dark);
    static QColor color(Role role) { return color(role, usesDarkPanelTheme()); }

    // "Appearance" from the standard settings store against the desktop.
    static bool usesDarkPanelTheme();
    // The rule itself: absent reads as "System"; exact, case-sensitive texts.
    static bool usesDarkPanelTheme(const std::optional<QString>& appearance, bool desktopIsDark);
    static bool desktopUsesDarkScheme();

    static QColor sidebarBackgroundColor(double opacity, bool dark);

private:
    static QColor white(double white, double alpha);
    static QColor black(double opacity);
};

} // namespace quorvane
