/*
 * Checks the plain geometry behind the dock and its windows, and the choice of the screen they go
 * to. Rectangles are y-up: y is the bottom edge and y plus height the top, so "below a band" means
 * a smaller y. DockGeometry is covered for bands, trigger strips, moves between screens, reset
 * frames and placing a window clear of bands and other obstacles; DisplayPlacement for picking a
 * display by preference and for the canvas frame. Inputs and results are plain values, so the
 * tests need no window.
 */
#include "windows/DisplayPlacement.h"
#include "windows/DockGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorvane;

namespace {

// A screen whose visible frame does not start at the origin (y-up).
const QRectF kVisible(1280, 100, 1000, 700);

// Expected bands on kVisible, which spans x 1280 to 2280 and y 100 to 800. A top band of 200
// starts at 800 - 200 = 600, a right one at 2280 - 200 = 2080. A size of 20 is raised to 70,
// giving y = 730.
struct BandCase {
    const char* name;
    WindowAnchor anchor;
    double dockSize;
    QRectF band;
};

class DockBandTest : public ::testing::TestWithParam<BandCase> {};

// The arguments come in another order than the fields of DisplayCandidate, where the UUID is
// second; the UUID is left empty unless given.
DisplayCandidate candidate(quint32 id, QString name, bool builtIn = false, std::optional<QString> uuid = {})
{
    return DisplayCandidate{id, uuid, name, builtIn};
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, DockBandTest,
    ::testing::Values(BandCase{"Top", WindowAnchor::Top, 200, {1280, 600, 1000, 200}},
                      BandCase{"Bottom", WindowAnchor::Bottom, 200, {1280, 100, 1000, 200}},
                      BandCase{"Left", WindowAnchor::Left, 200, {1280, 100, 200, 700}},
                      BandCase{"Right", WindowAnchor::Right, 200, {2080, 100, 200, 700}},
                      BandCase{"BelowMinimumIsSeventy", WindowAnchor::Top, 20, {1280, 730, 1000, 70}},
                      // Thicker than the screen: the band never reaches past its edge.
                      BandCase{"TopNoTallerThanTheScreen", WindowAnchor::Top, 900, {1280, 100, 1000, 700}},
                      BandCase{"RightNoWiderThanTheScreen", WindowAnchor::Right, 1200, {1280, 100, 1000, 700}},
                      BandCase{"InfiniteSizeIsTheDefault", WindowAnchor::Bottom,
                               std::numeric_limits<double>::infinity(), {1280, 100, 1000, 200}}),
    [](const ::testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST_P(DockBandTest, BandIsGluedToItsEdge)
{
    const BandCase& c = GetParam();
    EXPECT_EQ(DockGeometry::bandFrame(c.anchor, kVisible, c.dockSize), c.band);
}

TEST(DockGeometryTest, ResizeSizesAreClampedAndMustBeFinite)
{
    // Sizes are held between 70 and 600. NaN and infinity give no value at all, unlike bandFrame,
    // which falls back to 200 for an infinite size.
    EXPECT_EQ(DockGeometry::clampedDockSize(20), 70);
    EXPECT_EQ(DockGeometry::clampedDockSize(1000), 600);
    EXPECT_EQ(DockGeometry::clampedDockSize(250), 250);
    EXPECT_FALSE(DockGeometry::clampedDockSize(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(DockGeometry::clampedDockSize(std::numeric_limits<double>::infinity()));
}

TEST(DockGeometryTest, TriggerStripsLieAlongTheEdgeAndTheTopOneReachesTheScreenTop)
{
    const QRectF screen(1280, 100, 1000, 730); // a 30-point panel above the visible frame
    // The strip starts 15 points inside the visible frame, at 800 - 15 = 785, and runs on to the
    // screen's top at 830, so it is 45 high. Stopping at 800 would leave the panel's 30 points
    // without a trigger.
    EXPECT_EQ(DockGeometry::triggerStrip(WindowAnchor::Top, kVisible, screen), QRectF(1280, 785, 1000, 45));
    EXPECT_EQ(DockGeometry::triggerStrip(WindowAnchor::Bottom, kVisible, screen), QRectF(1280, 100, 1000, 15));
    EXPECT_EQ(DockGeometry::triggerStrip(WindowAnchor::Left, kVisible, screen), QRectF(1280, 100, 15, 700));
    EXPECT_EQ(DockGeometry::triggerStrip(WindowAnchor::Right, kVisible, screen), QRectF(2265, 100, 15, 700));
    // A revealed top band also takes in the gap above it: from 600 to 830 is 230. The left band
    // already touches the screen's edge and is unchanged.
    EXPECT_EQ(DockGeometry::revealedArea(WindowAnchor::Top, {1280, 600, 1000, 200}, screen),
              QRectF(1280, 600, 1000, 230));
    EXPECT_EQ(DockGeometry::revealedArea(WindowAnchor::Left, {1280, 100, 200, 700}, screen),
              QRectF(1280, 100, 200, 700));
}

TEST(DockGeometryTest, MovingToAnotherScreenKeepsTheOffsetOrPushesBackInside)
{
    // The offset from the old screen's corner is carried over: (100, 50) becomes (1280 + 100, 100
    // + 50). In the second case x 800 would put the right edge at 2480, so x falls back to 2280 -
    // 400 = 1880, and y to 800 - 600 = 200. Centring gives 1280 + (1000 - 400) / 2 = 1580 and 100
    // + (700 - 600) / 2 = 150.
    const QRectF big(0, 0, 1280, 770);
    // 100 points from the left is kept on the smaller screen.
    EXPECT_EQ(DockGeometry::frameOnScreen({100, 50, 400, 600}, big, kVisible), QRectF(1380, 150, 400, 600));
    // Sticking out on the right and top: pushed back inside.
    EXPECT_EQ(DockGeometry::frameOnScreen({800, 300, 400, 600}, big, kVisible), QRectF(1880, 200, 400, 600));
    // A window on no screen is centred.
    EXPECT_EQ(DockGeometry::frameOnScreen({-5000, 0, 400, 600}, std::nullopt, kVisible), QRectF(1580, 150, 400, 600));
    // Larger than the target: its left and bottom edges win.
    EXPECT_EQ(DockGeometry::frameOnScreen({0, 0, 1200, 800}, big, kVisible), QRectF(1280, 100, 1200, 800));
}

TEST(DockGeometryTest, ResetFramesPerModeAndEdge)
{
    // Resetting a dock gives 250 for a horizontal band and 300 for a vertical one, measured from
    // its edge: 800 - 250 = 550 at the top, 2280 - 300 = 1980 at the right.
    EXPECT_EQ(DockGeometry::resetFrame(SidebarMode::Dock, WindowAnchor::Top, kVisible), QRectF(1280, 550, 1000, 250));
    EXPECT_EQ(DockGeometry::resetFrame(SidebarMode::Dock, WindowAnchor::Bottom, kVisible),
              QRectF(1280, 100, 1000, 250));
    EXPECT_EQ(DockGeometry::resetFrame(SidebarMode::Dock, WindowAnchor::Left, kVisible), QRectF(1280, 100, 300, 700));
    EXPECT_EQ(DockGeometry::resetFrame(SidebarMode::Dock, WindowAnchor::Right, kVisible),
              QRectF(1980, 100, 300, 700));
    // A floating window ignores the anchor and is centred at 400 x 600.
    EXPECT_EQ(DockGeometry::resetFrame(SidebarMode::Floating, WindowAnchor::Right, kVisible),
              QRectF(1580, 150, 400, 600));
}

TEST(DockGeometryTest, UsableFramesAreFiniteAndAtLeastTheMinimumSize)
{
    // Width 53 passes and 52 does not, with the same height. A NaN coordinate is rejected even
    // though the size is fine.
    EXPECT_TRUE(DockGeometry::isUsableFrame({0, 0, 53, 100}));
    EXPECT_FALSE(DockGeometry::isUsableFrame({0, 0, 52, 100}));
    EXPECT_FALSE(DockGeometry::isUsableFrame({0, 0, 0, 0}));
    EXPECT_FALSE(DockGeometry::isUsableFrame({std::numeric_limits<double>::quiet_NaN(), 0, 400, 600}));
}

TEST(DisplayPlacementTest, PreferredCandidateRules)
{
    const QList<DisplayCandidate> twoSameName{candidate(1, QStringLiteral("eDP-1"), true),
                                              candidate(2, QStringLiteral("Dell")),
                                              candidate(3, QStringLiteral("Dell"))};
    DisplayPreferenceSnapshot byName;
    byName.preferredName = QStringLiteral("Dell");
    EXPECT_EQ(DisplayPlacement::resolvePreferredCandidate(byName, twoSameName)->id, 2u) << "first in system order";

    DisplayPreferenceSnapshot builtInName;
    builtInName.preferredName = QStringLiteral("eDP-1");
    // Id 1 has the wanted name, but it is built in and comes from the built-in rule.
    EXPECT_EQ(DisplayPlacement::resolvePreferredCandidate(builtInName, twoSameName)->id, 1u)
        << "not by name: the first built-in rule picks it";
    // Neither candidate is built in here, so the name eDP-1 may belong to an external display; id
    // 2 carries it.
    const QList<DisplayCandidate> externals{candidate(2, QStringLiteral("eDP-1")), candidate(3, QStringLiteral("B"))};
    EXPECT_EQ(DisplayPlacement::resolvePreferredCandidate(builtInName, externals)->id, 2u);

    DisplayPreferenceSnapshot builtIn;
    builtIn.prefersBuiltIn = true;
    EXPECT_EQ(DisplayPlacement::resolvePreferredCandidate(builtIn, externals)->id, 2u) << "no built-in: the first";

    DisplayPreferenceSnapshot byUuid;
    byUuid.preferredUUID = QStringLiteral("U3");
    byUuid.preferredName = QStringLiteral("Dell");
    const QList<DisplayCandidate> withUuid{candidate(2, QStringLiteral("Dell")),
                                           candidate(3, QStringLiteral("Other"), false, QStringLiteral("U3"))};
    // The UUID outranks the name: id 2 is called Dell, yet id 3 holds U3. An empty list gives no
    // result.
    EXPECT_EQ(DisplayPlacement::resolvePreferredCandidate(byUuid, withUuid)->id, 3u);
    EXPECT_FALSE(DisplayPlacement::resolvePreferredCandidate(byUuid, {}));
}

TEST(DisplayPlacementTest, RestoreTargetFallsBackToBuiltInThenTheFirstScreen)
{
    ScreenInfo external;
    external.number = 7;
    external.name = QStringLiteral("HDMI-1");
    ScreenInfo panel;
    panel.number = 8;
    panel.name = QStringLiteral("eDP-1");
    panel.builtIn = true;
    DisplayPreferenceSnapshot missing;
    missing.preferredName = QStringLiteral("Gone");
    // The wanted name is gone, so the built-in screen wins although it is second in the list;
    // without one, the first screen is taken.
    EXPECT_EQ(DisplayPlacement::targetForRestore(missing, {external, panel})->number, 8u);
    EXPECT_EQ(DisplayPlacement::targetForRestore(missing, {external})->number, 7u);
    DisplayPreferenceSnapshot present;
    present.preferredName = QStringLiteral("HDMI-1");
    // A display that is present beats the built-in screen listed before it. With no screens there
    // is no target.
    EXPECT_EQ(DisplayPlacement::targetForRestore(present, {panel, external})->number, 7u);
    EXPECT_FALSE(DisplayPlacement::targetForRestore(present, {}));
}

TEST(DisplayPlacementTest, TheCanvasLeavesTheEdgesPanelsReserveAndElseTakesTheWholeFrame)
{
    // The visible frame counts only if it is not empty and lies within the screen; otherwise the
    // whole frame is used. In the third row the left panel takes 1310 - 1280 = 30 and the top one
    // 800 - (100 + 670) = 30. The fifth row's work area runs from -50 to 850, past both ends of 0
    // to 800, and is dropped.
    struct Case {
        const char* name;
        QRectF frame;
        QRectF visible;
        QRectF expected;
    };
    // y-up: a panel along the bottom raises the visible frame's origin.
    const Case cases[] = {
        {"nothing reserved", {0, 0, 1280, 800}, {0, 0, 1280, 800}, {0, 0, 1280, 800}},
        {"a panel along the bottom", {0, 0, 1280, 800}, {0, 24, 1280, 776}, {0, 24, 1280, 776}},
        {"panels top and left", {1280, 100, 1000, 700}, {1310, 100, 970, 670}, {1310, 100, 970, 670}},
        {"no work area known", {0, 0, 1280, 800}, {}, {0, 0, 1280, 800}},
        {"a work area beyond the screen", {0, 0, 1280, 800}, {0, -50, 1280, 900}, {0, 0, 1280, 800}},
        {"a work area on another screen", {0, 0, 1280, 800}, {1280, 0, 1000, 700}, {0, 0, 1280, 800}},
    };
    for (const Case& c : cases) {
        ScreenInfo screen;
        screen.frame = c.frame;
        screen.visibleFrame = c.visible;
        // The rows share one test, so the name tells which of them failed.
        EXPECT_EQ(DisplayPlacement::canvasFrame(screen), c.expected) << c.name;
    }
}

namespace {

// frame is where the window would lie and expected where it ends up; an empty band stands for no
// band.
struct ClearCase {
    const char* name;
    QRectF band;
    QRectF frame;
    QRectF expected;
};

class ClearOfBandTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearOfBandTest, TheWindowLeavesTheBandsArea)
{
    const QRectF screen(0, 0, 1280, 800); // y up
    // The window is moved and never resized in these rows. Under the top band it goes to 600 - 550
    // = 50, above the bottom one to 200. The right band starts at 1000 and the window ends at 965,
    // so it stays. A window 700 high under a band at 400 gets y = -300 and runs off the screen's
    // bottom.
    EXPECT_EQ(DockGeometry::clearOfBand(GetParam().frame, screen, GetParam().band), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, ClearOfBandTest,
    ::testing::Values(
        // Centred settings window under a 200-point top band: moved down to the band's edge.
        ClearCase{"TopBand", {0, 600, 1280, 200}, {315, 125, 650, 550}, {315, 50, 650, 550}},
        ClearCase{"BottomBand", {0, 0, 1280, 200}, {315, 125, 650, 550}, {315, 200, 650, 550}},
        ClearCase{"LeftBand", {0, 0, 400, 800}, {315, 125, 650, 550}, {400, 125, 650, 550}},
        ClearCase{"RightBand", {1000, 0, 280, 800}, {315, 125, 650, 550}, {315, 125, 650, 550}},
        // Taller than the free part: the top edge (title, close button) stays clear.
        ClearCase{"TallerThanTheRest", {0, 400, 1280, 400}, {315, 0, 650, 700}, {315, -300, 650, 700}},
        ClearCase{"NoBand", {}, {315, 125, 650, 550}, {315, 125, 650, 550}}),
    [](const ::testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Here the band is optional, and nullopt means that none is in the way.
struct WorkAreaCase {
    const char* name;
    QRectF workArea;
    std::optional<QRectF> band;
    QRectF expected;
};

class WindowInWorkAreaTest : public ::testing::TestWithParam<WorkAreaCase> {};

TEST_P(WindowInWorkAreaTest, TheSettingsWindowLiesWholeInsideTheWorkArea)
{
    // Takes the preferred size, the smallest size and the work area. Without a band the window is
    // centred: (1280 - 650) / 2 = 315 and (1000 - 550) / 2 = 225. It then reaches up to 775, so a
    // band from 800 leaves it there. Under a band from 400 its height shrinks to 400. Where just
    // 200 is left, less than the smallest height of 260, the band is disregarded and the window
    // centred over it.
    const QRectF frame = DockGeometry::windowFrameInWorkArea({650, 550}, {360, 260}, GetParam().workArea,
                                                             GetParam().band);
    EXPECT_EQ(frame, GetParam().expected);
    // Holds for each row, even with the window over the band: leaving the work area is never the
    // way out. A frame that fills the area exactly still counts as contained.
    EXPECT_TRUE(GetParam().workArea.contains(frame));
}

// y up; a 1280 x 1000 screen.
INSTANTIATE_TEST_SUITE_P(
    Areas, WindowInWorkAreaTest,
    ::testing::Values(
        WorkAreaCase{"NoBand", {0, 0, 1280, 1000}, std::nullopt, {315, 225, 650, 550}},
        // A 30-point panel at the bottom: centred in what it leaves.
        WorkAreaCase{"BottomPanel", {0, 30, 1280, 970}, std::nullopt, {315, 240, 650, 550}},
        // The default top band: moved below it, still whole.
        WorkAreaCase{"TopBand", {0, 0, 1280, 1000}, QRectF(0, 800, 1280, 200), {315, 225, 650, 550}},
        // A 600-point top band leaves 400: the window shrinks to fit under it.
        WorkAreaCase{"TallTopBand", {0, 0, 1280, 1000}, QRectF(0, 400, 1280, 600), {315, 0, 650, 400}},
        // Too little room beside the band for the smallest window: over the band, whole.
        WorkAreaCase{"NoRoomBesideTheBand", {0, 0, 1280, 800}, QRectF(0, 200, 1280, 600), {315, 125, 650, 550}},
        // A screen smaller than the window: the window shrinks to it.
        WorkAreaCase{"SmallScreen", {0, 0, 600, 500}, std::nullopt, {0, 0, 600, 500}}),
    [](const ::testing::TestParamInfo<WorkAreaCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Obstacles may overlap the window's place, lie beside it or fall outside the work area.
struct ClearOfCase {
    const char* name;
    QList<QRectF> obstacles;
    QRectF expected;
};

class WindowClearOfTest : public ::testing::TestWithParam<ClearOfCase> {};

TEST_P(WindowClearOfTest, TheSettingsWindowKeepsClearOfEachObstacle)
{
    const QRectF workArea(0, 0, 1600, 1000);
    // The centred place is x 475 and y 225, up to 775. The top band at 735 lowers it to 735 - 550
    // = 185. An explorer ending at x 340 is clear of 475, but one ending at 700 pushes the window
    // to x 700, where it ends at 1350 of 1600. An explorer from 500 to 1100 leaves 500 on either
    // side, too narrow for 650, and 455 below, too low for 550, so the window shrinks to 455
    // there. An obstacle at x 2000 has no effect.
    const QRectF frame = DockGeometry::windowFrameClearOf({650, 550}, {360, 260}, workArea, GetParam().obstacles);
    EXPECT_EQ(frame, GetParam().expected);
    // Checked apart from the expected frame, so that a row added with a place outside the work
    // area fails as well.
    EXPECT_TRUE(workArea.contains(frame));
}

// y up; a 1600 x 1000 screen. The top band with its islands reaches down to
// 735; the explorer hangs from it at the left, down to 455.
INSTANTIATE_TEST_SUITE_P(
    Obstacles, WindowClearOfTest,
    ::testing::Values(
        ClearOfCase{"Nothing", {}, {475, 225, 650, 550}},
        ClearOfCase{"TopBand", {QRectF(0, 735, 1600, 265)}, {475, 185, 650, 550}},
        // Beside the explorer, whole at its size, as with the explorer closed.
        ClearOfCase{"TopBandAndExplorer", {QRectF(0, 735, 1600, 265), QRectF(0, 455, 340, 280)}, {475, 185, 650, 550}},
        // An explorer reaching under the centre: the nearest whole place beside it.
        ClearOfCase{"ExplorerUnderTheCentre", {QRectF(0, 735, 1600, 265), QRectF(0, 455, 700, 280)},
                    {700, 185, 650, 550}},
        // No whole place left: the free part under everything, shrunk to it.
        ClearOfCase{"NoWholePlace", {QRectF(0, 735, 1600, 265), QRectF(500, 455, 600, 280)}, {475, 0, 650, 455}},
        ClearOfCase{"OffTheWorkArea", {QRectF(2000, 0, 300, 1000)}, {475, 225, 650, 550}}),
    [](const ::testing::TestParamInfo<ClearOfCase>& info) { return std::string(info.param.name); });

} // namespace
