/*
 * Holds the two sets of settings colours and carries them through a QPalette. A theme is built
 * from the dark flag, packed into palette roles, and unpacked again by whoever paints with that
 * palette. The roles serve purely as storage slots here, so packing and unpacking must name the
 * same role for each colour. The dark flag has no slot of its own and is worked out again from the
 * window background.
 */
#include "views/settings/SettingsTheme.h"

namespace quorvane {

namespace {

QColor settingsWhiteAt(double alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(float(alpha));
    return c;
}

QColor settingsBlackAt(double alpha)
{
    QColor c(Qt::black);
    c.setAlphaF(float(alpha));
    return c;
}

QColor settingsGrey(double level, double alpha)
{
    QColor c = QColor::fromRgbF(float(level), float(level), float(level));
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

SettingsTheme SettingsTheme::forDarkPanels(bool dark)
{
    SettingsTheme t;
    t.dark = dark;
    t.destructiveText = QColor::fromRgbF(1.0f, 0.23f, 0.19f, 0.9f);
    if (dark) {
        t.windowBackground = QColor(Qt::black);
        t.windowOutline = settingsWhiteAt(0.08);
        t.topBarBackground = settingsBlackAt(0.16);
        t.contentBackground = settingsBlackAt(0.22);
        t.primaryText = settingsWhiteAt(0.94);
        t.secondaryText = settingsWhiteAt(0.62);
        t.controlFill = settingsWhiteAt(0.1);
        t.controlBorder = settingsWhiteAt(0.08);
        t.selectedTabFill = settingsWhiteAt(0.12);
        t.selectedTabBorder = settingsWhiteAt(0.16);
        t.cardFill = settingsWhiteAt(0.05);
        t.cardBorder = settingsWhiteAt(0.08);
    } else {
        t.windowBackground = settingsGrey(0.965, 1.0);
        t.windowOutline = settingsBlackAt(0.1);
        t.topBarBackground = settingsGrey(0.96, 1.0);
        t.contentBackground = settingsGrey(0.945, 1.0);
        t.primaryText = settingsBlackAt(0.82);
        t.secondaryText = settingsBlackAt(0.56);
        t.controlFill = settingsGrey(1.0, 0.9);
        t.controlBorder = settingsBlackAt(0.1);
        t.selectedTabFill = settingsBlackAt(0.06);
        t.selectedTabBorder = settingsBlackAt(0.12);
        t.cardFill = settingsGrey(1.0, 0.72);
        t.cardBorder = settingsBlackAt(0.08);
    }
    return t;
}

QPalette SettingsTheme::palette() const
{
    QPalette p;
    // Each group gets the same colours because fromPalette() reads the palette's current group. A
    // disabled or inactive widget therefore unpacks the same theme as an active one.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, windowBackground);
        p.setColor(group, QPalette::WindowText, primaryText);
        p.setColor(group, QPalette::Text, primaryText);
        p.setColor(group, QPalette::ButtonText, primaryText);
        p.setColor(group, QPalette::PlaceholderText, secondaryText);
        p.setColor(group, QPalette::Button, controlFill);
        p.setColor(group, QPalette::Mid, controlBorder);
        p.setColor(group, QPalette::Base, cardFill);
        p.setColor(group, QPalette::AlternateBase, contentBackground);
        p.setColor(group, QPalette::Dark, cardBorder);
        p.setColor(group, QPalette::BrightText, destructiveText);
        // Highlight and HighlightedText belong to no theme field, so fromPalette() doesn't read
        // them back.
        p.setColor(group, QPalette::Highlight, dark ? QColor(10, 132, 255) : QColor(0, 122, 255));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Light, selectedTabFill);
        p.setColor(group, QPalette::Midlight, selectedTabBorder);
        p.setColor(group, QPalette::Shadow, topBarBackground);
        p.setColor(group, QPalette::ToolTipBase, windowOutline);
    }
    return p;
}

SettingsTheme SettingsTheme::fromPalette(const QPalette& p)
{
    SettingsTheme t;
    t.windowBackground = p.color(QPalette::Window);
    // Black has lightness 0 and the light background 0.965, so 0.5 separates them. A new window
    // background must stay on its own side of that limit, or the flag flips on the way back.
    t.dark = t.windowBackground.lightnessF() < 0.5f;
    t.primaryText = p.color(QPalette::WindowText);
    t.secondaryText = p.color(QPalette::PlaceholderText);
    t.controlFill = p.color(QPalette::Button);
    t.controlBorder = p.color(QPalette::Mid);
    t.cardFill = p.color(QPalette::Base);
    t.contentBackground = p.color(QPalette::AlternateBase);
    t.cardBorder = p.color(QPalette::Dark);
    t.destructiveText = p.color(QPalette::BrightText);
    t.selectedTabFill = p.color(QPalette::Light);
    t.selectedTabBorder = p.color(QPalette::Midlight);
    t.topBarBackground = p.color(QPalette::Shadow);
    t.windowOutline = p.color(QPalette::ToolTipBase);
    return t;
}

} // namespace quorvane
