/*
 * Checks how panels choose between dark and light, and the colours each choice gives. An exact
 * "Light" or "Dark" setting decides by itself; other text, or none, leaves it to the desktop,
 * which the call without arguments judges by the application palette. That palette is shared by
 * the whole process, so tests that change it restore it through a scope object.
 */
#include "views/chrome/PanelTheme.h"

#include "ChromeTestSupport.h"
#include "support/CaseNames.h"

#include "platform/notifications/NotificationCenter.h"
#include "platform/system/AppearanceController.h"

#include <QGuiApplication>

using namespace quorvane;
using quorvane::test::ChromeSettingsTest;

namespace {

struct AppearanceCase {
    const char* name;
    // No value means that nothing is stored, which is tried apart from an empty text.
    std::optional<QString> appearance;
    bool desktopIsDark;
    bool expectDark;
};

// Found by GoogleTest through the argument's namespace; failures then show the case's name instead
// of its bytes.
void PrintTo(const AppearanceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelThemeAppearance : public ::testing::TestWithParam<AppearanceCase> {};

// A palette as the appearance controller applies it, restored afterwards.
class ApplicationPaletteScope {
public:
    // The initialiser saves the current palette before the body replaces it.
    explicit ApplicationPaletteScope(ColorScheme scheme) : m_saved(QGuiApplication::palette())
    {
        QGuiApplication::setPalette(AppearanceController::palette(scheme));
    }
    ~ApplicationPaletteScope() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

class ThemeTest : public ChromeSettingsTest {};

} // namespace

TEST_P(PanelThemeAppearance, FollowsTheSettingThenTheDesktop)
{
    const AppearanceCase& c = GetParam();
    EXPECT_EQ(PanelTheme::usesDarkPanelTheme(c.appearance, c.desktopIsDark), c.expectDark);
}

// Lower-case "dark" is tried on both desktops: on a dark one it would pass even if it were taken
// for "Dark", and only the light one tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelThemeAppearance,
    ::testing::Values(AppearanceCase{"absentFollowsDark", std::nullopt, true, true},
                      AppearanceCase{"absentFollowsLight", std::nullopt, false, false},
                      AppearanceCase{"systemFollows", QStringLiteral("System"), true, true},
                      AppearanceCase{"emptyFollows", QStringLiteral(""), true, true},
                      AppearanceCase{"lowerCaseDarkFollowsLight", QStringLiteral("dark"), false, false},
                      AppearanceCase{"lowerCaseDarkFollowsDark", QStringLiteral("dark"), true, true},
                      AppearanceCase{"lightOverDarkDesktop", QStringLiteral("Light"), true, false},
                      AppearanceCase{"darkOverLightDesktop", QStringLiteral("Dark"), false, true}),
    quorvane::test::CaseName());

TEST_F(ThemeTest, ThePaletteLightnessStandsForTheDesktop)
{
    {
        ApplicationPaletteScope dark(ColorScheme::dark);
        EXPECT_TRUE(PanelTheme::usesDarkPanelTheme());
        setAppearance(QStringLiteral("Light"));
        EXPECT_FALSE(PanelTheme::usesDarkPanelTheme());
    }
    // "Light" is still stored from the block above and would decide the last check by itself;
    // "System" hands the choice back to the palette.
    setAppearance(QStringLiteral("System"));
    ApplicationPaletteScope light(ColorScheme::light);
    EXPECT_FALSE(PanelTheme::usesDarkPanelTheme());
}

TEST_F(ThemeTest, TheAppearanceControllersSchemeReachesThePanelsThroughThePalette)
{
    // Here mainly for its destructor, which undoes the palettes that the controller sets below.
    ApplicationPaletteScope restored(ColorScheme::light);
    NotificationCenter center;
    AppearanceController controller(nullptr, &center); // sets the application palette
    setAppearance(QStringLiteral("dark")); // not an exact text: follows the desktop
    controller.apply(QStringLiteral("Dark"));
    EXPECT_TRUE(PanelTheme::usesDarkPanelTheme());
    controller.apply(QStringLiteral("Light"));
    EXPECT_FALSE(PanelTheme::usesDarkPanelTheme());
}

// The mask drops the alpha byte, which rgb() fills with 0xFF, so only the colour channels are
// compared. Alpha is compared with a tolerance because the stored component is not exactly the
// decimal.
TEST(PanelThemeColours, LightConstantsAndDarkPairs)
{
    EXPECT_EQ(PanelTheme::lightPanelBaseColor(), QColor::fromRgbF(0.965f, 0.965f, 0.965f, 1.0f));
    EXPECT_NEAR(PanelTheme::lightAuxiliaryPanelBaseColor().alphaF(), 0.94, 0.002);
    EXPECT_NEAR(PanelTheme::lightPanelPrimaryText().alphaF(), 0.82, 0.002);
    EXPECT_EQ(PanelTheme::lightPanelPrimaryText().rgb() & 0xFFFFFF, 0u);
    EXPECT_EQ(PanelTheme::color(PanelTheme::Role::hoverFill, false), PanelTheme::lightPanelHoverFill());
    const QColor darkHover = PanelTheme::color(PanelTheme::Role::hoverFill, true);
    EXPECT_EQ(darkHover.rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(darkHover.alphaF(), 0.15, 0.002);
    const QColor darkShadow = PanelTheme::color(PanelTheme::Role::shadow, true);
    EXPECT_EQ(darkShadow.rgb() & 0xFFFFFF, 0u);
    EXPECT_NEAR(darkShadow.alphaF(), 0.42, 0.002);
}

TEST(PanelThemeColours, SidebarBackgroundStaysInItsBand)
{
    struct Row {
        double opacity;
        double darkAlpha;
        double lightAlpha;
    };
    for (const Row& row : {Row{0.0, 0.68, 0.9}, Row{1.0, 0.88, 0.98}, Row{0.7, 0.82, 0.9}, Row{0.85, 0.88, 0.95}}) {
        const QColor dark = PanelTheme::sidebarBackgroundColor(row.opacity, true);
        const QColor light = PanelTheme::sidebarBackgroundColor(row.opacity, false);
        EXPECT_NEAR(dark.alphaF(), row.darkAlpha, 0.002) << row.opacity;
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, 0u);
        EXPECT_NEAR(light.alphaF(), row.lightAlpha, 0.002) << row.opacity;
        EXPECT_NEAR(light.redF(), 0.955, 0.003);
    }
    // Not a number would leave the sidebar undefined: it reads as opaque.
    EXPECT_NEAR(PanelTheme::sidebarBackgroundColor(std::nan(""), true).alphaF(), 0.88, 0.002);
}
