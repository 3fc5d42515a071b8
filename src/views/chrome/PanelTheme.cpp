/*
 * Answers which colour a panel part gets, as a fixed light or dark value per role. The dark flag
 * comes from the stored appearance text and, when that forces nothing, from the lightness of the
 * application palette. That lightness is cached in one function-local watch, which sits on the
 * application as an event filter and forgets its answer when a new palette is announced. The
 * setting itself is read again on every call, so a change there shows at the next paint.
 */
#include "views/chrome/PanelTheme.h"

#include "platform/settings/AppDefaults.h"
#include "platform/settings/Defaults.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// The application palette's lightness, looked at again only after the
// application announces a new palette.
class PaletteWatch final : public QObject {
public:
    PaletteWatch()
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installEventFilter(this);
        else
            m_known = false;
    }

    bool isDark()
    {
        if (!m_known) {
            // QColor's lightness runs from 0 to 255, so 128 splits it in half: a window colour of
            // #303030 gives 48 and counts as dark, #f0f0f0 gives 240 and counts as light.
            m_dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
            // An answer read without an application is not kept, so the next call asks the palette
            // again.
            m_known = QCoreApplication::instance() != nullptr;
        }
        return m_dark;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter on the application sees the events of other objects too, hence the check of the
        // receiver. Returning false below lets the event travel on to its receiver.
        if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
            m_known = false;
        return false;
    }

private:
    bool m_known = false;
    bool m_dark = false;
};

} // namespace

QColor PanelTheme::white(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

QColor PanelTheme::black(double opacity)
{
    return QColor::fromRgbF(0.f, 0.f, 0.f, float(opacity));
}

QColor PanelTheme::lightPanelBaseColor() { return white(0.965, 1.0); }
QColor PanelTheme::lightAuxiliaryPanelBaseColor() { return white(0.965, 0.94); }
QColor PanelTheme::lightPanelContentColor() { return white(0.945, 1.0); }
QColor PanelTheme::lightPanelTopBarColor() { return white(0.96, 1.0); }
QColor PanelTheme::lightPanelControlFill() { return white(1.0, 0.9); }
QColor PanelTheme::lightPanelInsetFill() { return black(0.045); }
QColor PanelTheme::lightPanelHoverFill() { return black(0.08); }
QColor PanelTheme::lightPanelSelectedFill() { return black(0.06); }
QColor PanelTheme::lightPanelPrimaryText() { return black(0.82); }
QColor PanelTheme::lightPanelStrongText() { return black(0.9); }
QColor PanelTheme::lightPanelSecondaryText() { return black(0.56); }
QColor PanelTheme::lightPanelTertiaryText() { return black(0.4); }
QColor PanelTheme::lightPanelBorder() { return black(0.1); }
QColor PanelTheme::lightPanelSelectedBorder() { return black(0.12); }
QColor PanelTheme::lightPanelShadow() { return black(0.12); }

// The switch has no default, so compilers that check enum switches can report a role added without
// a colour. A value outside the enum falls through to an invalid QColor.
QColor PanelTheme::color(Role role, bool dark)
{
    switch (role) {
    case Role::panelBackground:
        return dark ? black(0.94) : lightPanelBaseColor();
    case Role::auxiliaryPanelBackground:
        return dark ? black(0.94) : lightAuxiliaryPanelBaseColor();
    case Role::contentArea:
        return dark ? black(0.22) : lightPanelContentColor();
    case Role::topBar:
        return dark ? black(0.16) : lightPanelTopBarColor();
    case Role::controlFill:
        return dark ? white(1.0, 0.1) : lightPanelControlFill();
    case Role::insetFill:
        return dark ? white(1.0, 0.06) : lightPanelInsetFill();
    case Role::hoverFill:
        return dark ? white(1.0, 0.15) : lightPanelHoverFill();
    case Role::selectedFill:
        return dark ? white(1.0, 0.12) : lightPanelSelectedFill();
    case Role::primaryText:
        return dark ? white(1.0, 0.94) : lightPanelPrimaryText();
    case Role::strongText:
        return dark ? white(1.0, 0.92) : lightPanelStrongText();
    case Role::secondaryText:
        return dark ? white(1.0, 0.62) : lightPanelSecondaryText();
    case Role::tertiaryText:
        return dark ? white(1.0, 0.45) : lightPanelTertiaryText();
    case Role::border:
        return dark ? white(1.0, 0.08) : lightPanelBorder();
    case Role::selectedBorder:
        return dark ? white(1.0, 0.12) : lightPanelSelectedBorder();
    case Role::shadow:
        return dark ? black(0.42) : lightPanelShadow();
    }
    return {};
}

bool PanelTheme::usesDarkPanelTheme()
{
    return usesDarkPanelTheme(Defaults::standard().stringValue(SettingsKeys::appearance), desktopUsesDarkScheme());
}

// The desktop decides for an absent text and for unknown ones alike: "System" or a lower-case
// "dark" both return desktopIsDark.
bool PanelTheme::usesDarkPanelTheme(const std::optional<QString>& appearance, bool desktopIsDark)
{
    if (appearance && *appearance == QLatin1String("Dark"))
        return true;
    if (appearance && *appearance == QLatin1String("Light"))
        return false;
    return desktopIsDark; // absent reads as "System"
}

bool PanelTheme::desktopUsesDarkScheme()
{
    // Read on every paint: the palette's answer is kept until the palette changes.
    static PaletteWatch watch;
    return watch.isDark();
}

// Shifts the requested opacity up and then clamps it, so the sidebar never gets fully clear or
// fully opaque. Dark: 0.5 gives 0.62, raised to 0.68; 0.7 gives 0.82; 1.0 is cut to 0.88. Light:
// 0.5 is raised to 0.9, 0.85 gives 0.95 and 1.0 is cut to 0.98.
QColor PanelTheme::sidebarBackgroundColor(double opacity, bool dark)
{
    // A non-finite opacity would make an invisible or undefined sidebar.
    const double o = std::isfinite(opacity) ? opacity : 1.0;
    if (dark)
        return black(std::min(std::max(o + 0.12, 0.68), 0.88));
    return white(0.955, std::min(std::max(o + 0.1, 0.9), 0.98));
}

} // namespace quorvane
